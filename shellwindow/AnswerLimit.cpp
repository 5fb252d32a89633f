/*
 * Supplies the navigation time limit, letting the test setting replace the built-in 30 seconds.
 */
#include "shellwindow/AnswerLimit.h"

#include "platform/system/TestKnob.h"

namespace {
constexpr int kAnswerLimitMs = 30 * 1000;
}  // namespace

int NavigationAnswerLimitMs() {
  return static_cast<int>(
      platform::ShortenedForTests("STATION_SHELL_TEST_ANSWER_LIMIT_MS", kAnswerLimitMs));
}
