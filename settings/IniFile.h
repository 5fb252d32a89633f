#pragma once
// INI text reader for the settings file.
//
// Reading rules: UTF-8 text (a leading byte-order mark is skipped); lines end in
// LF or CR LF; every line is trimmed of blanks and control characters at both
// ends; "[name]" opens a section; "key=value" splits at the first "=" and both
// parts are trimmed again; lines starting with ";" are comments; section and key
// names match without regard to ASCII letter case; a value enclosed in a matching
// pair of double or single quotes is used without them. When a key appears twice
// in a section, the first one counts.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The reading rules' pieces that the in-place writer must apply the same way.
inline constexpr std::string_view kIniByteOrderMark = "\xEF\xBB\xBF";
// Blanks and control characters, which the reader trims from lines, names and values.
bool IsIniBlank(char c);
std::string_view IniTrim(std::string_view s);

// Read access to INI values; the settings load works against this so that the
// source can be swapped (the file, or a stand-in in tests).
class IniReader {
 public:
  virtual ~IniReader() = default;

  // The value of key in section, or nothing when the section or key is missing.
  virtual std::optional<std::string> Value(std::string_view section,
                                           std::string_view key) const = 0;

  // The value as written; def when the key is missing (an empty value stays empty).
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& def) const;
  // The value as a 32-bit signed decimal number; def when missing or not such a number.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
};

class IniFile : public IniReader {
 public:
  IniFile() = default;

  // Reads the whole file at once. A missing file reads as an empty one.
  // Only a regular file (or a link to one) of at most kMaxFileBytes is read:
  // anything else (a folder, a FIFO, a device, a larger file) and a file that
  // cannot be read raise std::runtime_error, so an endless or blocking source
  // never stalls the start or fills the memory.
  static IniFile Load(const std::string& path);
  // The text Load parses, read by the same rules (the deployer's tool edits it).
  // whileOpen, when given, is called with the file's descriptor once it has
  // been read and before it is closed (not for a missing file).
  static std::string ReadText(const std::string& path,
                              const std::function<void(int fd)>& whileOpen = nullptr);
  // Far above any real settings file (a few hundred bytes).
  static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
  // Parses INI text that is already in memory.
  static IniFile Parse(std::string_view text);

  std::optional<std::string> Value(std::string_view section, std::string_view key) const override;

 private:
  // Lower-cased section name -> lower-cased key name -> value.
  std::map<std::string, std::map<std::string, std::string>, std::less<>> sections_;
};

// A plain decimal 32-bit signed integer with an optional leading sign and nothing
// else; nothing for any other text, including numbers out of range.
std::optional<std::int32_t> ParseInteger(std::string_view text);
