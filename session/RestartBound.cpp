/*
 * Ends exactly withinMs_ old are dropped before the new one is counted.
 */
#include "session/RestartBound.h"

RestartBound::Step RestartBound::Ended(std::int64_t nowMs) {
  while (!recent_.empty() && nowMs - recent_.front() >= withinMs_) recent_.pop_front();
  recent_.push_back(nowMs);
  return recent_.size() >= ends_ ? Step::kAskOperator : Step::kRestart;
}
