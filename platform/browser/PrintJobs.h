#pragma once
// Silent print jobs, one at a time: the printer side (the user's default
// destination, its paper and state, the submission) is reached through
// PrintDestinations, the page is rendered to a PDF file by the engine, and
// each job's outcome comes back through the user-interface loop.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/PrintsWaiting.h"
#include "platform/browser/WebView2Types.h"

namespace platform {

struct PaperMm {
  double width = 0;
  double height = 0;
  bool operator==(const PaperMm&) const = default;
};

// The paper a job is laid out on: the destination's own paper, with a side
// replaced where the settings give a page width or height, turned on its side
// for landscape. (Landscape is a paper of swapped width and height printed in
// portrait: a landscape page setup came out blank on a cups-pdf queue.)
PaperMm PrintedPaper(const TCoreWebView2PrintSettings& settings, PaperMm destinationPaper);

// A print destination as the print system reports it.
struct PrintDestination {
  std::string name;
  PaperMm media;  // its default media
  bool stopped = false;
  bool acceptingJobs = true;
};

// The sides a destination's paper may have: from a narrow label to a wide
// plotter roll. A size outside (a driver's error, a hostile print server) is
// never laid out on: one side of a few metres would make a page of hundreds of
// megabytes.
inline constexpr double kSmallestPaperSideMm = 20;
inline constexpr double kLargestPaperSideMm = 2000;
bool UsablePaper(PaperMm paper);

// Whether a job may go to the destination: SUCCEEDED; PRINTER_UNAVAILABLE
// without a destination or when it is stopped or refuses jobs; OTHER_ERROR
// when its paper is not UsablePaper.
COREWEBVIEW2_PRINT_STATUS DestinationStatus(const std::optional<PrintDestination>& destination);

// How long one job may take from its turn to the print system's answer:
// making the document takes about a second, the print system's answer less.
// A job still going then has failed (a print view that never finishes
// loading, a print system that never answers), and the next job runs.
inline constexpr int kPrintJobLimitMs = 30000;

// The most jobs the queue holds, the one being made included. A desk prints a
// receipt or two at a time; eight is minutes of a busy desk's work at the
// printer, and it bounds what a page posting Print in a loop can make the
// shell hold (each job keeps its page's snapshot until it is printed).
inline constexpr std::size_t kMaxQueuedPrintJobs = 8;
static_assert(kMostPrintsWaiting <= kMaxQueuedPrintJobs);

// Why a Print was answered at once without a job.
enum class PrintRefusal {
  kQueueFull,         // the queue already holds kMaxQueuedPrintJobs
  kSnapshotTooLarge,  // the page's snapshot was over its limit
  kPageHasWaiting,    // the page already had as many prints waiting as it may (PrintsWaiting)
};

// The printer side. Called away from the user-interface thread.
class PrintDestinations {
 public:
  virtual ~PrintDestinations() = default;
  // The user's default destination, as the print commands pick it; none when
  // there is no default or the print system cannot be reached.
  virtual std::optional<PrintDestination> DefaultDestination() = 0;
  // Sends the PDF file, laid out on paper, as one job: the job id, or 0 when
  // no job was accepted. The job asks for that paper, so that the print
  // system neither scales nor turns the pages to its default paper.
  virtual int SubmitPdf(const PrintDestination& destination, const std::string& title,
                        const std::string& pdfPath, PaperMm paper) = 0;
  // Withdraws a job that SubmitPdf made after its time had run out: the page
  // was told it failed, so no paper may come out.
  virtual void CancelJob(const PrintDestination& destination, int jobId) = 0;
};

// Renders the page on the paper into a new PDF file; done runs once, on the
// user-interface thread, with the file's path or with "" when it failed (no
// file is left then).
using PdfRenderer = std::function<void(const TCoreWebView2PrintSettings& settings, PaperMm paper,
                                       std::function<void(const std::string& pdfPath)> done)>;

struct PrintQueueHooks {
  // Runs work away from the user-interface thread, then `then` on it.
  std::function<void(std::function<void()> work, std::function<void()> then)> inBackground;
  // Runs task from the user-interface loop, after the current call returns.
  std::function<void(std::function<void()> task)> later;
  // Runs task from the loop once milliseconds have passed.
  std::function<void(int milliseconds, std::function<void()> task)> after;
  // Removes a rendered document once the print system has had it (called
  // away from the user-interface thread, after the submission).
  std::function<void(const std::string& pdfPath)> discard;
  // Writes a warning for the support log, as a line "print: text" (a job
  // that ran out of time, refused Prints).
  std::function<void(const std::string& text)> warn;
  // A job the page was told was printed: the destination took it as jobId.
  // Called on the user-interface thread, before the page's answer runs.
  std::function<void(const std::string& destination, int jobId)> accepted;
};

class PrintQueue {
 public:
  PrintQueue(PrintDestinations& destinations, PrintQueueHooks hooks, int limitMs = kPrintJobLimitMs,
             std::size_t maxJobs = kMaxQueuedPrintJobs);
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // Queues a job; done runs once, from the loop, with SUCCEEDED only when
  // the destination accepted the job, and with OTHER_ERROR when the job has
  // not ended within the limit from its turn. A job added while another is
  // being made waits for it. abandon (if any) runs when the limit ends the
  // job while its document is being made: the renderer lets go of it (what
  // it hands to its done afterwards is thrown away). A queue that already
  // holds maxJobs refuses the job (see Refuse); render is then dropped at once.
  void Add(const TCoreWebView2PrintSettings& settings, const std::string& title, PdfRenderer render,
           PrintCompletedHandler done, std::function<void()> abandon = {});
  // Answers done with OTHER_ERROR from the loop, without a job. The first
  // refusal of each kind since the queue last took a job is a warning; the
  // rest of that episode are counted, and their number is one warning when
  // the queue takes a job again: a page printing in a loop cannot flood the
  // support log.
  void Refuse(PrintRefusal why, PrintCompletedHandler done);
  std::size_t Pending() const { return jobs_.size(); }

 private:
  struct Job {
    std::uint64_t serial;
    TCoreWebView2PrintSettings settings;
    std::string title;
    PdfRenderer render;
    PrintCompletedHandler done;
    std::function<void()> abandon;
    bool rendering = false;  // its document is being made
  };
  void StartNext();
  // A job was taken: the refusals before it are told as one line each.
  void EndRefusals();
  // Whether the job of serial is the one being made: every step that comes
  // back asks, as the limit may have ended it meanwhile.
  bool Current(std::uint64_t serial) const;
  void Rendered(std::uint64_t serial, const PrintDestination& destination, PaperMm paper,
                const std::string& pdfPath);
  void TimedOut(std::uint64_t serial);
  void Finish(COREWEBVIEW2_PRINT_STATUS status);

  PrintDestinations& destinations_;
  PrintQueueHooks hooks_;
  int limitMs_;
  std::size_t maxJobs_;
  // Refusals of each kind since the queue last took a job (0: none yet).
  std::size_t refusedQueueFull_ = 0;
  std::size_t refusedTooLarge_ = 0;
  std::size_t refusedPageWaiting_ = 0;
  std::deque<Job> jobs_;  // the front one is being made while running_
  bool running_ = false;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace platform
