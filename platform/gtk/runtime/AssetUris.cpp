/*
 * Maps web addresses to the asset scheme and back, and turns the path of an asset request into a
 * real file below a folder. ResolveAssetFile works in two stages: AssetRelativePath first cleans
 * the path as text, then the file system resolves links and the result is compared with the
 * resolved folder. The text stage cannot see links, so both are needed. The functions keep no
 * state, and a refusal is an empty optional.
 */
#include "platform/gtk/runtime/AssetUris.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace platform::webkit {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The value of one hex digit in either case, or -1, which callers test before using it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

std::optional<std::string> AssetSchemeUriFor(std::string_view uri,
                                             const std::vector<std::string>& hosts) {
  std::string_view rest;
  if (StartsWithIgnoringCase(uri, "https://")) {
    rest = uri.substr(8);
  } else if (StartsWithIgnoringCase(uri, "http://")) {
    rest = uri.substr(7);
  } else {
    return std::nullopt;
  }
  // Without a separator hostEnd is npos and the whole rest is the host. A port stays in host, so
  // "h:8080" does not match a mapped "h".
  std::size_t hostEnd = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, hostEnd);
  std::string_view tail =
      hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  for (const std::string& mapped : hosts) {
    if (!EqualsIgnoringCase(host, mapped)) continue;
    std::string result = std::string(kAssetScheme) + "://" + mapped;
    if (tail.empty() || tail.front() != '/') result += '/';
    result += tail;
    return result;
  }
  return std::nullopt;
}

std::string ModelUriOf(std::string_view uri) {
  std::string prefix = std::string(kAssetScheme) + "://";
  if (!StartsWithIgnoringCase(uri, prefix)) return std::string(uri);
  // The asset address does not record the first scheme, so a request made over http also comes
  // back as https.
  return "https://" + std::string(uri.substr(prefix.size()));
}

std::optional<std::string> AssetRelativePath(std::string_view uriPath) {
  std::string decoded;
  for (std::size_t i = 0; i < uriPath.size(); ++i) {
    char c = uriPath[i];
    // Tested before decoding, so a literal "?" ends the path while "%3F" becomes part of a file
    // name.
    if (c == '?' || c == '#') break;
    if (c == '%' && i + 2 < uriPath.size() && HexValue(uriPath[i + 1]) >= 0 &&
        HexValue(uriPath[i + 2]) >= 0) {
      // "%2e" gives 2 * 16 + 14 = 46, a dot. Decoding comes before the split into segments, so
      // "%2e%2e%2f" is refused just like "../". Each escape is decoded once: "%252e" ends as the
      // text "%2e".
      c = static_cast<char>(HexValue(uriPath[i + 1]) * 16 + HexValue(uriPath[i + 2]));
      i += 2;
    }
    if (c == '\0' || c == '\\') return std::nullopt;
    decoded += c;
  }
  std::string relative;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

std::optional<std::string> ResolveAssetFile(const std::string& folder, std::string_view uriPath) {
  std::optional<std::string> relative = AssetRelativePath(uriPath);
  if (!relative) return std::nullopt;
  std::optional<std::string> root = RealPath(folder);
  if (!root) return std::nullopt;
  std::optional<std::string> file = RealPath(*root + "/" + *relative);
  if (!file) return std::nullopt;
  // A link inside the folder must not lead out of it.
  std::string inside = *root == "/" ? *root : *root + "/";
  // The slash at the end of inside matters: with root "/srv/a", the file "/srv/ab/x" would match
  // the bare root but does not match "/srv/a/".
  if (file->compare(0, inside.size(), inside) != 0) return std::nullopt;
  struct stat info {};
  if (stat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return file;
}

}  // namespace platform::webkit
