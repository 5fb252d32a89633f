#pragma once
// Support-log lines that a page can cause as often as it likes (a print in a
// loop fails hundreds of times a second, a file: address reloads itself, a
// page downloads a file over and over, opens windows in a loop), as
// episodes: the first kWrittenAtOnce lines of a kind are written as they
// come, the rest of the episode are counted, and the count is one line when
// the episode ends ("event: N more in S s: kind"), so that no page moves the
// log by more than a few lines a minute of each kind. A kind is the event,
// the window and what the line says that matters (a refusal's reason and
// host): a different refusal inside a burst is still written. An operator's
// few downloads or prints a minute are each written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/system/Log.h"

class LogEpisodes {
 public:
  // A page's first lines of a kind tell what happened; more say only "again".
  static constexpr int kWrittenAtOnce = 3;
  // A kind quiet this long has ended: its count is written.
  static constexpr std::int64_t kQuietMs = 10000;
  // A steady flood is told at least this often, never only once for hours.
  static constexpr std::int64_t kLongestMs = 60000;

  struct Line {
    platform::LogLevel level = platform::LogLevel::Info;
    std::string event;
    // Whose episode: its window, and what else tells one apart that the
    // line does not say (never written).
    std::string key;
    std::string kind;  // what the count line says after its count
    bool operator<(const Line& other) const {
      return std::tie(level, event, key, kind) <
             std::tie(other.level, other.event, other.key, other.kind);
    }
  };
  // An episode that ended with lines counted.
  struct Count {
    Line line;
    std::size_t more = 0;
    std::int64_t spanMs = 0;
  };

  // The line comes at nowMs: whether to write it now (false: it is counted).
  // End(nowMs) comes first, so that an episode over by then is not extended.
  bool Take(const Line& line, std::int64_t nowMs);
  // Ends the episodes over by nowMs; those that counted lines are returned.
  std::vector<Count> End(std::int64_t nowMs);
  // When the first episode that counts lines ends, if one does.
  std::optional<std::int64_t> NextEndMs() const;
  bool Empty() const { return episodes_.empty(); }

  // The count as its log line's detail: "N more in S s: kind".
  static std::string CountDetail(const Count& count);

 private:
  struct Episode {
    std::int64_t first = 0;
    std::int64_t last = 0;
    int written = 0;
    std::size_t more = 0;
  };
  static std::int64_t EndOf(const Episode& episode);
  std::map<Line, Episode> episodes_;
};

// The desk's episodes, one account for every window: the line is written
// (detail) or counted under its kind, and a count is written by a timer when
// its episode ends, whether or not its window is still open. An episode
// holds only its key and counts, and goes once ended: nothing is kept for a
// closed window beyond its last count.
void LogEpisodeLine(platform::LogLevel level, const char* event, const std::string& key,
                    const std::string& kind, const std::string& detail);
// Starts afresh, dropping the pending counts: the main window's creation
// (timers of an earlier run of the loop are not this one's).
void ResetLogEpisodes();
