#pragma once
// The title-bar strip of the frameless windows: a row of minimise,
// maximise/restore and close cells at the top-right corner. The main window
// and the child windows share these routines.
#include <array>
#include <functional>

#include "forms/TitleStrip.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

// Sizes and shows the strip and its cells from the title-bar settings.
// wanted: minimise, maximise, close; 1 asks for the button, which is then shown
// when its settings switch is on too; of maximise and restore, the maximise
// cell shows (the form's normal state). The caller has placed the strip at the
// right edge of its form first (width 2, left = client width - 2).
void LayoutTitleBar(TitleStrip& strip, const std::array<int, 3>& wanted);

// The settings' form colours on a frameless browser window: the border (its
// width insets the aligned children, a frame in the form colour) and the
// splash or wait panel, which fills the client area.
void ApplyFormColours(platform::TForm& form, platform::TPanel& splash);

// Shows the maximise cell for a normal window and the restore cell for a
// maximised one; when both are hidden (no maximise button) they stay hidden.
void ToggleMaxButtons(TitleStrip& strip, bool maximised);

// The mouse entered or left a glyph: its cell takes the hover colour of the
// glyph's button (by Tag: 0 minimise, 1 maximise, 2 restore, 3 close) or the
// strip's colour again.
void ShowGlyphHover(platform::TControl& glyph);
void HideGlyphHover(platform::TControl& glyph);

// A glyph was clicked (by Tag: 0 minimise, 1 maximise, 2 restore, 3 close);
// minimise is the window's own (the main window minimises the application).
void ClickGlyph(platform::TForm& form, const platform::TControl& glyph,
                const std::function<void()>& minimise);
