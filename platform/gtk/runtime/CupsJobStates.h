#pragma once
// The print system's answer about one job (an IPP Get-Job-Attributes
// response), read for PrintAudit.
#include <cups/ipp.h>

#include "platform/browser/PrintAudit.h"

namespace platform::webkit {

// The job's state in the answer of status (an IPP status code, taken as an
// int: a print server may send one libcups has no name for): kUnknown when the print system
// says it has no such job, kNoAnswer for any other failure or an answer
// without one job-state; the reasons (at most kMostJobStateReasons) and the
// printer's message as given. answer may be null or of any shape (it comes
// from a print server).
PrintJobReport JobReportOfAnswer(int status, ipp_t* answer);

inline constexpr int kMostJobStateReasons = 8;

}  // namespace platform::webkit
