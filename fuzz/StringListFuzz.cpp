// Delimited lists of the toolkit's string list (title-bar flags "bt", the
// items of new-window addresses), with any delimiter in both modes.
//
// Input: the delimiter byte, a byte whose low bit picks the mode, the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/toolkit/StringList.h"

namespace {

using platform::SplitDelimited;
using platform::TDelimiterMode;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Joined(const std::vector<std::string>& items, char delimiter) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += delimiter;
    out += items[i];
  }
  return out;
}

// Every item in double quotes, quotes inside doubled.
std::string Quoted(const std::vector<std::string>& items, char delimiter) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += delimiter;
    out += '"';
    for (char c : items[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const TDelimiterMode mode = (data[1] & 1) != 0 ? TDelimiterMode::Strict : TDelimiterMode::Default;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::vector<std::string> items = SplitDelimited(text, delimiter, mode);
  const bool unquoted = text.find('"') == std::string_view::npos;
  if (unquoted && mode == TDelimiterMode::Strict && !text.empty()) {
    // Only the delimiter separates: joining the items gives the text back.
    Check(Joined(items, delimiter) == text);
  }
  if (unquoted && mode == TDelimiterMode::Default) {
    for (const std::string& item : items) {
      for (char c : item) Check(c != delimiter && !IsBlank(c));
    }
  }

  // Items in quotes come back exactly, whatever they hold.
  if (delimiter != '"') {
    const std::vector<std::string> lines = Lines(text);
    Check(SplitDelimited(Quoted(lines, delimiter), delimiter, mode) == lines);
  }
  return 0;
}
