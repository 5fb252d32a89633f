// The print system's answer about a followed job, as a print server (any
// one the user's CUPS settings name) sends it: read by JobReportOfAnswer,
// then made into the job's support-log line.
//
// Input: two bytes of IPP status, then the attribute part of an IPP message
// (after the 8-byte header), as ippReadIO reads it.
//
// Checked: the answer's failures are never a state; a line made of the
// report is one line (no control characters) of bounded length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "fuzz/IppAnswer.h"
#include "platform/browser/PrintAudit.h"
#include "platform/gtk/runtime/CupsJobStates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int status = data[0] << 8 | data[1];  // as it stands in the header
  ipp_t* answer = fuzz::IppAnswerOf(static_cast<std::uint16_t>(status), data + 2, size - 2);
  const platform::PrintJobReport report = platform::webkit::JobReportOfAnswer(status, answer);
  if (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND) {
    Check(report.state == platform::PrintJobState::kNoAnswer);
  }
  ippDelete(answer);

  // At the limit, every state makes a line.
  platform::PrintAudit audit;
  audit.Follow(1, "Receipt", 0);
  for (const platform::PrintJobLine& line :
       audit.Update({{1, report}}, platform::kPrintJobAuditLimitMs)) {
    for (char c : line.text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    Check(line.text.size() <= 2 * platform::kPrinterMessageBytes + 8 * 256 + 100);
  }
  return 0;
}
