#pragma once
// Whether a window's page has stopped answering for good. The browser reports
// a web process that does not answer (ProcessFailed, kind
// RENDER_PROCESS_UNRESPONSIVE) again every few seconds for as long as it does
// not; the watch says when those reports have lasted the grace period, so
// that the window ends the process and its recovery takes over. A page held
// by the shell (in one of its dialogs, behind a modal child) is waiting, not
// hung: its reports count for nothing and start the period again. Pure: the
// caller gives the clock's time with each report.
#include <cstdint>

class HangWatch {
 public:
  struct Plan {
    std::int64_t graceMs = 10 * 1000;  // reports this long: the page is ended
    // No report for this long: the process answered again, and a later
    // report starts a new period.
    std::int64_t quietMs = 6 * 1000;
  };
  enum class Verdict {
    kHeld,           // the shell holds the page; the period starts afresh
    kNotResponding,  // the first report of a period
    kWaiting,        // still within the grace period
    kEnd,            // the grace period is over: end the process
  };

  explicit HangWatch(Plan plan) : plan_(plan) {}

  // One report at nowMs (a monotonic clock); held: the shell holds the page.
  Verdict Reported(std::int64_t nowMs, bool held);
  // How long the current period has lasted at nowMs (0 when none runs).
  std::int64_t WaitedMs(std::int64_t nowMs) const;
  // The process ended or the page answered: the period is over.
  void Forget() { watching_ = false; }

 private:
  Plan plan_;
  bool watching_ = false;
  std::int64_t firstReport_ = 0;
  std::int64_t lastReport_ = 0;
};

// The grace period of the shell's windows: 10 s, or the number of
// milliseconds in STATION_SHELL_TEST_HANG_GRACE_MS, which only the
// end-to-end tests and the benchmarks set, to wait less.
std::int64_t HangGraceMs();
