#pragma once
// Case rules for the texts the shell compares without regard to case (INI
// names, host names, URI schemes): ASCII only, whatever the locale, so that
// no byte of a UTF-8 text is ever changed.
#include <string>
#include <string_view>

namespace platform {

inline std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace platform
