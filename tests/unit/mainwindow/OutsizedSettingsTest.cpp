// Settings may hold any 32-bit number. The windows built from them (main
// window, child windows, the shared dialog) still get sizes that make sense:
// nothing overflows on the way (this test also runs in the sanitizer build,
// which stops at any overflow), sizes are never negative, the browser area
// stays inside its window and the title-bar cells inside their strip.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/unit/support/BridgeFixture.h"

namespace {

using platform::TControl;
using platform::TForm;

struct Outsized {
  const char* ini;  // added to the defaults
};

std::ostream& operator<<(std::ostream& out, const Outsized& c) { return out << c.ini; }

class OutsizedSettingsTest : public BridgeTest, public testing::WithParamInterface<Outsized> {
 protected:
  bool StartInSetUp() const override { return false; }

  void StartWith(const std::string& ini) {
    LoadSettingsText(ini);
    ConfigureSettings(Settings());  // the server address of the fixture
    StartShell();
  }

  // Sizes of every control are never negative, and never beyond what a
  // window system takes.
  static void ExpectSaneSizes(const TControl& control, const std::string& path) {
    const std::string where = path + "/" + control.Name();
    for (int size : {control.Width.Get(), control.Height.Get(), control.BorderWidth.Get()}) {
      EXPECT_GE(size, 0) << where;
      EXPECT_LE(size, platform::kMaxPixels) << where;
    }
    for (const TControl* child : control.Children()) ExpectSaneSizes(*child, where);
  }

  // The browser area fills the form inside its border, and the title-bar
  // cells that show lie inside their strip, at its right end.
  template <class Form>
  static void ExpectSaneFrame(const Form& form, const std::string& where) {
    ExpectSaneSizes(form, where);
    const platform::TRect host = form.WVWindowParent1.BoundsRect();
    if (host.Width > 0 && host.Height > 0) {
      EXPECT_GE(host.Left, 0) << where;
      EXPECT_GE(host.Top, 0) << where;
      EXPECT_LE(std::int64_t{host.Left} + host.Width, form.Width) << where;
      EXPECT_LE(std::int64_t{host.Top} + host.Height, form.Height) << where;
    }
    std::int64_t cells = 0;
    for (const platform::TPanel* cell :
         {&form.strip.plMin, &form.strip.plMax, &form.strip.plMax2, &form.strip.plClose}) {
      if (!cell->Visible) continue;
      cells += cell->Width;
      EXPECT_GE(cell->Left, 0) << where << "/" << cell->Name();
      EXPECT_LE(std::int64_t{cell->Left} + cell->Width, form.strip.pl_task.Width) << where;
    }
    if (form.strip.pl_task.Visible) {
      EXPECT_EQ(2 + cells, form.strip.pl_task.Width) << where;
    }
  }
};

TEST_P(OutsizedSettingsTest, WindowsStayLaidOutSanely) {
  StartWith(GetParam().ini);
  ExpectSaneFrame(Main(), "main");
  // The splash font: positive points give a positive height.
  EXPECT_EQ(Main().Panel1.Font.Height > 0, Settings().flash.textSize > 0);

  SendFromMain(R"({"do":"Max"})");  // restored to its created size
  ExpectSaneFrame(Main(), "restored");
  Main().NativeBoundsChanged(INT_MIN / 2, INT_MAX / 2, 3, 2);
  ExpectSaneFrame(Main(), "shrunk");
  SendFromMain(R"({"do":"Max"})");
  ExpectSaneFrame(Main(), "maximised");

  // Children: sizes from the page at the ends of the 32-bit range, and a
  // child of a child sized by it.
  TFWIN* wide = OpenChild({{"w", INT_MAX}, {"h", INT_MIN}, {"bt", "3"}});
  ASSERT_NE(wide, nullptr);
  ExpectSaneFrame(*wide, "child");
  TFWIN* inner = OpenChild({{"w", INT_MAX / 10 + 1}, {"h", 1}, {"bt", "1,1,1"}}, wide);
  ASSERT_NE(inner, nullptr);
  ExpectSaneFrame(*inner, "child of child");
  SendFrom(*inner, R"({"do":"Max"})");
  ExpectSaneFrame(*inner, "maximised child");

  // The shared dialog, laid out while it is up.
  bool shown = false;
  AnswerDialogs([&shown](TFMyDialogs& dialog) {
    shown = true;
    ExpectSaneSizes(dialog, "dialog");
    dialog.Close();
  });
  MainEngine().SimulateScriptDialog(platform::COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "金额?", "1");
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OutsizedSettingsTest,
    testing::Values(
        Outsized{"[flash]\ntextSize=22369622"},  // points x 96
        Outsized{"[flash]\ntextSize=-2147483648"}, Outsized{"[flash]\ntextSize=2147483647"},
        Outsized{"[form]\nbgBorder=1073741824"},  // 2 x border
        Outsized{"[form]\nbgBorder=2147483647"}, Outsized{"[form]\nbgBorder=-2147483648"},
        Outsized{"[titlebar]\nbtWidth=2147483647"}, Outsized{"[titlebar]\nbtWidth=-2147483648"},
        Outsized{"[titlebar]\nbarHeight=-2147483648"}, Outsized{"[titlebar]\nbarHeight=2147483647"},
        Outsized{"[titlebar]\nbarTop=-2147483648"}, Outsized{"[titlebar]\nbarTop=2147483647"},
        Outsized{"[sys]\nminWidth=-2147483648"}, Outsized{"[sys]\nminHeight=-2147483648"},
        Outsized{"[sys]\nminWidth=2147483647\nminHeight=2147483647"},
        Outsized{"[form]\nbgBorder=-2147483648\n[titlebar]\nbtWidth=2147483647\n"
                 "barHeight=-2147483648\nbarTop=2147483647\n[sys]\n"
                 "minWidth=-2147483648\nminHeight=2147483647\n[flash]\n"
                 "textSize=22369622"}));

}  // namespace
