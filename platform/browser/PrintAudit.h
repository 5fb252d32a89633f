#pragma once
// Each job the shell handed to the print system, followed until it ends at
// the printer, so that the support log shows a receipt that never came out
// (an aborted job, a printer stopped or out of paper). Pure: the platform
// asks the print system for the jobs' states and hands the answers in.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// A job's state as the print system told it (IPP job-state), or why it is
// not known.
enum class PrintJobState {
  kNoAnswer,  // the print system did not answer about it this time
  kUnknown,   // the print system does not know the job (gone from its history)
  kPending,
  kHeld,
  kProcessing,
  kStopped,  // processing-stopped: the printer stopped under it
  kCanceled,
  kAborted,
  kCompleted,
};

struct PrintJobReport {
  PrintJobState state = PrintJobState::kNoAnswer;
  std::string reasons;  // job-state-reasons, comma-separated ("none" or "" when none)
  std::string message;  // job-printer-state-message, as the printer wrote it
};

// The IPP job-state value's state: pending 3 ... completed 9; kUnknown for
// any other value.
PrintJobState JobStateOfIpp(int value);

// A job is told as ended after at most this long: a receipt comes out within
// seconds, so a job not printed after ten minutes waits on a printer that has
// stopped, run out of paper or gone, and the customer has long left.
inline constexpr std::int64_t kPrintJobAuditLimitMs = 10 * 60 * 1000;
// How often the followed jobs' states are asked for, while any are followed.
// A receipt has printed before the first ask; a few requests a job on a
// local scheduler cost nothing.
inline constexpr int kPrintJobPollMs = 2000;
// The most of a printer's message a line carries.
inline constexpr std::size_t kPrinterMessageBytes = 160;

struct FollowedPrintJob {
  int id = 0;
  std::string queue;
  std::int64_t submittedMs = 0;
  PrintJobReport last;  // the last answer about it
};

// One support-log line "print-job: text"; printed is true for a completed
// job (an ordinary event), false for a job that did not print.
struct PrintJobLine {
  bool printed = false;
  std::string text;
  bool operator==(const PrintJobLine&) const = default;
};

class PrintAudit {
 public:
  explicit PrintAudit(std::int64_t limitMs = kPrintJobAuditLimitMs) : limitMs_(limitMs) {}

  // Follows the job of id on queue, handed over at nowMs (a monotonic clock).
  void Follow(int id, std::string queue, std::int64_t nowMs);
  const std::vector<FollowedPrintJob>& Jobs() const { return jobs_; }
  bool Empty() const { return jobs_.empty(); }

  // The answers of one poll at nowMs, by job id (a job missing is kNoAnswer):
  // one line for each job that ended, that the print system no longer knows,
  // or that is still not printed at the limit (with its last known state).
  // Those jobs are no longer followed: each job has one line.
  std::vector<PrintJobLine> Update(const std::map<int, PrintJobReport>& reports,
                                   std::int64_t nowMs);

 private:
  std::int64_t limitMs_;
  std::vector<FollowedPrintJob> jobs_;
};

// What a printer wrote, fit for one line: control characters as spaces, cut
// to at most maxBytes without splitting a UTF-8 character, trimmed.
std::string OneLineOfPrinterText(const std::string& text,
                                 std::size_t maxBytes = kPrinterMessageBytes);

}  // namespace platform
