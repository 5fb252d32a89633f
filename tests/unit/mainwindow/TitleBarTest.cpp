// The main window's frame: size limits, title-bar strip, glyph clicks and
// hovers, splash caption and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "childwindow/uwin.h"
#include "shellwindow/TitleBar.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/ShellFixture.h"

namespace {

using platform::TWindowState;

// Checks how the main window builds and rearranges its frame, through a started shell and by
// calling LayoutTitleBar and ToggleMaxButtons on bare layouts. The settings are applied while the
// forms are created, so tests that change them postpone StartShell. Maximise and restore share one
// place in the strip: the layout reserves it, and later changes of the window state swap the cell
// that shows there. Expected positions are written out for a simulated work area of 1920 by 1040
// unless a test sets its own.
class MainWindowTest : public ShellTest {};

// The first pixel past the control. A cell that ends flush with its strip therefore has a right
// end equal to the strip's width, as with 98 + 48 = 146.
int RightEnd(const platform::TControl& control) { return control.Left + control.Width; }

TEST_F(MainWindowTest, DefaultStripShowsMinimiseRestoreCloseAtTheTopRight) {
  ASSERT_EQ(Main().WindowState(), TWindowState::wsMaximized);
  const platform::TPanel& strip = Main().strip.pl_task;
  EXPECT_TRUE(strip.Visible);
  EXPECT_EQ(strip.Width, 2 + 3 * 48);
  EXPECT_EQ(strip.Height, 38);
  EXPECT_EQ(strip.Top, 3);
  // 5 is the window's border and 146 the strip's own width, 2 + 3 * 48, so the strip ends where
  // the border begins.
  EXPECT_EQ(strip.Left, Main().ClientWidth() - 5 - 146);
  EXPECT_EQ(strip.Color, Settings().titlebar.BgColor);
  // A strip that followed its parent's colour would show the form's background instead of the
  // title bar's.
  EXPECT_FALSE(strip.ParentColor);

  EXPECT_TRUE(Main().strip.plMin.Visible);
  EXPECT_FALSE(Main().strip.plMax.Visible);
  EXPECT_TRUE(Main().strip.plMax2.Visible);
  EXPECT_TRUE(Main().strip.plClose.Visible);
  // Left to right: minimise, restore, close, with the 2 spare pixels on the left.
  EXPECT_EQ(Main().strip.plMin.Left, 2);
  // 2 + 48 = 50, directly after minimise: the hidden maximise cell takes up no room of its own.
  EXPECT_EQ(Main().strip.plMax2.Left, 50);
  EXPECT_EQ(Main().strip.plClose.Left, 98);
  EXPECT_EQ(RightEnd(Main().strip.plClose), strip.Width);
}

TEST_F(MainWindowTest, CreationAppliesColoursBorderAndSplashFont) {
  const ShellSettings& s = Settings();
  EXPECT_EQ(WindowCounter, 1);
  EXPECT_EQ(Main().Color, s.formBgColor);
  EXPECT_EQ(Main().BorderWidth, 5);
  // The border frames the browser area and the splash panel.
  const platform::TRect inner{5, 5, Main().Width - 10, Main().Height - 10};
  EXPECT_EQ(Main().WVWindowParent1.BoundsRect(), inner);
  EXPECT_EQ(Main().Panel1.BoundsRect(), inner);
  EXPECT_EQ(Main().Panel1.Color, s.flash.bgColor);
  EXPECT_EQ(Main().Panel1.Font.Color, s.flash.textColor);
  EXPECT_EQ(Main().Panel1.Font.Size(), 28);
  EXPECT_EQ(Main().pl_right.Font.Color, s.flash.textColor);
  EXPECT_TRUE(Main().Panel1.Visible);
  // The default splash text has a comma between its two halves, which the caption shows as a line
  // break.
  EXPECT_EQ(Main().Panel1.Caption.Get(), "正在加载中\n\r敬请稍候....");
  EXPECT_NE(Main().Voice, nullptr);
}

TEST_F(MainWindowTest, RestoreAndMaximiseClicksSwapCellsAndSizes) {
  Main().strip.imgMax2.FireClick();  // restore
  EXPECT_EQ(Main().WindowState(), TWindowState::wsNormal);
  // Created at the smaller of the settings and the work area, centred on it.
  EXPECT_EQ(Main().BoundsRect(), (platform::TRect{560, 220, 800, 600}));
  EXPECT_TRUE(Main().strip.plMax.Visible);
  EXPECT_FALSE(Main().strip.plMax2.Visible);
  // The strip has to travel with the right edge, so the same distance is checked after each change
  // of size.
  EXPECT_EQ(RightEnd(Main().strip.pl_task), Main().ClientWidth() - 5);

  Main().strip.imgMax.FireClick();  // maximise
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
  EXPECT_EQ(Main().Width, 1920);
  EXPECT_EQ(Main().Height, 1040);
  EXPECT_FALSE(Main().strip.plMax.Visible);
  EXPECT_TRUE(Main().strip.plMax2.Visible);
  EXPECT_EQ(RightEnd(Main().strip.pl_task), Main().ClientWidth() - 5);
}

TEST_F(MainWindowTest, MinimiseClickMinimisesTheApplication) {
  Main().strip.imgMin.FireClick();
  // The click goes to the application as a whole and not just to this form, which is what lets the
  // other windows go down with it.
  EXPECT_EQ(Headless().applicationMinimized, 1);
}

TEST_F(MainWindowTest, ASecondLaunchBringsTheMinimisedFamilyBackAndFocusesTheMainWindow) {
  auto* other = App().CreateForm<platform::TForm>(nullptr, "other");
  other->SetBounds(0, 0, 400, 300);
  other->Show();
  Main().strip.imgMin.FireClick();
  // Queued work has to run before the states are read. The asserts below make sure the message
  // really meets a minimised family.
  Headless().RunPending();
  ASSERT_EQ(Main().WindowState(), TWindowState::wsMinimized);
  ASSERT_EQ(other->WindowState(), TWindowState::wsMinimized);

  platform::SendMessage(Main().Handle(), WM_SHOWRUNNINGCOPY, 0, 0);
  Headless().RunPending();
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized) << "back as it was";
  // Each window returns to the state it had before: the main window maximised, this one normal.
  EXPECT_EQ(other->WindowState(), TWindowState::wsNormal);
  // Both windows come back, but only the main one is raised and focused.
  EXPECT_EQ(Headless().presentedForms, std::vector<std::string>{Main().Name()});

