// Opening child windows through "url": sizes, titles, buttons, numbers, how
// they are shown, and what a child does once its browser is ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/browser/WVLoader.h"
#include "platform/headless/HeadlessLog.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using nlohmann::json;
using platform::TWindowState;

class OpenChildWindowTest : public BridgeTest {};

TEST_F(OpenChildWindowTest, UrlWithoutParametersOpensTheDefaultWindow) {
  ASSERT_EQ(Main().Width, 1920);
  ASSERT_EQ(Main().Height, 1040);
  SendFromMain(R"({"do":"url"})");
  // Numbers start at 2 for children, as 1 is the main window's.
  TFWIN* child = ChildAt(2);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->Visible);  // modeless, at once
  EXPECT_FALSE(child->IsModal());
  EXPECT_EQ(child->Width, 600);
  EXPECT_EQ(child->Height, 800);
  // With the main window at the screen's corner this gives 660 from the left and, below, 120 from
  // the top.
  EXPECT_EQ(child->Left, (1920 - 600) / 2);  // centred on the main window
  EXPECT_EQ(child->Top, (1040 - 800) / 2);
  EXPECT_EQ(child->Caption.Get(), "欢迎使用");
  EXPECT_EQ(child->Name(), "Form2");
  EXPECT_EQ(child->Tag, 2);
  EXPECT_EQ(child->WVBrowser1.Tag, 2);
  EXPECT_EQ(child->OpenerNumber, 1);
  EXPECT_EQ(child->Owner(), nullptr);  // the application's
  EXPECT_EQ(child->PagePath, "/");
  EXPECT_FALSE(child->strip.pl_task.Visible);  // no title-bar buttons
  EXPECT_TRUE(child->Panel1.Visible);
  EXPECT_EQ(child->Panel1.Align.Get(), platform::TAlign::alClient);
  EXPECT_EQ(child->Color.Get(), Settings().formBgColor);
  EXPECT_EQ(child->BorderWidth.Get(), Settings().formBgBorder);
  EXPECT_EQ(child->Panel1.Color.Get(), Settings().flash.bgColor);
  EXPECT_EQ(child->Panel1.Font.Color.Get(), Settings().flash.textColor);

  // Until the loop runs the child has no page. The wait panel checked above is what the operator
  // sees in the meantime.
  Headless().RunPending();  // the browser is created
  EXPECT_EQ(EngineOf(*child).navigations, std::vector<std::string>{std::string(kServer) + "/"});
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(OpenChildWindowTest, SizesInUnitsOfTenPixelsLimitedByTheMainWindow) {
  struct Case {
    json w;
    json h;
    int width;
    int height;
  };
  // A usable count is multiplied by ten, and a result as large as the main window's side or larger
  // becomes that side less 8: 104 gives 1040, equal to the height, hence 1032, while 103 gives
  // 1030. Zero, negative and unreadable values take the default of 600 by 800. A fraction is
  // accepted as a number but not as text, and true counts as 1.
  const Case cases[] = {
      {200, 80, 1912, 800},  // too wide: the main window's width less 8
      {192, 80, 1912, 800},  // equal counts as too wide
      {191, 80, 1910, 800},
      {0, 0, 600, 800},
      {-5, -5, 600, 800},
      {2.5, 3.5, 20, 40},  // halves to even
      {"30", "20", 300, 200},
      {"3.5", "x", 600, 800},
      {60, 104, 600, 1032},
      {60, 103, 600, 1030},
      {2147483647, 2147483647, 1912, 1032},  // no overflow
      {nullptr, true, 600, 10},
  };
  for (const Case& c : cases) {
    TFWIN* child = OpenChild({{"w", c.w}, {"h", c.h}});
    ASSERT_NE(child, nullptr) << c.w << "," << c.h;
    EXPECT_EQ(child->Width, c.width) << c.w;
    EXPECT_EQ(child->Height, c.height) << c.h;
  }
}

