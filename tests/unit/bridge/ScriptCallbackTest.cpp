// "close" from a child window: the window goes, its entry is emptied and the
// opener's page gets ref(val).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ScriptCallbacks.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

class ScriptCallbackTest : public BridgeTest {};

struct CloseCase {
  const char* params;  // the "close" member
  std::vector<std::string> calls;
};

TEST_F(ScriptCallbackTest, RefAndValOfClose) {
  const CloseCase cases[] = {
      {R"({"ref":1,"val":{"id":7,"名":"值"}})", {R"(ref({"id":7,"名":"值"});)"}},
      {R"({"ref":1,"val":[1,2]})", {"ref([1,2]);"}},
      {R"({"ref":1,"val":"'ok'"})", {"ref('ok');"}},  // the page quotes strings itself
      {R"({"ref":1,"val":123})", {"ref(123);"}},
      {R"({"ref":1,"val":"你"})", {"ref(你);"}},  // 3 bytes
      {R"({"ref":1,"val":12})", {"ref({});"}},    // shorter than 3 bytes
      {R"({"ref":1,"val":"ab"})", {"ref({});"}},
      {R"({"ref":1,"val":[]})", {"ref({});"}},
      {R"({"ref":1,"val":""})", {"ref({});"}},
      {R"({"ref":1,"val":null})", {"ref({});"}},
      {R"({"ref":1})", {"ref({});"}},
      {R"({"ref":true,"val":"abc"})", {"ref(abc);"}},
      {R"({"ref":"2","val":"abc"})", {"ref(abc);"}},
      {R"({"ref":0.6,"val":"abc"})", {"ref(abc);"}},  // rounds to 1
      {R"({"ref":"0","val":"abc"})", {}},
      {R"({"ref":false,"val":"abc"})", {}},
      {R"({"ref":0,"val":"abc"})", {}},
      {R"({"ref":-1,"val":"abc"})", {}},
      {R"({"ref":0.5,"val":"abc"})", {}},  // rounds to 0
      {R"({"ref":"yes","val":"abc"})", {}},
      {R"({"val":"abc"})", {}},
      {R"("ref")", {}},
  };
  for (const CloseCase& c : cases) {
    TFWIN* child = OpenChild(nlohmann::json::object());
    ASSERT_NE(child, nullptr) << c.params;
    const std::int32_t number = child->Tag;
    const platform::THandle handle = child->Handle();
    MainEngine().scripts.clear();

    SendFrom(*child, std::string(R"({"do":"close","close":)") + c.params + "}");

    EXPECT_EQ(CallsOf(MainEngine(), "ref"), c.calls) << c.params;
    EXPECT_EQ(ChildWindows[number], nullptr) << c.params;
    EXPECT_FALSE(child->Visible) << c.params;
    Headless().RunPending();  // the closed window is freed
    EXPECT_EQ(platform::FindForm(handle), nullptr) << c.params;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

// The callback goes out while the closing window still exists; it is freed later.
TEST_F(ScriptCallbackTest, TheClosingWindowIsFreedAfterTheCallback) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  const platform::THandle handle = child->Handle();
  SendFrom(*child, Message("close", {{"ref", 1}, {"val", "abc"}}));
  EXPECT_NE(platform::FindForm(handle), nullptr);
  Headless().RunPending();
  EXPECT_EQ(platform::FindForm(handle), nullptr);
  EXPECT_EQ(CallsOf(MainEngine(), "ref"), std::vector<std::string>{"ref(abc);"});
}

TEST_F(ScriptCallbackTest, AChildOpenedByAChildCallsBackIntoThatChild) {
  TFWIN* first = OpenChild(nlohmann::json::object());
  ASSERT_NE(first, nullptr);
  TFWIN* second = OpenChild({{"w", 20}, {"h", 20}}, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->OpenerNumber, first->Tag);
  EXPECT_EQ(second->Owner(), first);

  SendFrom(*second, Message("close", {{"ref", 1}, {"val", "'done'"}}));

  EXPECT_EQ(CallsOf(EngineOf(*first), "ref"), std::vector<std::string>{"ref('done');"});
  EXPECT_TRUE(CallsOf(MainEngine(), "ref").empty());
}

// The opener closes first (its page, its glyph, the window manager); before
// the loop frees the two windows the child's page sends its own "close".
TEST_F(ScriptCallbackTest, NoCallbackWhenTheOpenerIsGone) {
  struct Case {
    const char* how;
    void (*close)(TFWIN& opener);
  };
  const Case cases[] = {
      {"by its page's close",
       [](TFWIN& opener) {
         platform::headless::EngineOf(opener.WVBrowser1).SimulateWebMessage(R"({"do":"close"})");
       }},
      {"by its close glyph", [](TFWIN& opener) { opener.strip.imgCls.FireClick(); }},
      {"by the window manager", [](TFWIN& opener) { opener.NativeCloseRequested(); }},
  };
  for (const Case& c : cases) {
    TFWIN* opener = OpenChild({{"bt", "1"}});
    ASSERT_NE(opener, nullptr) << c.how;
    TFWIN* child = OpenChild({{"w", 20}, {"h", 20}}, opener);
    ASSERT_NE(child, nullptr) << c.how;
    const std::int32_t openerNumber = opener->Tag;
    const std::int32_t childNumber = child->Tag;
    MainEngine().scripts.clear();

    c.close(*opener);
    EXPECT_EQ(ChildWindows[openerNumber], nullptr) << c.how;
    SendFrom(*child, Message("close", {{"ref", 1}, {"val", "abc"}}));

    EXPECT_TRUE(CallsOf(EngineOf(*opener), "ref").empty()) << c.how;
    EXPECT_TRUE(CallsOf(MainEngine(), "ref").empty()) << c.how;
    Headless().RunPending();  // both windows are freed
    EXPECT_EQ(ChildWindows[childNumber], nullptr) << c.how;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(ScriptCallbackTest, AChildOfANewWindowRequestCallsBackIntoTheMainWindow) {
  TFWIN* requester = OpenChild(nlohmann::json::object());
  ASSERT_NE(requester, nullptr);
  EngineOf(*requester).SimulateNewWindowRequested(std::string(kServer) + "/pick.html#2");
  Headless().RunPending();
  TFWIN* picked = ChildAt(WindowCounter);
  ASSERT_NE(picked, requester);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->OpenerNumber, 1);

  SendFrom(*picked, Message("close", {{"ref", 1}, {"val", "abc"}}));
  EXPECT_EQ(CallsOf(MainEngine(), "ref"), std::vector<std::string>{"ref(abc);"});
  EXPECT_TRUE(CallsOf(EngineOf(*requester), "ref").empty());
}

}  // namespace
