#include "platform/gtk/runtime/PrintJobWatch.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/gtk/runtime/CupsJobStates.h"
#include "platform/gtk/runtime/WebSandbox.h"

namespace platform::webkit {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long one request may wait on the scheduler before it counts as no
// answer, and how often a wait looks whether the watch is stopping. (A
// connection is not given up when stopping: it is made at once to the local
// scheduler, within kConnectMs to a print server away.)
constexpr double kWaitStepSeconds = 1.0;
constexpr int kMostWaitSteps = 10;
constexpr int kConnectMs = 2000;

struct Waiting {
  const std::atomic<bool>* stopping;
  int steps = 0;
};

// libcups calls this each time a wait on the scheduler has lasted a step:
// 1 to go on waiting, 0 to give up.
int GoOnWaiting(http_t*, void* data) {
  auto* waiting = static_cast<Waiting*>(data);
  return !waiting->stopping->load() && ++waiting->steps < kMostWaitSteps;
}

PrintJobReport AskJob(http_t* http, const FollowedPrintJob& job, Waiting& waiting) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", job.queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job.id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kAttributes[] = {"job-state", "job-state-reasons",
                                            "job-printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  waiting.steps = 0;
  ipp_t* answer = cupsDoRequest(http, request, "/");  // frees request
  // A job the scheduler does not know may come back as no answer at all.
  PrintJobReport report = JobReportOfAnswer(static_cast<int>(cupsLastError()), answer);
  ippDelete(answer);
  return report;
}

// Each job's state, asked over one connection of this thread's own (a
// stopped watch must be able to give up a request, which the shared
// connection cannot).
std::map<int, PrintJobReport> AskJobs(const std::vector<FollowedPrintJob>& jobs,
                                      const std::atomic<bool>& stopping) {
  std::map<int, PrintJobReport> reports;
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectMs, nullptr);
  if (!http) return reports;  // no answer about any: asked again next time
  Waiting waiting{&stopping};
  httpSetTimeout(http, kWaitStepSeconds, GoOnWaiting, &waiting);
  for (const FollowedPrintJob& job : jobs) {
    if (stopping.load()) break;
    reports[job.id] = AskJob(http, job, waiting);
  }
  httpClose(http);
  return reports;
}

}  // namespace

void PrintJobWatch::Follow(int id, const std::string& queue) {
  std::lock_guard lock(mutex_);
  if (stopping_.load()) return;
  audit_.Follow(id, queue, NowMs());
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

void PrintJobWatch::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PrintJobWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_.load()) {
    // Asleep while nothing is followed; a job is first asked about a poll
    // after it was handed over (a receipt has printed by then).
    wake_.wait(lock, [this] { return stopping_.load() || !audit_.Empty(); });
    if (wake_.wait_for(lock, std::chrono::milliseconds(kPrintJobPollMs),
                       [this] { return stopping_.load(); })) {
      break;
    }
    std::vector<FollowedPrintJob> jobs = audit_.Jobs();
    lock.unlock();
    std::map<int, PrintJobReport> reports = AskJobs(jobs, stopping_);
    lock.lock();
    if (stopping_.load()) break;
    std::vector<PrintJobLine> lines = audit_.Update(reports, NowMs());
    lock.unlock();
    for (const PrintJobLine& line : lines) {
      LogRuntimeEvent(line.printed ? G_LOG_LEVEL_MESSAGE : G_LOG_LEVEL_WARNING, "print-job",
                      line.text);
    }
    lock.lock();
  }
}

}  // namespace platform::webkit
