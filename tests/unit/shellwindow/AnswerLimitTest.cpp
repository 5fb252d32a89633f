// The answer limit of a navigation, and the knob that only shortens it.
#include <gtest/gtest.h>

#include "shellwindow/AnswerLimit.h"
#include "tests/unit/support/ScopedEnv.h"

namespace {

TEST(AnswerLimitTest, ThirtySecondsUnlessATestShortensIt) {
  const struct {
    const char* knob;  // nullptr: unset
    int limitMs;
  } cases[] = {
      {nullptr, 30000}, {"2500", 2500}, {"30000", 30000}, {"30001", 30000},
      {"0", 30000},     {"-5", 30000},  {"5s", 30000},    {"", 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knob ? c.knob : "unset");
    ScopedEnv knob("STATION_SHELL_TEST_ANSWER_LIMIT_MS", c.knob);
    EXPECT_EQ(NavigationAnswerLimitMs(), c.limitMs);
  }
}

}  // namespace
