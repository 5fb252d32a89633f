#pragma once
// A fuzz target's own checks: a broken promise of the code under test stops
// the run where it happened, with the input kept as a finding.
#include <cstdlib>

inline void Check(bool condition) {
  if (!condition) std::abort();
}
