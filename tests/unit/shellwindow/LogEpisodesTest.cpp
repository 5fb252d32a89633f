// Lines a page can cause, written once per episode with a count at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shellwindow/LogEpisodes.h"

namespace {

using platform::LogLevel;

// The tests pass the time to Take and End as a plain number, so minutes of lines run without any
// waiting. Take answers whether a line is written now or only counted, and End hands over the
// counts of episodes that are over by then.
const LogEpisodes::Line kFailed{LogLevel::Warning, "print-failed", "1", "window.print(): no job"};
const LogEpisodes::Line kPrinted{LogLevel::Info, "printed", "1", "window.print(): accepted"};

// How many of `lines` lines, one every `everyMs`, are written at once.
int Written(LogEpisodes& episodes, const LogEpisodes::Line& line, int lines, std::int64_t& now,
            std::int64_t everyMs) {
  int written = 0;
  for (int i = 0; i < lines; ++i, now += everyMs) {
    // End stands first in the condition so that it runs before each Take, whatever the spacing.
    // Lines closer together than the quiet span must not end an episode between them.
    EXPECT_TRUE(episodes.End(now).empty() || everyMs >= LogEpisodes::kQuietMs);
    written += episodes.Take(line, now) ? 1 : 0;
  }
  return written;
}

// What a run of lines writes: "kind" for a line written as it came, "N more
// in S s: kind" for a count, in order, the episodes ended endMs after.
struct Came {
  std::int64_t atMs;
  LogEpisodes::Line line;
  int times = 1;
  std::int64_t everyMs = 0;
};
// Entries are played one after another, not merged by time: an entry with an earlier atMs sets the
// clock back.
std::vector<std::string> Writes(const std::vector<Came>& run, std::int64_t endMs) {
  LogEpisodes episodes;
  std::vector<std::string> writes;
  const auto end = [&](std::int64_t now) {
    for (const auto& count : episodes.End(now)) {
      writes.push_back(count.line.event + ": " + LogEpisodes::CountDetail(count));
    }
  };
  std::int64_t now = 0;
  for (const Came& came : run) {
    for (int i = 0; i < came.times; ++i) {
      now = came.atMs + i * came.everyMs;
      // Ended episodes are told before the new line is taken, so an old count comes ahead of the
      // line that opens the next episode.
      end(now);
      if (episodes.Take(came.line, now)) writes.push_back(came.line.event + ": " + came.line.kind);
    }
  }
  // Without this last call the counts of episodes still open after the run would be missing from
  // the result.
  end(now + endMs);
  return writes;
}

// These three share their event. The second differs from the first in its last text, the third in
// its window, and either difference is enough for a separate episode.
const LogEpisodes::Line kRefusedHere{LogLevel::Warning, "download-refused", "main window",
                                     "main window, from a frame"};
const LogEpisodes::Line kRefusedThere{LogLevel::Warning, "download-refused", "main window",
                                      "main window, from 127.0.0.1:9000"};
const LogEpisodes::Line kRefusedChild{LogLevel::Warning, "download-refused", "child window 2",
                                      "main window, from a frame"};

}  // namespace

// Spans are told in seconds, rounded up: in the second case the first and last equal lines are 20
// ms apart and give 1 s, while four lines at one moment give 0 s. That case has 20 equal lines, 3
// written and 17 counted, and the differing line between them does not split the episode.
TEST(LogEpisodes, EachKindOfEachWindowIsItsOwnEpisode) {
  const struct {
    const char* what;
    std::vector<Came> run;
    std::vector<std::string> writes;
  } cases[] = {
      {"a burst: its first lines, then one count once it is quiet",
       {{1000, kRefusedHere, 50, 20}},
       {"download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: 47 more in 1 s: main window, from a frame"}},
      {"a different refusal inside a burst is still written",
       {{0, kRefusedHere, 10}, {10, kRefusedThere}, {20, kRefusedHere, 10}},
       {"download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from 127.0.0.1:9000",
        "download-refused: 17 more in 1 s: main window, from a frame"}},
      {"another window's line is its own",
       {{0, kRefusedHere, 4}, {5, kRefusedChild}},
       {"download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: 1 more in 0 s: main window, from a frame"}},
      {"a quiet end: lines further apart than the quiet span are each written",
       {{0, kRefusedHere, 5, LogEpisodes::kQuietMs}},
       std::vector<std::string>(5, "download-refused: main window, from a frame")},
      {"a burst after the quiet is a new episode",
       {{0, kRefusedHere, 4}, {LogEpisodes::kQuietMs + 1, kRefusedHere, 4}},
       {"download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: 1 more in 0 s: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: main window, from a frame",
        "download-refused: 1 more in 0 s: main window, from a frame"}},
  };
  for (const auto& c : cases) {
    // Ending exactly kQuietMs after the last line is enough to bring out the final counts.
    EXPECT_EQ(Writes(c.run, LogEpisodes::kQuietMs), c.writes) << c.what;
  }
}

