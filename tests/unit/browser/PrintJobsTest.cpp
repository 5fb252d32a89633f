// Silent print jobs: the paper a page is laid out on, and each job's answer
// for what the print system says, with the print system and the renderer
// replaced by fakes.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/PrintJobs.h"

using namespace platform;

namespace {

constexpr PaperMm kA4{210, 297};
constexpr PaperMm kReceipt{80, 200};

TEST(PrintedPaper, TheDestinationsPaperTurnedForLandscapeWithGivenSidesReplaced) {
  struct Case {
    const char* what;
    PaperMm destination;
    COREWEBVIEW2_PRINT_ORIENTATION orientation;
    double pageWidth, pageHeight;  // inches, 0: the destination's
    PaperMm expected;
  };
  const auto portrait = COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;
  const auto landscape = COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE;
  const Case cases[] = {
      {"A4 as it is", kA4, portrait, 0, 0, kA4},
      {"A4 turned", kA4, landscape, 0, 0, {297, 210}},
      {"receipt roll as it is", kReceipt, portrait, 0, 0, kReceipt},
      {"receipt roll turned", kReceipt, landscape, 0, 0, {200, 80}},
      {"a given height replaces that side only", kA4, portrait, 0, 1, {210, 25.4}},
      {"a given width replaces that side only", kReceipt, portrait, 2, 0, {50.8, 200}},
      {"both given, then turned", kA4, landscape, 8.5, 11, {11 * 25.4, 8.5 * 25.4}},
  };
  for (const Case& c : cases) {
    TCoreWebView2PrintSettings settings;
    settings.Orientation = c.orientation;
    settings.PageWidth = c.pageWidth;
    settings.PageHeight = c.pageHeight;
    PaperMm paper = PrintedPaper(settings, c.destination);
    EXPECT_DOUBLE_EQ(paper.width, c.expected.width) << c.what;
    EXPECT_DOUBLE_EQ(paper.height, c.expected.height) << c.what;
  }
}

// The print system: a default destination (or none) and what it does with a job.
class FakeDestinations : public PrintDestinations {
 public:
  std::optional<PrintDestination> destination;
  int nextJobId = 41;                  // 0: the scheduler takes no job
  std::vector<std::string> submitted;  // "destination:file"
  std::vector<PaperMm> papers;         // the paper each job asked for
  int lookups = 0;

  std::optional<PrintDestination> DefaultDestination() override {
    ++lookups;
    return destination;
  }
  int SubmitPdf(const PrintDestination& to, const std::string&, const std::string& pdfPath,
                PaperMm paper) override {
    submitted.push_back(to.name + ":" + pdfPath);
    papers.push_back(paper);
    return nextJobId == 0 ? 0 : nextJobId++;
  }
  std::vector<int> cancelled;
  void CancelJob(const PrintDestination&, int jobId) override { cancelled.push_back(jobId); }
};

PrintDestination Queue(const char* name, PaperMm media) {
  PrintDestination destination;
  destination.name = name;
  destination.media = media;
  return destination;
}

class PrintQueueTest : public ::testing::Test {
 protected:
  // Background work and loop tasks wait until the test runs them, so that
  // the test sees what happens in between.
  std::deque<std::function<void()>> loop;
  // While set, background work is kept here instead of run: a print system
  // that does not answer.
  bool backgroundHangs = false;
  std::vector<std::function<void()>> hungWork;
  std::vector<std::function<void()>> timers;  // due at the limit, in the order started
  std::vector<std::string> warnings;
  FakeDestinations cups;
  PrintQueue queue{
      cups,
      PrintQueueHooks{[this](std::function<void()> work, std::function<void()> then) {
                        auto both = [work, then, this] {
                          work();
                          loop.push_back(then);
                        };
                        if (backgroundHangs) {
                          hungWork.push_back([this, both] { loop.push_back(both); });
                        } else {
                          loop.push_back(both);
                        }
                      },
                      [this](std::function<void()> task) { loop.push_back(task); },
                      [this](int milliseconds, std::function<void()> task) {
                        EXPECT_EQ(milliseconds, kLimitMs);
                        timers.push_back(task);
                      },
                      [this](const std::string& pdfPath) { discarded.push_back(pdfPath); },
                      [this](const std::string& text) { warnings.push_back(text); },
                      [this](const std::string& destination, int jobId) {
                        followed.push_back(destination + ":" + std::to_string(jobId));
                      }},
      kLimitMs};
  std::vector<std::string> followed;  // "destination:job id", handed on to be followed
  static constexpr int kLimitMs = 30000;
  std::vector<std::string> discarded;
  int abandoned = 0;

  struct Rendering {
    PaperMm paper;
    std::function<void(const std::string&)> done;
  };
  std::vector<Rendering> renderings;  // asked for, in order
  std::vector<std::string> answers;   // "job N: status"

