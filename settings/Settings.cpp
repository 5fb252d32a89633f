#include "settings/Settings.h"

#include "settings/ColorText.h"
#include "settings/TrustedFiles.h"

namespace {

// Switches are on only when the text equals the on-text exactly, letter case included.
bool ReadSwitch(const IniReader& ini, const char* section, const char* key, const char* onText) {
  // The on-text doubles as the default, so a missing key means on; "Yes" or an empty value means
  // off. A switch that must be off by default cannot use this helper.
  return ini.ReadString(section, key, onText) == onText;
}

platform::TColor ReadColor(const IniReader& ini, const char* section, const char* key,
                           const char* def) {
  return ColorFromText(ini.ReadString(section, key, def));
}

}  // namespace

ShellSettings& Settings() {
  // Built at the first call; each caller gets a reference to this same object, so a change through
  // one is seen by all.
  static ShellSettings settings;
  return settings;
}

std::int32_t ApplyRMenuRule(std::int32_t valueRead) {
  // 10119 passes: it is above 10000, and 104 * 97 = 10088 leaves 31. 10120 leaves 32 and is stored
  // as it is.
  if (valueRead > kRMenuThreshold && valueRead % kRMenuDivisor == kRMenuRemainder) {
    return kRMenuEnabledMarker;
  }
  return valueRead;
}

bool RMenuEnabled(const TsysIniVal& sys) { return sys.rMenu == kRMenuEnabledMarker; }

std::int32_t ReduceBul(std::int32_t valueRead) { return valueRead % 13; }

std::string SettingsFilePath(const std::string& programFolder) {
  return programFolder + "/CustomCache/EBWebView/WebView2Setting";
}

void ReadSettings(const std::string& path, ShellSettings& into) {
  // Cleared before the load, which may throw: the caller then finds zeroed records and not values
  // from an earlier read.
  into = ShellSettings{};
  const IniFile ini = IniFile::Load(path);
  ReadSettingsFrom(ini, into);
}

std::string ReadTrustedSettings(const std::string& path, ShellSettings& into) {
  into = ShellSettings{};
  std::string untrusted;
  const std::string text =
      IniFile::ReadText(path, [&](int fd) { untrusted = WhyNotTrusted(path, fd); });
  // Untrusted, it reads as a missing file: every default.
  ReadSettingsFrom(IniFile::Parse(untrusted.empty() ? text : std::string()), into);
  return untrusted;
}

void ReadSettingsFrom(const IniReader& ini, ShellSettings& into) {
  into = ShellSettings{};

  TsysIniVal& sys = into.sys;
  sys.rMenu = ApplyRMenuRule(ini.ReadInteger("sys", "rMenu", 0));
  sys.bul = ReduceBul(ini.ReadInteger("sys", "bul", 0));
  sys.minWidth = ini.ReadInteger("sys", "minWidth", 800);
  sys.minHeight = ini.ReadInteger("sys", "minHeight", 600);
  sys.onlyOne = ReadSwitch(ini, "sys", "onlyOne", "yes");
  sys.bu = ini.ReadString("sys", "bu", "");

  into.formBgBorder = ini.ReadInteger("form", "bgBorder", 5);
  into.formBgColor = ReadColor(ini, "form", "bgColor", "#457569");

  TtitlebarIniVal& bar = into.titlebar;
  bar.barHeight = ini.ReadInteger("titlebar", "barHeight", 38);
  bar.btWidth = ini.ReadInteger("titlebar", "btWidth", 48);
  bar.barTop = ini.ReadInteger("titlebar", "barTop", 3);
  bar.BgColor = ReadColor(ini, "titlebar", "BgColor", "#457569");
  bar.btMin = ReadSwitch(ini, "titlebar", "btMin", "on");
  bar.btMax = ReadSwitch(ini, "titlebar", "btMax", "on");
  bar.btClose = ReadSwitch(ini, "titlebar", "btClose", "on");
  bar.btMinHoverColor = ReadColor(ini, "titlebar", "btMinHoverColor", "#32635A");
  bar.btMaxHoverColor = ReadColor(ini, "titlebar", "btMaxHoverColor", "#32635A");
  bar.btCloseHoverColor = ReadColor(ini, "titlebar", "btCloseHoverColor", "#D20103");
  // The same key a second time, kept as text, with a default of its own.
  bar.BgColorText = ini.ReadString("titlebar", "BgColor", "#58f");

  TflashIniVal& flash = into.flash;
  flash.bgColor = ReadColor(ini, "flash", "bgColor", "#457569");
  flash.textColor = ReadColor(ini, "flash", "textColor", "#fff");
  flash.text = ini.ReadString("flash", "text", "正在加载中,敬请稍候....");
  flash.textSize = ini.ReadInteger("flash", "textSize", 28);
  flash.wait = ini.ReadInteger("flash", "wait", 1000);

  // Keys of this shell's own, read after the ones above.
  sys.compositing = ini.ReadString("sys", "compositing", "off") == "on";
}
