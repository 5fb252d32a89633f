#pragma once
// The start-up's steps as they ran: where the time between the program's
// start and its first page goes (the settings, the runtime module, the
// browser data set aside, the web context, the forms, the first view). Each
// step is noted with its begin and end on the monotonic clock, from any
// thread; the runtime module notes its own through RuntimeOptions. Once the
// first page is asked for, LogStartSteps writes them as one debug line
// "start-steps", which support and the start benchmark read.
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Now on the monotonic clock, in nanoseconds. (Inline: the runtime module
// times its steps with it and notes them through the program.)
inline std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Marks the program's start (the zero of the steps' times); the first call
// counts. Called first thing in main.
void MarkProgramStart();

// A step that ran from beginNs to endNs (MonotonicNs values).
void NoteStartStep(std::string_view step, std::int64_t beginNs, std::int64_t endNs);

// Where a step is noted: NoteStartStep in the program; the runtime module,
// which has a record of its own, is handed the program's (RuntimeOptions).
using StartStepNote = void (*)(std::string_view step, std::int64_t beginNs, std::int64_t endNs);

// Notes the step from its construction to its destruction (nothing with a
// null note).
class StartStep {
 public:
  explicit StartStep(std::string_view step, StartStepNote note = &NoteStartStep)
      : note_(note), step_(step), begin_(MonotonicNs()) {}
  ~StartStep() {
    if (note_) note_(step_, begin_, MonotonicNs());
  }
  StartStep(const StartStep&) = delete;
  StartStep& operator=(const StartStep&) = delete;

 private:
  StartStepNote note_;
  std::string_view step_;
  std::int64_t begin_;
};

// "start 12345.678; settings 3.1+0.4; realize 11.0+38.2; ..." : the program's
// start in milliseconds on the monotonic clock, then each step in the order
// noted as its begin after the start and its length, in milliseconds.
std::string StartStepsText();

// Logs StartStepsText() once per run (later calls do nothing), when the
// program's start was marked.
void LogStartSteps();

}  // namespace platform
