#pragma once
// How the GTK backend paints the controls it draws itself (panels, images,
// labels, the form's own area) and turns model texts into GTK's.
#include <cairo.h>

#include <string>
#include <string_view>

#include "platform/toolkit/Controls.h"

namespace platform::gtk {

// Line breaks as the toolkit wrote them (CR LF, LF CR, lone CR or LF) as
// single line feeds: one line break each, as the desktop toolkit draws them.
std::string NormalizeLineBreaks(std::string_view text);

// A caption with '&' marking the accelerator ("&O OK") as a GTK mnemonic
// label ("_O OK"): "&&" is a plain '&', a '_' of the caption stays one.
std::string MnemonicLabel(std::string_view caption);

// Paints control (its own area, width x height at 0,0): background, then the
// caption or the picture. Panels centre their caption vertically, labels start
// at the top; images and labels are transparent (they show their parent's colour).
void PaintControl(cairo_t* cr, const TControl& control, int width, int height);

}  // namespace platform::gtk
