/*
 * Thins repeated log lines: the first few of a burst are written as they come, the rest are only
 * counted, and one line with the count follows when the burst ends. LogEpisodeLine drives this
 * over one desk-wide table, which a timer shares, so that a count is written even if no further
 * line arrives.
 */
#include "shellwindow/LogEpisodes.h"

#include <algorithm>

#include "platform/toolkit/WindowSystem.h"

std::int64_t LogEpisodes::EndOf(const Episode& episode) {
  // The second bound ends even a burst that never pauses, so an endless loop still gets its count
  // written from time to time.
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
    // With nothing held back, every line is already in the log and the episode goes silently.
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
    // Such an episode owes no count, so it needs no timer; the next End after its time drops it.
    if (episode.more == 0) continue;
    if (!next || EndOf(episode) < *next) next = EndOf(episode);
  }
  return next;
}

std::string LogEpisodes::CountDetail(const Count& count) {
  // Seconds round up: a span of 1 ms reads 1 s, 12001 ms reads 13 s.
  std::string text =
      std::to_string(count.more) + " more in " + std::to_string((count.spanMs + 999) / 1000) + " s";
  if (!count.line.kind.empty()) text += ": " + count.line.kind;
  return text;
}

namespace {

struct DeskEpisodes {
  LogEpisodes episodes;
  platform::TimerId timer = 0;
  std::int64_t timerDueMs = 0;
};

DeskEpisodes& Desk() {
  static DeskEpisodes desk;
  return desk;
}

void WriteEndedEpisodes() {
  for (const LogEpisodes::Count& count : Desk().episodes.End(platform::Backend().TickCount())) {
    platform::LogEvent(count.line.level, count.line.event, LogEpisodes::CountDetail(count));
  }
}

// One timer for the desk, due when the first counting episode may end (it
// looks again when it fires: the episode may have gone on).
void WatchEpisodes() {
  DeskEpisodes& desk = Desk();
  const auto end = desk.episodes.NextEndMs();
  if (!end) return;
  if (desk.timer != 0) {
    // A timer due too early is harmless, as it looks again; only one due too late is replaced.
    if (desk.timerDueMs <= *end) return;
    platform::Backend().StopTimer(desk.timer);
  }
  const std::int64_t now = platform::Backend().TickCount();
  const std::int64_t wait = std::max<std::int64_t>(1, *end - now);
  desk.timerDueMs = now + wait;
  desk.timer = platform::Backend().StartTimer(static_cast<int>(wait), [] {
    // Cleared first, or WatchEpisodes would take the fired timer for a pending one and start none.
    Desk().timer = 0;
    WriteEndedEpisodes();
    WatchEpisodes();
  });
}

}  // namespace

void LogEpisodeLine(platform::LogLevel level, const char* event, const std::string& key,
                    const std::string& kind, const std::string& detail) {
  // Must precede Take, which does not check for an ended episode and would prolong it.
  WriteEndedEpisodes();
  if (Desk().episodes.Take({level, event, key, kind}, platform::Backend().TickCount())) {
    platform::LogEvent(level, event, detail);
  }
  WatchEpisodes();
}

void ResetLogEpisodes() { Desk() = DeskEpisodes{}; }
