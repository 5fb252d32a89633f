// New-window requests: the address carries the child's parameters after "#".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/NewWindowRequest.h"
#include "shellwindow/PageBoxes.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using nlohmann::json;

class NewWindowTest : public BridgeTest {
 protected:
  // Nothing is put between the two parts, so a case can leave out the path, as At("#1") does.
  static std::string At(const std::string& rest) { return std::string(kServer) + rest; }
};

TEST_F(NewWindowTest, ResolvesTheItemsAfterTheHash) {
  struct Case {
    std::string address;
    std::optional<json> params;
  };
  // The items are, in order, m, w, h, bt and t, and a missing one leaves its key out. A number
  // that is not whole, such as "x" or "2.5", becomes 0, a sixth item is dropped, and the title
  // stays percent-encoded. The first "#" splits the address, so a query stays part of the path.
  const Case cases[] = {
      {At("/a.html#1"), json{{"u", "/a.html"}, {"m", 1}}},
      {At("/pay/list.html#1,60,80,3,abc"),
       json{{"u", "/pay/list.html"}, {"m", 1}, {"w", 60}, {"h", 80}, {"bt", "3"}, {"t", "abc"}}},
      {At("/a.html#0,x,2.5,1,%E6%94%B6,extra"),
       json{{"u", "/a.html"}, {"m", 0}, {"w", 0}, {"h", 0}, {"bt", "1"}, {"t", "%E6%94%B6"}}},
      {At("/a.html#"), json{{"u", "/a.html"}}},
      {At("/a.html?x=1#2,30"), json{{"u", "/a.html?x=1"}, {"m", 2}, {"w", 30}}},
      {At("/a#b#c"), json{{"u", "/a"}, {"m", 0}}},  // one item, "b#c"
      {At("/a.html"), std::nullopt},                // no "#"
      {At("#1"), std::nullopt},                     // no path
      {At(""), std::nullopt},
      {"http://127.0.0.1:17841/toll", std::nullopt},  // shorter than the server address
      {"http://127.0.0.2:17841/tolls/a.html#1", std::nullopt},
      {"https://127.0.0.1:17841/tolls/a.html#1", std::nullopt},
      {"http://evil.example/?http://127.0.0.1:17841/tolls/a.html#1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveNewWindowAddress(c.address), c.params) << c.address;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());  // never shows the address
}

TEST_F(NewWindowTest, TheServerAddressWithAPathAndHashOpensAModalWindow) {
  std::vector<std::string> modal;
  // Casting to a reference throws if the form shown is not a child window, so a wrong form fails
  // the test instead of being misread.
  Headless().onModal = [&modal](platform::TForm& form) {
    auto& child = dynamic_cast<TFWIN&>(form);
    modal.push_back(child.Name() + " " + std::to_string(child.Width) + "x" +
                    std::to_string(child.Height) + " " + child.PagePath);
  };
  const auto args = MainEngine().SimulateNewWindowRequested(At("/a.html#1"));
  EXPECT_TRUE(args.Handled);
  // The request creates the window but leaves showing it to a posted message, so the modal list
  // fills only once the loop runs. The first child is Form2 because the main window holds number
  // 1.
  Headless().RunPending();
  EXPECT_EQ(modal, std::vector<std::string>{"Form2 600x800 /a.html"});
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(NewWindowTest, OtherAddressesSayWrongUrl) {
  TFWIN* child = OpenChild(json::object());
  ASSERT_NE(child, nullptr);
  const std::string addresses[] = {
      At("/a.html"),
      At("#1"),
      "http://127.0.0.2:17841/tolls/a.html#1",
      "about:blank",
  };
  for (auto* engine : {&MainEngine(), &EngineOf(*child)}) {
    for (const std::string& address : addresses) {
      Headless().messageBoxes.clear();
      const auto args = engine->SimulateNewWindowRequested(address);
      EXPECT_TRUE(args.Handled) << address;  // the browser opens none of its own
      EXPECT_TRUE(Headless().messageBoxes.empty()) << "never inside the browser's event";
      Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // each its own burst
      EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>{"Wrong URL"}) << address;
    }
  }
  Headless().RunPending();
  EXPECT_EQ(WindowCounter, child->Tag);
}

TEST_F(NewWindowTest, FromAChildTheChildSizesOwnsAndShowsIt) {
  TFWIN* requester = OpenChild({{"w", 50}, {"h", 40}});
  ASSERT_NE(requester, nullptr);
  std::string shown;
  Headless().onModal = [&shown](platform::TForm& form) { shown = form.Name(); };
  EngineOf(*requester).SimulateNewWindowRequested(At("/b.html#1,90,90,2,选择"));
  TFWIN* child = ChildAt(WindowCounter);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child, requester);
  // The request asks for 900 by 900, but the requester is 500 by 400. The limit is 8 pixels less
  // on each side, which gives 492 and 392.
  EXPECT_EQ(child->Width, 492);
  EXPECT_EQ(child->Height, 392);
  EXPECT_EQ(child->Owner(), requester);
  // Owner and opener differ here. A child opened by a "url" message from this same requester would
  // have the requester's number as its opener.
  EXPECT_EQ(child->OpenerNumber, 1);  // its callback goes to the main window
  EXPECT_EQ(child->Caption.Get(), "选择");
  EXPECT_TRUE(child->strip.plMax.Visible);
  EXPECT_TRUE(child->strip.plClose.Visible);
  Headless().RunPending();
  EXPECT_EQ(shown, child->Name());
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

class NewWindowBadAddressTest : public NewWindowTest {
 protected:
  // Keeps the base SetUp from starting the shell, so the test decides when it starts and can
  // change the settings afterwards.
  bool StartInSetUp() const override { return false; }
};

// A malformed protected address: the decoder's error is reported, the request
// is still handled, and there is neither "Wrong URL" nor a window.
TEST_F(NewWindowBadAddressTest, DecoderErrorsLeaveWithoutWrongUrl) {
  StartShell();
  TFWIN* child = OpenChild(json::object());  // before the address goes bad
  ASSERT_NE(child, nullptr);
  // This must come after the child is open, because that child has to load with a good address.
  // From here on, decoding fails before the requested address can be compared with it.
  Settings().sys.bu = "1F00";  // 31 data bytes announced, none given
  Headless().messageBoxes.clear();
  const auto args = MainEngine().SimulateNewWindowRequested(At("/a.html#1"));
  EXPECT_TRUE(args.Handled);
  EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>{kErrDataTooShort});
  EXPECT_EQ(WindowCounter, child->Tag);
}

}  // namespace