TEST_F(OpenChildWindowTest, AChildOfAChildIsLimitedByThatChild) {
  TFWIN* first = OpenChild({{"w", 50}, {"h", 40}});
  ASSERT_NE(first, nullptr);
  TFWIN* second = OpenChild(json::object(), first);
  ASSERT_NE(second, nullptr);
  // The default 600 by 800 does not fit into the 500 by 400 parent, so both sides shrink to the
  // parent's less 8. The limit comes from the window that asked, not from the main window.
  EXPECT_EQ(second->Width, 492);
  EXPECT_EQ(second->Height, 392);
  EXPECT_EQ(second->Owner(), first);
  EXPECT_EQ(second->OpenerNumber, first->Tag);
  // Centred on the child that asked for it.
  EXPECT_EQ(second->Left, first->Left + (500 - 492) / 2);
  EXPECT_EQ(second->Top, first->Top + (400 - 392) / 2);

  TFWIN* small = OpenChild({{"w", 30}, {"h", 20}}, first);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Width, 300);
  EXPECT_EQ(small->Height, 200);
}

TEST_F(OpenChildWindowTest, TitlesShorterThanTwoBytesBecomeTheDefault) {
  struct Case {
    json t;
    std::string caption;
  };
  // Length is counted in bytes of the text form. One Chinese character takes three bytes and
  // passes, while "a" and the number 1 take one byte and fall back to the default title.
  const Case cases[] = {
      {"a", "欢迎使用"}, {"", "欢迎使用"}, {nullptr, "欢迎使用"},    {1, "欢迎使用"}, {"缴", "缴"},
      {"ab", "ab"},      {12, "12"},       {"收费列表", "收费列表"},
  };
  for (const Case& c : cases) {
    TFWIN* child = OpenChild({{"t", c.t}});
    ASSERT_NE(child, nullptr) << c.t;
    EXPECT_EQ(child->Caption.Get(), c.caption) << c.t;
  }
}

TEST_F(OpenChildWindowTest, TitleBarButtonsFromBt) {
  struct Case {
    json bt;
    bool min, max, close;
  };
  // A lone number is a level: 1 shows close, 2 adds maximise and 3 adds minimise. With a comma,
  // the value is a list of switches for minimise, maximise and close, where 1 turns a button on,
  // so "0,1" shows maximise alone. Missing or unreadable items count as off, blanks and quotes
  // around an item are ignored, and so is a fourth item.
  const Case cases[] = {
      {"3", true, true, true},
      {"2", false, true, true},
      {"1", false, false, true},
      {"1,0,1", true, false, true},
      {"1, 1, 1", true, true, true},
      {"0,1", false, true, false},
      {"0,0,1,1", false, false, true},
      {"a,1,b", false, true, false},
      {"\"1\",1,1", true, true, true},
      {"0", false, false, false},
      {"x", false, false, false},
      {"4", false, false, false},
      {"", false, false, false},
      {nullptr, false, false, false},
      {3, true, true, true},
      {"11", false, false, false},  // one number in a list: minimise would need 1
  };
  for (const Case& c : cases) {
    TFWIN* child = OpenChild({{"bt", c.bt}});
    ASSERT_NE(child, nullptr) << c.bt;
    EXPECT_EQ(child->strip.plMin.Visible.Get(), c.min) << c.bt;
    EXPECT_EQ(child->strip.plMax.Visible.Get(), c.max) << c.bt;  // normal window: maximise cell
    EXPECT_FALSE(child->strip.plMax2.Visible.Get()) << c.bt;
    EXPECT_EQ(child->strip.plClose.Visible.Get(), c.close) << c.bt;
    EXPECT_EQ(child->strip.pl_task.Visible.Get(), c.min || c.max || c.close) << c.bt;
    // The strip is 2 pixels plus one button width for each visible button. The width is set even
    // when no button shows and the strip itself is hidden.
    const int cells = (c.min ? 1 : 0) + (c.max ? 1 : 0) + (c.close ? 1 : 0);
    EXPECT_EQ(child->strip.pl_task.Width.Get(), 2 + cells * Settings().titlebar.btWidth) << c.bt;
  }
}

