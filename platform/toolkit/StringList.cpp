// The delimited text of a string list.
#include "platform/toolkit/StringList.h"

namespace platform {

std::vector<std::string> SplitDelimited(std::string_view text, char delimiter,
                                        TDelimiterMode mode) {
  const bool blanksSeparate = mode == TDelimiterMode::Default;
  auto isBlank = [&](char c) {
    return blanksSeparate && c != delimiter && static_cast<unsigned char>(c) <= ' ';
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && isBlank(text[i])) ++i;
  };

  std::vector<std::string> items;
  skipBlanks();
  if (i == n) return items;  // empty text (or only blanks): no items
  while (true) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';  // "" inside quotes is one quote
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    while (i < n && text[i] != delimiter && !isBlank(text[i])) item += text[i++];
    items.push_back(std::move(item));
    skipBlanks();
    if (i == n) break;
    if (text[i] == delimiter) {
      ++i;
      skipBlanks();
      if (i == n) {
        items.emplace_back();  // a trailing delimiter ends in an empty item
        break;
      }
    }
  }
  return items;
}

}  // namespace platform
