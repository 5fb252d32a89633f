// The dispatcher: message format, command names and the window commands
// (Move, Max, Min, Home, Speak, close of the main window).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/PageMessage.h"
#include "bridge/Speech.h"
#include "platform/headless/HeadlessLog.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using platform::TWindowState;

class PageMessageTest : public BridgeTest {
 protected:
  // Everything a command could have done, to see that nothing was.
  struct Effects {
    std::size_t windowStates, moveDrags, messageBoxes, scripts, windows;
    int minimized;
    // The defaulted comparison covers every member, so a new counter joins the check once Observe
    // fills it, in the order of declaration.
    bool operator==(const Effects&) const = default;
  };
  // WindowCounter stands for the windows opened. It does not go down when a child closes, so a
  // child that was opened and closed again between two snapshots would still show as a difference.
  Effects Observe() {
    return {Headless().windowStates.size(),          Headless().moveDrags.size(),
            Headless().messageBoxes.size(),          MainEngine().scripts.size(),
            static_cast<std::size_t>(WindowCounter), Headless().applicationMinimized};
  }
};

TEST_F(PageMessageTest, MessagesWithoutAKnownCommandDoNothing) {
  const std::vector<std::string> messages = {
      R"({"do":"move"})",  // names are exact, letter case included
      R"({"do":"MAX"})",
      R"({"do":" Max"})",
      R"({"do":"Close"})",
      R"({"do":"URL"})",
      R"({"do":"unknown"})",
      R"({})",  // no command
      R"({"do":null})",
      R"({"do":["Max"]})",
      R"({"Max":{}})",
      R"("{\"do\":\"Max\"}")",  // a string holding a command
      R"(["Max"])",
      R"(12)",
      R"(null)",
      R"({"do":"Max")",  // not JSON
      R"()",
  };
  // Work still queued from start-up runs before the first snapshot, or it would be blamed on the
  // first message.
  Headless().RunPending();
  const Effects before = Observe();
  for (const std::string& message : messages) {
    SendFromMain(message);
    // Some commands, such as Home and Speak, only post their work. Without emptying the queue
    // here, a wrongly accepted one would show up under the next message or not at all.
    Headless().RunPending();
    EXPECT_EQ(Observe(), before) << message;
  }
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
}

