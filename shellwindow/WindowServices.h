#pragma once
// What every window hands on to the folders above this one: its page's
// messages and new-window requests (the bridge), its page's script dialogs
// (the dialogs), and the opening of child windows (the child-window forms).
// Start-up hands them in once, so that this folder depends on none of them
// and a window of any kind gets them without writing them again.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/browser/EventArgs.h"

class ShellWindow;

struct WindowServices {
  void (*pageMessage)(const platform::TCoreWebView2WebMessageReceivedEventArgs& args,
                      ShellWindow& window) = nullptr;
  // The page's window.print().
  void (*printRequest)(const platform::TCoreWebView2PrintRequestedEventArgs& args,
                       ShellWindow& window) = nullptr;
  void (*newWindowRequest)(platform::TCoreWebView2NewWindowRequestedEventArgs& args,
                           ShellWindow& requester) = nullptr;
  void (*scriptDialog)(platform::TCoreWebView2ScriptDialogOpeningEventArgs& args,
                       ShellWindow& owner) = nullptr;
  void (*openChildWindow)(const nlohmann::json& params, std::int32_t openerNumber,
                          ShellWindow& requester) = nullptr;
  // Whether two addresses have the same origin (protect/Origin.h).
  bool (*sameOrigin)(std::string_view a, std::string_view b) = nullptr;
};

// The services of this run; each is null until start-up sets them.
const WindowServices& Services();
void SetWindowServices(const WindowServices& services);

// Opens a child window for the "url" parameters of window openerNumber's
// page (nothing before start-up has set the opener); requester is the window
// whose page asked: it sizes and owns the child.
void OpenChildWindowFor(const nlohmann::json& params, std::int32_t openerNumber,
                        ShellWindow& requester);
