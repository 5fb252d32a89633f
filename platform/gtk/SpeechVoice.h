#pragma once
// "SAPI.SpVoice" on the desktop's speech service (speech-dispatcher): the
// same create-by-name, call-by-name object the shell speaks through.
#include <memory>

#include "platform/toolkit/Automation.h"

namespace platform::gtk {

// Connects to the speech service; throws EOleError with the reason when it
// cannot be reached (nor started).
std::unique_ptr<IAutomationObject> CreateSpeechVoice();

// SpeechVoiceSpeakFlags of the desktop's voice that the object honours.
constexpr int SVSFlagsAsync = 1;         // return at once, speak in the background
constexpr int SVSFPurgeBeforeSpeak = 2;  // drop what is still being spoken

}  // namespace platform::gtk