  // Up already: raised and focused all the same.
  platform::SendMessage(Main().Handle(), WM_SHOWRUNNINGCOPY, 0, 0);
  EXPECT_EQ(Headless().presentedForms.size(), 2u);
}

TEST_F(MainWindowTest, MaximisedHeightNeverExceedsTheWorkArea) {
  EXPECT_EQ(Main().ConstraintsMaxHeight, 1040);
  EXPECT_LE(Main().Height, 1040);
  Main().strip.imgMax2.FireClick();
  // The limit also holds for a height assigned directly to the restored window: 5000 is cut to
  // 1040.
  Main().Height = 5000;
  EXPECT_EQ(Main().Height, 1040);
}

// Settings that differ per test, applied before the forms exist.
class MainWindowSettingsTest : public ShellTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(MainWindowSettingsTest, MaximiseSwitchedOffNeverShowsMaximiseOrRestore) {
  Settings().titlebar.btMax = false;
  StartShell();
  // Only minimise and close get a place, 2 + 2 * 48 = 98, so no gap is left where maximise would
  // be.
  EXPECT_EQ(Main().strip.pl_task.Width, 2 + 2 * 48);
  EXPECT_EQ(RightEnd(Main().strip.pl_task), Main().ClientWidth() - 5);
  EXPECT_TRUE(Main().strip.plMin.Visible);
  EXPECT_TRUE(Main().strip.plClose.Visible);
  for (TWindowState state : {TWindowState::wsNormal, TWindowState::wsMaximized}) {
    // A change of state normally swaps the two cells. With the button switched off it must not
    // bring either of them back.
    Main().SetWindowState(state);
    EXPECT_FALSE(Main().strip.plMax.Visible);
    EXPECT_FALSE(Main().strip.plMax2.Visible);
  }
}

