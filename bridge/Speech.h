#pragma once
// Speech: the "Speak" command stores its text here and posts WM_SPEAKTEXT to
// the main window, whose handler speaks whatever the slot holds by then.
#include <string>

#include "platform/toolkit/Automation.h"

// The one text slot of the process: only the latest text is kept.
extern std::string SpeakText;

// Speaks SpeakText through voice in the background (Speak with the
// asynchronous flag; an empty text is silent). Throws platform::EOleError
// when there is no voice (it could not be created at start-up), whatever the
// text, or the voice fails at once; the toolkit's error report shows it.
void SpeakPendingText(platform::IAutomationObject* voice);
