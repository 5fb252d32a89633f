// Only the server's pages, the offline page and local.assets pages may drive
// the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/SenderCheck.h"
#include "platform/browser/BrowserRuntime.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

class SenderCheckTest : public BridgeTest {};

TEST_F(SenderCheckTest, TrustedSenders) {
  struct Case {
    std::string source;
    bool trusted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:17841/tolls", true},
      {"http://127.0.0.1:17841/tolls/charge/list.html?x=1#top", true},
      {"http://127.0.0.1:17841/other/page.html", true},  // the origin counts, not the path
      {"HTTP://127.0.0.1:17841/", true},
      {"http://127.0.0.1:17842/tolls", false},  // other port
      {"http://127.0.0.1/tolls", false},
      {"https://127.0.0.1:17841/tolls", false},  // other scheme
      {"http://127.0.0.2:17841/tolls", false},   // other host
      {"http://evil.example/http://127.0.0.1:17841/tolls", false},
      {"http://127.0.0.1:17841@evil.example/tolls", false},
      {platform::kStringDocumentSource, true},  // the offline page
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"http://local.assets/index.html", true},
      {"https://local.assets/a/b.html", true},
      {"https://LOCAL.ASSETS/a.html", true},
      {"https://local.assets.evil.com/a.html", false},
      {"https://evil.com/local.assets/a.html", false},
      {"https://sub.local.assets/a.html", false},
      {"ftp://local.assets/a.html", false},
      {"file:///tmp/local.assets/a.html", false},
      {"file:///tmp/page.html", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTrustedSender(c.source), c.trusted) << c.source;
  }
}

TEST_F(SenderCheckTest, MessagesOfOtherPagesAreIgnored) {
  MainEngine().SimulateWebMessage(R"({"do":"Max"})", "http://evil.example/");
  MainEngine().SimulateWebMessage(R"({"do":"url"})", "http://127.0.0.1:9/tolls");
  MainEngine().SimulateWebMessage(R"({"do":"Min"})", "about:blank");
  Headless().RunPending();
  EXPECT_EQ(Main().WindowState(), platform::TWindowState::wsMaximized);
  EXPECT_EQ(WindowCounter, 1);
  EXPECT_EQ(Headless().applicationMinimized, 0);
  EXPECT_TRUE(Headless().messageBoxes.empty());

  MainEngine().SimulateWebMessage(R"({"do":"Max"})", platform::kStringDocumentSource);
  EXPECT_EQ(Main().WindowState(), platform::TWindowState::wsNormal);
  MainEngine().SimulateWebMessage(R"({"do":"Max"})", "https://local.assets/help.html");
  EXPECT_EQ(Main().WindowState(), platform::TWindowState::wsMaximized);
}

TEST_F(SenderCheckTest, AChildWindowsPageIsCheckedToo) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  EngineOf(*child).SimulateWebMessage(R"({"do":"close"})", "https://evil.example/");
  EXPECT_TRUE(child->Visible);
  EXPECT_EQ(ChildWindows[child->Tag], child);
}

TEST_F(SenderCheckTest, TheOfflinePagesRetryGoesHome) {
  MainEngine().SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE);
  ASSERT_EQ(MainEngine().htmlDocuments.size(), 1u);  // the offline page
  MainEngine().SimulateWebMessage(R"({"do":"Home"})", platform::kStringDocumentSource);
  Headless().RunPending();
  EXPECT_EQ(MainEngine().navigations, (std::vector<std::string>{kServer, kServer}));
  EXPECT_TRUE(Main().Panel1.Visible);
}

class SenderCheckBadAddressTest : public BridgeTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

// While the server address cannot be decoded no server page is trusted; the
// offline page and local.assets pages still are.
TEST_F(SenderCheckBadAddressTest, DecoderErrorsTrustNoServerPage) {
  Settings().sys.bu = "0";  // too short to decode
  EXPECT_FALSE(IsTrustedSender("http://127.0.0.1:17841/tolls"));
  EXPECT_TRUE(IsTrustedSender(platform::kStringDocumentSource));
  EXPECT_TRUE(IsTrustedSender("https://local.assets/a.html"));
}

}  // namespace