TEST_F(MainWindowSettingsTest, OversizedMinimumSizeIsLimitedByTheWorkArea) {
  // The work area and the minimum sizes must be in place before StartShell, since the window's
  // created size is worked out from them.
  Headless().workArea = {0, 0, 1366, 728};
  Settings().sys.minWidth = 5000;
  Settings().sys.minHeight = 5000;
  StartShell();
  EXPECT_EQ(Main().Height, 728);  // maximised
  Main().strip.imgMax2.FireClick();
  // The smaller value wins on each axis: 1366 rather than 5000 here, and 728 rather than 5000 for
  // the height.
  EXPECT_EQ(Main().Width, 1366);
  EXPECT_EQ(Main().Height, 728);
}

TEST_F(MainWindowSettingsTest, RuntimeNotReadyLeavesTheWindowUnmaximisedWithItsMessage) {
  platform::TWVLoader notStarted;  // never started: its environment is not ready
  {
    // The replacement loader is in use only within this block, while the window is created. The
    // loader itself is declared outside and so outlives the start.
    ScopedLoader use(&notStarted);
    StartShell();
  }

  EXPECT_EQ(Main().Panel1.Caption.Get(), "无法加载,请关闭后再打开....");
  EXPECT_EQ(Main().WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(Main().BoundsRect(), (platform::TRect{560, 220, 800, 600}));
  EXPECT_EQ(Main().WVBrowser1.Engine(), nullptr);
  // Six waits of length 1, not the two values 6 and 1: the start polls the loader for a bounded
  // time and then gives up, leaving the window open with its message.
  EXPECT_EQ(Headless().sleeps, std::vector<int>(6, 1));
  EXPECT_TRUE(Main().strip.pl_task.Visible);  // the title-bar buttons still work
}

// A main window that is not maximised when it shows (no browser runtime, or a
// window manager that ignores the request) still shows three cells in the
// strip's three places: minimise, maximise (not restore) and close.
struct UnmaximisedShow {
  const char* how;
  bool runtimeReady;
  bool windowManagerMaximizes;
};

class UnmaximisedShowTest : public ShellTest, public testing::WithParamInterface<UnmaximisedShow> {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_P(UnmaximisedShowTest, StripHasOneMaximiseCellFromTheStart) {
  Headless().windowManagerMaximizes = GetParam().windowManagerMaximizes;
  platform::TWVLoader notStarted;  // never started: its environment is not ready
  {
    // When the runtime is to be ready, the loader already in use is put in again, so both cases
    // run through the same code.
    ScopedLoader use(GetParam().runtimeReady ? platform::GlobalWebView2Loader : &notStarted);
    StartShell();
  }
  // The case is only meaningful if the window really failed to maximise, hence an assert before
  // the cells are looked at.
  ASSERT_EQ(Main().WindowState(), TWindowState::wsNormal);
  EXPECT_TRUE(Main().strip.plMin.Visible);
  EXPECT_TRUE(Main().strip.plMax.Visible);
  EXPECT_FALSE(Main().strip.plMax2.Visible);
  EXPECT_TRUE(Main().strip.plClose.Visible);
  // Left to right inside the strip, as the maximised window shows them.
  EXPECT_EQ(Main().strip.plMin.Left, 2);
  // The same place restore has in a maximised window. If both cells were shown, close would be
  // pushed from 98 to 146.
  EXPECT_EQ(Main().strip.plMax.Left, 50);
  EXPECT_EQ(Main().strip.plClose.Left, 98);
}

INSTANTIATE_TEST_SUITE_P(Shows, UnmaximisedShowTest,
                         testing::Values(UnmaximisedShow{"runtime not ready", false, true},
                                         UnmaximisedShow{"window manager does not maximise", true,
                                                         false}),
                         [](const testing::TestParamInfo<UnmaximisedShow>& info) {
                           // Test names may not contain spaces, so the text in how cannot serve as
                           // one. The flag differs between the two rows and keeps the names
                           // unique; another row would need a name of its own.
                           return info.param.runtimeReady
                                      ? std::string("WindowManagerDoesNotMaximise")
                                      : std::string("RuntimeNotReady");
                         });

TEST_F(MainWindowSettingsTest, ReadyRuntimeNeedsNoPolling) {
  StartShell();
  // The loader is asked before the first wait, so a ready runtime costs no delay.
  EXPECT_TRUE(Headless().sleeps.empty());
  EXPECT_NE(Main().WVBrowser1.Engine(), nullptr);
}

TEST_F(MainWindowSettingsTest, MissingSpeechIsReportedOnceAndTheWindowOpens) {
  Headless().speechAvailable = false;
  StartShell();
  // Speech is optional: the pointer stays null for the whole run, and code that uses it has to
  // allow for that.
  EXPECT_EQ(Main().Voice, nullptr);
  ASSERT_EQ(Headless().messageBoxes.size(), 1u);
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);
  EXPECT_NE(Main().WVBrowser1.Engine(), nullptr);
}

// LayoutTitleBar on its own, over the switches and the wanted buttons.
class LayoutTitleBarTest : public ShellTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(LayoutTitleBarTest, ShowsTheButtonsThatAreSwitchedOnAndWanted) {
  struct Case {
    bool btMin, btMax, btClose;
    std::array<int, 3> wanted;
    bool min, max, close;  // cells shown
  };
  const Case cases[] = {
      {true, true, true, {1, 1, 1}, true, true, true},
      {true, false, true, {1, 1, 1}, true, false, true},
      {false, false, false, {1, 1, 1}, false, false, false},
      {true, true, true, {0, 0, 1}, false, false, true},
      {true, true, true, {0, 1, 1}, false, true, true},
      {true, true, true, {0, 0, 0}, false, false, false},
      {false, true, true, {1, 1, 1}, false, true, true},
      {true, true, true, {2, 1, -1}, false, true, false},  // only 1 asks for a button
  };
  // All four values differ from the defaults checked above (5, 48, 3 and 38), so a layout with
  // those numbers built in would fail.
  Settings().formBgBorder = 4;
  Settings().titlebar.btWidth = 30;
  Settings().titlebar.barTop = 1;
  Settings().titlebar.barHeight = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.btMin << c.btMax << c.btClose << " wanted " << c.wanted[0]
                                    << c.wanted[1] << c.wanted[2]);
    Settings().titlebar.btMin = c.btMin;
    Settings().titlebar.btMax = c.btMax;
    Settings().titlebar.btClose = c.btClose;
    // A new form for each case, so cells shown or hidden by one case cannot affect the next.
    TFMainLayout form;
    form.Width = 700;
    // Starts as an empty strip, just the 2 spare pixels at the right edge. With all three cells it
    // grows to 2 + 3 * 30 = 92 and its left edge moves to 700 - 4 - 92 = 604.
    form.strip.pl_task.Width = 2;
    form.strip.pl_task.Left = form.ClientWidth() - 2;
    LayoutTitleBar(form.strip, c.wanted);

    const int shown = c.min + c.max + c.close;
    EXPECT_EQ(form.strip.pl_task.Width, 2 + shown * 30);
    // A strip without cells still has its 2 pixels of width, so it must be hidden or a sliver of
    // it would show.
    EXPECT_EQ(form.strip.pl_task.Visible, shown > 0);
    EXPECT_EQ(RightEnd(form.strip.pl_task), 700 - 4);
    EXPECT_EQ(form.strip.pl_task.Top, 1);
    EXPECT_EQ(form.strip.pl_task.Height, 25);
    EXPECT_EQ(form.strip.plMin.Visible, c.min);
    EXPECT_EQ(form.strip.plMax.Visible, c.max);
    EXPECT_FALSE(form.strip.plMax2.Visible);  // one place: restore shows once maximised
    EXPECT_EQ(form.strip.plClose.Visible, c.close);
  }
}

TEST(ToggleMaxButtonsTest, ShowsTheCellForTheStateUnlessBothAreOff) {
  TFMainLayout form;
  // Both cells start visible, so the first call has to hide one and not merely show the other.
  form.strip.plMax.Visible = true;
  form.strip.plMax2.Visible = true;
  ToggleMaxButtons(form.strip, true);
  EXPECT_FALSE(form.strip.plMax.Visible);
  EXPECT_TRUE(form.strip.plMax2.Visible);
  ToggleMaxButtons(form.strip, false);
  EXPECT_TRUE(form.strip.plMax.Visible);
  EXPECT_FALSE(form.strip.plMax2.Visible);

  // Restore is already hidden by the call before, so now both are off. That stands for a button
  // that is switched off, and neither state may show a cell again.
  form.strip.plMax.Visible = false;
  for (bool maximised : {true, false}) {
    ToggleMaxButtons(form.strip, maximised);
    EXPECT_FALSE(form.strip.plMax.Visible);
    EXPECT_FALSE(form.strip.plMax2.Visible);
  }
}

}  // namespace