class TitleBarSwitchesTest : public OpenChildWindowTest {
 protected:
  void ConfigureSettings(ShellSettings& settings) override {
    // The base settings are applied first, so that they cannot overwrite the switch below.
    OpenChildWindowTest::ConfigureSettings(settings);
    settings.titlebar.btMax = false;
  }
};

TEST_F(TitleBarSwitchesTest, AButtonSwitchedOffInTheSettingsStaysHidden) {
  TFWIN* child = OpenChild({{"bt", "3"}});
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->strip.plMin.Visible);
  EXPECT_FALSE(child->strip.plMax.Visible);
  EXPECT_FALSE(child->strip.plMax2.Visible);
  EXPECT_TRUE(child->strip.plClose.Visible);
  // Maximising normally swaps the maximise cell for the restore cell. With the button switched
  // off, that swap must not bring either of them back.
  SendFrom(*child, R"({"do":"Max"})");
  EXPECT_FALSE(child->strip.plMax.Visible);
  EXPECT_FALSE(child->strip.plMax2.Visible);
}

TEST_F(OpenChildWindowTest, ModalWindowsAreShownByTheSizingWindowsMessage) {
  std::vector<std::string> modal;
  Headless().onModal = [&modal](platform::TForm& form) {
    modal.push_back(form.Name() + (form.IsModal() ? " modal" : " modeless"));
  };
  SendFromMain(Message("url", {{"m", 1}}));
  TFWIN* child = ChildAt(2);
  ASSERT_NE(child, nullptr);
  // The opener gets its message back before the modal loop starts, otherwise the page's event
  // would block until the child closed.
  EXPECT_FALSE(child->Visible);  // shown when WM_SHOWCHILDMODAL is handled
  Headless().RunPending();
  EXPECT_EQ(modal, std::vector<std::string>{"Form2 modal"});

  modal.clear();
  // Only the value 1 asked for a modal window so far; 2 shows the window at once and without a
  // modal loop.
  TFWIN* modeless = OpenChild({{"m", 2}});
  ASSERT_NE(modeless, nullptr);
  EXPECT_TRUE(modeless->Visible);
  EXPECT_TRUE(modal.empty());
}

TEST_F(OpenChildWindowTest, AModalChildOfAChildIsShownByThatChild) {
  TFWIN* first = OpenChild(json::object());
  ASSERT_NE(first, nullptr);
  std::vector<platform::THandle> postedTo;
  // The replacement notes which window received the message and then passes it on. Without the
  // call to ShowChildModal the child would never be shown and the check of its name would fail.
  first->SetMessageHandler(WM_SHOWCHILDMODAL, [&postedTo, first](platform::TMessage& msg) {
    postedTo.push_back(first->Handle());
    ShowChildModal(msg);
  });
  std::string shown;
  Headless().onModal = [&shown](platform::TForm& form) { shown = form.Name(); };
  SendFrom(*first, Message("url", {{"m", 1}}));
  Headless().RunPending();
  EXPECT_EQ(postedTo, std::vector<platform::THandle>{first->Handle()});
  EXPECT_EQ(shown, "Form3");
}

