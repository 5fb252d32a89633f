#pragma once
// The headless backend's support log: every LogEvent call is recorded here,
// in order, so that tests can check what the shell logged.
#include <string>
#include <vector>

#include "platform/system/Log.h"

namespace platform::headless {

struct LoggedEvent {
  LogLevel level;
  std::string event;
  std::string detail;
};

// The lines logged since the last HeadlessBackend::Reset (or ClearLoggedEvents).
const std::vector<LoggedEvent>& LoggedEvents();
void ClearLoggedEvents();

}  // namespace platform::headless
