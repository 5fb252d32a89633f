#pragma once
// The toolkit's delimited text list (a string list's DelimitedText).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TDelimiterMode {
  Strict,   // only the delimiter separates items
  Default,  // blanks and control characters separate items too
};

// Splits text at delimiter; in both modes an item in double quotes may hold
// delimiters and blanks, and "" inside quotes stands for one quote.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter,
                                        TDelimiterMode mode);

}  // namespace platform
