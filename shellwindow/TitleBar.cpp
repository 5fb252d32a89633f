#include "shellwindow/TitleBar.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "settings/Settings.h"

using namespace platform;

namespace {

enum { kWantMin = 0, kWantMax = 1, kWantClose = 2 };

// titlebar.btWidth may be any number: three cells and the strip's 2 spare
// pixels always fit in the widest strip a window can have.
int CellWidth(std::int32_t btWidth) { return std::clamp(btWidth, 0, (kMaxPixels - 2) / 3); }

// Widens the strip by the cell's width to the left, so that its right end stays put.
void AddCell(TPanel& strip, TPanel& cell) {
  strip.Width = strip.Width + cell.Width;
  strip.Left = strip.Left - cell.Width;
}

std::optional<TColor> HoverColorOf(const TControl& glyph) {
  const TtitlebarIniVal& bar = Settings().titlebar;
  switch (glyph.Tag) {
    case 0:
      return bar.btMinHoverColor;
    case 1:
    case 2:
      return bar.btMaxHoverColor;
    case 3:
      return bar.btCloseHoverColor;
    default:
      return std::nullopt;
  }
}

}  // namespace

void LayoutTitleBar(TitleStrip& parts, const std::array<int, 3>& wanted) {
  TPanel& strip = parts.pl_task;
  TPanel& minCell = parts.plMin;
  TPanel& maxCell = parts.plMax;
  TPanel& restoreCell = parts.plMax2;
  TPanel& closeCell = parts.plClose;
  const ShellSettings& settings = Settings();
  const TtitlebarIniVal& bar = settings.titlebar;
  const int cellWidth = CellWidth(bar.btWidth);

  strip.ParentColor = false;
  strip.Color = bar.BgColor;
  strip.AutoSize = false;
  strip.Top = bar.barTop;
  strip.Height = bar.barHeight;
  strip.Width = 2;
  strip.Left = std::int64_t{strip.Left} - settings.formBgBorder;  // any 32-bit border

  if (bar.btClose && wanted[kWantClose] == 1) {
    closeCell.Width = cellWidth;
    closeCell.Visible = true;
    AddCell(strip, closeCell);
  }
  if (bar.btMax && wanted[kWantMax] == 1) {
    maxCell.Width = cellWidth;
    restoreCell.Width = cellWidth;
    // One place for the two cells, so only one ever shows: the maximise
    // cell for the normal state every form is laid out in; ToggleMaxButtons
    // swaps them once the window is maximised (a window that never is, as
    // under a window manager that does not maximise, keeps this one).
    maxCell.Visible = true;
    restoreCell.Visible = false;
    AddCell(strip, maxCell);
  }
  if (bar.btMin && wanted[kWantMin] == 1) {
    minCell.Width = cellWidth;
    minCell.Visible = true;
    AddCell(strip, minCell);
  }
  strip.Visible = strip.Width > 2;
}

void ApplyFormColours(TForm& form, TPanel& splash) {
  const ShellSettings& settings = Settings();
  form.Color = settings.formBgColor;
  form.BorderWidth = settings.formBgBorder;
  splash.Align = TAlign::alClient;
  splash.Color = settings.flash.bgColor;
  splash.Font.Color = settings.flash.textColor;
}

void ToggleMaxButtons(TitleStrip& strip, bool maximised) {
  TPanel& maxCell = strip.plMax;
  TPanel& restoreCell = strip.plMax2;
  if (!maxCell.Visible && !restoreCell.Visible) return;
  maxCell.Visible = !maximised;
  restoreCell.Visible = maximised;
}

void ShowGlyphHover(TControl& glyph) {
  TControl* cell = glyph.Parent();
  std::optional<TColor> color = HoverColorOf(glyph);
  if (cell == nullptr || !color) return;
  cell->ParentColor = false;
  cell->Color = *color;
}

void HideGlyphHover(TControl& glyph) {
  if (TControl* cell = glyph.Parent()) cell->ParentColor = true;
}

void ClickGlyph(platform::TForm& form, const platform::TControl& glyph,
                const std::function<void()>& minimise) {
  using namespace platform;
  switch (glyph.Tag) {
    case 0:
      minimise();
      break;
    case 1:
      ShowWindow(form.Handle(), SW_SHOWMAXIMIZED);
      break;
    case 2:
      ShowWindow(form.Handle(), SW_SHOWNORMAL);
      break;
    case 3:
      form.Close();
      break;
    default:
      break;
  }
}
