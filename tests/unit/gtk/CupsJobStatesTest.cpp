// A job's state in the print system's answer: the state, its reasons and the
// printer's message; nothing taken from an answer of the wrong shape. Built
// as libcups builds the answers it reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gtk/runtime/CupsJobStates.h"

using platform::PrintJobState;
using platform::webkit::JobReportOfAnswer;

namespace {

using Build = std::function<void(ipp_t* answer)>;

// Builds print system answers from small parts and compares the report read from each. A helper
// returns a closure that adds one attribute, with the value tag as a parameter so that a row can
// give an attribute the wrong type. The loop runs a row's closures on a new answer, passes it on
// with the row's status and deletes it afterwards.
Build State(int value, ipp_tag_t tag = IPP_TAG_ENUM) {
  return
      [value, tag](ipp_t* answer) { ippAddInteger(answer, IPP_TAG_JOB, tag, "job-state", value); };
}

// The names are copied into a vector because the array behind the braced list is gone by the time
// the closure runs. The pointers themselves still have to stay valid, which string literals do.
Build Reasons(std::initializer_list<const char*> reasons, ipp_tag_t tag = IPP_TAG_KEYWORD) {
  std::vector<const char*> values(reasons);
  return [values, tag](ipp_t* answer) {
    ippAddStrings(answer, IPP_TAG_JOB, tag, "job-state-reasons", static_cast<int>(values.size()),
                  nullptr, values.data());
  };
}

Build Message(const char* text, ipp_tag_t tag = IPP_TAG_TEXT) {
  // Holds just the pointer, so the text must outlive the closure.
  return [text, tag](ipp_t* answer) {
    ippAddString(answer, IPP_TAG_JOB, tag, "job-printer-state-message", nullptr, text);
  };
}

TEST(JobReportOfAnswer, ReadsTheStateReasonsAndMessageAndNothingOfTheWrongShape) {
  struct Case {
    const char* what;
    ipp_status_t status;
    std::vector<Build> parts;
    PrintJobState state;
    std::string reasons;
    std::string message;
  };
  // kUnknown and kNoAnswer are kept apart: a job that is not found or has state 12345 is unknown,
  // while a refusal, a missing state or a state of the wrong type is no answer. The refused row
  // carries state 9 to show that the status is judged before the attributes. Reasons are joined
  // with a comma and a space, and of the ten in the last row "i" and "j" are dropped.
  const Case cases[] = {
      {"completed",
       IPP_STATUS_OK,
       {State(9), Reasons({"job-completed-successfully"})},
       PrintJobState::kCompleted,
       "job-completed-successfully",
       ""},
      {"aborted, with the printer's word",
       IPP_STATUS_OK,
       {State(8), Reasons({"job-completed-with-errors", "printer-stopped"}),
        Message("The printer failed")},
       PrintJobState::kAborted,
       "job-completed-with-errors, printer-stopped",
       "The printer failed"},
      {"held", IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, {State(4)}, PrintJobState::kHeld, "", ""},
      {"no such job", IPP_STATUS_ERROR_NOT_FOUND, {}, PrintJobState::kUnknown, "", ""},
      {"refused", IPP_STATUS_ERROR_FORBIDDEN, {State(9)}, PrintJobState::kNoAnswer, "", ""},
      {"no job-state", IPP_STATUS_OK, {Reasons({"none"})}, PrintJobState::kNoAnswer, "", ""},
      {"a job-state that is not an enum",
       IPP_STATUS_OK,
       {State(9, IPP_TAG_INTEGER)},
       PrintJobState::kNoAnswer,
       "",
       ""},
      {"a job-state out of range", IPP_STATUS_OK, {State(12345)}, PrintJobState::kUnknown, "", ""},
      {"reasons and message of the wrong type are left out",
       IPP_STATUS_OK,
       {State(7), Reasons({"x"}, IPP_TAG_URI), Message("y", IPP_TAG_URI)},
       PrintJobState::kCanceled,
       "",
       ""},
      {"at most eight reasons",
       IPP_STATUS_OK,
       {State(6), Reasons({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})},
       PrintJobState::kStopped,
       "a, b, c, d, e, f, g, h",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ipp_t* answer = ippNew();
    for (const Build& part : c.parts) part(answer);
    platform::PrintJobReport report = JobReportOfAnswer(c.status, answer);
    // EXPECT rather than ASSERT, so that a mismatch still reaches ippDelete.
    EXPECT_EQ(report.state, c.state);
    EXPECT_EQ(report.reasons, c.reasons);
    EXPECT_EQ(report.message, c.message);
    ippDelete(answer);
  }
  // A null answer is accepted even with a good status and gives no state.
  EXPECT_EQ(JobReportOfAnswer(IPP_STATUS_OK, nullptr).state, PrintJobState::kNoAnswer);
}

}  // namespace
