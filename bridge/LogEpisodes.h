#pragma once
// Support-log lines that a page can cause as often as it likes (a print in a
// loop fails hundreds of times a second), as episodes: the first
// kWrittenAtOnce lines of a kind are written as they come, the rest of the
// episode are counted, and the count is one line when the episode ends, so
// that no page moves the log by more than a few lines a minute of each kind.
// An episode of a kind ends kQuietMs after its last line, or kLongestMs after
// its first (a steady flood is told every minute). A desk's prints, a few a
// minute, are each written. Pure: the caller gives the clock's time, and looks
// again at NextEndMs.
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
  static constexpr int kWrittenAtOnce = 3;
  static constexpr std::int64_t kQuietMs = 10000;
  static constexpr std::int64_t kLongestMs = 60000;

  struct Line {
    platform::LogLevel level = platform::LogLevel::Info;
    std::string event;
    std::string detail;
    bool operator<(const Line& other) const {
      return std::tie(level, event, detail) < std::tie(other.level, other.event, other.detail);
    }
  };
  // An episode that ended with lines counted: "event: N more in S s: detail".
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

  // The count as its log line's detail.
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
