/*
 * Keeps a list of followed print jobs and turns each into a single log line once it ends or grows
 * too old. Follow adds a job with its start time; each Update stores the fresh answer in the job
 * and decides from the stored one, so a poll without an answer changes nothing but the job's age.
 * Both calls must take their time from the same clock, since only the difference counts.
 */
#include "platform/browser/PrintAudit.h"

#include <utility>

#include "platform/system/Utf8Text.h"

namespace platform {

namespace {

// A state a job may still leave; null when the print system never said one.
const char* WaitingWord(PrintJobState state) {
  switch (state) {
    case PrintJobState::kPending:
      return "pending";
    case PrintJobState::kHeld:
      return "held";
    case PrintJobState::kProcessing:
      return "processing";
    case PrintJobState::kStopped:
      return "stopped";
    default:
      return nullptr;
  }
}

// " (reasons; message)", or "" when the answer says neither.
std::string Detail(const PrintJobReport& report) {
  std::string reasons = OneLineOfPrinterText(report.reasons);
  // IPP's keyword for no reason would only add noise to the line, so it counts as empty.
  if (reasons == "none") reasons.clear();
  std::string message = OneLineOfPrinterText(report.message);
  if (reasons.empty() && message.empty()) return {};
  if (reasons.empty()) return " (" + message + ")";
  if (message.empty()) return " (" + reasons + ")";
  return " (" + reasons + "; " + message + ")";
}

}  // namespace

PrintJobState JobStateOfIpp(int value) {
  switch (value) {
    case 3:
      return PrintJobState::kPending;
    case 4:
      return PrintJobState::kHeld;
    case 5:
      return PrintJobState::kProcessing;
    case 6:
      return PrintJobState::kStopped;
    case 7:
      return PrintJobState::kCanceled;
    case 8:
      return PrintJobState::kAborted;
    case 9:
      return PrintJobState::kCompleted;
    default:
      return PrintJobState::kUnknown;
  }
}

void PrintAudit::Follow(int id, std::string queue, std::int64_t nowMs) {
  // The empty report starts as kNoAnswer, so a job that is never answered for still ends at the
  // limit.
  jobs_.push_back(FollowedPrintJob{id, std::move(queue), nowMs, {}});
}

std::vector<PrintJobLine> PrintAudit::Update(const std::map<int, PrintJobReport>& reports,
                                             std::int64_t nowMs) {
  std::vector<PrintJobLine> lines;
  // Returning true drops the job right after its line is written, which is what keeps it to one
  // line.
  std::erase_if(jobs_, [&](FollowedPrintJob& job) {
    auto found = reports.find(job.id);
    // No answer this time: the last one still stands.
    if (found != reports.end() && found->second.state != PrintJobState::kNoAnswer) {
      job.last = found->second;
    }
    const std::string name = "id " + std::to_string(job.id) + " on " + job.queue;
    const PrintJobState state = job.last.state;
    if (state == PrintJobState::kCompleted) {
      lines.push_back({true, name + " completed"});
    } else if (state == PrintJobState::kAborted) {
      lines.push_back({false, name + " aborted" + Detail(job.last)});
    } else if (state == PrintJobState::kCanceled) {
      lines.push_back({false, name + " cancelled" + Detail(job.last)});
    } else if (state == PrintJobState::kUnknown) {
      // Ends the job at once, unlike kNoAnswer, which waits for the limit.
      lines.push_back({false, name + " state unknown (the print system no longer has it)"});
    } else if (nowMs - job.submittedMs >= limitMs_) {
      // Whole minutes, rounded down: 600000 ms gives "10 min", 90000 ms would give "1 min".
      const std::string limit = std::to_string(limitMs_ / 60000) + " min";
      const char* waiting = WaitingWord(state);
      lines.push_back(
          {false, waiting ? name + " still " + waiting + " after " + limit + Detail(job.last)
                          : name + " not answered for " + limit});
    } else {
      return false;
    }
    return true;
  });
  return lines;
}

std::string OneLineOfPrinterText(const std::string& text, std::size_t maxBytes) {
  std::string line;
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative and be blanked as
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  // Cut before trimming: leading spaces use up part of maxBytes, and a space left at the cut is
  // trimmed too.
  line.resize(Utf8CutAt(line, maxBytes));
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace platform
