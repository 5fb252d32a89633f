/*
 * Brings the text to six digits, folds them into one number, then reorders its bytes for the
 * toolkit.
 */
#include "settings/ColorText.h"

#include <optional>
#include <string>

namespace {

std::optional<unsigned> HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

platform::TColor ColorFromText(std::string_view text) {
  // Only one '#' goes: "##58f" leaves four characters and gives clBtnFace.
  if (text.starts_with('#')) text.remove_prefix(1);

  std::string digits;
  if (text.size() == 3) {
    for (char c : text) digits.append(2, c);
  } else if (text.size() == 6) {
    digits = text;
  } else {
    return platform::clBtnFace;
  }

  // Six digits fill 24 bits, so this cannot overflow.
  unsigned rgb = 0;  // RRGGBB as written
  for (char c : digits) {
    const auto value = HexValue(c);
    if (!value) return platform::clBtnFace;
    rgb = rgb * 16 + *value;
  }
  const unsigned red = (rgb >> 16) & 0xFF;
  const unsigned green = (rgb >> 8) & 0xFF;
  const unsigned blue = rgb & 0xFF;
  // 5588ff has red 0x55 and blue 0xFF, and returns 0xFF8855.
  return red | (green << 8) | (blue << 16);
}
