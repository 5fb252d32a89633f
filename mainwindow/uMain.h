#pragma once
// The main window: frameless, with its title-bar strip and splash panel around
// the main browser, which shows the server's web application.
#include <memory>
#include <optional>
#include <string>

#include "forms/FMainLayout.h"
#include "platform/toolkit/Automation.h"
#include "platform/toolkit/WindowSystem.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/WindowTable.h"

class TFMain : public TFMainLayout, public ShellWindow {
 public:
  explicit TFMain(platform::TForm* owner = nullptr);
  ~TFMain() override;

  // The desktop's speech voice, or null when it could not be created.
  std::unique_ptr<platform::IAutomationObject> Voice;

  // ShellWindow: window 1, opened by nobody; its children belong to the application.
  std::string LogName() const override { return "main window"; }
  ShellWindow* Opener() const override { return nullptr; }
  bool Closing() const override { return false; }
  void CloseForPage() override;
  void Minimise() override;
  platform::TForm* OwnerOfChildren() override { return nullptr; }
  void TakeFocusAfterDialog() override;

  // Form events.
  void FormCreate(platform::TForm& sender);
  void FormShow(platform::TForm& sender);
  void FormCloseQuery(platform::TForm& sender, bool& canClose);

  // Browser events.
  void WVBrowser1AfterCreated(platform::TWVBrowser& sender);
  void WVBrowser1NavigationCompleted(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2NavigationCompletedEventArgs& args);
  void WVBrowser1AcceleratorKeyPressed(platform::TWVBrowser& sender,
                                       platform::TCoreWebView2AcceleratorKeyPressedEventArgs& args);

  // Private window messages.
  void WMGoHome(platform::TMessage& msg);
  void WMSpeakText(platform::TMessage& msg);
  // A second launch of the program: the main window comes up restored (its
  // windows with it), in front and focused, where the operator looks for it.
  void WMShowRunningCopy(platform::TMessage& msg);

 protected:
  // Recovery: home again behind the splash, as Home does; once the policy
  // gives up, the offline page, whose retry goes home.
  void LoadOwnPageAgain() override;
  void ShowGiveUpPage() override;
  // Home's splash goes: the page stays as it was.
  void PageStayed() override;

 private:
  // The navigation callback of the decoder: sends the browser to the address.
  void NavigateTo(const std::string& address);
  // Home's navigation and splash, also the recovery's reload.
  void GoHome();
  void ShowOfflinePage();
  // After a successful navigation: hide the splash panel once the wait is over.
  void ScheduleSplashHide();
  void HideSplash();
  void StopTimers();

  std::optional<platform::TimerId> splashTimer_;
  int homeRequests_ = 0;  // counts GoHome: a Home handled while the splash goes keeps it
  std::optional<platform::TimerId> closeTimer_;
  bool closeConfirmed_ = false;  // the close wait is over: the next close query lets it go
};

// The application's main window, as the window table holds it (null before
// start-up creates it and once it is gone).
TFMain* FMain();

// The folder served to pages as the host "local.assets".
std::string LocalAssetsFolder();