TEST_F(OpenChildWindowTest, AModalChildWorksInsideItsLoopAndClosesWithItsCallback) {
  bool checked = false;
  // The callback stands in for the modal loop, so everything in it happens while the child is
  // modal. It has to run the pending work itself, or the child would have no browser to send from.
  Headless().onModal = [this, &checked](platform::TForm& form) {
    auto& child = dynamic_cast<TFWIN&>(form);
    Headless().RunPending();  // its browser is created inside the loop
    EXPECT_EQ(EngineOf(child).navigations,
              std::vector<std::string>{std::string(kServer) + "/pick.html"});
    SendFrom(child, Message("close", {{"ref", 1}, {"val", "'x'"}}));
    // Proves that the callback ran to this point. If the window were never shown, the expectations
    // inside it would be skipped without a failure.
    checked = true;
  };
  SendFromMain(Message("url", {{"m", 1}, {"u", "/pick.html"}}));
  Headless().RunPending();
  EXPECT_TRUE(checked);
  EXPECT_EQ(ChildWindows[2], nullptr);
  // The value is put into the call as script text, quotes included, so 'x' arrives in the opener
  // as a string.
  EXPECT_EQ(CallsOf(MainEngine(), "ref"), std::vector<std::string>{"ref('x');"});
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(OpenChildWindowTest, WindowNumbersAreNeverReused) {
  for (int i = 0; i < 4; ++i) {
    TFWIN* child = OpenChild(json::object());
    ASSERT_NE(child, nullptr);
    SendFrom(*child, R"({"do":"close"})");
    // Frees the closed window before the next one opens. Even with its table entry empty again,
    // its number stays used: four rounds take 2 to 5, and the next child is 6.
    Headless().RunPending();
  }
  TFWIN* fifth = OpenChild(json::object());
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->Name(), "Form6");
  EXPECT_EQ(fifth->Tag, 6);
  for (int number = 2; number <= 5; ++number) EXPECT_EQ(ChildWindows[number], nullptr);
}

TEST_F(OpenChildWindowTest, ARunThatUsedUpEveryNumberOpensNoMoreWindows) {
  // Moves the counter to 30000 instead of opening thousands of windows. The next child takes
  // 30001, the last number.
  WindowCounter = kLastChildWindowNumber - 1;
  TFWIN* last = OpenChild(json::object());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Name(), "Form30001");
  EXPECT_EQ(ChildWindows[kLastChildWindowNumber], last);

  EXPECT_EQ(OpenChild(json::object()), nullptr);
  EXPECT_EQ(WindowCounter, kLastChildWindowNumber);
  // The second way to open a window must respect the same end. The counter stays where it is, so
  // it can never point past the last entry, and the operator sees no message.
  EngineOf(*last).SimulateNewWindowRequested(std::string(kServer) + "/a.html#2");
  EXPECT_EQ(WindowCounter, kLastChildWindowNumber);
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(OpenChildWindowTest, TheChildsBrowserIsSetUpInItsOrder) {
  TFWIN* child = OpenChild({{"u", "/charge/list.html"}});
  ASSERT_NE(child, nullptr);
  const auto& engine = EngineOf(*child);
  // The user agent has to be set before the navigation so that the first request already carries
  // it. The other settings follow one at a time, each applied on its own.
  const std::vector<std::string> expected = {
      "FitToHost",
      "ApplySettings",  // user agent
      "Navigate " + std::string(kServer) + "/charge/list.html",
      "ApplySettings",  // status bar
      "ApplySettings",  // script dialogs
      "ApplySettings",  // password autosave
      "ApplySettings",  // general autofill
      "ApplySettings",  // developer tools
  };
  // Earlier operations may stand in front, so only the tail of the list is compared. This check
  // comes first because stepping back further than the list is long would be undefined.
  ASSERT_GE(engine.operations.size(), expected.size());
  EXPECT_EQ(
      std::vector<std::string>(engine.operations.end() - expected.size(), engine.operations.end()),
      expected);
  EXPECT_EQ(engine.settings.UserAgent, "Tembrix Duranol");
  EXPECT_FALSE(engine.settings.IsStatusBarEnabled);
  EXPECT_FALSE(engine.settings.AreDefaultScriptDialogsEnabled);
  EXPECT_FALSE(engine.settings.IsPasswordAutosaveEnabled);
  EXPECT_FALSE(engine.settings.IsGeneralAutofillEnabled);
  EXPECT_FALSE(engine.settings.AreDevToolsEnabled);  // rMenu is locked
  // A child neither clears browsing data nor maps host names, as its own setup would otherwise
  // disturb what the windows share.
  EXPECT_TRUE(engine.clearedData.empty());
  EXPECT_TRUE(engine.hostMappings.empty());
  const platform::TCoreWebView2PrintSettings& print = child->WVBrowser1.PrintSettings();
  EXPECT_FALSE(print.ShouldPrintHeaderAndFooter);
  EXPECT_EQ(print.HeaderTitle, "");
  EXPECT_EQ(print.FooterUri, "");
  EXPECT_EQ(print.PageHeight, 0);
  EXPECT_EQ(child->ConstraintsMaxHeight, Headless().workArea.Height);
}

