#pragma once
// The support log: one line per event that a desk's support may need to read
// (start and end, settings problems, failed navigations, ended web processes,
// print outcomes, speech failures, a storm of a page's boxes stopped).
//
// Callers never put the server's address, its paths or page parameters into
// a line: a support log is read by people who must not learn the address.
// The GTK program writes to GLib's structured log (the session's journal,
// standard error on a terminal); the headless backend records the lines for
// tests (platform/headless/HeadlessLog.h).
#include <string_view>

namespace platform {

enum class LogLevel {
  Debug,    // shown only when asked for (G_MESSAGES_DEBUG)
  Info,     // a normal event worth a line: start, end, a printed page
  Warning,  // a failure the shell reports or recovers from
};

// Writes one line "event: detail" (or "event" alone) at level. event is a short
// fixed name such as "navigation-failed"; detail a few words and numbers.
// Called on any thread; the line is written before the call returns.
void LogEvent(LogLevel level, std::string_view event, std::string_view detail = {});

}  // namespace platform
