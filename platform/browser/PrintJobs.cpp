/*
 * Takes print jobs into a queue and carries the front one through a chain of callbacks: look up
 * the destination, render the page to a PDF, submit it, report the outcome, start the next. Slow
 * work runs in the background and touches only captured values, the destinations and the hooks;
 * the job list is read and changed in the steps that return to the user-interface thread, so it
 * has no lock. Each returning step first checks by serial that its job is still the current one,
 * since the time limit may have ended it. The callbacks hold a plain pointer to the queue, which
 * must therefore outlive them.
 */
#include "platform/browser/PrintJobs.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {
constexpr double kMmPerInch = 25.4;
}  // namespace

// Settings give inches, and a side of 0 or less keeps the destination's. The swap comes last, so
// it also turns replaced sides: 80 x 200 mm with PageWidth 4 becomes 101.6 x 200, and in landscape
// 200 x 101.6.
PaperMm PrintedPaper(const TCoreWebView2PrintSettings& settings, PaperMm destinationPaper) {
  PaperMm paper = destinationPaper;
  if (settings.PageWidth > 0) paper.width = settings.PageWidth * kMmPerInch;
  if (settings.PageHeight > 0) paper.height = settings.PageHeight * kMmPerInch;
  if (settings.Orientation == COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE) {
    std::swap(paper.width, paper.height);
  }
  return paper;
}

bool UsablePaper(PaperMm paper) {
  // Written so that NaN fails too.
  auto usable = [](double side) {
    return side >= kSmallestPaperSideMm && side <= kLargestPaperSideMm;
  };
  return usable(paper.width) && usable(paper.height);
}

COREWEBVIEW2_PRINT_STATUS DestinationStatus(const std::optional<PrintDestination>& destination) {
  // The empty case is tested first, as the other tests read through the optional.
  if (!destination || destination->stopped || !destination->acceptingJobs) {
    return COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE;
  }
  // A destination that names no usable paper cannot lay a page out.
  if (!UsablePaper(destination->media)) return COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR;
  return COREWEBVIEW2_PRINT_STATUS_SUCCEEDED;
}

PrintQueue::PrintQueue(PrintDestinations& destinations, PrintQueueHooks hooks, int limitMs,
                       std::size_t maxJobs)
    : destinations_(destinations), hooks_(std::move(hooks)), limitMs_(limitMs), maxJobs_(maxJobs) {}

void PrintQueue::Refuse(PrintRefusal why, PrintCompletedHandler done) {
  std::size_t& refused = why == PrintRefusal::kQueueFull          ? refusedQueueFull_
                         : why == PrintRefusal::kSnapshotTooLarge ? refusedTooLarge_
                                                                  : refusedPageWaiting_;
  // Counts even when there is no warn hook; only the step from 0 to 1 writes the detailed line.
  if (refused++ == 0 && hooks_.warn) {
    switch (why) {
      case PrintRefusal::kQueueFull:
        hooks_.warn("refused, the queue already holds " + std::to_string(maxJobs_) + " jobs");
        break;
      case PrintRefusal::kSnapshotTooLarge:
        hooks_.warn("refused, the page's snapshot is over its limit");
        break;
      case PrintRefusal::kPageHasWaiting:
        hooks_.warn("refused, the page already has " + std::to_string(kMostPrintsWaiting) +
                    " prints waiting, or as many of its size as may wait");
        break;
    }
  }
  if (done) {
    hooks_.later([done = std::move(done)] { done(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR); });
  }
}

// The first refusal already had its own line, so it is subtracted: five refusals give "4 more
// refused", a single one gives nothing. Resetting to 0 makes the next refusal warn again.
void PrintQueue::EndRefusals() {
  auto report = [this](std::size_t& refused, const char* why) {
    if (refused > 1 && hooks_.warn) {
      hooks_.warn(std::to_string(refused - 1) + " more refused " + why);
    }
    refused = 0;
  };
  report(refusedQueueFull_, "while the queue was full");
  report(refusedTooLarge_, "for a snapshot over its limit");
  report(refusedPageWaiting_, "while the page had as many prints waiting as it may");
}

