#include "platform/system/StartSteps.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/system/Log.h"

namespace platform {

namespace {

struct NotedStep {
  std::string name;
  std::int64_t beginNs;
  std::int64_t endNs;
};

// A start-up notes some twenty steps; anything past this is not start-up.
constexpr std::size_t kMostSteps = 64;

struct Steps {
  std::mutex lock;
  std::int64_t startNs = 0;
  std::vector<NotedStep> noted;
  bool logged = false;
};

Steps& TheSteps() {
  static Steps steps;
  return steps;
}

std::string Milliseconds(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ns) / 1e6);
  return text;
}

}  // namespace

void MarkProgramStart() {
  Steps& steps = TheSteps();
  std::lock_guard hold(steps.lock);
  if (steps.startNs == 0) steps.startNs = MonotonicNs();
}

void NoteStartStep(std::string_view step, std::int64_t beginNs, std::int64_t endNs) {
  Steps& steps = TheSteps();
  std::lock_guard hold(steps.lock);
  if (steps.logged || steps.noted.size() >= kMostSteps) return;
  steps.noted.push_back({std::string(step), beginNs, endNs});
}

std::string StartStepsText() {
  Steps& steps = TheSteps();
  std::lock_guard hold(steps.lock);
  std::int64_t start = steps.startNs;
  if (start == 0 && !steps.noted.empty()) start = steps.noted.front().beginNs;
  std::string text = "start " + Milliseconds(start);
  for (const NotedStep& step : steps.noted) {
    text += "; " + step.name + " " + Milliseconds(step.beginNs - start) + "+" +
            Milliseconds(step.endNs - step.beginNs);
  }
  return text;
}

void LogStartSteps() {
  std::string text = StartStepsText();
  {
    Steps& steps = TheSteps();
    std::lock_guard hold(steps.lock);
    // Only a program's start is told (not a test's forms and browsers).
    if (steps.logged || steps.startNs == 0) return;
    steps.logged = true;
  }
  LogEvent(LogLevel::Debug, "start-steps", text);
}

}  // namespace platform
