/*
 * Turns a stream of "not answering" reports into one decision, from the times of the first and the
 * last report alone.
 */
#include "shellwindow/HangWatch.h"

#include "platform/system/TestKnob.h"

HangWatch::Verdict HangWatch::Reported(std::int64_t nowMs, bool held) {
  if (held) {
    watching_ = false;
    return Verdict::kHeld;
  }
  // With the default plan, reports at 0, 5000 and 10000 ms give kNotResponding, kWaiting and kEnd;
  // a gap over 6000 ms starts again.
  if (!watching_ || nowMs - lastReport_ > plan_.quietMs) {
    watching_ = true;
    firstReport_ = nowMs;
    lastReport_ = nowMs;
    return Verdict::kNotResponding;
  }
  lastReport_ = nowMs;
  if (nowMs - firstReport_ < plan_.graceMs) return Verdict::kWaiting;
  watching_ = false;  // the next report, if any, is about the next process
  return Verdict::kEnd;
}

std::int64_t HangWatch::WaitedMs(std::int64_t nowMs) const {
  return watching_ ? nowMs - firstReport_ : 0;
}

std::int64_t HangGraceMs() {
  return platform::ShortenedForTests("STATION_SHELL_TEST_HANG_GRACE_MS", HangWatch::Plan{}.graceMs);
}
