/*
 * Compares two URLs by cutting each into scheme, host and port, bringing these to one normal form
 * and testing them for equality. The server check runs that comparison inside the callback of
 * WithDecodedAddress, so the plain address is at hand only during the call and a bool is all that
 * comes out.
 */
#include "protect/Origin.h"

#include <cctype>
#include <optional>

#include "protect/mnulr.h"
#include "settings/Settings.h"

namespace {

// The guards refer to this object's own strings and are declared after them, so they are destroyed
// first and wipe strings that still exist. They also make the type uncopyable, which is why
// ParseOrigin fills a reference.
struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 literals keep their brackets
  int port = -1;       // -1: none given and the scheme has no default
  // The pieces may come from the server address: wipe them like it.
  WipeOnExit wipeScheme{scheme};
  WipeOnExit wipeHost{host};
};

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int DefaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

// Five digits at most keep the sum far from overflow: 99999 is computed, then refused as above
// 65535. Empty text would give 0, so the caller filters it out.
std::optional<int> ParsePort(std::string_view text) {
  if (text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

// Fills origin from url; false when url is not an absolute URL with a host.
bool ParseOrigin(std::string_view url, UrlOrigin& origin) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  for (char c : scheme) {
    if (!IsSchemeChar(c)) return false;
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);

  // Browsers end the authority at a backslash too, so "http://a\@b" is host a.
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  // The last '@' ends the user part: "a@b@c" leaves host c.
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host;
  std::string_view portText;
  bool hasPort = false;
  // Colons inside the brackets belong to the host: "[::1]:8080" gives host "[::1]" and port text
  // "8080".
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      hasPort = true;
      portText = after.substr(1);
    }
  } else {
    const auto portColon = authority.find(':');
    host = authority.substr(0, portColon);
    if (portColon != std::string_view::npos) {
      hasPort = true;
      portText = authority.substr(portColon + 1);
    }
  }
  if (host.empty()) return false;

  origin.scheme = LowerAscii(scheme);
  origin.host = LowerAscii(host);
  origin.port = DefaultPort(origin.scheme);
  if (hasPort && !portText.empty()) {
    const auto port = ParsePort(portText);
    if (!port) return false;
    origin.port = *port;
  }
  return true;
}

}  // namespace

bool SameOrigin(std::string_view a, std::string_view b) {
  UrlOrigin originA;
  UrlOrigin originB;
  if (!ParseOrigin(a, originA) || !ParseOrigin(b, originB)) return false;
  return originA.scheme == originB.scheme && originA.host == originB.host &&
         originA.port == originB.port;
}

bool IsServerOrigin(const std::string& url, std::int32_t selector, const std::string& bu) {
  // The callback returns nothing, so the answer leaves through this captured variable.
  bool same = false;
  WithDecodedAddress([&](const std::string& address) { same = SameOrigin(url, address); }, selector,
                     bu);
  return same;
}

bool IsServerOrigin(const std::string& url, std::int32_t selector) {
  return IsServerOrigin(url, selector, Settings().sys.bu);
}
