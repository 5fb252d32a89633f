#include "settings/IniEdit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "settings/IniFile.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One line of the text: its content and its end ("\n", "\r\n" or none for
// the last line).
struct Line {
  std::string content;
  std::string end;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(text), ""});
      break;
    }
    std::string_view content = text.substr(0, lf);
    std::string end = "\n";
    if (content.ends_with('\r')) {
      content.remove_suffix(1);
      end = "\r\n";
    }
    lines.push_back({std::string(content), end});
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// The section a line opens, as the reader sees it.
std::optional<std::string_view> SectionName(std::string_view content) {
  const std::string_view line = IniTrim(content);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return IniTrim(line.substr(1, line.size() - 2));
}

// The key a line assigns, as the reader sees it (nothing for blank lines,
// comments and lines without "=").
std::optional<std::string_view> KeyName(std::string_view content) {
  const std::string_view line = IniTrim(content);
  if (line.empty() || line.front() == ';') return std::nullopt;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = IniTrim(line.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return key;
}

// The line with its value replaced: what comes before the value (indentation,
// key, "=", spaces) and after it (trailing blanks), and a pair of quotes
// around it, stay.
std::string WithValue(const std::string& content, const std::string& value) {
  const auto eq = content.find('=');
  std::size_t begin = eq + 1;
  std::size_t end = content.size();
  while (begin < end && IsIniBlank(content[begin])) ++begin;
  while (end > begin && IsIniBlank(content[end - 1])) --end;
  std::string_view old(content.data() + begin, end - begin);
  if (old.size() >= 2 && (old.front() == '"' || old.front() == '\'') && old.back() == old.front()) {
    ++begin;
    --end;
  }
  return content.substr(0, begin) + value + content.substr(end);
}

// The value of a key line as the reader reads it.
std::string_view ValueAsRead(std::string_view content) {
  std::string_view value = IniTrim(IniTrim(content).substr(IniTrim(content).find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<IniAssignment>& values) {
  for (const IniAssignment& assignment : values) {
    if (assignment.value.find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument("the value of " + assignment.key + " holds a line end");
  }

  std::string_view body = text;
  const bool bom = body.starts_with(kIniByteOrderMark);
  if (bom) body.remove_prefix(kIniByteOrderMark.size());
  std::vector<Line> lines = SplitLines(body);
  const std::string newLineEnd = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";

  std::vector<bool> found(values.size(), false);
  bool inSection = false;
  std::optional<std::size_t> firstHeader;     // line of the section's first header
  std::optional<std::size_t> lastKeyOfFirst;  // last key line of its first occurrence
  bool inFirstOccurrence = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i].content)) {
      inSection = SameName(*name, section);
      inFirstOccurrence = inSection && !firstHeader;
      if (inFirstOccurrence) firstHeader = i;
      continue;
    }
    if (!inSection) continue;
    const auto key = KeyName(lines[i].content);
    if (!key) continue;
    if (inFirstOccurrence) lastKeyOfFirst = i;
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (!SameName(*key, values[v].key)) continue;
      lines[i].content = WithValue(lines[i].content, values[v].value);
      // Every line of the key must hold the value, not only the one read
      // first: a repeat that reads back otherwise is a stale value, and
      // would change again with every write.
      if (ValueAsRead(lines[i].content) != values[v].value)
        throw std::invalid_argument("the value of " + values[v].key + " would not be read back");
      found[v] = true;
    }
  }

  std::vector<Line> added;
  for (std::size_t v = 0; v < values.size(); ++v) {
    if (!found[v]) added.push_back({values[v].key + "=" + values[v].value, newLineEnd});
  }
  if (!added.empty()) {
    if (firstHeader) {
      const std::size_t after = lastKeyOfFirst.value_or(*firstHeader);
      // The line before the new ones may be the text's last, without an end.
      if (lines[after].end.empty()) lines[after].end = newLineEnd;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), added.begin(),
                   added.end());
    } else {
      if (!lines.empty()) {
        if (lines.back().end.empty()) lines.back().end = newLineEnd;
        if (!IniTrim(lines.back().content).empty()) lines.push_back({"", newLineEnd});
      }
      lines.push_back({"[" + std::string(section) + "]", newLineEnd});
      lines.insert(lines.end(), added.begin(), added.end());
    }
  }

  std::string out;
  out.reserve(text.size() + 64);
  if (bom) out += kIniByteOrderMark;
  for (const Line& line : lines) out += line.content + line.end;

  // What the shell will read is what was asked for (a value with blanks or
  // quotes at its ends would come back otherwise).
  const IniFile written = IniFile::Parse(out);
  for (const IniAssignment& assignment : values) {
    if (written.Value(section, assignment.key) != assignment.value)
      throw std::invalid_argument("the value of " + assignment.key + " would not be read back");
  }
  return out;
}

void SetIniFileValues(const std::string& path, std::string_view section,
                      const std::vector<IniAssignment>& values) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The real file behind a link: the temporary file and the rename must be in
  // its folder, or the link would be replaced by a plain file.
  // A link whose target is missing is refused: a new file would replace the link.
  fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec)
                                             : fs::weakly_canonical(fs::absolute(path), ec);
  if (ec) throw std::runtime_error(path + ": " + ec.message());

  struct stat info {};
  std::string text;
  mode_t mode = 0;
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw std::runtime_error(path + ": not a regular file");
    // Refused up front, so that a file the user may not change is not
    // replaced merely because its folder happens to be writable.
    if (::access(target.c_str(), W_OK) != 0)
      throw std::runtime_error(path + ": " + std::strerror(errno));
    text = IniFile::ReadText(target);  // bounded, like the shell's own read
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }

  const std::string edited = SetIniValues(text, section, values);

  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error(path + ": cannot write beside it: " + std::strerror(errno));
  auto fail = [&](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(saved));
  };
  if (mode == 0) {
    // Readable by every user whatever the umask: each desk user's shell reads it.
    mode = 0644;
  } else if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // A user who may write the file but not own it keeps at least its group,
    // through which the shell's users may be reading it.
    if (errno != EPERM || ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0)
      fail("cannot keep the group");
  }
  if (::fchmod(fd, mode) != 0) fail("cannot keep the mode");
  std::size_t written = 0;
  while (written < edited.size()) {
    const ssize_t n = ::write(fd, edited.data() + written, edited.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot write");
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error(path + ": cannot write: " + std::strerror(saved));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error(path + ": cannot replace: " + std::strerror(saved));
  }
  // The rename lasts a power cut only once the folder is on disk too.
  const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0) {
    const int saved = errno;
    if (folder >= 0) ::close(folder);
    throw std::runtime_error(path +
                             ": written, but its folder cannot be synced: " + std::strerror(saved));
  }
  ::close(folder);
}
