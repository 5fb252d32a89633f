#pragma once
// The colour rule of the settings file.
#include <string_view>

#include "platform/toolkit/Color.h"

// Converts "#RRGGBB", "RRGGBB", "#RGB" or "RGB" (either letter case) into a toolkit
// colour value: red in the low byte, then green, then blue. Three digits are
// doubled (58f becomes 5588ff). Any other length, counted in bytes, gives
// clBtnFace; so does a text of the right length that holds characters other than
// base-16 digits, since there is no colour it could sensibly stand for.
platform::TColor ColorFromText(std::string_view text);
