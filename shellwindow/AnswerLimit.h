#pragma once
// How long a window waits for the server's answer to a top-level navigation
// (its headers and first bytes; a server that has answered is never cut)
// before the navigation fails as timed out: the main window then shows its
// offline page, as a silent server would otherwise leave the splash up for
// good.

// 30 s, or the milliseconds in STATION_SHELL_TEST_ANSWER_LIMIT_MS, which only
// the end-to-end tests and the benchmarks set, to wait less.
int NavigationAnswerLimitMs();
