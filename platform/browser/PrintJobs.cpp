#include "platform/browser/PrintJobs.h"

#include <memory>
#include <utility>

namespace platform {

namespace {
constexpr double kMmPerInch = 25.4;
}  // namespace

PaperMm PrintedPaper(const TCoreWebView2PrintSettings& settings, PaperMm destinationPaper) {
  PaperMm paper = destinationPaper;
  if (settings.PageWidth > 0) paper.width = settings.PageWidth * kMmPerInch;
  if (settings.PageHeight > 0) paper.height = settings.PageHeight * kMmPerInch;
  if (settings.Orientation == COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE) {
    std::swap(paper.width, paper.height);
  }
  return paper;
}

COREWEBVIEW2_PRINT_STATUS DestinationStatus(const std::optional<PrintDestination>& destination) {
  if (!destination || destination->stopped || !destination->acceptingJobs) {
    return COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE;
  }
  // A destination that names no usable paper cannot lay a page out.
  if (!(destination->media.width > 0 && destination->media.height > 0)) {
    return COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR;
  }
  return COREWEBVIEW2_PRINT_STATUS_SUCCEEDED;
}

PrintQueue::PrintQueue(PrintDestinations& destinations, PrintQueueHooks hooks)
    : destinations_(destinations), hooks_(std::move(hooks)) {}

void PrintQueue::Add(const TCoreWebView2PrintSettings& settings, const std::string& title,
                     PdfRenderer render, PrintCompletedHandler done) {
  jobs_.push_back(Job{settings, title, std::move(render), std::move(done)});
  // Started from the loop, so that even an at-once answer never comes
  // inside the caller's call.
  if (!running_) {
    running_ = true;
    hooks_.later([this] { StartNext(); });
  }
}

void PrintQueue::StartNext() {
  if (jobs_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  // The destination is looked up for every job: the user may have changed the
  // default, or the queue may have been stopped, since the last one.
  auto found = std::make_shared<std::optional<PrintDestination>>();
  hooks_.inBackground([this, found] { *found = destinations_.DefaultDestination(); },
                      [this, found] {
                        COREWEBVIEW2_PRINT_STATUS status = DestinationStatus(*found);
                        if (status != COREWEBVIEW2_PRINT_STATUS_SUCCEEDED) {
                          Finish(status);
                          return;
                        }
                        Job& job = jobs_.front();
                        PrintDestination destination = **found;
                        PaperMm paper = PrintedPaper(job.settings, destination.media);
                        job.render(job.settings, paper,
                                   [this, destination, paper](const std::string& pdfPath) {
                                     Rendered(destination, paper, pdfPath);
                                   });
                      });
}

void PrintQueue::Rendered(const PrintDestination& destination, PaperMm paper,
                          const std::string& pdfPath) {
  if (pdfPath.empty()) {
    Finish(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
    return;
  }
  auto jobId = std::make_shared<int>(0);
  std::string title = jobs_.front().title;
  hooks_.inBackground(
      [this, jobId, destination, paper, title, pdfPath] {
        *jobId = destinations_.SubmitPdf(destination, title, pdfPath, paper);
        if (hooks_.discard) hooks_.discard(pdfPath);  // CUPS has its own copy now
      },
      [this, jobId] {
        Finish(*jobId > 0 ? COREWEBVIEW2_PRINT_STATUS_SUCCEEDED
                          : COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
      });
}

void PrintQueue::Finish(COREWEBVIEW2_PRINT_STATUS status) {
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  if (job.done) {
    hooks_.later([done = std::move(job.done), status] { done(status); });
  }
  StartNext();
}

}  // namespace platform
