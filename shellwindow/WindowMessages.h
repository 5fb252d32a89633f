#pragma once
// The shell's private window messages, posted between its forms.
#include "platform/toolkit/Forms.h"

constexpr unsigned WM_SHOWCHILDMODAL = platform::WM_USER + 2;   // wParam: child window number
constexpr unsigned WM_FOCUSPAGE = platform::WM_USER + 4;        // give the browser the focus
constexpr unsigned WM_SPEAKTEXT = platform::WM_USER + 5;        // speak SpeakText
constexpr unsigned WM_GOHOME = platform::WM_USER + 6;           // reload the server address
constexpr unsigned WM_SHOWRUNNINGCOPY = platform::WM_USER + 7;  // a second launch: come up
