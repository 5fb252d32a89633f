// Settings as a deployer may write them, applied by the headless shell: the
// main window and its title-bar strip, the splash panel and its wait, child
// windows of every size, the shared dialog and the offline page. Sizes,
// borders, fonts and waits come straight from the file, so every number a
// 32-bit integer can hold must lay out without overflow.
//
// Input: the settings text. The server address of the demo comes first, so
// that child windows open; every other key is the input's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "childwindow/uwin.h"
#include "fuzz/FuzzShell.h"
#include "mainwindow/uMain.h"
#include "shellwindow/WindowTable.h"

namespace {

void Send(TFWIN* child, const std::string& message) {
  platform::TWVBrowser& browser = child != nullptr ? child->WVBrowser1 : FMain()->WVBrowser1;
  if (auto* engine = FuzzShell::EngineOf(browser)) engine->SimulateWebMessage(message);
  FuzzShell::Headless().RunPending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzShell shell(FuzzShell::ServerSettings() + text);
  auto& headless = FuzzShell::Headless();
  if (FMain() == nullptr) return 0;  // the settings stopped the start

  // The main page loads (the splash wait), the window is restored and
  // maximised, a dialog opens over it.
  if (auto* engine = FuzzShell::EngineOf(FMain()->WVBrowser1)) {
    engine->SimulateNavigationCompleted(true);
    engine->SimulateScriptDialog(platform::COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "请输入", "1");
  }
  headless.AdvanceTime(1);
  Send(nullptr, R"({"do":"Max"})");
  Send(nullptr, R"({"do":"Max"})");

  // Children: the default size, the largest and smallest a page can ask,
  // every title-bar button, maximised and restored.
  for (const char* params : {R"({})", R"({"w":2147483647,"h":2147483647,"bt":"3"})",
                             R"({"w":-2147483648,"h":1,"bt":"1,1,1","m":1})"}) {
    const std::int32_t before = WindowCounter;
    Send(nullptr, std::string(R"({"do":"url","url":)") + params + "}");
    if (WindowCounter == before) continue;
    TFWIN* child = dynamic_cast<TFWIN*>(ChildWindows[WindowCounter]);
    if (child == nullptr) continue;
    Send(child, R"({"do":"Max"})");
    Send(child, R"({"do":"Max"})");
  }

  // The server cannot be reached: the offline page.
  if (FMain() != nullptr) {
    if (auto* engine = FuzzShell::EngineOf(FMain()->WVBrowser1)) {
      engine->SimulateNavigationCompleted(false,
                                          platform::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    }
  }
  headless.RunPending();
  headless.AdvanceTime(5000);
  return 0;
}
