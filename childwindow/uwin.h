#pragma once
// Child browser windows: TFWIN, the window numbers and the table of open
// child windows, opening a child for a page ("url" or a new-window request).
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "forms/FWINLayout.h"
#include "platform/browser/EventArgs.h"
#include "platform/toolkit/Forms.h"

class TFWIN : public TFWINLayout {
 public:
  explicit TFWIN(platform::TForm* owner);
  ~TFWIN() override;

  std::int32_t OpenerNumber = 0;  // 1: the main window
  std::string PagePath;           // appended to the server address
  // A close of this window went ahead (page, glyph, window manager): it is
  // freed at the next turn of the loop and its page's messages are dropped.
  bool Closing() const { return closing_; }

  void FormCreate(platform::TForm& sender);
  void FormShow(platform::TForm& sender);
  void FormResize(platform::TForm& sender);
  void FormClose(platform::TForm& sender, platform::TCloseAction& action);
  void FormMove(platform::TForm& sender);
  void imgMinClick(platform::TControl& sender);
  void imgMinMouseEnter(platform::TControl& sender);
  void imgMaxMouseEnter(platform::TControl& sender);
  void imgClsMouseEnter(platform::TControl& sender);
  void imgMinMouseLeave(platform::TControl& sender);

  void WVBrowser1AfterCreated(platform::TWVBrowser& sender);
  void WVBrowser1NavigationCompleted(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2NavigationCompletedEventArgs& args);
  void WVBrowser1DOMContentLoaded(platform::TWVBrowser& sender);
  void WVBrowser1WebMessageReceived(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2WebMessageReceivedEventArgs& args);
  void WVBrowser1NewWindowRequested(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2NewWindowRequestedEventArgs& args);
  void WVBrowser1ScriptDialogOpening(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2ScriptDialogOpeningEventArgs& args);
  void WVBrowser1ContextMenuRequested(platform::TWVBrowser& sender,
                                      platform::TCoreWebView2ContextMenuRequestedEventArgs& args);
  void WVBrowser1ServerCertificateErrorDetected(
      platform::TWVBrowser& sender,
      platform::TCoreWebView2ServerCertificateErrorDetectedEventArgs& args);
  void WVBrowser1ProcessFailed(platform::TWVBrowser& sender,
                               platform::TCoreWebView2ProcessFailedEventArgs& args);

 private:
  // Sends the browser to the server address followed by PagePath.
  void NavigateToOwnPage();

  bool closing_ = false;
};

// The last window number handed out; the main window is 1. Never reused.
extern std::int32_t WindowCounter;

inline constexpr std::int32_t kFirstChildWindowNumber = 2;
inline constexpr std::int32_t kLastChildWindowNumber = 30001;

// The open child windows by number (2..30001). An entry is emptied when its
// window closes, however it closes, so an entry never reaches a destroyed window.
class TChildWindowTable {
 public:
  // The window under number; null when the entry is empty or out of range.
  TFWIN* operator[](std::int64_t number) const;
  void Enter(std::int32_t number, TFWIN& window);
  // Empties the entry of window's number if it still holds window.
  void Forget(const TFWIN& window);
  void Clear() { entries_.fill(nullptr); }

 private:
  std::array<TFWIN*, kLastChildWindowNumber + 1> entries_{};
};

extern TChildWindowTable ChildWindows;

// Opens a child window for the "url" parameters (u, w, h, m, bt, t).
// openerWindow: the child window whose page asked, or null for the main
// window; it sizes, owns and (for m = 1) shows the new window modally. A path
// that would lead off the server's origin opens nothing; so does a run that
// has used up every window number.
void OpenChildWindow(const nlohmann::json& params, std::int32_t openerNumber, TFWIN* openerWindow);

// The "url" parameters carried by a new-window address: the server address, a
// path, "#", then up to five comma-separated items m, w, h, bt, t. Nothing for
// any other address, or when the path would leave the server's origin.
// Decoder errors pass through.
std::optional<nlohmann::json> ResolveNewWindowAddress(const std::string& address);

// The browser's new-window request in either window (requester null: the main
// window): handled here always; opens the child or says "Wrong URL".
void HandleNewWindowRequest(platform::TCoreWebView2NewWindowRequestedEventArgs& args,
                            TFWIN* requester);

// WM_SHOWCHILDMODAL (wParam: a child window number): shows that child modally.
void ShowChildModal(platform::TMessage& msg);

// Whether the server address directly followed by path still has the
// server's scheme, host and port, as a browser would read it. Decoder errors
// pass through; the joined address is wiped.
bool StaysOnServerOrigin(const std::string& path);
