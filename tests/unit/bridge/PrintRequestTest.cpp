// window.print(): printed silently as "Print" prints, in portrait, with the
// outcome in the support log only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using platform::COREWEBVIEW2_PRINT_STATUS;

class PrintRequestTest : public BridgeTest {
 protected:
  // The support-log lines of these events.
  static std::vector<platform::headless::LoggedEvent> Logged(const std::string& event) {
    std::vector<platform::headless::LoggedEvent> lines;
    for (const auto& line : platform::headless::LoggedEvents()) {
      if (line.event == event) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(PrintRequestTest, PrintsInPortraitAndTellsOnlyTheLog) {
  struct Case {
    COREWEBVIEW2_PRINT_STATUS status;
    const char* event;
  };
  const Case cases[] = {
      {platform::COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, "printed"},
      {platform::COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE, "print-failed"},
      {platform::COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, "print-failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The last print of the page was landscape: window.print() is portrait all the same.
    SendFromMain(R"({"do":"Print","Print":{"pl":1}})");
    Headless().RunPending();
    MainEngine().printJobs.clear();
    MainEngine().scripts.clear();
    platform::headless::ClearLoggedEvents();
    MainEngine().printOutcome = c.status;

    MainEngine().SimulatePrintRequested();
    Headless().RunPending();

    ASSERT_EQ(MainEngine().printJobs.size(), 1u);
    EXPECT_EQ(MainEngine().printJobs[0].Orientation,
              platform::COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT);
    EXPECT_EQ(MainEngine().printJobs[0].MarginTop, 0);
    EXPECT_FALSE(MainEngine().printJobs[0].ShouldPrintHeaderAndFooter);
    EXPECT_TRUE(CallsOf(MainEngine(), "printed").empty()) << "the page did not use the bridge";
    const auto lines = Logged(c.event);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].detail.rfind("window.print() in the main window: ", 0), 0u)
        << lines[0].detail;
  }
}

TEST_F(PrintRequestTest, TwoInARowAreTwoJobs) {
  MainEngine().SimulatePrintRequested();
  MainEngine().SimulatePrintRequested();
  Headless().RunPending();
  EXPECT_EQ(MainEngine().printJobs.size(), 2u);
  EXPECT_EQ(Logged("printed").size(), 2u);
}

TEST_F(PrintRequestTest, AChildPrintsItsOwnPage) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  platform::headless::ClearLoggedEvents();
  EngineOf(*child).SimulatePrintRequested();
  Headless().RunPending();
  EXPECT_EQ(EngineOf(*child).printJobs.size(), 1u);
  EXPECT_TRUE(MainEngine().printJobs.empty());
  const auto lines = Logged("printed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].detail.find("child window 2"), std::string::npos) << lines[0].detail;
}

// As with page messages: another site's page does not drive the printer.
TEST_F(PrintRequestTest, APageTheBridgeWouldNotObeyPrintsNothing) {
  for (const char* source : {"http://other.example/page.html", "file:///etc/hostname",
                             "http://127.0.0.1:17842/tolls/"}) {
    SCOPED_TRACE(source);
    platform::headless::ClearLoggedEvents();
    MainEngine().SimulatePrintRequested(source);
    Headless().RunPending();
    EXPECT_TRUE(MainEngine().printJobs.empty());
    EXPECT_EQ(Logged("print-refused").size(), 1u);
  }
}

TEST_F(PrintRequestTest, AClosingWindowPrintsNothing) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  platform::headless::HeadlessBrowserEngine& engine = EngineOf(*child);
  SendFrom(*child, R"({"do":"close"})");
  engine.SimulatePrintRequested();
  EXPECT_TRUE(engine.printJobs.empty());
}

}  // namespace

// A frame's window.print(), whatever its site: no job, and one line per
// episode however often the page (reloading or not) has its frames ask.
TEST_F(PrintRequestTest, AFramesPrintPrintsNothingAndIsLoggedOncePerEpisode) {
  platform::headless::ClearLoggedEvents();
  for (int reload = 0; reload < 20; ++reload) {
    MainEngine().SimulateNavigationStarting(MainEngine().CurrentUri());
    MainEngine().SimulatePrintRequested({}, true);
    Headless().RunPending();
  }
  EXPECT_TRUE(MainEngine().printJobs.empty());
  auto lines = Logged("print-refused");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].detail,
            "window.print() in a frame of the main window: a frame prints nothing, nor the page "
            "around it");
  Headless().AdvanceTime(10000);
  lines = Logged("print-refused");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].detail.rfind("17 more in 0 s: window.print() in a frame", 0), 0u)
      << lines[3].detail;
}
