/*
 * Thins out repeated log lines. Take lets the first few of a line through and counts the rest; End
 * hands back those counts once an episode is over. Take never closes an episode itself, so End
 * must run before it, on the same clock.
 */
#include "bridge/LogEpisodes.h"

#include <algorithm>

std::int64_t LogEpisodes::EndOf(const Episode& episode) {
  // Each repeat moves the end on, but not past kLongestMs after the first, so a line that never
  // pauses is still reported.
  return std::min(episode.last + kQuietMs, episode.first + kLongestMs);
}

std::vector<LogEpisodes::Count> LogEpisodes::End(std::int64_t nowMs) {
  std::vector<Count> counts;
  for (auto it = episodes_.begin(); it != episodes_.end();) {
    const Episode& episode = it->second;
    // A clock that went back (another run's) ends the episode too.
    if (nowMs < EndOf(episode) && nowMs >= episode.first) {
      ++it;
      continue;
    }
    if (episode.more > 0) {
      counts.push_back(Count{it->first, episode.more, episode.last - episode.first});
    }
    it = episodes_.erase(it);
  }
  return counts;
}

bool LogEpisodes::Take(const Line& line, std::int64_t nowMs) {
  auto it = episodes_.find(line);
  if (it == episodes_.end()) {
    episodes_.emplace(line, Episode{nowMs, nowMs, 1, 0});
    return true;
  }
  Episode& episode = it->second;
  episode.last = nowMs;
  if (episode.written < kWrittenAtOnce) {
    ++episode.written;
    return true;
  }
  ++episode.more;
  return false;
}

std::optional<std::int64_t> LogEpisodes::NextEndMs() const {
  std::optional<std::int64_t> next;
  for (const auto& [line, episode] : episodes_) {
    // Nothing was held back, so there is no count to wake up for.
    if (episode.more == 0) continue;
    if (!next || EndOf(episode) < *next) next = EndOf(episode);
  }
  return next;
}

std::string LogEpisodes::CountDetail(const Count& count) {
  std::string text =
      std::to_string(count.more) + " more in " + std::to_string((count.spanMs + 999) / 1000) + " s";
  if (!count.line.detail.empty()) text += ": " + count.line.detail;
  return text;
}
