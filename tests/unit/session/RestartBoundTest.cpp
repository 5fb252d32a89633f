// The kiosk session's rule for starting the shell again, and what a wait
// status of the shell means.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session/RestartBound.h"
#include "session/ShellEnd.h"

namespace {

using Step = RestartBound::Step;

TEST(RestartBoundTest, AsksTheOperatorAtTheBoundOnlyWithinTheWindow) {
  constexpr std::int64_t kMinute = 60 * 1000;
  const struct {
    const char* name;
    std::vector<std::int64_t> ends;  // times of the ends, ms
    std::vector<Step> steps;
  } cases[] = {
      {"one end", {0}, {Step::kRestart}},
      {"five quick ends",
       {0, 1, 2, 3, 4},
       {Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart, Step::kAskOperator}},
      {"five ends just inside the window",
       {0, kMinute, 2 * kMinute, 3 * kMinute, 5 * kMinute - 1},
       {Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart, Step::kAskOperator}},
      {"the first end forgotten as the fifth comes",
       {0, kMinute, 2 * kMinute, 3 * kMinute, 5 * kMinute},
       {Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart}},
      {"an end an hour apart never adds up",
       {0, 60 * kMinute, 120 * kMinute, 180 * kMinute, 240 * kMinute, 300 * kMinute},
       {Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart, Step::kRestart,
        Step::kRestart}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBound bound(5, 5 * kMinute);
    std::vector<Step> steps;
    for (std::int64_t end : c.ends) steps.push_back(bound.Ended(end));
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(RestartBoundTest, TryingAgainStartsTheCountAfresh) {
  RestartBound bound(3, 1000);
  EXPECT_EQ(bound.Ended(0), Step::kRestart);
  EXPECT_EQ(bound.Ended(1), Step::kRestart);
  EXPECT_EQ(bound.Ended(2), Step::kAskOperator);
  EXPECT_EQ(bound.Ended(3), Step::kAskOperator) << "still at the bound without the operator";
  bound.Forget();
  EXPECT_EQ(bound.Ended(4), Step::kRestart);
  EXPECT_EQ(bound.RecentEnds(), 1u);
}

// The wait status of a real child that ends as asked.
int StatusOf(void (*end)()) {
  pid_t pid = fork();
  if (pid == 0) {
    end();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ShellEndTest, OnlyAZeroStatusIsTheOperatorsClose) {
  const struct {
    const char* name;
    void (*end)();
    bool closedByOperator;
    std::string words;
  } cases[] = {
      {"closed", [] { _exit(0); }, true, "exit status 0"},
      {"failed", [] { _exit(1); }, false, "exit status 1"},
      {"killed", [] { raise(SIGKILL); }, false, "signal 9 (Killed)"},
      {"terminated", [] { raise(SIGTERM); }, false, "signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellEnd end = DescribeShellEnd(StatusOf(c.end));
    EXPECT_EQ(end.closedByOperator, c.closedByOperator);
    EXPECT_EQ(end.words, c.words);
  }
}

}  // namespace
