#pragma once
// Child browser windows: TFWIN, and opening one for a page ("url" or a
// new-window request).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "forms/FWINLayout.h"
#include "platform/browser/EventArgs.h"
#include "platform/toolkit/Forms.h"
#include "shellwindow/ShellWindow.h"

class TFWIN : public TFWINLayout, public ShellWindow {
 public:
  explicit TFWIN(platform::TForm* owner);
  ~TFWIN() override;

  std::int32_t OpenerNumber = 0;  // 1: the main window
  std::string PagePath;           // appended to the server address

  // ShellWindow: the next child number, also the form's and its browser's Tag.
  std::string LogName() const override;
  ShellWindow* Opener() const override;
  bool Closing() const override { return closing_; }
  void CloseForPage() override;
  void Minimise() override;
  platform::TForm* OwnerOfChildren() override { return this; }

  void FormShow(platform::TForm& sender);
  void FormClose(platform::TForm& sender, platform::TCloseAction& action);

  void WVBrowser1AfterCreated(platform::TWVBrowser& sender);
  void WVBrowser1NavigationCompleted(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2NavigationCompletedEventArgs& args);

 protected:
  // Recovery: the window's own page again behind its wait panel; once its
  // policy gives up, the error page.
  void LoadOwnPageAgain() override;
  void ShowGiveUpPage() override;

 private:
  // Sends the browser to the server address followed by PagePath.
  void NavigateToOwnPage();

  bool closing_ = false;
};

// Opens a child window for the "url" parameters (u, w, h, m, bt, t) of the
// page of window openerNumber. requester: the window whose page asked; it
// sizes, owns (when it owns its children) and, for m = 1, shows the new
// window modally. A path that would lead off the server's origin opens
// nothing; so does a run that has used up every window number. Start-up
// hands it to the windows' services (WindowServices.h).
void OpenChildWindow(const nlohmann::json& params, std::int32_t openerNumber,
                     ShellWindow& requester);
