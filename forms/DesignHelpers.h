#pragma once
// Small helpers the stored layouts share.
#include <string>

#include "platform/toolkit/Controls.h"

namespace forms_detail {

// A title-bar glyph: fills its cell, centred picture, hand cursor.
void SetUpGlyph(platform::TImage& image, int tag, const std::string& picture);

}  // namespace forms_detail
