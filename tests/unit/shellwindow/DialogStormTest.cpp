// The storm rule on its own: which boxes of an origin show (and offer to
// stop the page's boxes), which make a storm, which are refused once stopped,
// when a stop ends (quiet, Home, room), and when a page that only raises
// refused boxes is ended.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellwindow/DialogStorm.h"

namespace {

using Verdict = DialogStorm::Verdict;

// Scheme, host and port: what comes before the path.
bool SameOrigin(std::string_view a, std::string_view b) {
  const auto origin = [](std::string_view uri) {
    const std::size_t start = uri.find("://");
    if (start == std::string_view::npos) return std::string_view();
    return uri.substr(0, uri.find('/', start + 3));
  };
  return !origin(a).empty() && origin(a) == origin(b);
}

constexpr char kServer[] = "http://server:8080/tolls/fee.html";
constexpr char kServerReloaded[] = "http://server:8080/tolls/fee.html?again=1";
constexpr char kServerChild[] = "http://server:8080/tolls/detail.html";
constexpr char kOther[] = "http://widgets.example/frame.html";

// One box: raised by page at openAt; when shown, closed upAfter later (shown
// or not, the operator stopping the page's boxes with it or not).
struct Box {
  const char* page;
  std::int64_t openAt;
  Verdict expected;
  std::int64_t upFor = 0;
  bool shown = true;
  bool stop = false;
};

// count boxes of page, each raised gapMs after the last one closed, each up
// for upMs; the first at startMs. Verdicts: shown (offering from half a
// storm) up to the storm's, refused after it.
std::vector<Box> Train(const char* page, int count, std::int64_t gapMs, std::int64_t upMs,
                       std::int64_t startMs = 0) {
  std::vector<Box> boxes;
  std::int64_t at = startMs;
  for (int i = 1; i <= count; ++i) {
    const Verdict verdict = i >= DialogStorm::kStormBoxes + 1 ? Verdict::kRefuse
                            : i == DialogStorm::kStormBoxes   ? Verdict::kStorm
                            : i >= DialogStorm::kOfferFrom    ? Verdict::kOfferStop
                                                              : Verdict::kShow;
    boxes.push_back({page, at, verdict, upMs});
    at += (verdict == Verdict::kShow || verdict == Verdict::kOfferStop ? upMs : 0) + gapMs;
  }
  return boxes;
}

void RaiseAll(DialogStorm& storm, const std::vector<Box>& boxes) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    const Verdict verdict = storm.Opening(b.page, b.openAt);
    EXPECT_EQ(verdict, b.expected) << "box " << i + 1 << " of " << b.page << " at " << b.openAt;
    if (verdict != Verdict::kShow && verdict != Verdict::kOfferStop) continue;
    storm.Closed(b.page, b.openAt + b.upFor, b.shown);
    if (b.stop) storm.Stop(b.page, b.openAt + b.upFor);
  }
}

TEST(DialogStormTest, ADozenBoxesOfAnOriginWithinTheSpanAreAStormHoweverPaced) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
  };
  std::vector<Box> alternating;
  for (int i = 0; i < 12; ++i) {
    // The main window and a child taking turns, the page reloading itself:
    // one origin, one count.
    const char* pages[] = {kServer, kServerChild, kServerReloaded};
    Box box = Train(kServer, 12, 1050, 300)[static_cast<std::size_t>(i)];
    box.page = pages[i % 3];
    alternating.push_back(box);
  }
  const Case cases[] = {
      {"each raised as the last one closes", Train(kServer, 14, 0, 200)},
      {"each 1.05 s after the last one closed", Train(kServer, 12, 1050, 200)},
      {"the operator slow to answer: the time in a box is not the page's",
       Train(kServer, 12, 1050, 8000)},
      {"two seconds of the page between boxes", Train(kServer, 11, 2000, 500)},
      {"windows and reloads of one origin", alternating},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm(&SameOrigin);
    RaiseAll(storm, c.boxes);
    EXPECT_TRUE(storm.Stopped(kServerChild));
    EXPECT_FALSE(storm.Stopped(kOther));
    EXPECT_EQ(storm.Opening(kOther, 1'000'000), Verdict::kShow) << "another origin's own count";
  }
}

