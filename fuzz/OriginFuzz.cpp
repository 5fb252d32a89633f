// The origin comparison behind the sender check and the child windows' origin
// guard: SameOrigin of any two texts, and IsServerOrigin against the server
// address "http://127.0.0.1:17841/tolls".
//
// Input: two addresses separated by the first line break (one address: it
// is compared with the server address).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protect/Encode.h"
#include "protect/Origin.h"

namespace {

constexpr std::string_view kServer = "http://127.0.0.1:17841/tolls";

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Rules that hold for every address a.
void CheckOne(std::string_view a) {
  if (!SameOrigin(a, a)) return;  // no absolute address with a host
  // Letter case of scheme and host does not count, and what follows the
  // authority is no part of the origin.
  Check(SameOrigin(a, UpperAscii(a)));
  Check(SameOrigin(a, std::string(a) + "/x"));
  Check(SameOrigin(a, std::string(a) + "?x#y"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string bu = EncodeProtectedText("http://127.0.0.1");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto lineBreak = input.find('\n');
  const std::string_view a = input.substr(0, lineBreak);
  const std::string_view b =
      lineBreak == std::string_view::npos ? kServer : input.substr(lineBreak + 1);

  const bool same = SameOrigin(a, b);
  Check(same == SameOrigin(b, a));
  if (same) Check(SameOrigin(a, a) && SameOrigin(b, b));
  CheckOne(a);
  CheckOne(b);
  Check(IsServerOrigin(std::string(a), 1, bu) == SameOrigin(a, kServer));
  return 0;
}
