// The deployer's tool writing the server address into a settings file in
// place (set-address): bu and bul of [sys] set in any existing text. The
// shell must then read exactly the values written and every other setting as
// before; a value that cannot be written so is refused, and only such a value.
//
// Input: bu, NUL, bul, NUL, the settings text. Bit 0 of the first byte of
// the text picks whether only bu is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "settings/IniEdit.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace {

bool IsBlankOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// Whether the reader can give value back as it is: no line end, nothing it
// trims at either end, no pair of quotes it would take off.
bool Writable(std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return false;
  if (value.empty()) return true;
  if (IsBlankOrControl(value.front()) || IsBlankOrControl(value.back())) return false;
  return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front());
}

std::string_view NextField(std::string_view& rest) {
  const auto end = rest.find('\0');
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string bu(NextField(rest));
  const std::string bul(NextField(rest));
  const std::string_view text = rest;
  std::vector<IniAssignment> values = {{"bu", bu}};
  if (text.empty() || (text.front() & 1) == 0) values.push_back({"bul", bul});

  std::string edited;
  try {
    edited = SetIniValues(text, "sys", values);
  } catch (const std::invalid_argument&) {
    Check(!Writable(bu) || (values.size() == 2 && !Writable(bul)));
    return 0;
  }

  // The shell reads the new address and every other setting as before.
  ShellSettings expected;
  ReadSettingsFrom(IniFile::Parse(text), expected);
  expected.sys.bu = bu;
  if (values.size() == 2) expected.sys.bul = ReduceBul(ParseInteger(bul).value_or(0));
  ShellSettings read;
  ReadSettingsFrom(IniFile::Parse(edited), read);
  Check(read == expected);

  // Writing the same values again changes nothing.
  Check(SetIniValues(edited, "sys", values) == edited);
  return 0;
}
