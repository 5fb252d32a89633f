// Opening a child window for a page: sizes, title, number, title-bar buttons
// and how it is shown.
#include <array>
#include <cstdint>
#include <string>

#include "bridge/NewWindowRequest.h"
#include "bridge/PageParams.h"
#include "childwindow/uwin.h"
#include "platform/browser/WVLoader.h"
#include "platform/toolkit/StringList.h"
#include "settings/Settings.h"
#include "shellwindow/PageTextLimits.h"
#include "shellwindow/TitleBar.h"
#include "shellwindow/WindowMessages.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

constexpr char kDefaultTitle[] = "欢迎使用";

// Minimise, maximise, close, from "bt": one byte "1" (close), "2" (maximise
// and close) or "3" (all three); a longer text is a list of three numbers.
std::array<int, 3> TitleBarFlags(const std::string& bt) {
  std::array<int, 3> flags{0, 0, 0};
  if (bt.size() == 1) {
    switch (bt[0]) {
      case '1':
        flags = {0, 0, 1};
        break;
      case '2':
        flags = {0, 1, 1};
        break;
      case '3':
        flags = {1, 1, 1};
        break;
      default:
        break;
    }
  } else if (bt.size() > 1) {
    const auto items = SplitDelimited(bt, ',', TDelimiterMode::Default);
    for (std::size_t i = 0; i < flags.size() && i < items.size(); ++i) {
      flags[i] = ParseWholeNumber(items[i]).value_or(0);
    }
  }
  return flags;
}

// Pages give sizes in units of 10 pixels; a size the sizing window cannot
// hold becomes its size less 8. Worked in 64 bits: the page's numbers are
// any 32-bit value.
int WindowSize(std::int32_t units, std::int32_t fallbackUnits, int sizingWindowSize) {
  std::int64_t pixels = (units < 1 ? fallbackUnits : units) * std::int64_t{10};
  if (pixels >= sizingWindowSize) pixels = sizingWindowSize - 8;
  return static_cast<int>(pixels);
}

// Owned by the window that asked for it when that window owns its
// children, else by the application (which frees the forms it owns when the
// run ends).
TFWIN* CreateChildForm(TForm* owner) {
  if (owner == nullptr && Application != nullptr) return Application->CreateForm<TFWIN>(nullptr);
  auto* form = new TFWIN(owner);
  form->FireCreate();
  return form;
}

}  // namespace

void OpenChildWindow(const nlohmann::json& params, std::int32_t openerNumber,
                     ShellWindow& requester) {
  std::string path = ReadParamText(params, "u");
  const std::int32_t w = ReadParamInteger(params, "w");
  const std::int32_t h = ReadParamInteger(params, "h");
  const std::int32_t m = ReadParamInteger(params, "m");
  // The desktop refuses a title of megabytes (and GTK then ends the program).
  std::string title = ReadParamText(params, "t", kMostTitleBytes);
  if (path.empty()) path = "/";

  // A child only ever shows the server's pages.
  if (!StaysOnServerOrigin(path)) return;
  // Numbers are never reused and the table ends at the last one: no more windows.
  if (ChildNumbersUsedUp()) return;

  TForm& sizing = requester.Form();
  const int width = WindowSize(w, 60, sizing.Width);
  const int height = WindowSize(h, 80, sizing.Height);
  if (title.size() < 2) title = kDefaultTitle;

  TFWIN* form = CreateChildForm(requester.OwnerOfChildren());
  const std::int32_t number = form->Number();

  form->Caption = title;
  form->TabStop = false;
  form->SetName("Form" + std::to_string(number));
  form->OpenerNumber = openerNumber;
  form->Tag = number;
  form->Height = height;
  form->Width = width;
  form->WVBrowser1.Tag = number;
  form->Position = TPosition::poOwnerFormCenter;
  ApplyFormColours(*form, form->Panel1);
  form->strip.pl_task.Width = 2;
  form->strip.pl_task.Left = form->ClientWidth() - 2;

  const std::array<int, 3> flags = TitleBarFlags(ReadParamText(params, "bt"));
  form->PagePath = path;
  LayoutTitleBar(form->strip, flags);

  if (GlobalWebView2Loader == nullptr || !GlobalWebView2Loader->RuntimeReady()) {
    ShowMessage("Error open windows" + (GlobalWebView2Loader != nullptr
                                            ? GlobalWebView2Loader->LoaderErrorText()
                                            : std::string()));
  }

  if (m == 1) {
    PostMessage(sizing.Handle(), WM_SHOWCHILDMODAL, static_cast<std::uintptr_t>(number), 0);
  } else {
    form->Show();
  }
}
