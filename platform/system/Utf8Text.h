#pragma once
// Cutting a UTF-8 text to a number of bytes without splitting a character
// (a download's name, a support-log line).
#include <cstddef>
#include <string_view>

namespace platform {

// Where the text may be cut at or before limit bytes: the start of the
// character the limit falls in (the text's size when it is shorter).
inline std::size_t Utf8CutAt(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

}  // namespace platform
