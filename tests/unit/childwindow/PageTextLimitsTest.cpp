// What a page's texts become on their way to the desktop: window titles (from
// "url" and from a new-window address), the dialog's message and prompt
// default, and speech are cut to their limit at the start of a character.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/Speech.h"
#include "platform/headless/HeadlessLog.h"
#include "shellwindow/DialogStorm.h"
#include "shellwindow/PageTextLimits.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using namespace platform;
using platform::headless::LoggedEvents;

constexpr char kWide[] = "汉";  // three bytes

// limit + 300 bytes of whole characters: one or two ASCII letters, then
// Chinese characters, so that one of them lies across byte limit.
std::string AcrossTheLimit(std::size_t limit) {
  std::string text(limit % 3 == 1 ? "xy" : "x");
  while (text.size() < limit + 300) text += kWide;
  return text;
}

// The beginning of AcrossTheLimit(limit) that the shell may show: its whole
// characters within limit.
std::string WholeCharactersOf(std::size_t limit) {
  std::string text(limit % 3 == 1 ? "xy" : "x");
  while (text.size() + 3 <= limit) text += kWide;
  return text;
}

// limit bytes of whole characters.
std::string Exactly(std::size_t limit) {
  std::string text(limit % 3, 'x');
  while (text.size() < limit) text += kWide;
  return text;
}

class PageTextLimitsTest : public BridgeTest {
 public:
  // What the desktop was handed for a text of the page, by one of its ways.
  using Way = std::function<std::string(PageTextLimitsTest&, const std::string&)>;

  std::string UrlTitle(const std::string& text) {
    TFWIN* child = OpenChild({{"u", "/a.html"}, {"t", text}});
    return child == nullptr ? "(no window)" : child->Caption.Get();
  }

  std::string AddressTitle(const std::string& text) {
    const std::int32_t before = WindowCounter;
    MainEngine().SimulateNewWindowRequested(std::string(kServer) + "/a.html#0,70,50,3," + text);
    Headless().RunPending();
    return WindowCounter == before ? "(no window)" : ChildAt(WindowCounter)->Caption.Get();
  }

  // The dialog as it shows a page's dialog of kind with message and default.
  std::string Dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& message,
                     const std::string& value,
                     const std::function<std::string(TFMyDialogs&)>& read) {
    Headless().AdvanceTime(DialogStorm::kStormSpanMs + 1);  // never part of a storm
    std::string shown = "(not shown)";
    AnswerDialogs([&](TFMyDialogs& d) {
      shown = read(d);
      d.BBCancal.FireClick();
    });
    MainEngine().SimulateScriptDialog(kind, message, value);
    return shown;
  }

  std::string Spoken(const std::string& text) {
    Headless().spokenTexts.clear();
    SendFromMain(Message("Speak", {{"txt", text}}));
    Headless().RunPending();
    return Headless().spokenTexts.empty() ? "(not spoken)" : Headless().spokenTexts.back();
  }
};

TEST_F(PageTextLimitsTest, EveryTextIsCutAtACharacterWithinItsLimit) {
  struct Case {
    const char* name;
    std::size_t limit;
    Way way;
  };
  const Case cases[] = {
      {"title through url", kMostTitleBytes, &PageTextLimitsTest::UrlTitle},
      {"title in a new-window address", kMostTitleBytes, &PageTextLimitsTest::AddressTitle},
      {"alert message", kMostDialogTextBytes,
       [](PageTextLimitsTest& t, const std::string& text) {
         return t.Dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, text, {},
                         [](TFMyDialogs& d) { return d.plmsg.Caption.Get(); });
       }},
      {"confirm message", kMostDialogTextBytes,
       [](PageTextLimitsTest& t, const std::string& text) {
         return t.Dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, text, {},
                         [](TFMyDialogs& d) { return d.plmsg.Caption.Get(); });
       }},
      {"prompt message", kMostDialogTextBytes,
       [](PageTextLimitsTest& t, const std::string& text) {
         return t.Dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, text, "1",
                         [](TFMyDialogs& d) { return d.lbmsg.Caption.Get(); });
       }},
      {"prompt default", kMostPromptValueBytes,
       [](PageTextLimitsTest& t, const std::string& text) {
         return t.Dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "金额", text,
                         [](TFMyDialogs& d) { return d.edmsg.Text.Get(); });
       }},
      {"speech", kMostSpeechBytes, &PageTextLimitsTest::Spoken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string over = AcrossTheLimit(c.limit);
    ASSERT_GT(over.size(), c.limit);
    const std::string shown = c.way(*this, over);
    EXPECT_EQ(shown.size(), WholeCharactersOf(c.limit).size());
    EXPECT_EQ(shown, WholeCharactersOf(c.limit));
    EXPECT_EQ(c.way(*this, Exactly(c.limit)), Exactly(c.limit)) << "a text at its limit";
    EXPECT_EQ(c.way(*this, "收费明细"), "收费明细");
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(PageTextLimitsTest, TheSpeechSlotKeepsOnlyTheCutText) {
  Spoken(std::string(4 * 1024 * 1024, 'a'));
  EXPECT_EQ(SpeakText.size(), kMostSpeechBytes);
  // Not the long text's room either: a megabyte text given up stays given up.
  EXPECT_LT(SpeakText.capacity(), 2 * kMostSpeechBytes);
}

TEST_F(PageTextLimitsTest, ACutSpeechTextIsLoggedOnceUntilATextFitsAgain) {
  const auto cuts = [] {
    int n = 0;
    for (const auto& line : LoggedEvents()) n += line.event == "speech-cut" ? 1 : 0;
    return n;
  };
  Spoken("请缴费");
  const std::string over = AcrossTheLimit(kMostSpeechBytes);
  for (int i = 0; i < 3; ++i) Spoken(over);
  EXPECT_EQ(cuts(), 1);
  Spoken("请缴费");
  Spoken(over);
  EXPECT_EQ(cuts(), 2);
}

}  // namespace