  void RunLoop() {
    while (!loop.empty()) {
      auto task = std::move(loop.front());
      loop.pop_front();
      task();
    }
  }

  void Print(int job,
             COREWEBVIEW2_PRINT_ORIENTATION orientation = COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT) {
    TCoreWebView2PrintSettings settings;
    settings.Orientation = orientation;
    queue.Add(
        settings, "receipt",
        [this](const TCoreWebView2PrintSettings&, PaperMm paper,
               std::function<void(const std::string&)> done) {
          renderings.push_back({paper, std::move(done)});
        },
        [this, job](COREWEBVIEW2_PRINT_STATUS status) {
          answers.push_back("job " + std::to_string(job) + ": " + Name(status));
        },
        [this] { ++abandoned; });
  }

  static std::string Name(COREWEBVIEW2_PRINT_STATUS status) {
    switch (status) {
      case COREWEBVIEW2_PRINT_STATUS_SUCCEEDED:
        return "ok";
      case COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE:
        return "no printer";
      default:
        return "failed";
    }
  }
};

TEST_F(PrintQueueTest, AJobAcceptedByTheDefaultDestinationIsOkOnItsPaper) {
  cups.destination = Queue("receipts", kReceipt);
  Print(1, COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE);
  EXPECT_TRUE(answers.empty()) << "answered inside the caller's call";
  RunLoop();
  ASSERT_EQ(renderings.size(), 1u);
  EXPECT_EQ(renderings[0].paper, (PaperMm{200, 80}));
  EXPECT_TRUE(answers.empty()) << "answered before the document was made";
  renderings[0].done("/tmp/job1.pdf");
  EXPECT_TRUE(answers.empty()) << "answered before CUPS took the job";
  RunLoop();
  EXPECT_EQ(cups.submitted, std::vector<std::string>{"receipts:/tmp/job1.pdf"});
  EXPECT_EQ(cups.papers, std::vector<PaperMm>{(PaperMm{200, 80})})
      << "the job asks for the turned paper";
  EXPECT_EQ(answers, std::vector<std::string>{"job 1: ok"});
}

TEST(UsablePaper, FromANarrowLabelToAPlotterRollAndNothingBeyond) {
  struct Case {
    PaperMm paper;
    bool usable;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {kA4, true},          {kReceipt, true},         {{20, 20}, true},
      {{2000, 2000}, true}, {{19.9, 297}, false},     {{210, 2000.1}, false},
      {{0, 0}, false},      {{-210, 297}, false},     {{210, 21474836.47}, false},
      {{nan, 297}, false},  {{210, infinity}, false}, {{1e-300, 1e300}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsablePaper(c.paper), c.usable) << c.paper.width << " x " << c.paper.height;
  }
}

TEST_F(PrintQueueTest, EveryDestinationStateAndFailureHasItsAnswer) {
  struct Case {
    const char* what;
    std::optional<PrintDestination> destination;
    bool renders;  // the page is laid out at all
    bool documentMade;
    int jobId;  // what the scheduler answers the submission
    const char* answer;
  };
  PrintDestination stopped = Queue("stopped", kA4);
  stopped.stopped = true;
  PrintDestination rejecting = Queue("rejecting", kA4);
  rejecting.acceptingJobs = false;
  const Case cases[] = {
      {"accepted", Queue("a4", kA4), true, true, 7, "job 1: ok"},
      {"no default destination", std::nullopt, false, false, 7, "job 1: no printer"},
      {"stopped queue", stopped, false, false, 7, "job 1: no printer"},
      {"queue refusing jobs", rejecting, false, false, 7, "job 1: no printer"},
      {"a destination without paper", Queue("odd", {0, 0}), false, false, 7, "job 1: failed"},
      {"a paper 21 km long", Queue("odd", {210, 21474836.47}), false, false, 7, "job 1: failed"},
      {"a paper of 1 mm", Queue("odd", {1, 297}), false, false, 7, "job 1: failed"},
      {"the document could not be made", Queue("a4", kA4), true, false, 7, "job 1: failed"},
      {"the scheduler took no job", Queue("a4", kA4), true, true, 0, "job 1: failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderings.clear();
    answers.clear();
    cups.submitted.clear();
    cups.destination = c.destination;
    cups.nextJobId = c.jobId;
    Print(1);
    RunLoop();
    ASSERT_EQ(renderings.size(), c.renders ? 1u : 0u);
    if (c.renders) {
      renderings[0].done(c.documentMade ? "/tmp/page.pdf" : "");
      RunLoop();
    }
    EXPECT_EQ(cups.submitted.size(), c.documentMade ? 1u : 0u);
    // A made document is removed, whatever the scheduler answered.
    EXPECT_EQ(discarded, c.documentMade ? std::vector<std::string>{"/tmp/page.pdf"}
                                        : std::vector<std::string>{});
    discarded.clear();
    EXPECT_EQ(answers, std::vector<std::string>{c.answer});
    // Only a job the page hears was printed is followed to the printer.
    EXPECT_EQ(followed, c.answer == std::string("job 1: ok")
                            ? std::vector<std::string>{c.destination->name + ":7"}
                            : std::vector<std::string>{});
    followed.clear();
  }
}

TEST_F(PrintQueueTest, APrintWhileOneIsBeingMadeWaitsAndEachGetsItsOwnAnswer) {
  cups.destination = Queue("a4", kA4);
  Print(1);
  RunLoop();
  ASSERT_EQ(renderings.size(), 1u);
  Print(2);
  Print(3);
  RunLoop();
  EXPECT_EQ(renderings.size(), 1u) << "a second document was started meanwhile";
  EXPECT_EQ(queue.Pending(), 3u);

  // The first fails; the others still print, one after the other.
  renderings[0].done("");
  RunLoop();
  ASSERT_EQ(renderings.size(), 2u);
  renderings[1].done("/tmp/2.pdf");
  RunLoop();
  ASSERT_EQ(renderings.size(), 3u);
  renderings[2].done("/tmp/3.pdf");
  RunLoop();
  EXPECT_EQ(answers, (std::vector<std::string>{"job 1: failed", "job 2: ok", "job 3: ok"}));
  EXPECT_EQ(queue.Pending(), 0u);
}

TEST_F(PrintQueueTest, EachJobLooksTheDestinationUpAgain) {
  cups.destination = Queue("a4", kA4);
  Print(1);
  RunLoop();
  renderings[0].done("/tmp/1.pdf");
  RunLoop();
  // The user picked another default (lpoptions -d) between two receipts.
  cups.destination = Queue("receipts", kReceipt);
  Print(2);
  RunLoop();
  ASSERT_EQ(renderings.size(), 2u);
  EXPECT_EQ(renderings[1].paper, kReceipt);
  renderings[1].done("/tmp/2.pdf");
  RunLoop();
  EXPECT_EQ(cups.submitted, (std::vector<std::string>{"a4:/tmp/1.pdf", "receipts:/tmp/2.pdf"}));
  EXPECT_EQ(cups.lookups, 2);
  EXPECT_EQ(answers, (std::vector<std::string>{"job 1: ok", "job 2: ok"}));
}

// A job that never ends (the print view never finishes loading, the print
// system never answers) ends at the limit with the failure, and the next runs.
// Whatever the stuck step hands back later is thrown away: its document is
// removed, a job the print system took is withdrawn.
TEST_F(PrintQueueTest, AJobStuckAnywhereFailsAtTheLimitAndTheNextRuns) {
  enum class Stuck { kLookup, kRendering, kSubmission };
  struct Case {
    const char* what;
    Stuck stuck;
    int abandoned;                       // the renderer was told to let go
    std::vector<std::string> discarded;  // after the late step came back
    std::vector<int> cancelled;
  };
  const Case cases[] = {
      {"the print system never says which printer", Stuck::kLookup, 0, {}, {}},
      {"the document is never made", Stuck::kRendering, 1, {"/tmp/late.pdf"}, {}},
      {"the print system never answers the job", Stuck::kSubmission, 0, {"/tmp/1.pdf"}, {42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderings.clear();
    answers.clear();
    discarded.clear();
    timers.clear();
    hungWork.clear();
    warnings.clear();
    cups.cancelled.clear();
    cups.submitted.clear();
    cups.nextJobId = 41;
    abandoned = 0;
    cups.destination = Queue("a4", kA4);

    backgroundHangs = c.stuck == Stuck::kLookup;
    Print(1);
    Print(2);
    RunLoop();
    if (c.stuck != Stuck::kLookup) {
      ASSERT_EQ(renderings.size(), 1u);
      if (c.stuck == Stuck::kSubmission) {
        backgroundHangs = true;
        renderings[0].done("/tmp/1.pdf");
        RunLoop();
      }
    }
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(timers.size(), 1u) << "one limit, from the first job's turn";

    backgroundHangs = false;
    timers[0]();  // the limit
    RunLoop();
    EXPECT_EQ(answers, std::vector<std::string>{"job 1: failed"});
    EXPECT_EQ(abandoned, c.abandoned);
    EXPECT_EQ(warnings.size(), 1u);
    ASSERT_EQ(timers.size(), 2u) << "the second job has its own limit";
    // The second job runs and prints.
    ASSERT_EQ(renderings.size(), c.stuck == Stuck::kLookup ? 1u : 2u);
    renderings.back().done("/tmp/2.pdf");
    RunLoop();
    EXPECT_EQ(answers, (std::vector<std::string>{"job 1: failed", "job 2: ok"}));

    // The stuck step of the first job comes back now.
    discarded.clear();
    if (c.stuck == Stuck::kRendering) renderings[0].done("/tmp/late.pdf");
    for (auto& work : hungWork) work();
    RunLoop();
    EXPECT_EQ(discarded, c.discarded);
    EXPECT_EQ(cups.cancelled, c.cancelled);
    // The withdrawn job is never followed; the second job is.
    EXPECT_EQ(followed, std::vector<std::string>{"a4:41"});
    followed.clear();
    if (c.stuck == Stuck::kLookup) {
      EXPECT_EQ(renderings.size(), 1u) << "a late answer started the finished job";
    }
    timers[1]();  // the second job's limit, long after it ended: nothing
    RunLoop();
    EXPECT_EQ(answers, (std::vector<std::string>{"job 1: failed", "job 2: ok"}));
    EXPECT_EQ(warnings.size(), 1u);
  }
}

// A page posting Print in a loop: the queue holds kMaxQueuedPrintJobs, each
// Print beyond is answered with the failure at once (from the loop, never
// inside the caller's call) without being rendered, and the support log has
// one line for the start of each episode and one with its count at its end.
TEST_F(PrintQueueTest, APrintBeyondTheQueuesLimitIsRefusedAtOnceAndLoggedOncePerEpisode) {
  cups.destination = Queue("a4", kA4);
  const int limit = static_cast<int>(kMaxQueuedPrintJobs);
  for (int job = 1; job <= limit + 200; ++job) Print(job);
  EXPECT_TRUE(answers.empty()) << "answered inside the caller's call";
  EXPECT_EQ(queue.Pending(), kMaxQueuedPrintJobs);
  RunLoop();
  ASSERT_EQ(renderings.size(), 1u) << "a refused print was rendered";
  ASSERT_EQ(answers.size(), 200u);
  EXPECT_EQ(answers.front(), "job " + std::to_string(limit + 1) + ": failed");
  EXPECT_EQ(answers.back(), "job " + std::to_string(limit + 200) + ": failed");
  EXPECT_EQ(warnings, std::vector<std::string>{"refused, the queue already holds 8 jobs"});

  // The first job ends: there is room for one, and the episode's count is told.
  answers.clear();
  renderings[0].done("/tmp/1.pdf");
  RunLoop();
  EXPECT_EQ(answers, std::vector<std::string>{"job 1: ok"});
  Print(1000);
  EXPECT_EQ(queue.Pending(), kMaxQueuedPrintJobs);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "199 more refused while the queue was full");
  // Full again: a new episode, a new line.
  Print(1001);
  RunLoop();
  EXPECT_EQ(answers.back(), "job 1001: failed");
  EXPECT_EQ(warnings.size(), 3u);

  // Every job still queued prints in turn, the one taken last included.
  for (int turn = 0; queue.Pending() > 0 && turn < limit + 1; ++turn) {
    renderings.back().done("/tmp/n.pdf");
    RunLoop();
  }
  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_EQ(answers.back(), "job 1000: ok");
  EXPECT_EQ(renderings.size(), kMaxQueuedPrintJobs + 1);
}

// A refusal for a snapshot over its limit: answered at once, its episodes
// logged apart from the queue's, and ended by the next job taken.
TEST_F(PrintQueueTest, ASnapshotOverItsLimitIsRefusedAtOnceAndLoggedOncePerEpisode) {
  cups.destination = Queue("a4", kA4);
  for (int job = 1; job <= 3; ++job) {
    queue.Refuse(PrintRefusal::kSnapshotTooLarge, [this, job](COREWEBVIEW2_PRINT_STATUS status) {
      answers.push_back("job " + std::to_string(job) + ": " + Name(status));
    });
  }
  EXPECT_TRUE(answers.empty()) << "answered inside the caller's call";
  EXPECT_EQ(queue.Pending(), 0u);
  RunLoop();
  EXPECT_EQ(answers, (std::vector<std::string>{"job 1: failed", "job 2: failed", "job 3: failed"}));
  EXPECT_TRUE(renderings.empty());
  EXPECT_EQ(warnings, std::vector<std::string>{"refused, the page's snapshot is over its limit"});
  Print(4);
  RunLoop();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "2 more refused for a snapshot over its limit");
  ASSERT_EQ(renderings.size(), 1u);
  renderings[0].done("/tmp/4.pdf");
  RunLoop();
  EXPECT_EQ(answers.back(), "job 4: ok");
  // A single refusal is its own episode: one line, and no count after it.
  queue.Refuse(PrintRefusal::kSnapshotTooLarge, nullptr);
  Print(5);
  RunLoop();
  EXPECT_EQ(warnings.size(), 3u);
}

}  // namespace
