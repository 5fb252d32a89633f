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

// What became of a page's script dialog handed to the dialogs.
enum class ScriptDialogOutcome {
  kNotShown,  // no dialog showed (a kind the shell does not show, or one already up)
  kAnswered,  // shown and answered, or closed
  kStopped,   // shown, and the operator stopped this page's dialogs with it
};

struct WindowServices {
  void (*pageMessage)(const platform::TCoreWebView2WebMessageReceivedEventArgs& args,
                      ShellWindow& window) = nullptr;
  // The page's window.print().
  void (*printRequest)(const platform::TCoreWebView2PrintRequestedEventArgs& args,
                       ShellWindow& window) = nullptr;
  void (*newWindowRequest)(platform::TCoreWebView2NewWindowRequestedEventArgs& args,
                           ShellWindow& requester) = nullptr;
  // offerStop: the dialog also offers to stop the page's dialogs.
  ScriptDialogOutcome (*scriptDialog)(platform::TCoreWebView2ScriptDialogOpeningEventArgs& args,
                                      ShellWindow& owner, bool offerStop) = nullptr;
  void (*openChildWindow)(const nlohmann::json& params, std::int32_t openerNumber,
                          ShellWindow& requester) = nullptr;
  // Whether two addresses have the same origin (protect/Origin.h).
  bool (*sameOrigin)(std::string_view a, std::string_view b) = nullptr;
  // Whether an address has the server's origin (false when the server
  // address cannot be decoded).
  bool (*isServerDocument)(std::string_view uri) = nullptr;
};

// The services of this run; each is null until start-up sets them.
const WindowServices& Services();
void SetWindowServices(const WindowServices& services);

// Opens a child window for the "url" parameters of window openerNumber's
// page (nothing before start-up has set the opener); requester is the window
// whose page asked: it sizes and owns the child.
void OpenChildWindowFor(const nlohmann::json& params, std::int32_t openerNumber,
                        ShellWindow& requester);
