#include "bridge/Speech.h"

std::string SpeakText;

namespace {
// SVSFlagsAsync: Speak returns at once and the voice speaks in the background.
constexpr int kSpeakAsync = 1;
}  // namespace

// Every WM_SPEAKTEXT without a voice fails, an empty text too. An empty text
// still goes to the voice: it speaks nothing, but a voice whose service
// cannot be reached reports that.
void SpeakPendingText(platform::IAutomationObject* voice) {
  if (voice == nullptr) throw platform::EOleError("语音对象不可用");
  voice->Invoke("Speak", {SpeakText, kSpeakAsync});
}
