// The shell as it ships (its start-up sequence and forms, unchanged) with one
// message more on the main window: {do:"echo", echo:N} calls the page's pong(N).
// No page message of the shell answers at once, so this is how the benchmarks
// time page-to-shell-to-page round trips over the shell's own bridge. The echo
// does what every command does first (sender check, JSON reading) and answers
// as the callbacks do (ExecuteScript); every other message goes to the shell.
//
// Usage: shell_echo PROGRAM   (PROGRAM: the station-shell executable of an
// installation; its folder gives the settings, runtime module and data).
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ShellForms.h"
#include "app/Startup.h"
#include "bridge/SenderCheck.h"
#include "mainwindow/uMain.h"

using platform::TCoreWebView2WebMessageReceivedEventArgs;
using platform::TWVBrowser;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shell_echo PROGRAM\n");
    return 2;
  }
  return RunShellWith(argv[1], [](platform::TApplication& application) {
    CreateShellForms(application);
    auto shellHandler = FMain()->WVBrowser1.OnWebMessageReceived;
    FMain()->WVBrowser1.OnWebMessageReceived = [shellHandler](
                                                   TWVBrowser& browser,
                                                   TCoreWebView2WebMessageReceivedEventArgs& args) {
      if (IsTrustedSender(args.Source)) {
        const auto message = nlohmann::json::parse(args.WebMessageAsJson, nullptr, false);
        if (message.is_object() && message.value("do", "") == "echo") {
          browser.ExecuteScript("pong(" + message.value("echo", nlohmann::json()).dump() + ");");
          return;
        }
      }
      if (shellHandler) shellHandler(browser, args);
    };
  });
}
