// Following jobs to the printer: which answers end a job with which line,
// and which keep it followed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/browser/PrintAudit.h"

using namespace platform;

namespace {

// In milliseconds, the unit of the times given to Follow and Update.
constexpr std::int64_t kMinute = 60 * 1000;

PrintJobReport Report(PrintJobState state, std::string reasons = {}, std::string message = {}) {
  return {state, std::move(reasons), std::move(message)};
}

// Replays a series of polls for a single job and checks the line that ends it. A final state ends
// the job at once, an unfinished one only when the job is 10 minutes old.
TEST(PrintAudit, EachJobEndsWithOneLineForWhatThePrintSystemLastSaid) {
  using S = PrintJobState;
  struct Poll {
    std::int64_t atMs;  // since the job was handed over
    PrintJobReport report;
  };
  struct Case {
    const char* what;
    std::vector<Poll> polls;
    // The flag in a line is true only for a completed job. The text in brackets joins reasons and
    // message with a semicolon and is left out when there is neither; a reason of "none" counts as
    // no reason.
    std::vector<PrintJobLine> lines;  // after the last poll
    bool followedAfter;
  };
  // The limit is inclusive: a job aged 599999 ms is still followed, one aged 600000 ms is ended. A
  // poll without an answer does not overwrite the last known state, so the line at the limit can
  // still say "processing".
  const Case cases[] = {
      {"printed",
       {{2000, Report(S::kProcessing)},
        {4000, Report(S::kCompleted, "job-completed-successfully")}},
       {{true, "id 7 on Receipt completed"}},
       false},
      {"aborted by the printer, with its reasons and message",
       {{2000, Report(S::kAborted, "job-completed-with-errors", "The printer failed")}},
       {{false, "id 7 on Receipt aborted (job-completed-with-errors; The printer failed)"}},
       false},
      {"cancelled at the printer",
       {{2000, Report(S::kCanceled, "job-canceled-by-user")}},
       {{false, "id 7 on Receipt cancelled (job-canceled-by-user)"}},
       false},
      {"aborted without a word",
       {{2000, Report(S::kAborted, "none")}},
       {{false, "id 7 on Receipt aborted"}},
       false},
      {"gone from the print system's history",
       {{2000, Report(S::kUnknown)}},
       {{false, "id 7 on Receipt state unknown (the print system no longer has it)"}},
       false},
      {"still waiting before the limit",
       {{2000, Report(S::kPending)},
        {10 * kMinute - 1, Report(S::kHeld, "job-hold-until-specified")}},
       {},
       true},
      {"held at the limit: the printer stopped",
       {{2000, Report(S::kHeld)}, {10 * kMinute, Report(S::kHeld, "printer-stopped")}},
       {{false, "id 7 on Receipt still held after 10 min (printer-stopped)"}},
       false},
      {"stopped under the job at the limit, out of paper",
       {{10 * kMinute + 500, Report(S::kStopped, "printer-stopped", "Out of paper")}},
       {{false, "id 7 on Receipt still stopped after 10 min (printer-stopped; Out of paper)"}},
       false},
      {"no answer at the limit keeps the last one",
       {{2000, Report(S::kProcessing)}, {10 * kMinute, Report(S::kNoAnswer)}},
       {{false, "id 7 on Receipt still processing after 10 min"}},
       false},
      {"never answered at all",
       {{2000, Report(S::kNoAnswer)}, {11 * kMinute, Report(S::kNoAnswer)}},
       {{false, "id 7 on Receipt not answered for 10 min"}},
       false},
      {"a poll that misses it changes nothing", {{2000, Report(S::kNoAnswer)}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintAudit audit;
    // With a start of 300000, the poll one millisecond before the limit passes 899999. Code that
    // took the clock value for the job's age would end that job too early.
    const std::int64_t start = 5 * kMinute;  // a monotonic clock starts anywhere
    audit.Follow(7, "Receipt", start);
    std::vector<PrintJobLine> lines;
    for (const Poll& poll : c.polls) {
      // Looks at the result of the previous poll, so a job that ends too soon is caught here; the
      // last poll's lines are compared after the loop.
      EXPECT_TRUE(lines.empty()) << "a line before the job's last poll";
      lines = audit.Update({{7, poll.report}}, start + poll.atMs);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(!audit.Empty(), c.followedAfter);
  }
}

// Jobs keep the order in which they were followed, both in Jobs() and in the lines of one update,
// and the age of each counts from its own Follow.
TEST(PrintAudit, SeveralJobsEachEndOnTheirOwn) {
  using S = PrintJobState;
  PrintAudit audit;
  audit.Follow(1, "PDF", 0);
  audit.Follow(2, "Receipt", 1000);
  audit.Follow(3, "Receipt", 2000);
  // Job 3 is missing from the answers: the poll began before it was followed.
  auto lines = audit.Update({{1, Report(S::kProcessing)}, {2, Report(S::kAborted)}}, 3000);
  // Only the aborted job gives a line. Job 1 is unfinished and job 3 has no answer, so both stay.
  EXPECT_EQ(lines, (std::vector<PrintJobLine>{{false, "id 2 on Receipt aborted"}}));
  ASSERT_EQ(audit.Jobs().size(), 2u);
  EXPECT_EQ(audit.Jobs()[0].id, 1);
  EXPECT_EQ(audit.Jobs()[1].id, 3);

  // Job 1 reaches the limit first, still processing; job 3 prints.
  lines = audit.Update({{1, Report(S::kProcessing)}, {3, Report(S::kCompleted)}}, 10 * kMinute);
  // At 600000 job 1 is exactly at the limit, while job 3, followed at 2000, is 598000 ms old and
  // ends because it completed.
  EXPECT_EQ(lines, (std::vector<PrintJobLine>{{false, "id 1 on PDF still processing after 10 min"},
                                              {true, "id 3 on Receipt completed"}}));
  EXPECT_TRUE(audit.Empty());
  // An answer about a job no longer followed is ignored.
  EXPECT_TRUE(audit.Update({{1, Report(S::kCompleted)}}, 11 * kMinute).empty());
}

TEST(JobStateOfIpp, TheSevenStatesAndNothingElse) {
  using S = PrintJobState;
  // IPP numbers its job states 3 to 9. The values just outside that range, 0 and a negative one
  // all give kUnknown, a state that makes PrintAudit stop following the job.
  const std::pair<int, S> cases[] = {{3, S::kPending},   {4, S::kHeld},     {5, S::kProcessing},
                                     {6, S::kStopped},   {7, S::kCanceled}, {8, S::kAborted},
                                     {9, S::kCompleted}, {0, S::kUnknown},  {2, S::kUnknown},
                                     {10, S::kUnknown},  {-9, S::kUnknown}};
  for (auto [value, state] : cases) EXPECT_EQ(JobStateOfIpp(value), state) << value;
}

TEST(OneLineOfPrinterText, ControlCharactersGoAndALongTextIsCutOnACharacter) {
  struct Case {
    std::string text;
    // A limit in bytes of UTF-8, not in characters, so a cut must step back to the start of a
    // character it would split.
    std::size_t maxBytes;
    std::string expected;
  };
  // Each control character becomes one space and runs are not merged: the carriage return and the
  // escape before "[31m" leave two. Spaces at both ends are then dropped, so text made only of
  // newlines comes out empty. A limit of 2 is too small for a first character of 3 bytes and also
  // gives nothing.
  const Case cases[] = {
      {"Out of paper", 160, "Out of paper"},
      {"line one\nline two\r\x1b[31m", 160, "line one line two  [31m"},
      {"  \t padded \x7f", 160, "padded"},
      {"\n\n", 160, ""},
      {"abcdef", 4, "abcd"},
      // "缺纸" is 3 bytes a character: a cut inside the second keeps the first.
      {"缺纸", 4, "缺"},
      {"缺纸", 6, "缺纸"},
      {"缺纸", 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneLineOfPrinterText(c.text, c.maxBytes), c.expected) << c.text;
  }
}

}  // namespace
