// Lines a page can cause, written once per episode with a count at its end.
#include <gtest/gtest.h>

#include "bridge/LogEpisodes.h"

namespace {

using platform::LogLevel;

const LogEpisodes::Line kFailed{LogLevel::Warning, "print-failed", "window.print(): no job"};
const LogEpisodes::Line kPrinted{LogLevel::Info, "printed", "window.print(): accepted"};

// How many of `lines` lines, one every `everyMs`, are written at once.
int Written(LogEpisodes& episodes, const LogEpisodes::Line& line, int lines, std::int64_t& now,
            std::int64_t everyMs) {
  int written = 0;
  for (int i = 0; i < lines; ++i, now += everyMs) {
    EXPECT_TRUE(episodes.End(now).empty() || everyMs >= LogEpisodes::kQuietMs);
    written += episodes.Take(line, now) ? 1 : 0;
  }
  return written;
}

}  // namespace

TEST(LogEpisodes, AFloodIsAFewLinesAndOneCount) {
  LogEpisodes episodes;
  std::int64_t now = 1000;
  EXPECT_EQ(Written(episodes, kFailed, 200, now, 0), LogEpisodes::kWrittenAtOnce);
  // Another kind in the same burst has its own episode.
  EXPECT_TRUE(episodes.Take(kPrinted, now));
  ASSERT_TRUE(episodes.NextEndMs().has_value());
  EXPECT_EQ(*episodes.NextEndMs(), 1000 + LogEpisodes::kQuietMs);
  EXPECT_TRUE(episodes.End(now + LogEpisodes::kQuietMs - 1).empty());
  const auto counts = episodes.End(now + LogEpisodes::kQuietMs);
  ASSERT_EQ(counts.size(), 1u) << "a kind that counted nothing has no count line";
  EXPECT_EQ(counts[0].more, 200u - LogEpisodes::kWrittenAtOnce);
  EXPECT_EQ(LogEpisodes::CountDetail(counts[0]), "197 more in 0 s: window.print(): no job");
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
  EXPECT_EQ(written + static_cast<int>(counted), 3000) << "every line written or counted";
}

TEST(LogEpisodes, ADesksPrintsAreEachWritten) {
  LogEpisodes episodes;
  std::int64_t now = 0;
  // A receipt every few seconds, and a pause: all written, nothing counted.
  EXPECT_EQ(Written(episodes, kPrinted, LogEpisodes::kWrittenAtOnce, now, 3000),
            LogEpisodes::kWrittenAtOnce);
  EXPECT_FALSE(episodes.NextEndMs().has_value());
  EXPECT_TRUE(episodes.End(now + LogEpisodes::kQuietMs).empty());
  EXPECT_EQ(Written(episodes, kPrinted, 2, now, 20000), 2) << "each its own episode";
}
