#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "platform/system/AsciiText.h"

bool IsIniBlank(char c) {
  // Where char is signed, the bytes of UTF-8 text from 0x80 up are negative and would pass the <=
  // 0x20 test, so Chinese text would be trimmed away.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

std::string_view IniTrim(std::string_view s) {
  while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
  return s;
}

namespace {

using platform::LowerAscii;

std::string_view Unquote(std::string_view value) {
  // The size test keeps a value that is one lone quote from matching itself as a pair. Only one
  // pair is taken off: ""a"" becomes "a" with its inner quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string IniReader::ReadString(std::string_view section, std::string_view key,
                                  const std::string& def) const {
  return Value(section, key).value_or(def);
}

std::int32_t IniReader::ReadInteger(std::string_view section, std::string_view key,
                                    std::int32_t def) const {
  const auto text = Value(section, key);
  if (!text) return def;
  return ParseInteger(*text).value_or(def);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  // from_chars takes "-" but not "+"; a "+" followed by another sign is refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The whole text must be consumed: "12px" stops at "p" and gives nothing, and 2147483648 fails
  // as out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

IniFile IniFile::Load(const std::string& path) { return Parse(ReadText(path)); }

std::string IniFile::ReadText(const std::string& path, const std::function<void(int)>& whileOpen) {
  const auto fail = [&path](const std::string& why) {
    return std::runtime_error("cannot read settings file " + path + ": " + why);
  };
  // Not blocking: opening a FIFO would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  if (fd < 0) throw fail(std::strerror(errno));
  struct Closing {
    int fd;
    ~Closing() { close(fd); }
  } closing{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) throw fail(std::strerror(errno));
  // A FIFO or a device may never end.
  if (!S_ISREG(info.st_mode)) throw fail("not a regular file");
  const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) throw fail(tooLarge);

  // Read no more than the limit allows even if the file grows meanwhile.
  std::string content(kMaxFileBytes + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxFileBytes) throw fail(tooLarge);
  content.resize(got);
  if (whileOpen) whileOpen(fd);
  return content;
}

IniFile IniFile::Parse(std::string_view text) {
  if (text.starts_with(kIniByteOrderMark)) text.remove_prefix(kIniByteOrderMark.size());

  IniFile ini;
  // Keys before the first section header belong to no section and are never asked for.
  std::map<std::string, std::string>* current = nullptr;
  while (!text.empty()) {
    const auto lineEnd = text.find('\n');
    // Trimming also removes the CR of a CR LF ending. A last line without LF is taken whole, as
    // substr accepts npos as a length.
    std::string_view line = IniTrim(text.substr(0, lineEnd));
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // A section header that appears again reopens the same map, so its keys join the earlier
      // ones. The pointer stays valid while further sections are added, since std::map does not
      // move its elements.
      current = &ini.sections_[LowerAscii(IniTrim(line.substr(1, line.size() - 2)))];
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || current == nullptr) continue;
    const std::string_view key = IniTrim(line.substr(0, eq));
    if (key.empty()) continue;
    // emplace keeps the first value when a key repeats.
    current->emplace(LowerAscii(key), std::string(Unquote(IniTrim(line.substr(eq + 1)))));
  }
  return ini;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(LowerAscii(section));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(LowerAscii(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}
