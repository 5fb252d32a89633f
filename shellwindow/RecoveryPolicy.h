#pragma once
// What a window does when its page's web process ends (crash, kill, memory
// limit): it loads its own page again, unless the process has now ended
// `endsBeforeGivingUp` times within `withinMs`; then it gives up and shows a
// page that says so, until the older ends are forgotten. A page that takes
// its process down as it loads would otherwise reload for ever (and children
// share the main page's web process, so it would take that page down too).
#include <cstddef>
#include <deque>
#include <string>

#include "platform/toolkit/WindowSystem.h"

class RecoveryPolicy {
 public:
  struct Plan {
    std::size_t endsBeforeGivingUp = 3;
    int withinMs = 60 * 1000;
    const char* reloadWords = "page loaded again";  // for the support log
    const char* giveUpWords = "error page";
  };
  enum class Step { kReload, kGiveUp };

  explicit RecoveryPolicy(Plan plan) : plan_(plan) {}
  ~RecoveryPolicy();  // stops its timers
  RecoveryPolicy(const RecoveryPolicy&) = delete;
  RecoveryPolicy& operator=(const RecoveryPolicy&) = delete;

  // One more end of the process, now: what the window does about it. Each end
  // is forgotten withinMs later, by a timer of the loop.
  Step ProcessEnded();
  const char* WordsFor(Step step) const {
    return step == Step::kGiveUp ? plan_.giveUpWords : plan_.reloadWords;
  }

 private:
  Plan plan_;
  std::deque<platform::TimerId> recentEnds_;
};