void PrintQueue::Add(const TCoreWebView2PrintSettings& settings, const std::string& title,
                     PdfRenderer render, PrintCompletedHandler done,
                     std::function<void()> abandon) {
  // The job being made stays at the front until it finishes, so it counts towards the limit.
  if (jobs_.size() >= maxJobs_) {
    Refuse(PrintRefusal::kQueueFull, std::move(done));
    return;
  }
  EndRefusals();
  jobs_.push_back(
      Job{nextSerial_++, settings, title, std::move(render), std::move(done), std::move(abandon)});
  // Started from the loop, so that even an at-once answer never comes
  // inside the caller's call.
  if (!running_) {
    // Set now rather than in StartNext, so that a second Add before the loop runs does not
    // schedule a second start.
    running_ = true;
    hooks_.later([this] { StartNext(); });
  }
}

// Serials are not reused, so a late step of a finished job cannot match the job now at the front.
bool PrintQueue::Current(std::uint64_t serial) const {
  return running_ && !jobs_.empty() && jobs_.front().serial == serial;
}

void PrintQueue::StartNext() {
  if (jobs_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  const std::uint64_t serial = jobs_.front().serial;
  // The timer is not cancelled when the job ends early; it then fires with an old serial and does
  // nothing.
  hooks_.after(limitMs_, [this, serial] { TimedOut(serial); });
  // The destination is looked up for every job: the user may have changed the
  // default, or the queue may have been stopped, since the last one.
  auto found = std::make_shared<std::optional<PrintDestination>>();
  hooks_.inBackground([this, found] { *found = destinations_.DefaultDestination(); },
                      [this, found, serial] {
                        if (!Current(serial)) return;  // its time ran out meanwhile
                        COREWEBVIEW2_PRINT_STATUS status = DestinationStatus(*found);
                        if (status != COREWEBVIEW2_PRINT_STATUS_SUCCEEDED) {
                          Finish(status);
                          return;
                        }
                        Job& job = jobs_.front();
                        PrintDestination destination = **found;
                        PaperMm paper = PrintedPaper(job.settings, destination.media);
                        job.rendering = true;
                        job.render(job.settings, paper,
                                   [this, serial, destination, paper](const std::string& pdfPath) {
                                     Rendered(serial, destination, paper, pdfPath);
                                   });
                      });
}

void PrintQueue::Rendered(std::uint64_t serial, const PrintDestination& destination, PaperMm paper,
                          const std::string& pdfPath) {
  if (!Current(serial)) {
    // Made after the job's time ran out: the page was told it failed.
    if (!pdfPath.empty() && hooks_.discard) {
      hooks_.inBackground([this, pdfPath] { hooks_.discard(pdfPath); }, [] {});
    }
    return;
  }
  // From here the limit no longer calls abandon, as the renderer has delivered.
  jobs_.front().rendering = false;
  if (pdfPath.empty()) {
    Finish(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
    return;
  }
  auto jobId = std::make_shared<int>(0);
  // Copied, because the limit may remove the job while the submission is still running.
  std::string title = jobs_.front().title;
  hooks_.inBackground(
      [this, jobId, destination, paper, title, pdfPath] {
        *jobId = destinations_.SubmitPdf(destination, title, pdfPath, paper);
        if (hooks_.discard) hooks_.discard(pdfPath);  // CUPS has its own copy now
      },
      [this, jobId, serial, destination] {
        if (!Current(serial)) {
          // Accepted after the page was told it failed: withdrawn, so that the
          // answer stays true.
          if (*jobId > 0) {
            hooks_.inBackground(
                [this, destination, id = *jobId] { destinations_.CancelJob(destination, id); },
                [] {});
          }
          return;
        }
        if (*jobId <= 0) {
          Finish(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
          return;
        }
        if (hooks_.accepted) hooks_.accepted(destination.name, *jobId);
        Finish(COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
      });
}

void PrintQueue::TimedOut(std::uint64_t serial) {
  if (!Current(serial)) return;  // it ended in time
  if (hooks_.warn) {
    hooks_.warn("the job did not end within " + std::to_string(limitMs_ / 1000) + " s");
  }
  Job& job = jobs_.front();
  // Must precede Finish, which takes the job and its abandon callback off the queue.
  if (job.rendering && job.abandon) job.abandon();
  Finish(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
}

// Needs a job at the front, which callers establish with Current. The job is removed before its
// answer runs from the loop, so a Print made inside that answer finds the place already free.
void PrintQueue::Finish(COREWEBVIEW2_PRINT_STATUS status) {
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  if (job.done) {
    hooks_.later([done = std::move(job.done), status] { done(status); });
  }
  StartNext();
}

}  // namespace platform
