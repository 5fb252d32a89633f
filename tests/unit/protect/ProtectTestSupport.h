#pragma once
#include <cstdint>
#include <optional>

#include "protect/Encode.h"

// A selector of 1..9 whose built-in ending is empty, so that the protected text is
// the whole address (4 in the shipped table).
inline std::optional<std::int32_t> SelectorWithEmptyEnding() {
  for (std::int32_t s = 1; s <= 9; ++s) {
    if (SelectorEnding(s).empty()) return s;
  }
  return std::nullopt;
}
