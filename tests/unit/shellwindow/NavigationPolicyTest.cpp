// What no window's page is let go to: a file of the desk, or whatever was
// dropped onto the view. Everything else goes ahead.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/BrowserPolicies.h"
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
