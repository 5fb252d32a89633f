// The headless support log: recorded in memory, written nowhere.
#include "platform/headless/HeadlessLog.h"

#include <mutex>

namespace platform::headless {
namespace {

// Built on first use, so an event logged while other static objects are being constructed still
// finds it ready.
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<LoggedEvent>& Records() {
  static std::vector<LoggedEvent> records;
  return records;
}

}  // namespace

// Returns the live list, not a copy: later events and ClearLoggedEvents change what the caller
// sees.
const std::vector<LoggedEvent>& LoggedEvents() { return Records(); }

void ClearLoggedEvents() {
  std::lock_guard lock(LogMutex());
  Records().clear();
}

}  // namespace platform::headless

namespace platform {

void LogEvent(LogLevel level, std::string_view event, std::string_view detail) {
  std::lock_guard lock(headless::LogMutex());
  headless::Records().push_back({level, std::string(event), std::string(detail)});
}

}  // namespace platform
