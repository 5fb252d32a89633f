// The origin comparison behind the sender check and the child windows' origin
// guard: SameOrigin of any two texts, and IsServerOrigin against the server
// address "http://127.0.0.1:17841/tolls".
//
// Every verdict is held against GLib's URI parser (g_uri_parse: same scheme,
// host and port). The intended differences, each checked where it applies:
// - SameOrigin never says "same" where GLib says "different": it may only be
//   stricter. A text GLib refuses (spaces, bad escapes) is never the
//   server's, so SameOrigin's own verdict on it is left alone.
// - Browsers take the host after the last "@" of the authority, as
//   SameOrigin does ("http://u@fees.station@evil/" is host evil); GLib takes
//   it after the first. Authorities with two are left out.
// - GLib decodes percent escapes in the host ("%61" is "a"); SameOrigin
//   compares the host as written, so an escaped host is refused, not matched.
// - Browsers end the authority at a backslash ("http://a\@b" is host a) and so
//   does SameOrigin; GLib does not. Texts with a backslash are left out.
// - GLib keeps the host's letter case and gives no port when none is written;
//   the comparison here lowers the case and uses the scheme's default port
//   (80 for http and ws, 443 for https and wss), as SameOrigin does.
// - GLib gives an IPv6 host without its brackets; SameOrigin keeps them.
// Where none of these apply (an authority of letters, digits and ".-:[]@"),
// both must give the same verdict.
//
// Input: two addresses separated by the first line break (one address: it
// is compared with the server address).
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/system/AsciiText.h"
#include "protect/Encode.h"
#include "protect/Origin.h"

namespace {

constexpr std::string_view kServer = "http://127.0.0.1:17841/tolls";

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

using platform::LowerAscii;

struct GLibOrigin {
  std::string scheme, host;
  int port = -1;
  bool operator==(const GLibOrigin&) const = default;
};

// scheme, host and port as GLib reads them; nothing when GLib refuses the
// text or finds no host.
std::optional<GLibOrigin> GLibOriginOf(std::string_view text) {
  const std::string owned(text);
  if (owned.find('\0') != std::string::npos) return std::nullopt;  // not a C string
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<GLibOrigin> origin;
  const char* host = g_uri_get_host(uri);
  if (host && *host) {
    GLibOrigin o;
    o.scheme = LowerAscii(g_uri_get_scheme(uri));
    o.host = LowerAscii(host);
    if (o.host.find(':') != std::string::npos) o.host = "[" + o.host + "]";
    o.port = g_uri_get_port(uri);
    if (o.port == -1) {
      if (o.scheme == "http" || o.scheme == "ws") o.port = 80;
      if (o.scheme == "https" || o.scheme == "wss") o.port = 443;
    }
    origin = o;
  }
  g_uri_unref(uri);
  return origin;
}

std::string_view AuthorityOf(std::string_view text) {
  const auto start = text.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view authority = text.substr(start + 3);
  return authority.substr(0, authority.find_first_of("/?#"));
}

bool TwoAtSigns(std::string_view text) {
  const std::string_view authority = AuthorityOf(text);
  return authority.find('@') != authority.rfind('@');
}

// The authority holds nothing that GLib and a browser read differently.
bool PlainAuthority(std::string_view text) {
  const auto start = text.find("://");
  if (start == std::string_view::npos) return false;
  for (char c : text.substr(0, start)) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (char c : AuthorityOf(text)) {
    if (!g_ascii_isalnum(c) && std::string_view(".-:[]@").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

void CheckAgainstGLib(std::string_view a, std::string_view b, bool same) {
  if (a.find('\\') != std::string_view::npos || b.find('\\') != std::string_view::npos) return;
  if (TwoAtSigns(a) || TwoAtSigns(b)) return;
  const std::optional<GLibOrigin> ga = GLibOriginOf(a);
  const std::optional<GLibOrigin> gb = GLibOriginOf(b);
  if (same && ga && gb) Check(*ga == *gb);
  if (PlainAuthority(a) && PlainAuthority(b) && ga && gb) Check(same == (*ga == *gb));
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
  CheckAgainstGLib(a, b, same);
  Check(IsServerOrigin(std::string(a), 1, bu) == SameOrigin(a, kServer));
  return 0;
}
