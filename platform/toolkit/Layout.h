#pragma once
// The toolkit's layout: places the aligned children of a control in its
// client rectangle and moves anchored children when the control is resized.
#include "platform/toolkit/Controls.h"

namespace platform {

// The client rectangle of a control: its own size inset by BorderWidth.
TRect ClientRectOf(const TControl& control);

// Lays out the children of parent (and, below them, their children). Writes
// the children's bounds quietly; the caller tells the backend.
void ArrangeChildren(TControl& parent);

}  // namespace platform
