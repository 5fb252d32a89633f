#include "bridge/Speech.h"

std::string SpeakText;

namespace {
// SVSFlagsAsync: Speak returns at once and the voice speaks in the background.
constexpr int kSpeakAsync = 1;
}  // namespace

void SpeakPendingText(platform::IAutomationObject* voice) {
  if (SpeakText.empty()) return;  // nothing audible either way
  if (voice == nullptr) throw platform::EOleError("语音对象不可用");
  voice->Invoke("Speak", {SpeakText, kSpeakAsync});
}
