// The recovery policy on its own: which end of a web process gives up,
// with the loop's timers forgetting each end after its time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/Headless.h"
#include "shellwindow/RecoveryPolicy.h"
#include "tests/unit/support/HeadlessFixture.h"

namespace {

using Step = RecoveryPolicy::Step;

class RecoveryPolicyTest : public HeadlessTest {};

TEST_F(RecoveryPolicyTest, GivesUpAtTheNthEndWithinItsTime) {
  struct Case {
    const char* name;
    RecoveryPolicy::Plan plan;
    std::vector<int> gapsMs;     // before each end
    std::vector<Step> expected;  // the step of each end
  };
  constexpr RecoveryPolicy::Plan kShell{3, 60000};
  const Case cases[] = {
      {"three quick ends", kShell, {0, 100, 100}, {Step::kReload, Step::kReload, Step::kGiveUp}},
      {"three within the minute",
       kShell,
       {0, 29000, 30999},
       {Step::kReload, Step::kReload, Step::kGiveUp}},
      {"the first forgotten by the third",
       kShell,
       {0, 30000, 30001},
       {Step::kReload, Step::kReload, Step::kReload}},
      {"a fourth soon after still gives up",
       kShell,
       {0, 10, 10, 10},
       {Step::kReload, Step::kReload, Step::kGiveUp, Step::kGiveUp}},
      {"ends a minute apart never",
       kShell,
       {0, 60000, 60000, 60000},
       {Step::kReload, Step::kReload, Step::kReload, Step::kReload}},
      {"after a pause it reloads again",
       kShell,
       {0, 0, 0, 60000},
       {Step::kReload, Step::kReload, Step::kGiveUp, Step::kReload}},
      {"a plan of one gives up at once", {1, 1000}, {0, 1000}, {Step::kGiveUp, Step::kGiveUp}},
      {"a plan of its own numbers",
       {2, 1000},
       {0, 999, 500, 1000},
       {Step::kReload, Step::kGiveUp, Step::kGiveUp, Step::kReload}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RecoveryPolicy policy(c.plan);
      for (std::size_t i = 0; i < c.gapsMs.size(); ++i) {
        Headless().AdvanceTime(c.gapsMs[i]);
        EXPECT_EQ(policy.ProcessEnded(), c.expected[i]) << "end " << i + 1;
      }
    }
    EXPECT_FALSE(Headless().HasTimers()) << "a policy that goes stops its timers";
  }
}

}  // namespace