// A child's page is no way round a locked desk: its developer tools follow
// rMenu as the main window's do.
TEST_F(OpenChildWindowTest, DeveloperToolsFollowRMenuAsInTheMainWindow) {
  for (const std::int32_t rMenu : {0, 1, kRMenuEnabledMarker}) {
    SCOPED_TRACE(rMenu);
    // Set before the child opens, because the child reads it while setting up its browser. A plain
    // 1 does not unlock the tools; the marker value does.
    Settings().sys.rMenu = rMenu;
    TFWIN* child = OpenChild({{"u", "/tools.html"}});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(EngineOf(*child).settings.AreDevToolsEnabled, rMenu == kRMenuEnabledMarker);
  }
}

TEST_F(OpenChildWindowTest, EveryCompletedNavigationHidesTheWaitPanel) {
  for (bool success : {false, true}) {
    TFWIN* child = OpenChild(json::object());
    ASSERT_NE(child, nullptr);
    // The panel must be up beforehand, or finding it hidden afterwards would prove nothing.
    ASSERT_TRUE(child->Panel1.Visible);
    EngineOf(*child).SimulateNavigationCompleted(
        success, platform::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE);
    EXPECT_FALSE(child->Panel1.Visible) << success;
    const auto& shown = EngineOf(*child).htmlDocuments;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), BuildOfflinePage("#58f")), 0)
        << "no offline page in a child";
  }
}

TEST_F(OpenChildWindowTest, AFailedNavigationIsLoggedWithTheWindowAndStatus) {
  TFWIN* child = OpenChild(json::object());
  ASSERT_NE(child, nullptr);
  // Clears what opening the window logged, so that the count below covers just these three
  // navigations. The success and the aborted one leave no entry, and the unresolved host name
  // leaves the single one.
  platform::headless::ClearLoggedEvents();
  EngineOf(*child).SimulateNavigationCompleted(true);
  EngineOf(*child).SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);  // replaced
  EngineOf(*child).SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
  const auto& logged = platform::headless::LoggedEvents();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].event, "navigation-failed");
  EXPECT_EQ(logged[0].detail,
            "child window " + std::to_string(child->Tag) + ", status " +
                std::to_string(platform::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED));
}

TEST_F(OpenChildWindowTest, WithoutTheBrowserEnvironmentTheWindowOpensAfterTheMessage) {
  platform::TWVLoader broken;
  // No library exists at this path, so the loader fails and keeps an error text, which the message
  // at the end repeats.
  broken.LoaderDllPath = DataFolder() + "/missing.so";
  broken.StartRuntime();
  ASSERT_FALSE(broken.RuntimeReady());
  ASSERT_FALSE(broken.LoaderErrorText().empty());
  platform::GlobalWebView2Loader = &broken;

  SendFromMain(R"({"do":"url"})");
  TFWIN* child = ChildAt(2);
  // The global pointer refers to a local object, so it is put back before the next assertion. A
  // failed ASSERT returns at once and would leave it pointing at a destroyed loader.
  platform::GlobalWebView2Loader = &Loader();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->Visible);
  EXPECT_TRUE(child->Panel1.Visible);  // and nothing else: no browser
  EXPECT_EQ(child->WVBrowser1.Engine(), nullptr);
  EXPECT_EQ(Headless().messageBoxes,
            std::vector<std::string>{"Error open windows" + broken.LoaderErrorText()});
}

}  // namespace
