// A child window never leaves the server's origin, whatever path a page
// asks for.
#include <gtest/gtest.h>

#include <string>

#include "bridge/NewWindowRequest.h"
#include "protect/Encode.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using nlohmann::json;

struct PathCase {
  std::string path;
  bool stays;
};

// Selector 4 appends nothing: the page's path follows the port directly, where
// a careless join could change the host.
class BareServerAddressTest : public BridgeTest {
 protected:
  void ConfigureSettings(ShellSettings& settings) override {
    settings.sys.bul = 4;
    settings.sys.bu = EncodeProtectedText("http://127.0.0.1:17841");
  }
  void SetUp() override {
    if (!SelectorEnding(4).empty()) GTEST_SKIP() << "this build gives selector 4 an ending";
    ShellTest::SetUp();
  }
};

const PathCase kBarePaths[] = {
    {"/", true},
    {"/charge/list.html", true},
    {"?x=1", true},
    {"#top", true},
    {"//evil.example/x", true},   // a path beginning with two slashes
    {"\\@evil.example/x", true},  // a backslash ends the host, as a slash does
    {"/a@evil.example", true},
    {"@evil.example/x", false},  // user info: the host would be evil.example
    {":80@evil.example/x", false},
    {".evil.example/x", false},  // another host name
    {"0/x", false},              // another port
    {":8080/x", false},
    {"\t@evil.example", false},  // browsers drop tabs and line breaks
    {"/x\n", false},
    {"/x\r", false},
    {std::string("/x\0y", 4), false},
    {"%40evil.example", false},
};

TEST_F(BareServerAddressTest, PathsThatWouldLeaveTheOriginAreRefused) {
  ASSERT_EQ(ServerAddress(), "http://127.0.0.1:17841");
  for (const PathCase& c : kBarePaths) {
    EXPECT_EQ(StaysOnServerOrigin(c.path), c.stays) << c.path;
  }
}

TEST_F(BareServerAddressTest, UrlWithARefusedPathOpensNothingAndSaysNothing) {
  for (const PathCase& c : kBarePaths) {
    const std::int32_t before = WindowCounter;
    TFWIN* child = OpenChild({{"u", c.path}});
    EXPECT_EQ(child != nullptr, c.stays) << c.path;
    if (child != nullptr) {
      EXPECT_EQ(EngineOf(*child).navigations, std::vector<std::string>{ServerAddress() + c.path});
    } else {
      EXPECT_EQ(WindowCounter, before) << "no number used up: " << c.path;
    }
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

class ServerPathTest : public BridgeTest {};

// With a path in the server address, what follows it stays in the path.
TEST_F(ServerPathTest, TextAfterTheServerPathStaysOnTheServer) {
  TFWIN* child = OpenChild({{"u", "@evil.example/x"}});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(EngineOf(*child).navigations,
            std::vector<std::string>{"http://127.0.0.1:17841/tolls@evil.example/x"});

  const auto args =
      MainEngine().SimulateNewWindowRequested(std::string(kServer) + "@evil.example/x#2");
  EXPECT_TRUE(args.Handled);
  Headless().RunPending();
  TFWIN* requested = ChildAt(WindowCounter);
  ASSERT_NE(requested, child);
  ASSERT_NE(requested, nullptr);
  EXPECT_EQ(requested->PagePath, "@evil.example/x");

  EXPECT_EQ(OpenChild({{"u", "/a\tb"}}), nullptr);
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

}  // namespace