// Arrays and objects nested depth deep around a value.
std::string Nested(std::size_t depth, const std::string& inner = "1") {
  // Even levels are arrays and odd ones objects. The closing loop runs backwards with the same
  // parity, so each closer matches its opener: Nested(3) gives [{"a":[1]}].
  std::string text;
  // A level adds at most six characters, five to open an object and one to close it, so this is an
  // upper bound and the text does not reallocate while it grows.
  text.reserve(depth * 6 + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : R"({"a":)";
  text += inner;
  for (std::size_t i = depth; i > 0; --i) text += (i - 1) % 2 == 0 ? "]" : "}";
  return text;
}

TEST(MessageNestingTest, CountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string json;
    int limit;
    bool within;
  };
  // The limit is inclusive: the url message is two deep, so it passes at 2 and fails at 1. In the
  // escaped backslash case the depth is 3; taking the quote after the backslashes as escaped would
  // hide both square brackets in a string and count only 1.
  const Case cases[] = {
      {R"({"do":"Max"})", 1, true},
      {R"({"do":"url","url":{"w":2}})", 1, false},
      {R"({"do":"url","url":{"w":2}})", 2, true},
      {R"({"t":"[[[[{{{{"})", 1, true},       // brackets inside a string
      {R"({"t":"\"[[[["})", 1, true},         // an escaped quote does not end it
      {R"({"t":"\\","u":[[1]]})", 2, false},  // an escaped backslash does
      {R"(]]]]}}}}[)", 1, true},              // stray closers never go below zero
      {"", 1, true},
      {Nested(256), 256, true},
      {Nested(257), 256, false},
      {Nested(100000), 256, false},
  };
  for (const Case& c : cases) {
    // The deepest case is 400,001 characters long, so a failure prints only the start of it.
    EXPECT_EQ(NestingWithin(c.json, c.limit), c.within) << c.json.substr(0, 40);
  }
}

// A page that nests a message very deep (JSON.stringify allows about 100,000
// levels) is ignored like an unknown command, from any window; the stack never
// follows the page's depth.
TEST_F(PageMessageTest, DeeplyNestedMessagesAreIgnored) {
  const std::string deep = Nested(100000);
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  // The first five are well-formed JSON naming a command, with the depth placed inside that
  // command's own member; the last is bare nesting without a command.
  const std::string messages[] = {
      R"({"do":"Speak","Speak":{"txt":)" + deep + "}}",
      R"({"do":"url","url":)" + deep + "}",
      R"({"do":"Max","Max":)" + deep + "}",
      R"({"do":"Print","Print":{"pl":)" + deep + "}}",
      R"({"do":"close","close":{"ref":1,"val":)" + deep + "}}",
      deep,
  };
  // Emptied first, so that the check after the loop proves that none of the messages stored a
  // text.
  SpeakText.clear();
  Headless().RunPending();
  const Effects before = Observe();
  for (const std::string& message : messages) {
    SendFromMain(message);
    SendFrom(*child, message);
    Headless().RunPending();
    EXPECT_EQ(Observe(), before) << message.substr(0, 40);
  }
  EXPECT_TRUE(SpeakText.empty());
  EXPECT_TRUE(EngineOf(*child).printJobs.empty());
  // The table answers null for a closing child, so finding it under its number shows that the deep
  // close message did not start a close.
  EXPECT_EQ(ChildWindows[child->Tag], child);
  EXPECT_EQ(child->WindowState(), TWindowState::wsNormal);

  // Nesting a page really uses still works.
  SendFromMain(Message("Speak", {{"txt", nlohmann::json::parse(Nested(200))}}));
  Headless().RunPending();
  // A value that is not a string is spoken as its JSON text. It comes back unchanged because
  // Nested writes no spaces and keeps one key per object.
  EXPECT_EQ(Headless().spokenTexts, std::vector<std::string>{Nested(200)});
}

TEST_F(PageMessageTest, MoveLetsTheUserDragTheSendingWindow) {
  SendFromMain(R"({"do":"Move"})");
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  SendFrom(*child, R"({"do":"Move"})");
  // One entry for each message, in the order sent: the second drag is the child's, although the
  // main window is open too.
  EXPECT_EQ(Headless().moveDrags, (std::vector<std::string>{"FMain", "Form2"}));
}

TEST_F(PageMessageTest, MaxTogglesTheMainWindow) {
  ASSERT_EQ(Main().WindowState(), TWindowState::wsMaximized);  // as shown
  // No queue run is needed before the checks: Max acts while the message is being handled, unlike
  // Home and Speak.
  SendFromMain(R"({"do":"Max"})");
  EXPECT_EQ(Main().WindowState(), TWindowState::wsNormal);
  EXPECT_TRUE(Main().strip.plMax.Visible);  // the resize handling swapped the cells
  EXPECT_FALSE(Main().strip.plMax2.Visible);
  SendFromMain(R"({"do":"Max"})");
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
  EXPECT_FALSE(Main().strip.plMax.Visible);
  EXPECT_TRUE(Main().strip.plMax2.Visible);
}

TEST_F(PageMessageTest, MinOfTheMainWindowMinimisesTheApplication) {
  SendFromMain(R"({"do":"Min"})");
  EXPECT_EQ(Headless().applicationMinimized, 1);
  // Minimising goes through the application, so the form's own state stays as it was.
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
}

TEST_F(PageMessageTest, MaxAndMinOfAChildActOnThatChildOnly) {
  TFWIN* child = OpenChild({{"bt", "3"}});
  ASSERT_NE(child, nullptr);
  struct Step {
    const char* command;
    TWindowState after;
  };
  // Each step starts from the state the previous one left, so their order matters: Max returns a
  // maximised window to normal and maximises it from either other state.
  const Step steps[] = {{"Max", TWindowState::wsMaximized},
                        {"Max", TWindowState::wsNormal},
                        {"Min", TWindowState::wsMinimized},
                        {"Max", TWindowState::wsMaximized},  // a minimised window maximises
                        {"Min", TWindowState::wsMinimized}};
  for (const Step& step : steps) {
    SendFrom(*child, std::string(R"({"do":")") + step.command + R"("})");
    EXPECT_EQ(child->WindowState(), step.after) << step.command;
  }
  EXPECT_EQ(Headless().applicationMinimized, 0);
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
}

TEST_F(PageMessageTest, MaxOfAChildSwapsItsMaximiseAndRestoreCells) {
  TFWIN* child = OpenChild({{"bt", "2"}});
  ASSERT_NE(child, nullptr);
  // ToggleMaxButtons leaves two hidden cells hidden, so the swap below can only be seen if the
  // child was given its maximise cell in the first place.
  EXPECT_TRUE(child->strip.plMax.Visible);
  EXPECT_FALSE(child->strip.plMax2.Visible);
  SendFrom(*child, R"({"do":"Max"})");
  EXPECT_FALSE(child->strip.plMax.Visible);
  EXPECT_TRUE(child->strip.plMax2.Visible);
  EXPECT_EQ(child->Height, 1040);  // the work area
}

// The member named like the command holds the parameters; anything that is
// not an object leaves every parameter absent.
TEST_F(PageMessageTest, ParametersMemberRule) {
  struct Case {
    const char* message;
    int width;
  };
  // The width tells whether the parameters were read: a w of 20 makes the child 200 wide, while a
  // child opened without a usable w is 600 wide.
  const Case cases[] = {
      {R"({"do":"url"})", 600},
      {R"({"do":"url","url":null})", 600},
      {R"({"do":"url","url":""})", 600},
      {R"({"do":"url","url":"w=20"})", 600},
      {R"({"do":"url","url":"{\"w\":20}"})", 600},  // JSON text in a string is no object
      {R"({"do":"url","url":20})", 600},
      {R"({"do":"url","url":[{"w":20}]})", 600},
      {R"({"do":"url","url":{}})", 600},
      {R"({"do":"url","url":{"w":20}})", 200},
      {R"({"do":"url","w":20})", 600},  // parameters beside the member are not read
  };
  for (const Case& c : cases) {
    const std::int32_t before = WindowCounter;
    SendFromMain(c.message);
    Headless().RunPending();
    // Unusable parameters must still open exactly one child. The test stops here otherwise,
    // because ChildAt would then find the child of the previous case and check that instead.
    ASSERT_EQ(WindowCounter, before + 1) << c.message;
    TFWIN* child = ChildAt(WindowCounter);
    ASSERT_NE(child, nullptr) << c.message;
    EXPECT_EQ(child->Width, c.width) << c.message;
    EXPECT_EQ(child->Height, 800) << c.message;
    EXPECT_EQ(child->PagePath, "/") << c.message;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

TEST_F(PageMessageTest, HomeFromAChildReloadsTheMainWindowWithItsSplashPanel) {
  // The first page load completes and the splash wait runs out, which hides the panel; only from
  // that state can its return be put down to Home.
  MainEngine().SimulateNavigationCompleted(true);
  Headless().AdvanceTime(Settings().flash.wait);
  ASSERT_FALSE(Main().Panel1.Visible);
  TFWIN* child = OpenChild({{"u", "/list.html"}});
  ASSERT_NE(child, nullptr);
  // Taken as a copy, so that a navigation added to the child's engine later would show as a
  // difference.
  const std::vector<std::string> childNavigations = EngineOf(*child).navigations;

  SendFrom(*child, R"({"do":"Home"})");
  EXPECT_FALSE(Main().Panel1.Visible);  // the work is posted to the main window
  Headless().RunPending();

  EXPECT_TRUE(Main().Panel1.Visible);
  // The server address appears twice, once from start-up and once from Home.
  EXPECT_EQ(MainEngine().navigations, (std::vector<std::string>{kServer, kServer}));
  EXPECT_EQ(EngineOf(*child).navigations, childNavigations);
  EXPECT_TRUE(child->Visible);
}

TEST_F(PageMessageTest, SpeakSpeaksTheTextReadAsText) {
  struct Case {
    const char* params;
    std::vector<std::string> spoken;
  };
  const Case cases[] = {
      {R"({"txt":"你好"})", {"你好"}},
      {R"({"txt":12})", {"12"}},
      {R"({"txt":true})", {"true"}},
      {R"({"txt":{"a":1}})", {R"({"a":1})"}},
      {R"({"txt":""})", {}},  // nothing audible
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    // Earlier cases have left their texts here; cleared, the list shows what this case alone
    // speaks.
    Headless().spokenTexts.clear();
    SendFromMain(Message("Speak", nlohmann::json::parse(c.params)));
    EXPECT_TRUE(Headless().spokenTexts.empty()) << "posted, not spoken at once: " << c.params;
    Headless().RunPending();
    EXPECT_EQ(Headless().spokenTexts, c.spoken) << c.params;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

// A posted message does not carry its text, which waits in the one shared SpeakText. The second
// send overwrites it before the queue runs, so both messages find the later text.
TEST_F(PageMessageTest, TwoSpeaksBeforeTheFirstIsHandledSpeakTheLaterTwice) {
  SendFromMain(Message("Speak", {{"txt", "你好"}}));
  SendFromMain(Message("Speak", {{"txt", "再见"}}));
  Headless().RunPending();
  EXPECT_EQ(Headless().spokenTexts, (std::vector<std::string>{"再见", "再见"}));
}

TEST_F(PageMessageTest, SpeakFromAChildSpeaksThroughTheMainWindow) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  SendFrom(*child, Message("Speak", {{"txt", "请缴费"}}));
  Headless().RunPending();
  EXPECT_EQ(Headless().spokenTexts, std::vector<std::string>{"请缴费"});
}

// Keeps the fixture's SetUp from starting the shell, since speech has to be made unavailable
// before StartShell tries to create the voice.
class SpeechUnavailableTest : public PageMessageTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(SpeechUnavailableTest, SpeakIsReportedAndTheProgramGoesOn) {
  Headless().speechAvailable = false;
  StartShell();
  ASSERT_EQ(Main().Voice, nullptr);
  Headless().messageBoxes.clear();  // the report of the failed creation
  SendFromMain(Message("Speak", {{"txt", "你好"}}));
  Headless().RunPending();
  EXPECT_TRUE(Headless().spokenTexts.empty());
  EXPECT_EQ(Headless().messageBoxes.size(), 1u);  // the toolkit's error report
  // A further command still toggles the main window from maximised to normal, so the speech error
  // ended no more than the handling of its own message.
  SendFromMain(R"({"do":"Max"})");
  EXPECT_EQ(Main().WindowState(), TWindowState::wsNormal);
}

TEST_F(SpeechUnavailableTest, EverySpeakWithoutAVoiceIsReportedAnEmptyTextToo) {
  Headless().speechAvailable = false;
  StartShell();
  for (const char* text : {"你好", "", "再见"}) {
    // Cleared in each round, so that the comparison sees one report only; in the first round this
    // also drops the one from the failed creation at start-up.
    Headless().messageBoxes.clear();
    SendFromMain(Message("Speak", {{"txt", text}}));
    Headless().RunPending();
    EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>{"语音对象不可用"}) << text;
    // The toolkit's report goes to the support log as well.
    ASSERT_FALSE(platform::headless::LoggedEvents().empty());
    // The log keeps the entries of earlier rounds, so only the latest is compared; the assertion
    // before it keeps back() from being called on an empty list.
    EXPECT_EQ(platform::headless::LoggedEvents().back().detail, "语音对象不可用");
  }
}

TEST_F(PageMessageTest, CloseOfTheMainWindowEndsTheProgramAfterTheCloseWait) {
  SendFromMain(Message("close", {{"ref", 1}, {"val", "{\"a\":1}"}}));
  EXPECT_EQ(CountScript(MainEngine(), "iClose();"), 1);
  EXPECT_FALSE(App().Terminated());  // the page still has its moment
  // The headless clock is moved by hand, so the wait passes without the test sleeping.
  Headless().AdvanceTime(800);
  EXPECT_TRUE(App().Terminated());
  // The main window has no opener to call back, and the ref callback must not land on its own page
  // instead.
  EXPECT_TRUE(CallsOf(MainEngine(), "ref").empty());
}

}  // namespace
