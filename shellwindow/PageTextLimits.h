#pragma once
// How much of a text from a page the shell hands on to the desktop. A page
// can post a text of any length; the desktop cannot take every one (the X
// server refuses a window title longer than one request, and GTK then ends
// the program; a label lays out and draws every character it is given; the
// speech service reads a text to its end). Each text is cut to its limit at
// the start of a character, so that what is shown or said is its beginning.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system/Utf8Text.h"

// A title bar shows a few dozen characters: 1 KiB is some 340 Chinese ones.
inline constexpr std::size_t kMostTitleBytes = 1024;
// A dialog's message fills its box long before 32 KiB (some 10,000 characters).
inline constexpr std::size_t kMostDialogTextBytes = 32 * 1024;
// A prompt's default is one line of answer: 4 KiB is more than its field shows.
inline constexpr std::size_t kMostPromptValueBytes = 4 * 1024;
// A call to the desk is a sentence or two: 12 KiB is some 4,000 characters.
inline constexpr std::size_t kMostSpeechBytes = 12 * 1024;

// The beginning of text of at most mostBytes bytes, never splitting a
// character; a new string of that size (never the capacity of a longer one).
inline std::string CutPageText(std::string_view text, std::size_t mostBytes) {
  return std::string(text.substr(0, platform::Utf8CutAt(text, mostBytes)));
}
