#pragma once
// The shell's settings: the records filled once from the settings file at start-up
// and only read afterwards.
#include <cstdint>
#include <string>

#include "platform/toolkit/Color.h"
#include "settings/IniFile.h"

// Section sys.
struct TsysIniVal {
  bool onlyOne{};            // single-copy guard on
  std::int32_t minWidth{};   // pixels
  std::int32_t minHeight{};  // pixels
  std::int32_t rMenu{};      // after the rMenu rule; see RMenuEnabled
  std::string bu;            // protected server address text
  std::int32_t bul{};        // address selector, already reduced (-12..12)
  // compositing=on: the main window's page is drawn with WebKit's accelerated
  // compositing. Off unless asked: without a GPU it costs the web process some
  // 50 MB (see the README).
  bool compositing{};

  bool operator==(const TsysIniVal&) const = default;
};

// Section titlebar.
struct TtitlebarIniVal {
  platform::TColor BgColor{};  // the title-bar strip
  std::string BgColorText;     // the same key as written, for the offline page's strip
  std::int32_t barTop{};
  std::int32_t barHeight{};
  std::int32_t btWidth{};
  bool btMin{};
  bool btMax{};
  bool btClose{};
  platform::TColor btMinHoverColor{};
  platform::TColor btMaxHoverColor{};
  platform::TColor btCloseHoverColor{};

  bool operator==(const TtitlebarIniVal&) const = default;
};

// Section flash: the splash panel.
struct TflashIniVal {
  platform::TColor bgColor{};
  platform::TColor textColor{};
  std::string text;
  std::int32_t textSize{};  // font points
  std::int32_t wait{};      // milliseconds

  bool operator==(const TflashIniVal&) const = default;
};

struct ShellSettings {
  TsysIniVal sys;
  std::int32_t formBgBorder{};     // form.bgBorder, pixels
  platform::TColor formBgColor{};  // form.bgColor
  TtitlebarIniVal titlebar;
  TflashIniVal flash;

  // Field by field, so that a new key is compared wherever records are.
  bool operator==(const ShellSettings&) const = default;
};

// The process-wide settings; zero-filled until start-up reads the file.
ShellSettings& Settings();

// The rMenu rule: a value read above the threshold whose remainder on division by
// the divisor is the given remainder is stored as the enabled marker (10119 is
// such a value); any other value is stored as read. The context menu and the
// developer tools are unlocked exactly when the stored value is the marker.
inline constexpr std::int32_t kRMenuThreshold = 10000;
inline constexpr std::int32_t kRMenuDivisor = 97;
inline constexpr std::int32_t kRMenuRemainder = 31;
inline constexpr std::int32_t kRMenuEnabledMarker = 1597;

std::int32_t ApplyRMenuRule(std::int32_t valueRead);
bool RMenuEnabled(const TsysIniVal& sys);

// The address selector bul as stored: the remainder of division by 13 with the
// sign of the value (14 -> 1, -14 -> -1).
std::int32_t ReduceBul(std::int32_t valueRead);

// The settings file of an installation: programFolder + "/CustomCache/EBWebView/WebView2Setting".
std::string SettingsFilePath(const std::string& programFolder);

// Reads every key of the settings file at path into `into`, in a fixed order,
// storing each value as soon as it is read. `into` is zero-filled first, so after
// an error the keys not yet read keep their zero state. A missing file gives every
// default; a file that cannot be read raises std::runtime_error.
void ReadSettings(const std::string& path, ShellSettings& into);
// The same for the program's own settings: a file that another user could
// have written or replaced (settings/TrustedFiles.h) is not read, `into`
// keeps every default and the answer says why ("" when it was read).
std::string ReadTrustedSettings(const std::string& path, ShellSettings& into);
// The same from any INI source.
void ReadSettingsFrom(const IniReader& ini, ShellSettings& into);
