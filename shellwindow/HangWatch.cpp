#include "shellwindow/HangWatch.h"

#include <cstdlib>

HangWatch::Verdict HangWatch::Reported(std::int64_t nowMs, bool held) {
  if (held) {
    watching_ = false;
    return Verdict::kHeld;
  }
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
  constexpr std::int64_t kGraceMs = HangWatch::Plan{}.graceMs;
  const char* text = std::getenv("STATION_SHELL_TEST_HANG_GRACE_MS");
  if (!text) return kGraceMs;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= kGraceMs ? value : kGraceMs;
}
