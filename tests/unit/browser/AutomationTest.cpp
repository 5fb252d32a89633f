// Late-bound automation objects through the headless backend.
#include <gtest/gtest.h>

#include "platform/toolkit/Automation.h"
#include "tests/unit/support/HeadlessFixture.h"

namespace platform {
namespace {

class AutomationTest : public HeadlessTest {};

TEST_F(AutomationTest, VoiceSpeaksTexts) {
  auto voice = CreateOleObject("SAPI.SpVoice");
  voice->Invoke("Speak", {std::string("请到一号窗口"), 1});
  EXPECT_EQ(Headless().spokenTexts, (std::vector<std::string>{"请到一号窗口"}));
  EXPECT_THROW(voice->Invoke("Pause", {}), EOleError);
}

TEST_F(AutomationTest, CreationFailsForUnknownClassesAndWithoutSpeech) {
  EXPECT_THROW(CreateOleObject("No.Such.Class"), EOleError);
  Headless().speechAvailable = false;
  EXPECT_THROW(CreateOleObject("SAPI.SpVoice"), EOleError);
}

}  // namespace
}  // namespace platform
