#pragma once
// Fixture of the bridge and child-window tests: the shell started with the
// server address "http://127.0.0.1:17841/tolls" (selector 1), pages posting
// from the main window or from child windows.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "childwindow/uwin.h"
#include "protect/Encode.h"
#include "tests/unit/support/ShellFixture.h"

class BridgeTest : public ShellTest {
 protected:
  static constexpr char kServer[] = "http://127.0.0.1:17841/tolls";

  void ConfigureSettings(ShellSettings& settings) override {
    settings.sys.bul = 1;
    settings.sys.bu = EncodeProtectedText("http://127.0.0.1");
  }

  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ServerAddress(), kServer);
  }

  // A page message from the page the window shows (its last navigation).
  void SendFromMain(const std::string& json) { MainEngine().SimulateWebMessage(json); }
  void SendFrom(TFWIN& child, const std::string& json) { EngineOf(child).SimulateWebMessage(json); }
  static std::string Message(const std::string& command, const nlohmann::json& params) {
    return nlohmann::json{{"do", command}, {command, params}}.dump();
  }

  // Opens a child window through "url" from the main window's page (or from
  // child's page) and runs the loop, so that its browser is created and has
  // navigated. Answers the new window (null when none opened).
  TFWIN* OpenChild(const nlohmann::json& params, TFWIN* from = nullptr) {
    const std::int32_t before = WindowCounter;
    const std::string message = Message("url", params);
    if (from != nullptr) {
      SendFrom(*from, message);
    } else {
      SendFromMain(message);
    }
    Headless().RunPending();
    return WindowCounter == before ? nullptr : ChildAt(WindowCounter);
  }

  // How many times script was run in the engine's page.
  static int CountScript(const platform::headless::HeadlessBrowserEngine& engine,
                         const std::string& script) {
    int count = 0;
    for (const std::string& s : engine.scripts) count += s == script ? 1 : 0;
    return count;
  }
  // The scripts run in a page that call its function name(...).
  static std::vector<std::string> CallsOf(const platform::headless::HeadlessBrowserEngine& engine,
                                          const std::string& name) {
    std::vector<std::string> calls;
    for (const std::string& s : engine.scripts) {
      if (s.rfind(name + "(", 0) == 0) calls.push_back(s);
    }
    return calls;
  }
};
