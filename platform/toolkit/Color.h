#pragma once
// 32-bit colour values of the toolkit: red in the low byte, then green, then
// blue; values with the top bit set name system colours.
#include <cstdint>

namespace platform {

using TColor = std::uint32_t;

constexpr TColor clBtnFace = 0x8000000F;  // the system's face colour of buttons and panels
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;

// The RGB value a system colour stands for when a backend paints it.
constexpr TColor ResolveSystemColor(TColor c) {
  return c == clBtnFace ? 0x00F0F0F0 : (c & 0x00FFFFFF);
}

constexpr std::uint8_t RedOf(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(TColor c) { return (c >> 16) & 0xFF; }

}  // namespace platform
