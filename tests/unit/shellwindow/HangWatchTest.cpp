// The hang watch on its own: which report of a web process that does not
// answer ends it, and which reports start the grace period again.
#include <gtest/gtest.h>

#include <vector>

#include "shellwindow/HangWatch.h"

namespace {

using Verdict = HangWatch::Verdict;

struct Report {
  std::int64_t atMs;
  bool held = false;
};

TEST(HangWatchTest, EndsOnlyAfterTheGracePeriodOfReportsTheShellDoesNotHold) {
  struct Case {
    const char* name;
    std::vector<Report> reports;
    std::vector<Verdict> expected;
  };
  // Grace 10 s; the process answered again after 6 s without a report.
  const Case cases[] = {
      {"reports end it at the tenth second",
       {{0}, {1000}, {5000}, {9999}, {10000}},
       {Verdict::kNotResponding, Verdict::kWaiting, Verdict::kWaiting, Verdict::kWaiting,
        Verdict::kEnd}},
      {"sparse reports still end once the grace is over",
       {{0}, {5000}, {10500}},
       {Verdict::kNotResponding, Verdict::kWaiting, Verdict::kEnd}},
      {"a quiet spell means it answered: the period starts again",
       {{0}, {6001}, {12000}, {16001}},
       {Verdict::kNotResponding, Verdict::kNotResponding, Verdict::kWaiting, Verdict::kEnd}},
      {"a page in a dialog is never ended, however long",
       {{0, true}, {10000, true}, {60000, true}},
       {Verdict::kHeld, Verdict::kHeld, Verdict::kHeld}},
      {"a hold in the middle starts the period again",
       {{0}, {5000}, {9000}, {9500, true}, {10000}, {15000}, {19999}, {20000}},
       {Verdict::kNotResponding, Verdict::kWaiting, Verdict::kWaiting, Verdict::kHeld,
        Verdict::kNotResponding, Verdict::kWaiting, Verdict::kWaiting, Verdict::kEnd}},
      {"after an end the next report is a new period",
       {{0}, {5000}, {10000}, {11000}, {16000}, {21000}},
       {Verdict::kNotResponding, Verdict::kWaiting, Verdict::kEnd, Verdict::kNotResponding,
        Verdict::kWaiting, Verdict::kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HangWatch watch(HangWatch::Plan{10000, 6000});
    ASSERT_EQ(c.reports.size(), c.expected.size());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(watch.Reported(c.reports[i].atMs, c.reports[i].held), c.expected[i])
          << "report " << i + 1;
    }
  }
}

TEST(HangWatchTest, TellsHowLongThePeriodHasLasted) {
  HangWatch watch(HangWatch::Plan{10000, 6000});
  EXPECT_EQ(watch.WaitedMs(500), 0);
  watch.Reported(1000, false);
  watch.Reported(4000, false);
  EXPECT_EQ(watch.WaitedMs(7000), 6000);
  watch.Forget();
  EXPECT_EQ(watch.WaitedMs(8000), 0);
  EXPECT_EQ(watch.Reported(8000, false), Verdict::kNotResponding) << "forgotten: a new period";
}

}  // namespace
