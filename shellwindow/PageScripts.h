#pragma once
// Texts the shell puts into pages: the script run in every loaded document,
// the offline page, and the splash panel's caption.
#include <string>

// Run in every top-level document of the shell's browsers: defines _toSoft(s)
// for posting to the shell, and makes the element "dragTitle" drag the window
// (press and move) and maximise/restore it (second press within 250 ms).
extern const std::string kInjectedPageScript;

// The page shown when the server cannot be reached; stripColorText is written
// unchanged into the style of its draggable strip. Its retry button posts
// {do:"Home"} through _toSoft.
std::string BuildOfflinePage(const std::string& stripColorText);

// The splash caption for the flash text: split at commas (double quotes group),
// pieces joined by LF CR; a text of one piece is used unchanged.
std::string SplashCaption(const std::string& flashText);
