// The main browser's event policies: context menu, accelerator keys,
// certificate errors, and the close request with its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shellwindow/BrowserPolicies.h"
#include "tests/unit/support/ShellFixture.h"

namespace {

using namespace platform;

// Feeds simulated browser events and close requests to a running shell and checks what its
// handlers leave behind: remaining menu items, a Handled flag, a certificate action or a pending
// close. The fixture starts the shell during set-up unless StartInSetUp returns false; then the
// test calls StartShell itself, at the moment it needs. The close tests move a simulated clock
// with AdvanceTime, so the edge of the 800 ms wait can be checked to the millisecond.
class ContextMenuTest : public ShellTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(ContextMenuTest, MenuIsEmptiedUnlessRMenuIsEnabled) {
  struct Case {
    std::int32_t rMenu;
    unsigned items;
    unsigned left;
  };
  const Case cases[] = {
      {0, 7, 0},
      {0, 1, 0},
      {0, 0, 0},
      {10119, 7, 0},  // 10119 read, not stored
      {kRMenuEnabledMarker, 7, 7},
      {kRMenuEnabledMarker, 0, 0},
  };
  StartShell();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rMenu << " " << c.items);
    // Changed after the shell has started, so the handler has to read the setting at each event: a
    // copy made at start could not give both 0 and 7 for the same 7 items.
    Settings().sys.rMenu = c.rMenu;
    EXPECT_EQ(MainEngine().SimulateContextMenu(c.items), c.left);
  }
}

class AcceleratorKeyTest : public ShellTest {};

TEST_F(AcceleratorKeyTest, OnlyKeyDownOfPAndF1ToF12IsSwallowed) {
  const unsigned swallowed[] = {0x50, 0x70, 0x71, 0x74, 0x7A, 0x7B};
  // The neighbours of the swallowed keys: O and Q around P, 0x6F just below F1 and 0x7C just above
  // F12. 0x70 + 0x100 has the low byte of F1, so a comparison cut down to one byte would fail
  // here.
  const unsigned passed[] = {0x4F, 0x51, 0x6F, 0x7C, 0x1B, 0x0D, 0x70 + 0x100, 0x30};
  const COREWEBVIEW2_KEY_EVENT_KIND otherKinds[] = {COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP,
                                                    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN,
                                                    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP};
  for (unsigned key : swallowed) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(
        MainEngine().SimulateAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key).Handled);
    for (auto kind : otherKinds) {
      EXPECT_FALSE(MainEngine().SimulateAcceleratorKey(kind, key).Handled) << kind;
    }
  }
  for (unsigned key : passed) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(
        MainEngine().SimulateAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key).Handled);
  }
}

TEST_F(AcceleratorKeyTest, F12IsSwallowedEvenWithDeveloperToolsOn) {
  Settings().sys.rMenu = kRMenuEnabledMarker;
  EXPECT_TRUE(
      MainEngine().SimulateAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x7B).Handled);
}

TEST(CertificateErrorPolicyTest, AlwaysTheBrowsersDefaultAction) {
  for (auto action : {COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT}) {
    TCoreWebView2ServerCertificateErrorDetectedEventArgs args;
    // Each possible action is tried as the starting value, because starting from the default alone
    // could not tell a policy that sets it from one that does nothing.
    args.Action = action;
    ApplyCertificateErrorPolicy(args);
    EXPECT_EQ(args.Action, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
  }
}

class CertificateErrorTest : public ShellTest {};

TEST_F(CertificateErrorTest, MainBrowserKeepsTheDefaultAction) {
  EXPECT_EQ(MainEngine().SimulateCertificateError("https://expired.example/").Action,
            COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
}

// --- close ---

class CloseTest : public ShellTest {
 protected:
  long CloseScripts() {
    const auto& scripts = MainEngine().scripts;
    return std::count(scripts.begin(), scripts.end(), "iClose();");
  }
  // Both parts must hold, so a window that hides early counts as closed even while the application
  // still runs.
  bool Open() { return Main().Visible && !App().Terminated(); }
};

TEST_F(CloseTest, RunsIClose_WaitsEightHundredMillisecondsThenEndsTheApplication) {
  Main().Close();
  EXPECT_EQ(CloseScripts(), 1);
  EXPECT_TRUE(Open());
  Headless().AdvanceTime(799);
  EXPECT_TRUE(Open());
  Headless().AdvanceTime(1);
  EXPECT_FALSE(Main().Visible);
  EXPECT_TRUE(App().Terminated());
  // The close that ends the wait must not run the page's script a second time.
  EXPECT_EQ(CloseScripts(), 1);
  EXPECT_TRUE(Headless().sleeps.empty());  // the wait never blocked the window
}

TEST_F(CloseTest, CloseGlyphGoesThroughTheSameWait) {
  Main().strip.imgCls.FireClick();
  EXPECT_EQ(CloseScripts(), 1);
  EXPECT_TRUE(Open());
  Headless().AdvanceTime(800);
  EXPECT_TRUE(App().Terminated());
}

TEST_F(CloseTest, ASecondCloseDuringTheWaitChangesNothing) {
  Main().Close();
  Headless().AdvanceTime(400);
  Main().strip.imgCls.FireClick();
  Main().Close();
  EXPECT_EQ(CloseScripts(), 1);
  // 400 + 399 = 799 ms after the first request. Had a later request restarted the wait, the window
  // would still be open at 800 ms.
  Headless().AdvanceTime(399);
  EXPECT_TRUE(Open());
  Headless().AdvanceTime(1);  // 800 ms after the first request
  EXPECT_TRUE(App().Terminated());
  EXPECT_FALSE(Headless().HasTimers());
  EXPECT_EQ(CloseScripts(), 1);
}

class CloseWithoutBrowserTest : public ShellTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(CloseWithoutBrowserTest, WindowWithoutBrowserStillClosesAfterTheWait) {
  TWVLoader notStarted;  // never started: its environment is not ready
  {
    ScopedLoader use(&notStarted);
    StartShell();
  }
  // With no engine there is no page to run the closing script, so the wait has to end by itself.
  ASSERT_EQ(Main().WVBrowser1.Engine(), nullptr);
  Main().Close();
  EXPECT_TRUE(Main().Visible);
  Headless().AdvanceTime(800);
  EXPECT_TRUE(App().Terminated());
}

}  // namespace
