/*
 * Checks how the settings file fills a ShellSettings: the defaults, the conversion of each kind of
 * value, and the state left behind when reading fails. Most tests write a text to a temporary
 * folder and go through ReadSettings. The failure tests call ReadSettingsFrom with a fake
 * IniReader that throws at a chosen key, which makes the reading order visible. The struct is
 * cleared before anything is read, and defaults arrive only as their keys are read, so a zero
 * field after an error means its key wasn't reached.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/Settings.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using platform::clBtnFace;
using platform::TColor;

// The colour written #457569: red 0x45 is the low byte, then green 0x75, then blue 0x69.
constexpr TColor kGreen457569 = 0x697545;

// The framework builds a new fixture for each test and each parameter, so the folder isn't shared
// between them.
class SettingsFileTest : public testing::Test {
 protected:
  // Starts from a new struct on each call, so a loop can load several texts in turn without values
  // carrying over. The file name is the same each time, which means that each call has to replace
  // the previous text.
  ShellSettings Load(const std::string& content) {
    ShellSettings s;
    ReadSettings(folder_.Write("WebView2Setting", content), s);
    return s;
  }
  TempFolder folder_;
};

// Fixes the values a station runs with when it has no file. The colours are in red-low order, so
// 0x5A6332 is #32635A and 0x0301D2 is #D20103. BgColor and BgColorText differ on purpose of the
// check: one key, two defaults.
TEST_F(SettingsFileTest, MissingFileGivesEveryDefault) {
  ShellSettings s;
  ReadSettings(folder_.Path("absent"), s);

  EXPECT_EQ(s.sys.rMenu, 0);
  EXPECT_FALSE(RMenuEnabled(s.sys));
  EXPECT_EQ(s.sys.bul, 0);
  EXPECT_EQ(s.sys.minWidth, 800);
  EXPECT_EQ(s.sys.minHeight, 600);
  EXPECT_TRUE(s.sys.onlyOne);
  EXPECT_EQ(s.sys.bu, "");
  EXPECT_FALSE(s.sys.compositing);
  EXPECT_EQ(s.formBgBorder, 5);
  EXPECT_EQ(s.formBgColor, kGreen457569);
  EXPECT_EQ(s.titlebar.barHeight, 38);
  EXPECT_EQ(s.titlebar.btWidth, 48);
  EXPECT_EQ(s.titlebar.barTop, 3);
  EXPECT_EQ(s.titlebar.BgColor, kGreen457569);
  EXPECT_TRUE(s.titlebar.btMin);
  EXPECT_TRUE(s.titlebar.btMax);
  EXPECT_TRUE(s.titlebar.btClose);
  EXPECT_EQ(s.titlebar.btMinHoverColor, 0x5A6332u);
  EXPECT_EQ(s.titlebar.btMaxHoverColor, 0x5A6332u);
  EXPECT_EQ(s.titlebar.btCloseHoverColor, 0x0301D2u);
  EXPECT_EQ(s.titlebar.BgColorText, "#58f");
  EXPECT_EQ(s.flash.bgColor, kGreen457569);
  EXPECT_EQ(s.flash.textColor, platform::clWhite);
  EXPECT_EQ(s.flash.text, "正在加载中,敬请稍候....");
  EXPECT_EQ(s.flash.textSize, 28);
  EXPECT_EQ(s.flash.wait, 1000);
}

// Compares whole structs, so a new field with a default is covered as long as the struct's
// equality includes it.
TEST_F(SettingsFileTest, EmptySectionsGiveTheSameDefaultsAsNoFile) {
  ShellSettings none;
  ReadSettings(folder_.Path("absent"), none);
  const ShellSettings empty = Load("[sys]\n[form]\n[titlebar]\n[flash]\n");
  EXPECT_EQ(empty, none);
}

// The values differ from the defaults checked above, so a field that is skipped or filled from the
// wrong key shows up. rMenu=5 and bul=2 are small enough to pass their special rules unchanged.
// #123 doubles its digits to #112233 and is stored as 0x332211.
TEST_F(SettingsFileTest, EveryKeyIsReadIntoItsField) {
  const ShellSettings s = Load(
      "[sys]\nrMenu=5\nbul=2\nminWidth=1024\nminHeight=700\nonlyOne=no\nbu=1A2B\n"
      "[form]\nbgBorder=0\nbgColor=#010203\n"
      "[titlebar]\nbarHeight=40\nbtWidth=50\nbarTop=4\nBgColor=#112233\nbtMin=off\nbtMax=off\n"
      "btClose=off\nbtMinHoverColor=#aabbcc\nbtMaxHoverColor=#ddeeff\nbtCloseHoverColor=#123\n"
      "[flash]\nbgColor=#000\ntextColor=#ff0000\ntext=Hi\ntextSize=12\nwait=0\n");
  EXPECT_EQ(s.sys.rMenu, 5);
  EXPECT_EQ(s.sys.bul, 2);
  EXPECT_EQ(s.sys.minWidth, 1024);
  EXPECT_EQ(s.sys.minHeight, 700);
  EXPECT_FALSE(s.sys.onlyOne);
  EXPECT_EQ(s.sys.bu, "1A2B");
  EXPECT_EQ(s.formBgBorder, 0);
  EXPECT_EQ(s.formBgColor, 0x030201u);
  EXPECT_EQ(s.titlebar.barHeight, 40);
  EXPECT_EQ(s.titlebar.btWidth, 50);
  EXPECT_EQ(s.titlebar.barTop, 4);
  EXPECT_EQ(s.titlebar.BgColor, 0x332211u);
  EXPECT_EQ(s.titlebar.BgColorText, "#112233");
  EXPECT_FALSE(s.titlebar.btMin);
  EXPECT_FALSE(s.titlebar.btMax);
  EXPECT_FALSE(s.titlebar.btClose);
  EXPECT_EQ(s.titlebar.btMinHoverColor, 0xCCBBAAu);
  EXPECT_EQ(s.titlebar.btMaxHoverColor, 0xFFEEDDu);
  EXPECT_EQ(s.titlebar.btCloseHoverColor, 0x332211u);
  EXPECT_EQ(s.flash.bgColor, platform::clBlack);
  EXPECT_EQ(s.flash.textColor, 0x0000FFu);
  EXPECT_EQ(s.flash.text, "Hi");
  EXPECT_EQ(s.flash.textSize, 12);
  EXPECT_EQ(s.flash.wait, 0);
}

// One key's text in a file and what must come out of it.
struct KeyCase {
  const char* name;
  const char* file;
  // Takes the loaded struct and makes its own expectations, so one case can look at several
  // fields.
  std::function<void(const ShellSettings&)> check;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class SettingsKeyTest : public SettingsFileTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(SettingsKeyTest, ConvertsByKind) { GetParam().check(Load(GetParam().file)); }

// A key that is present but unusable is treated by kind: an integer falls back to its default, a
// switch turns off even when its default is on, and a colour becomes clBtnFace. A text is kept as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsKeyTest,
    testing::Values(
        // Names match without regard to case; values keep theirs.
        KeyCase{"NamesIgnoreCase", "[SYS]\nMINWIDTH=1024\n[TitleBar]\nbgcolor=#000",
                [](const ShellSettings& s) {
                  EXPECT_EQ(s.sys.minWidth, 1024);
                  EXPECT_EQ(s.titlebar.BgColor, platform::clBlack);
                }},
        // Switches compare with their on-text exactly.
        KeyCase{"OnlyOneYes", "[sys]\nonlyOne=yes", [](auto& s) { EXPECT_TRUE(s.sys.onlyOne); }},
        KeyCase{"OnlyOneCapitalisedIsOff", "[sys]\nonlyOne=Yes",
                [](auto& s) { EXPECT_FALSE(s.sys.onlyOne); }},
        KeyCase{"OnlyOneEmptyIsOff",
                "[sys]\nonlyOne=", [](auto& s) { EXPECT_FALSE(s.sys.onlyOne); }},
        KeyCase{"OnlyOneQuotedYes", "[sys]\nonlyOne=\"yes\"",
                [](auto& s) { EXPECT_TRUE(s.sys.onlyOne); }},
        KeyCase{"CompositingOn", "[sys]\ncompositing=on",
                [](auto& s) { EXPECT_TRUE(s.sys.compositing); }},
        // Off is the default too: only a read "off" (the first of a repeated
        // key counts) keeps the "on" after it from counting.
        KeyCase{"CompositingOff", "[sys]\ncompositing=off\ncompositing=on",
                [](auto& s) { EXPECT_FALSE(s.sys.compositing); }},
        KeyCase{"CompositingCapitalisedIsOff", "[sys]\ncompositing=On",
                [](auto& s) { EXPECT_FALSE(s.sys.compositing); }},
        KeyCase{"CompositingInAnotherSectionIsOff", "[form]\ncompositing=on",
                [](auto& s) { EXPECT_FALSE(s.sys.compositing); }},
        KeyCase{"BtMaxUpperCaseIsOff", "[titlebar]\nbtMax=ON",
                [](const ShellSettings& s) {
                  // btMax is on by default, so the result shows that "ON" was read and rejected.
                  // btMin has no line and keeps its default.
                  EXPECT_FALSE(s.titlebar.btMax);
                  EXPECT_TRUE(s.titlebar.btMin);
                }},
        KeyCase{"BtCloseYesIsOff", "[titlebar]\nbtClose=yes",
                [](auto& s) { EXPECT_FALSE(s.titlebar.btClose); }},
        // Integers: anything but a 32-bit decimal gives the default.
        KeyCase{"IntegerNotANumber", "[sys]\nminWidth=wide\nminHeight=600px",
                [](const ShellSettings& s) {
                  EXPECT_EQ(s.sys.minWidth, 800);
                  EXPECT_EQ(s.sys.minHeight, 600);
                }},
        KeyCase{"IntegerOutOfRange", "[flash]\nwait=4294967296\ntextSize=-99999999999",
                [](const ShellSettings& s) {
                  // 4294967296 is 2 to the 32nd and would be 0 if cut to 32 bits. Getting 1000
                  // shows that the range is checked first.
                  EXPECT_EQ(s.flash.wait, 1000);
                  EXPECT_EQ(s.flash.textSize, 28);
                }},
        KeyCase{"IntegerEmpty", "[form]\nbgBorder=", [](auto& s) { EXPECT_EQ(s.formBgBorder, 5); }},
        KeyCase{"IntegerNegative", "[titlebar]\nbarTop=-2",
                [](auto& s) { EXPECT_EQ(s.titlebar.barTop, -2); }},
        // Texts: an empty value stays empty.
        KeyCase{"EmptyTextIsNotTheDefault",
                "[flash]\ntext=", [](auto& s) { EXPECT_EQ(s.flash.text, ""); }},
        KeyCase{"QuotedText", "[flash]\ntext=' two  blanks '",
                [](auto& s) { EXPECT_EQ(s.flash.text, " two  blanks "); }},
        // Colours: the three spellings of one colour, and unreadable ones.
        KeyCase{"ColourWithHash", "[form]\nbgColor=#457569",
                [](auto& s) { EXPECT_EQ(s.formBgColor, kGreen457569); }},
        KeyCase{"ColourWithoutHash", "[form]\nbgColor=457569",
                [](auto& s) { EXPECT_EQ(s.formBgColor, kGreen457569); }},
        KeyCase{"ColourQuoted", "[form]\nbgColor=\"#457569\"",
                [](auto& s) { EXPECT_EQ(s.formBgColor, kGreen457569); }},
        KeyCase{"ColourShortForm", "[flash]\ntextColor=fff",
                [](auto& s) { EXPECT_EQ(s.flash.textColor, platform::clWhite); }},
        KeyCase{"ColourEmptyIsFaceColour",
                "[flash]\nbgColor=", [](auto& s) { EXPECT_EQ(s.flash.bgColor, clBtnFace); }},
        KeyCase{"ColourFiveDigitsIsFaceColour", "[titlebar]\nbtCloseHoverColor=#12345",
                [](auto& s) { EXPECT_EQ(s.titlebar.btCloseHoverColor, clBtnFace); }},
        // titlebar.BgColor feeds two fields.
        KeyCase{"BgColorPresentFeedsBoth", "[titlebar]\nBgColor=#58f",
                [](const ShellSettings& s) {
                  // The colour is expanded from #58f to #5588FF and stored as 0xFF8855, while the
                  // text keeps the short spelling from the file.
                  EXPECT_EQ(s.titlebar.BgColor, 0xFF8855u);
                  EXPECT_EQ(s.titlebar.BgColorText, "#58f");
                }},
        KeyCase{"BgColorMissingDefaultsDiffer", "[titlebar]\nbarTop=3",
                [](const ShellSettings& s) {
                  // Without the key, the two fields don't agree: the text isn't derived from the
                  // colour, since the two reads have separate defaults.
                  EXPECT_EQ(s.titlebar.BgColor, kGreen457569);
                  EXPECT_EQ(s.titlebar.BgColorText, "#58f");
                }},
        KeyCase{"BgColorUnreadableKeptAsText", "[titlebar]\nBgColor=teal",
                [](const ShellSettings& s) {
                  // The text field isn't checked for being a colour, so whoever uses it gets
                  // "teal" as written.
                  EXPECT_EQ(s.titlebar.BgColor, clBtnFace);
                  EXPECT_EQ(s.titlebar.BgColorText, "teal");
                }},
        // The same file with a BOM and CR LF line ends, with comments between.
        KeyCase{"BomCrLfAndComments",
                "\xEF\xBB\xBF; station settings\r\n[sys]\r\n;minWidth=1\r\nminWidth=1280\r\n",
                [](auto& s) { EXPECT_EQ(s.sys.minWidth, 1280); }},
        // Keys of other sections do not count.
        KeyCase{"KeyInWrongSectionIgnored", "[form]\nminWidth=1\n[sys]\nbgBorder=9",
                [](const ShellSettings& s) {
                  // Both keys exist elsewhere in the file, so a lookup that ignored the section
                  // would give 1 and 9.
                  EXPECT_EQ(s.sys.minWidth, 800);
                  EXPECT_EQ(s.formBgBorder, 5);
                }}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// bul is reduced modulo 13 with C++'s %, which rounds the quotient toward zero: 14 gives 1, -14
// gives -1 and not 12. At the ends of the range, 2147483647 is 13 * 165191049 + 10. Text that
// isn't a number gives the default 0, which the reduction leaves alone.
TEST_F(SettingsFileTest, BulKeepsTheRemainderWithTheSignOfTheValue) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {{"14", 1},    {"13", 0},  {"-1", -1}, {"-14", -1},        {"12", 12},
               {"-12", -12}, {"-13", 0}, {"26", 0},  {"2147483647", 10}, {"-2147483648", -11},
               {"x", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Load(std::string("[sys]\nbul=") + c.text).sys.bul, c.expected) << "bul=" << c.text;
  }
}

// Two conditions must both hold: above the threshold, and remainder 31 on division by 97. 10119 +
// 97 = 10216 meets them too, while 10120 leaves 32 and is stored as read. The marker maps to
// itself, so applying the rule twice changes nothing.
TEST(RMenuRuleTest, OnlyValuesAboveTheThresholdWithTheRemainderBecomeTheMarker) {
  const std::int32_t enabling = kRMenuThreshold + 119;  // 10119 = 104 * 97 + 31
  // Stops the test if the constants change so that the sample no longer qualifies; the rows built
  // from it would then mean something else.
  ASSERT_EQ(enabling % kRMenuDivisor, kRMenuRemainder);
  const struct {
    std::int32_t read;
    std::int32_t stored;
  } cases[] = {
      {0, 0},
      {enabling, kRMenuEnabledMarker},
      {enabling + kRMenuDivisor, kRMenuEnabledMarker},
      {enabling + 1, enabling + 1},
      {9731, 9731},  // the right remainder (100 * 97 + 31) but not above the threshold
      {kRMenuRemainder, kRMenuRemainder},
      {-enabling, -enabling},
      {INT32_MAX, INT32_MAX},
      {kRMenuEnabledMarker, kRMenuEnabledMarker},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyRMenuRule(c.read), c.stored) << "read " << c.read;
  }
}

// Runs the same rule through a file. 1 doesn't switch the menu on, because the value isn't a plain
// flag, and "enabled" isn't a number and falls back to 0.
TEST_F(SettingsFileTest, RMenuEnabledExactlyForTheMarker) {
  const struct {
    std::string text;
    bool enabled;
  } cases[] = {
      {"10119", true},
      {std::to_string(kRMenuEnabledMarker), true},  // the marker itself counts too
      {"10120", false},
      {"0", false},
      {"1", false},
      {"-10119", false},
      {"enabled", false},
  };
  for (const auto& c : cases) {
    const ShellSettings s = Load("[sys]\nrMenu=" + c.text);
    EXPECT_EQ(RMenuEnabled(s.sys), c.enabled) << "rMenu=" << c.text;
  }
}

// Answers like a file with every key given, and fails when asked for one key.
class FailingReader : public IniReader {
 public:
  FailingReader(std::string section, std::string key)
      : section_(std::move(section)), key_(std::move(key)) {}

  // The failing key is tested first, so it throws whatever its kind. Names are compared with case,
  // as the settings code has to ask for them in this spelling. "7" serves as integer and as text,
  // and it's below both the bul divisor and the rMenu threshold, so it comes through unchanged.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const override {
    if (section == section_ && key == key_) throw std::runtime_error("read failed");
    if (key.find("Color") != std::string_view::npos ||
        key.find("color") != std::string_view::npos) {
      return "#010203";
    }
    if (key == "onlyOne") return "yes";
    if (key.starts_with("bt") && key.size() <= 7) return "on";
    return "7";
  }

 private:
  std::string section_;
  std::string key_;
};

// The error strikes in the middle of [form], after [sys] and bgBorder. Fields behind it must hold
// zero, neither the stale values set here nor their defaults: barHeight is 0, not 38.
TEST(ReadSettingsErrorTest, KeysNotYetReadKeepTheirZeroState) {
  ShellSettings s;
  s.formBgColor = 0xABCDEF;  // left over from elsewhere: must be cleared too
  s.flash.text = "stale";
  EXPECT_THROW(ReadSettingsFrom(FailingReader("form", "bgColor"), s), std::runtime_error);

  // Read before the failure.
  EXPECT_EQ(s.sys.minWidth, 7);
  // 7 is less than 13, so the reduction leaves it as read.
  EXPECT_EQ(s.sys.bul, 7);
  EXPECT_TRUE(s.sys.onlyOne);
  EXPECT_EQ(s.sys.bu, "7");
  EXPECT_EQ(s.formBgBorder, 7);
  // From the failing key on: zero numbers, empty texts, switches off, colour zero.
  EXPECT_EQ(s.formBgColor, 0u);
  EXPECT_EQ(s.titlebar.barHeight, 0);
  EXPECT_EQ(s.titlebar.BgColor, 0u);
  EXPECT_EQ(s.titlebar.BgColorText, "");
  EXPECT_FALSE(s.titlebar.btMin);
  EXPECT_FALSE(s.titlebar.btClose);
  EXPECT_EQ(s.titlebar.btCloseHoverColor, 0u);
  EXPECT_EQ(s.flash.text, "");
  EXPECT_EQ(s.flash.textColor, 0u);
  EXPECT_EQ(s.flash.wait, 0);
}

// Failing at flash.bgColor shows that the titlebar fields checked here are complete by then, the
// text copy of BgColor included. The colour #010203 is stored as 0x030201. textSize is 0 instead
// of 28, so its key wasn't reached.
TEST(ReadSettingsErrorTest, TheSecondReadOfBgColorComesAfterTheHoverColours) {
  ShellSettings s;
  EXPECT_THROW(ReadSettingsFrom(FailingReader("flash", "bgColor"), s), std::runtime_error);
  EXPECT_EQ(s.titlebar.BgColorText, "#010203");
  EXPECT_EQ(s.titlebar.btCloseHoverColor, 0x030201u);
  EXPECT_EQ(s.flash.bgColor, 0u);
  EXPECT_EQ(s.flash.textSize, 0);
}

// Here the file itself can't be loaded, so no key is read. The stale values must still go, which
// means that the struct has to be cleared before the file is opened.
TEST(ReadSettingsErrorTest, UnreadableFileLeavesEverythingZero) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("WebView2Setting"));
  ShellSettings s;
  s.sys.minWidth = 1;
  s.flash.text = "stale";
  EXPECT_THROW(ReadSettings(folder.Path("WebView2Setting"), s), std::runtime_error);
  EXPECT_EQ(s, ShellSettings{});
}

// Settings() hands out one shared object, hence the address check. The zero check holds only while
// no earlier test in the same process has filled it.
TEST(SettingsTest, ProcessWideSettingsStartZeroFilled) {
  const ShellSettings& s = Settings();
  EXPECT_EQ(&s, &Settings());
  EXPECT_EQ(s, ShellSettings{});
}

// The data folder is given without a slash at its end, and the file name has no extension.
TEST(SettingsTest, SettingsFileLiesInTheBrowserDataFolder) {
  EXPECT_EQ(SettingsFilePath("/opt/station"), "/opt/station/CustomCache/EBWebView/WebView2Setting");
}

}  // namespace
