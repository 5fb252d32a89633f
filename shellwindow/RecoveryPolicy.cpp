/*
 * Counts recent process ends as running timers, one timer for each end still remembered.
 */
#include "shellwindow/RecoveryPolicy.h"

using namespace platform;

RecoveryPolicy::~RecoveryPolicy() {
  for (TimerId timer : recentEnds_) Backend().StopTimer(timer);
}

RecoveryPolicy::Step RecoveryPolicy::ProcessEnded() {
  recentEnds_.push_back(Backend().StartTimer(plan_.withinMs, [this] {
    // The timers share one length, so the front is the oldest.
    if (!recentEnds_.empty()) recentEnds_.pop_front();
  }));
  return recentEnds_.size() >= plan_.endsBeforeGivingUp ? Step::kGiveUp : Step::kReload;
}