TEST(DialogStormTest, AFewQuestionsInARowOrBoxesSpreadOutAreNeverAStorm) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
  };
  std::vector<Box> twoOrigins = Train(kServer, 5, 0, 100);
  for (Box b : Train(kOther, 5, 0, 100, 600)) twoOrigins.push_back(b);
  const Case cases[] = {
      {"six questions one after the other", Train(kServer, 6, 0, 1500)},
      {"nine at once, the most the span takes", Train(kServer, 9, 0, 100)},
      {"a box every 2.5 s of the page's time, for good",
       [] {
         std::vector<Box> boxes = Train(kServer, 9, 2500, 400);
         for (int i = 0; i < 30; ++i) {
           const Box& last = boxes.back();
           boxes.push_back({kServer, last.openAt + 400 + 2500, Verdict::kOfferStop, 400});
         }
         return boxes;
       }()},
      {"five of each of two origins", twoOrigins},
      {"boxes that did not show count for nothing",
       [] {
         std::vector<Box> boxes;
         for (int i = 0; i < 20; ++i) {
           boxes.push_back({kServer, i * 10, Verdict::kShow, 0, false});
         }
         return boxes;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm(&SameOrigin);
    RaiseAll(storm, c.boxes);
    EXPECT_FALSE(storm.Stopped(kServer));
  }
}

TEST(DialogStormTest, AStopHoldsForTheOriginUntilItHasBeenQuiet) {
  DialogStorm storm(&SameOrigin);
  RaiseAll(storm, {{kServer, 0, Verdict::kShow, 100},
                   {kServer, 100, Verdict::kShow, 100, true, /*stop=*/true},
                   {kServerReloaded, 300, Verdict::kRefuse},
                   {kServerChild, 60'000, Verdict::kRefuse}});
  EXPECT_EQ(storm.NextQuietEndMs(), 60'000 + DialogStorm::kQuietMs);
  EXPECT_TRUE(storm.EndQuiet(60'000 + DialogStorm::kQuietMs - 1).empty());
  const auto ended = storm.EndQuiet(60'000 + DialogStorm::kQuietMs);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].refused, 2);
  EXPECT_EQ(storm.NextQuietEndMs(), -1);
  // Afresh: its count starts from nothing.
  RaiseAll(storm, Train(kServer, 2, 0, 10, 100'000));

  // A storm's stop counts the box that made it.
  DialogStorm stormy(&SameOrigin);
  RaiseAll(stormy, Train(kServer, DialogStorm::kStormBoxes + 2, 0, 10));
  const auto storms = stormy.EndQuiet(1'000'000);
  ASSERT_EQ(storms.size(), 1u);
  EXPECT_EQ(storms[0].refused, 3);
}

TEST(DialogStormTest, TheStopIsOfferedOnlyFromHalfAStorm) {
  // A fee's few questions in a row come and go without the offer to misclick.
  DialogStorm storm(&SameOrigin);
  RaiseAll(storm, {{kServer, 0, Verdict::kShow, 100},
                   {kServer, 200, Verdict::kShow, 100},
                   {kServer, 400, Verdict::kShow, 100},
                   {kServer, 600, Verdict::kShow, 100},
                   {kServer, 800, Verdict::kOfferStop, 100},
                   {kServerChild, 1000, Verdict::kOfferStop, 100}});
}

TEST(DialogStormTest, HomeEndsAStopAtOnceThoughThePageKeepsAsking) {
  DialogStorm storm(&SameOrigin);
  storm.Stop(kServer, 0);
  storm.Stop(kOther, 0);
  DialogStorm::Ended ended;
  // Used all along: never quiet, so only Home gives its boxes back.
  for (std::int64_t at = 1000; at <= 120'000; at += 1000) {
    EXPECT_EQ(storm.Opening(kServerChild, at), Verdict::kRefuse);
  }
  EXPECT_EQ(storm.EndQuiet(120'000).size(), 1u) << "the other origin, quiet";
  ASSERT_TRUE(storm.EndStop(kServerReloaded, ended));
  EXPECT_EQ(ended.page, kServer);
  EXPECT_EQ(ended.refused, 120);
  EXPECT_FALSE(storm.Stopped(kServer));
  EXPECT_EQ(storm.NextQuietEndMs(), -1);
  EXPECT_FALSE(storm.EndStop(kServer, ended)) << "once";
  // Afresh: its count starts from nothing.
  EXPECT_EQ(storm.Opening(kServer, 121'000), Verdict::kShow);
}

TEST(DialogStormTest, AStopIsNeverDroppedUnsaidToMakeRoom) {
  const auto page = [](int n) { return "http://host" + std::to_string(n) + ":8080/p.html"; };
  // Stopped, then the table fills with others' boxes (one each, their spans
  // open): the stop holds.
  DialogStorm storm(&SameOrigin);
  storm.Stop(kServer, 0);
  for (int n = 0; n < 3 * static_cast<int>(DialogStorm::kMostOrigins); ++n) {
    EXPECT_EQ(storm.Opening(page(n), 100 + n), Verdict::kShow);
    storm.Closed(page(n), 100 + n, true);
  }
  EXPECT_TRUE(storm.Stopped(kServer));
  EXPECT_TRUE(storm.TakeLifted().empty());

  // Every origin kept is stopped: the one quiet longest ends, and says so.
  DialogStorm stopped(&SameOrigin);
  for (int n = 0; n < static_cast<int>(DialogStorm::kMostOrigins); ++n) {
    stopped.Stop(page(n), 1000 + n);
  }
  EXPECT_EQ(stopped.Opening(page(0), 2000), Verdict::kRefuse);
  EXPECT_EQ(stopped.Opening(kServer, 3000), Verdict::kShow);
  const auto lifted = stopped.TakeLifted();
  ASSERT_EQ(lifted.size(), 1u);
  EXPECT_EQ(lifted[0].page, page(1));
  EXPECT_FALSE(stopped.Stopped(page(1)));
  EXPECT_TRUE(stopped.Stopped(page(0)));
  EXPECT_TRUE(stopped.Stopped(page(DialogStorm::kMostOrigins - 1)));
  EXPECT_TRUE(stopped.TakeLifted().empty()) << "handed over once";
}

TEST(DialogStormTest, APageThatOnlyRaisesRefusedBoxesIsEndedOncePerLoop) {
  struct Case {
    const char* name;
    std::int64_t gapMs;  // between refused boxes
    int count;
    std::vector<int> endsAt;  // which refused boxes end the page
  };
  const Case cases[] = {
      {"a script in a loop", 0, 1200, {DialogStorm::kLoopCount, 2 * DialogStorm::kLoopCount}},
      {"five hundred within a second", 2, 600, {DialogStorm::kLoopCount}},
      {"a timer's pace never", 4, 3000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm(&SameOrigin);
    storm.Stop(kServer, 0);
    std::vector<int> endedAt;
    for (int i = 1; i <= c.count; ++i) {
      if (storm.Opening(kServerReloaded, i * c.gapMs) == Verdict::kEndPage) endedAt.push_back(i);
    }
    EXPECT_EQ(endedAt, c.endsAt);
  }
}

}  // namespace
