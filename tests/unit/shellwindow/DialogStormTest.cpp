// The dialog-storm rule on its own: which dialog of a page offers to stop
// its dialogs, which are refused once stopped, and when a page that only
// raises refused dialogs is ended.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shellwindow/DialogStorm.h"

namespace {

using Verdict = DialogStorm::Verdict;

// One dialog: raised in document at openAt, then (when shown) closed at
// closeAt, with the page's dialogs stopped or not.
struct Dialog {
  std::uint64_t document;
  std::int64_t openAt;
  Verdict expected;
  std::optional<std::int64_t> closeAt = {};  // none: it did not show after all
  bool stop = false;
};

TEST(DialogStormTest, OffersFromTheThirdInARowAndRefusesOnceStopped) {
  struct Case {
    const char* name;
    std::vector<Dialog> dialogs;
  };
  const Case cases[] = {
      {"each raised as the last one closes: the third and later offer",
       {{1, 0, Verdict::kShow, 50},
        {1, 50, Verdict::kShow, 80},
        {1, 80, Verdict::kOfferStop, 90},
        {1, 90, Verdict::kOfferStop, 95}}},
      {"a second after the last one closed is still in a row; a moment more is not",
       {{1, 0, Verdict::kShow, 0},
        {1, 1000, Verdict::kShow, 5000},
        {1, 6001, Verdict::kShow, 6001},
        {1, 7001, Verdict::kShow, 7001},
        {1, 8001, Verdict::kOfferStop, 8001}}},
      {"time the operator spends in a dialog does not break the row",
       {{1, 0, Verdict::kShow, 30000},
        {1, 30000, Verdict::kShow, 90000},
        {1, 90000, Verdict::kOfferStop, 90000}}},
      {"stopped: the page's dialogs are refused, however far apart",
       {{1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kOfferStop, 10, true},
        {1, 10, Verdict::kRefuse},
        {1, 60000, Verdict::kRefuse}}},
      {"answered without stopping, the next one offers again",
       {{1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kOfferStop, 0},
        {1, 0, Verdict::kOfferStop, 0, true},
        {1, 0, Verdict::kRefuse}}},
      {"another document starts afresh, stopped or in a row",
       {{1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kShow, 0},
        {1, 0, Verdict::kOfferStop, 0, true},
        {2, 0, Verdict::kShow, 0},
        {2, 0, Verdict::kShow, 0},
        {3, 0, Verdict::kShow, 0},
        {3, 0, Verdict::kShow, 0},
        {3, 0, Verdict::kOfferStop, 0}}},
      {"a dialog that did not show counts for nothing",
       {{1, 0, Verdict::kShow, 10},
        {1, 20, Verdict::kShow},
        {1, 30, Verdict::kShow, 40},
        {1, 50, Verdict::kOfferStop}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm;
    for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
      const Dialog& d = c.dialogs[i];
      EXPECT_EQ(storm.Opening(d.document, d.openAt), d.expected) << "dialog " << i + 1;
      if (d.closeAt) storm.Closed(*d.closeAt, d.stop);
    }
  }
}

TEST(DialogStormTest, APageThatOnlyRaisesRefusedDialogsIsEndedOnce) {
  struct Case {
    const char* name;
    std::int64_t gapMs;  // between refused dialogs
    int count;
    int endsAt;  // which refused dialog ends the page (0: none)
  };
  const Case cases[] = {
      {"a script in a loop", 0, 3000, DialogStorm::kLoopCount},
      {"five hundred within a second", 2, 2000, DialogStorm::kLoopCount},
      {"a timer's pace never", 4, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm;
    for (int i = 0; i < DialogStorm::kOfferFrom; ++i) storm.Opening(1, 0);
    storm.Closed(0, true);
    int endedAt = 0;
    for (int i = 1; i <= c.count; ++i) {
      if (storm.Opening(1, i * c.gapMs) == Verdict::kEndPage) {
        EXPECT_EQ(endedAt, 0) << "ended again at " << i;
        endedAt = i;
      }
    }
    EXPECT_EQ(endedAt, c.endsAt);
    // The page that loads next starts afresh.
    EXPECT_EQ(storm.Opening(2, c.count * c.gapMs), Verdict::kShow);
  }
}

}  // namespace
