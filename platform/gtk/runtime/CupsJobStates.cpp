#include "platform/gtk/runtime/CupsJobStates.h"

#include <string>

namespace platform::webkit {

namespace {

bool IsText(ipp_tag_t tag) {
  return tag == IPP_TAG_KEYWORD || tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG ||
         tag == IPP_TAG_NAME || tag == IPP_TAG_NAMELANG;
}

}  // namespace

PrintJobReport JobReportOfAnswer(int status, ipp_t* answer) {
  PrintJobReport report;
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    report.state = PrintJobState::kUnknown;
    return report;
  }
  if (status > IPP_STATUS_OK_CONFLICTING || !answer) return report;
  ipp_attribute_t* state = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
  if (!state || ippGetCount(state) != 1) return report;
  report.state = JobStateOfIpp(ippGetInteger(state, 0));

  ipp_attribute_t* reasons = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_ZERO);
  if (reasons && IsText(ippGetValueTag(reasons))) {
    const int count = ippGetCount(reasons);
    for (int i = 0; i < count && i < kMostJobStateReasons; ++i) {
      const char* reason = ippGetString(reasons, i, nullptr);
      if (!reason) continue;
      if (!report.reasons.empty()) report.reasons += ", ";
      report.reasons += reason;
    }
  }
  ipp_attribute_t* message = ippFindAttribute(answer, "job-printer-state-message", IPP_TAG_ZERO);
  if (message && IsText(ippGetValueTag(message)) && ippGetCount(message) >= 1) {
    if (const char* text = ippGetString(message, 0, nullptr)) report.message = text;
  }
  return report;
}

}  // namespace platform::webkit
