// The settings file as a deployer may write it: the INI reader and every
// value's rule (integers, switches, colours, the rMenu and bul rules), read
// from memory and from a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "settings/ColorText.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "tests/unit/support/TempFolder.h"

namespace {

bool IsColor(platform::TColor color) { return color == platform::clBtnFace || color <= 0xFFFFFF; }

// A settings file in a folder of this process, removed at its exit.
const std::string& SettingsFile() {
  static const TempFolder folder;
  static const std::string file = folder.Path("WebView2Setting");
  return file;
}

// CR LF line ends read as LF ones: every line is trimmed of control characters.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every value's text through the integer and colour rules.
void CheckValueRules(const std::string& value) {
  if (const auto number = ParseInteger(value)) {
    Check(ParseInteger(std::to_string(*number)) == number);
  }
  const platform::TColor color = ColorFromText(value);
  Check(IsColor(color));
  Check(ColorFromText("#" + value) == color || value.starts_with('#'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IniFile ini = IniFile::Parse(text);

  ShellSettings settings;
  ReadSettingsFrom(ini, settings);
  Check(settings.sys.bul >= -12 && settings.sys.bul <= 12);
  Check(RMenuEnabled(settings.sys) == (settings.sys.rMenu == kRMenuEnabledMarker));
  for (platform::TColor color :
       {settings.formBgColor, settings.titlebar.BgColor, settings.titlebar.btMinHoverColor,
        settings.titlebar.btMaxHoverColor, settings.titlebar.btCloseHoverColor,
        settings.flash.bgColor, settings.flash.textColor}) {
    Check(IsColor(color));
  }
  for (const char* section : {"sys", "form", "titlebar", "flash"}) {
    for (const char* key : {"rMenu", "bul", "minWidth", "bgBorder", "BgColor", "btMin", "text",
                            "textSize", "wait", "bu"}) {
      if (const auto value = ini.Value(section, key)) {
        Check(value->find('\n') == std::string::npos);
        CheckValueRules(*value);
      }
    }
  }

  ShellSettings fromCrLf;
  ReadSettingsFrom(IniFile::Parse(WithCrLf(text)), fromCrLf);
  Check(fromCrLf == settings);

  // The same text read from a file, as start-up reads it.
  {
    std::ofstream out(SettingsFile(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ShellSettings fromFile;
  ReadSettings(SettingsFile(), fromFile);
  Check(fromFile == settings);
  return 0;
}
