#pragma once
// The built-in address data of this build, scrambled: every byte is the plain byte
// XOR KeyByte(). Internal to the protect library.
#include <cstdint>

#include "protect/mnulr.h"

namespace protect_data {

std::uint8_t KeyByte();
// Used for every selector outside 1..9.
const Z4xY9& DefaultAddress();
// The ending for selector 0..9; entry 0 is never picked.
const Z4xY9& SuffixTable(std::size_t index);

}  // namespace protect_data