// A page that loops for hours moves the log by a few lines a minute, each
// count covering at most a minute.
TEST(LogEpisodes, AFloodOverMinutesIsABoundedNumberOfLinesWithCounts) {
  const int minutes = 10;
  // Each minute is one episode per kind: 600 lines give 3 written and 597 counted, 60 lines give 3
  // and 57. Over ten minutes that is 2 * 10 * (3 + 1) = 80 writes, 20 of them counts.
  const auto writes = Writes({{0, kRefusedHere, minutes * 600, 100},  // ten a second
                              {1, kRefusedThere, minutes * 60, 1000}},
                             LogEpisodes::kQuietMs);
  std::size_t counts = 0;
  for (const std::string& line : writes) counts += line.find(" more in ") != std::string::npos;
  EXPECT_EQ(writes.size(),
            static_cast<std::size_t>(2 * minutes * (LogEpisodes::kWrittenAtOnce + 1)));
  EXPECT_EQ(counts, static_cast<std::size_t>(2 * minutes));
  EXPECT_NE(std::find(writes.begin(), writes.end(),
                      "download-refused: 597 more in 60 s: main window, from a frame"),
            writes.end());
}

TEST(LogEpisodes, AFloodIsAFewLinesAndOneCount) {
  LogEpisodes episodes;
  std::int64_t now = 1000;
  // With a spacing of 0, now stays at 1000 for all 200 lines, hence the 0 s in the count below.
  EXPECT_EQ(Written(episodes, kFailed, 200, now, 0), LogEpisodes::kWrittenAtOnce);
  // Another kind in the same burst has its own episode.
  EXPECT_TRUE(episodes.Take(kPrinted, now));
  ASSERT_TRUE(episodes.NextEndMs().has_value());
  EXPECT_EQ(*episodes.NextEndMs(), 1000 + LogEpisodes::kQuietMs);
  // One millisecond before the quiet span is over nothing ends; at the full span it does.
  EXPECT_TRUE(episodes.End(now + LogEpisodes::kQuietMs - 1).empty());
  const auto counts = episodes.End(now + LogEpisodes::kQuietMs);
  ASSERT_EQ(counts.size(), 1u) << "a kind that counted nothing has no count line";
  EXPECT_EQ(counts[0].more, 200u - LogEpisodes::kWrittenAtOnce);
  EXPECT_EQ(LogEpisodes::CountDetail(counts[0]), "197 more in 0 s: window.print(): no job");
  // The printed episode counted nothing, yet it is dropped along with the other.
  EXPECT_TRUE(episodes.Empty());
  // After the quiet span a new episode starts: its first line is written.
  EXPECT_TRUE(episodes.Take(kFailed, now + LogEpisodes::kQuietMs + 1));
}

TEST(LogEpisodes, ASteadyFloodIsToldEveryLongestSpan) {
  LogEpisodes episodes;
  std::int64_t now = 0;
  // Ten a second for five minutes: each minute its first lines and one count.
  int written = 0;
  std::size_t counted = 0, countLines = 0;
  // Lines come at 0 to 299900 ms, so the loop itself sees four episodes end, at each full minute.
  // The fifth is still open after it and is collected by the End call below.
  for (int i = 0; i < 3000; ++i, now += 100) {
    for (const auto& count : episodes.End(now)) {
      counted += count.more;
      ++countLines;
    }
    written += episodes.Take(kFailed, now) ? 1 : 0;
  }
  for (const auto& count : episodes.End(now + LogEpisodes::kQuietMs)) {
    counted += count.more;
    ++countLines;
  }
  const int minutes = 5;
  EXPECT_EQ(written, minutes * LogEpisodes::kWrittenAtOnce);
  EXPECT_EQ(countLines, static_cast<std::size_t>(minutes));
  // Five episodes of 3 written and 597 counted make 15 + 2985 = 3000.
  EXPECT_EQ(written + static_cast<int>(counted), 3000) << "every line written or counted";
}

TEST(LogEpisodes, ADesksPrintsAreEachWritten) {
  LogEpisodes episodes;
  std::int64_t now = 0;
  // A receipt every few seconds, and a pause: all written, nothing counted.
  EXPECT_EQ(Written(episodes, kPrinted, LogEpisodes::kWrittenAtOnce, now, 3000),
            LogEpisodes::kWrittenAtOnce);
  // An episode that has only written lines gives no end time to wait for, as there is no count to
  // tell.
  EXPECT_FALSE(episodes.NextEndMs().has_value());
  EXPECT_TRUE(episodes.End(now + LogEpisodes::kQuietMs).empty());
  // Here now starts at 9000, left there by the three prints 3000 ms apart.
  EXPECT_EQ(Written(episodes, kPrinted, 2, now, 20000), 2) << "each its own episode";
}
