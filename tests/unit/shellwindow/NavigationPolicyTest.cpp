// What no window's page is let go to: a file of the desk, or whatever was
// dropped onto the view. Everything else goes ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/BrowserPolicies.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/WindowTable.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using platform::TCoreWebView2NavigationStartingEventArgs;

TEST(NavigationPolicyTest, RefusesFileAddressesAndDrops) {
  struct Case {
    const char* uri;
    bool drop;
    bool refused;
  };
  const Case cases[] = {
      {"file:///etc/hostname", false, true},
      {"FILE:///etc/hostname", false, true},
      {" file:///etc/hostname", false, true},
      {"fi\tle:///etc/hostname", false, true},
      {"file:", false, true},
      {"http://127.0.0.1:17841/tolls/next.html", true, true},  // a dropped link
      {"javascript:alert(1)", true, true},
      {"", true, true},  // a drop whose load the backend cannot name
      {"http://127.0.0.1:17841/tolls/next.html", false, false},
      {"https://local.assets/page.html", false, false},
      {"station-shell:offline", false, false},
      {"about:blank", false, false},
      {"http://127.0.0.1:17841/tolls/file:/x", false, false},
      {"filex:///etc/hostname", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    TCoreWebView2NavigationStartingEventArgs args;
    args.Uri = c.uri;
    args.IsDrop = c.drop;
    EXPECT_EQ(IsRefusedNavigation(args), c.refused);
  }
}

class WindowNavigationTest : public BridgeTest {};

// The main window and child windows alike: the page stays, and the log says
// what was refused without saying where it led.
TEST_F(WindowNavigationTest, EveryWindowStaysOnItsPage) {
  TFWIN* child = OpenChild({{"u", "/child.html"}});
  ASSERT_NE(child, nullptr);
  for (platform::headless::HeadlessBrowserEngine* engine : {&MainEngine(), &EngineOf(*child)}) {
    const std::string page = engine->CurrentUri();
    platform::headless::ClearLoggedEvents();

    engine->SimulateNavigationStarting("file:///etc/hostname");
    EXPECT_EQ(engine->CurrentUri(), page);
    EXPECT_TRUE(engine->SimulateDropNavigation(std::string(kServer) + "/other.html").Cancel);
    EXPECT_EQ(engine->CurrentUri(), page);

    const auto& logged = platform::headless::LoggedEvents();
    ASSERT_EQ(logged.size(), 2u);
    for (const auto& line : logged) {
      EXPECT_EQ(line.event, "navigation-refused");
      EXPECT_EQ(line.detail.find("hostname"), std::string::npos);
      EXPECT_EQ(line.detail.find("other.html"), std::string::npos);
    }

    engine->SimulateNavigationStarting(std::string(kServer) + "/next.html");
    EXPECT_EQ(engine->CurrentUri(), std::string(kServer) + "/next.html");
  }
}

}  // namespace

// Every drop is a line of its own: the operator makes each (the support log
// answers "what did the desk refuse when I dropped it"), and no page can.
TEST_F(WindowNavigationTest, EveryDropIsALineOfItsOwn) {
  platform::headless::ClearLoggedEvents();
  const int drops = LogEpisodes::kWrittenAtOnce + 3;
  for (int i = 0; i < drops; ++i) EXPECT_TRUE(MainEngine().SimulateDropNavigation("").Cancel);
  const auto& logged = platform::headless::LoggedEvents();
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(drops));
  for (const auto& line : logged) EXPECT_EQ(line.detail, "something dropped onto the page");
}

// A page that sends itself to a file: address in a loop, for minutes, moves
// the log by a few lines a minute with their counts; the last count is
// written when its episode ends, though the window has closed by then.
TEST_F(WindowNavigationTest, AFileAddressLoopIsAFewLinesAMinute) {
  TFWIN* child = OpenChild({{"u", "/child.html"}});
  ASSERT_NE(child, nullptr);
  const int tag = child->Tag;  // the window is gone once closed
  platform::headless::ClearLoggedEvents();
  // Five and a half minutes, ten a second.
  const int minutes = 5, episodes = minutes + 1, refusals = minutes * 600 + 300;
  for (int i = 0; i < refusals; ++i) {
    EngineOf(*child).SimulateNavigationStarting("file:///etc/hostname");
    Headless().AdvanceTime(100);
  }
  SendFrom(*child, Message("close", {}));
  Headless().RunPending();
  ASSERT_EQ(ChildWindows[tag], nullptr) << "closed";
  const auto refused = [] {
    std::vector<std::string> lines;
    for (const auto& line : platform::headless::LoggedEvents()) {
      if (line.event == "navigation-refused") lines.push_back(line.detail);
    }
    return lines;
  };
  const std::size_t beforeTheEnd = refused().size();
  Headless().AdvanceTime(LogEpisodes::kQuietMs);
  const auto lines = refused();
  ASSERT_EQ(lines.size(), beforeTheEnd + 1) << "the last count, after the window closed";
  EXPECT_EQ(lines.back(), "297 more in 30 s: a file: address");
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(episodes * (LogEpisodes::kWrittenAtOnce + 1)));
  std::size_t counted = 0;
  for (const std::string& line : lines) {
    if (const auto more = line.find(" more in "); more != std::string::npos) {
      if (&line != &lines.back()) {
        EXPECT_EQ(line.substr(more), " more in 60 s: a file: address") << "a minute each";
      }
      counted += std::stoul(line.substr(0, more));
    }
  }
  EXPECT_EQ(lines.size() - episodes + counted, static_cast<std::size_t>(refusals))
      << "every refusal written or counted";
}
