// The bridge against small fake windows, without the shell's forms: what a
// page's command asks of "a window", whatever kind of window it is.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/PageMessage.h"
#include "bridge/Speech.h"
#include "platform/headless/Headless.h"
#include "protect/Encode.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/WindowMessages.h"
#include "shellwindow/WindowTable.h"
#include "tests/unit/support/HeadlessFixture.h"

namespace {

using namespace platform;

// The controls a shell window needs, built before ShellWindow wires them.
struct FakeLayout : TForm {
  explicit FakeLayout(const std::string& name) : TForm(nullptr, name) {
    SetBounds(0, 0, 800, 600);
    host.Align = TAlign::alClient;
  }
  TWVWindowParent host{this, "host"};
  TitleStrip strip{this};
  TWVBrowser browser;
};

// Records what pages asked of it instead of doing it.
class FakeWindow : public FakeLayout, public ShellWindow {
 public:
  FakeWindow(WindowRole role, ShellWindow* opener, const std::string& name)
      : FakeLayout(name),
        ShellWindow(Parts{*this, browser, strip}, RecoveryPolicy::Plan{}, role),
        opener_(opener) {}

  std::string LogName() const override { return "fake window " + std::to_string(Number()); }
  ShellWindow* Opener() const override { return opener_; }
  bool Closing() const override { return closes > 0; }
  void CloseForPage() override { ++closes; }
  void Minimise() override { ++minimised; }
  TForm* OwnerOfChildren() override { return this; }

  int closes = 0;
  int minimised = 0;

 protected:
  void LoadOwnPageAgain() override {}
  void ShowGiveUpPage() override {}

 private:
  ShellWindow* opener_;
};

class FakeWindowTest : public HeadlessTest {
 protected:
  static constexpr char kPage[] = "http://127.0.0.1:17841/tolls/fee.html";

  void SetUp() override {
    HeadlessTest::SetUp();
    if (HasFatalFailure()) return;
    ReadSettingsFrom(IniFile::Parse(""), Settings());
    Settings().sys.bul = 1;
    Settings().sys.bu = EncodeProtectedText("http://127.0.0.1");
    // Made once the backend is fresh: main window 1, its child 2, that child's child 3.
    mainWindow_ = std::make_unique<FakeWindow>(WindowRole::kMain, nullptr, "FakeMain");
    childWindow_ = std::make_unique<FakeWindow>(WindowRole::kChild, mainWindow_.get(), "FakeChild");
    grandchildWindow_ =
        std::make_unique<FakeWindow>(WindowRole::kChild, childWindow_.get(), "FakeGrandchild");
    ASSERT_EQ(Child().Number(), 2);
    ASSERT_EQ(Grandchild().Number(), 3);
    for (FakeWindow* window : {&Main(), &Child(), &Grandchild()}) {
      window->Show();
      ASSERT_TRUE(window->browser.CreateBrowserIn(window->host));
    }
    Headless().RunPending();
    Main().SetMessageHandler(WM_SPEAKTEXT, [this](TMessage&) { mainMessages_.push_back("speak"); });
    Main().SetMessageHandler(WM_GOHOME, [this](TMessage&) { mainMessages_.push_back("home"); });
  }
  void TearDown() override {
    grandchildWindow_.reset();
    childWindow_.reset();
    mainWindow_.reset();
    HeadlessTest::TearDown();
  }

  static void Send(ShellWindow& from, const nlohmann::json& message) {
    TCoreWebView2WebMessageReceivedEventArgs args{message.dump(), kPage};
    HandlePageMessage(args, from);
    Headless().RunPending();
  }
  static const std::vector<std::string>& ScriptsOf(FakeWindow& window) {
    return headless::EngineOf(window.browser).scripts;
  }

  FakeWindow& Main() { return *mainWindow_; }
  FakeWindow& Child() { return *childWindow_; }
  FakeWindow& Grandchild() { return *grandchildWindow_; }

  std::unique_ptr<FakeWindow> mainWindow_;
  std::unique_ptr<FakeWindow> childWindow_;
  std::unique_ptr<FakeWindow> grandchildWindow_;
  std::vector<std::string> mainMessages_;
};

// "close" asks the window that sent it, once, and calls its opener's page
// back; a window without an opener calls nobody.
TEST_F(FakeWindowTest, CloseAsksTheSenderOnceAndCallsItsOpenerBack) {
  const nlohmann::json close = {{"do", "close"}, {"close", {{"ref", 1}, {"val", "{a:1}"}}}};
  Send(Grandchild(), close);
  Send(Grandchild(), close);  // a handler that fired twice
  EXPECT_EQ(Grandchild().closes, 1);
  EXPECT_EQ(ScriptsOf(Child()), std::vector<std::string>{"ref({a:1});"});
  EXPECT_TRUE(ScriptsOf(Main()).empty());

  Send(Main(), close);
  EXPECT_EQ(Main().closes, 1);
  EXPECT_TRUE(ScriptsOf(Main()).empty());
}

// Window commands act on the sender; speech and Home always go to the main
// window, whichever page asks.
TEST_F(FakeWindowTest, WindowCommandsActOnTheSenderAndSpeechAndHomeOnTheMainWindow) {
  Send(Child(), {{"do", "Min"}});
  EXPECT_EQ(Child().minimised, 1);
  EXPECT_EQ(Main().minimised, 0);

  Child().SetWindowState(TWindowState::wsNormal);
  Send(Child(), {{"do", "Max"}});
  EXPECT_EQ(Child().WindowState(), TWindowState::wsMaximized);

  Send(Grandchild(), {{"do", "Speak"}, {"Speak", {{"txt", "请缴费"}}}});
  Send(Grandchild(), {{"do", "Home"}});
  EXPECT_EQ(SpeakText, "请缴费");
  EXPECT_EQ(mainMessages_, (std::vector<std::string>{"speak", "home"}));
}

TEST_F(FakeWindowTest, NothingIsCarriedOutWithoutAMainWindowOrFromAClosingWindow) {
  Child().closes = 1;  // its close went ahead
  Send(Child(), {{"do", "Min"}});
  Send(Child(), {{"do", "Home"}});
  EXPECT_EQ(Child().minimised, 0);
  EXPECT_TRUE(mainMessages_.empty());
  EXPECT_EQ(WindowByNumber(2), nullptr) << "a closing window is not reached by its number";

  Child().closes = 0;
  mainWindow_.reset();  // the main window is gone: it leaves the table
  EXPECT_EQ(MainWindow(), nullptr);
  Send(Child(), {{"do", "Min"}});
  EXPECT_EQ(Child().minimised, 0);
}

}  // namespace
