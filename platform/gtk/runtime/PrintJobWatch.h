#pragma once
// Follows each job the shell handed to CUPS until it ends at the printer and
// writes its "print-job" line in the support log (see PrintAudit.h). The
// scheduler is asked on a thread of its own, every kPrintJobPollMs while a
// job is followed; with none it sleeps without waking. Nothing runs on the
// user-interface thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/browser/PrintAudit.h"

namespace platform::webkit {

class PrintJobWatch {
 public:
  PrintJobWatch() = default;
  ~PrintJobWatch() { Stop(); }
  PrintJobWatch(const PrintJobWatch&) = delete;
  PrintJobWatch& operator=(const PrintJobWatch&) = delete;

  // Follows the job of id on queue (a destination of the scheduler CUPS
  // reaches); returns at once. Ignored once stopped.
  void Follow(int id, const std::string& queue);
  // Ends the following: the thread is joined (a request under way gives up
  // within about a second), and the jobs not yet ended get no line.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  PrintAudit audit_;  // under mutex_
  std::atomic<bool> stopping_ = false;
  std::thread thread_;  // started by the first job
};

}  // namespace platform::webkit
