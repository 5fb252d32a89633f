#pragma once
// How often a kiosk session starts the shell again: after each end that was
// not the operator's close, unless the shell has now ended `ends` times
// within `withinMs`; then the session stops and asks the operator, so that a
// shell that cannot start (a broken installation, a display that went away)
// never turns into a loop. Pure: the caller passes the clock.
#include <cstddef>
#include <cstdint>
#include <deque>

class RestartBound {
 public:
  enum class Step { kRestart, kAskOperator };

  RestartBound(std::size_t ends, std::int64_t withinMs) : ends_(ends), withinMs_(withinMs) {}

  // One more end at nowMs (a clock that only moves forward).
  Step Ended(std::int64_t nowMs);
  // The operator asked to try again: earlier ends are forgotten.
  void Forget() { recent_.clear(); }
  // Ends within the window before nowMs, the one just counted included.
  std::size_t RecentEnds() const { return recent_.size(); }

 private:
  std::size_t ends_;
  std::int64_t withinMs_;
  std::deque<std::int64_t> recent_;
};
