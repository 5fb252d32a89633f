#include <gtest/gtest.h>

#include "platform/gtk/runtime/MemoryLimits.h"

namespace platform::webkit {
namespace {

struct LimitCase {
  std::uint64_t physicalMb;
  unsigned limitMb;
};

class WebProcessMemoryLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(WebProcessMemoryLimitTest, AQuarterOfTheMachineWithinBounds) {
  const WebProcessMemoryLimit limit = WebProcessMemoryLimitFor(GetParam().physicalMb);
  EXPECT_EQ(limit.limitMb, GetParam().limitMb) << GetParam().physicalMb << " MB";
}

INSTANTIATE_TEST_SUITE_P(
    Machines, WebProcessMemoryLimitTest,
    testing::Values(LimitCase{0, kMaximumWebProcessLimitMb},  // unknown: the upper bound
                    LimitCase{1024, kMinimumWebProcessLimitMb}, LimitCase{2048, 512},
                    LimitCase{3000, 750}, LimitCase{4096, 1024}, LimitCase{24000, 1024},
                    // Beyond what 32 bits of megabytes hold: still the upper bound.
                    LimitCase{std::uint64_t{1} << 33, kMaximumWebProcessLimitMb}));

TEST(WebProcessMemoryLimitTest, SharesRiseToTheKillAtTheLimit) {
  const WebProcessMemoryLimit limit = WebProcessMemoryLimitFor(4096);
  // WebKit refuses thresholds out of order, and a kill share of 0 would never end the process.
  EXPECT_GT(limit.conservativeShare, 0.0);
  EXPECT_LT(limit.conservativeShare, limit.strictShare);
  EXPECT_LT(limit.strictShare, limit.killShare);
  EXPECT_DOUBLE_EQ(limit.killShare, 1.0);
}

TEST(PhysicalMemoryTest, ThisMachineHasSome) { EXPECT_GT(PhysicalMemoryMb(), 0u); }

}  // namespace
}  // namespace platform::webkit
