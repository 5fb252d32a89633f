#pragma once
// The main window: frameless, with its title-bar strip and splash panel around
// the main browser, which shows the server's web application.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "forms/FMainLayout.h"
#include "platform/toolkit/Automation.h"
#include "platform/toolkit/WindowSystem.h"

class TFMain : public TFMainLayout {
 public:
  explicit TFMain(platform::TForm* owner = nullptr);
  ~TFMain() override;

  // The desktop's speech voice, or null when it could not be created.
  std::unique_ptr<platform::IAutomationObject> Voice;

  // Form events.
  void FormCreate(platform::TForm& sender);
  void FormShow(platform::TForm& sender);
  void FormResize(platform::TForm& sender);
  void FormCloseQuery(platform::TForm& sender, bool& canClose);
  void FormMove(platform::TForm& sender);

  // Title-bar glyphs.
  void imgMinClick(platform::TControl& sender);
  void imgMinMouseEnter(platform::TControl& sender);
  void imgMaxMouseEnter(platform::TControl& sender);
  void imgClsMouseEnter(platform::TControl& sender);
  void imgMinMouseLeave(platform::TControl& sender);

  // Browser events.
  void WVBrowser1AfterCreated(platform::TWVBrowser& sender);
  void WVBrowser1NavigationStarting(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2NavigationStartingEventArgs& args);
  void WVBrowser1NavigationCompleted(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2NavigationCompletedEventArgs& args);
  void WVBrowser1DOMContentLoaded(platform::TWVBrowser& sender);
  void WVBrowser1WebMessageReceived(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2WebMessageReceivedEventArgs& args);
  void WVBrowser1NewWindowRequested(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2NewWindowRequestedEventArgs& args);
  void WVBrowser1ScriptDialogOpening(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2ScriptDialogOpeningEventArgs& args);
  void WVBrowser1AcceleratorKeyPressed(platform::TWVBrowser& sender,
                                       platform::TCoreWebView2AcceleratorKeyPressedEventArgs& args);
  void WVBrowser1ContextMenuRequested(platform::TWVBrowser& sender,
                                      platform::TCoreWebView2ContextMenuRequestedEventArgs& args);
  void WVBrowser1ServerCertificateErrorDetected(
      platform::TWVBrowser& sender,
      platform::TCoreWebView2ServerCertificateErrorDetectedEventArgs& args);
  void WVBrowser1ProcessFailed(platform::TWVBrowser& sender,
                               platform::TCoreWebView2ProcessFailedEventArgs& args);

  // Private window messages.
  void WMGoHome(platform::TMessage& msg);
  void WMSpeakText(platform::TMessage& msg);
  void WMShowChildModal(platform::TMessage& msg);
  void WMFocusPage(platform::TMessage& msg);

 private:
  // The navigation callback of the decoder: sends the browser to the address.
  void NavigateTo(const std::string& address);
  // After a successful navigation: hide the splash panel once the wait is over.
  void ScheduleSplashHide();
  void HideSplash();
  void StopTimers();

  // One timer per end of the web process in the last minute; each forgets
  // its end when it fires.
  std::deque<platform::TimerId> recentProcessEnds_;
  std::optional<platform::TimerId> splashTimer_;
  int homeRequests_ = 0;  // counts WM_GOHOME: a Home handled while the splash goes keeps it
  std::optional<platform::TimerId> closeTimer_;
  bool closeConfirmed_ = false;  // the close wait is over: the next close query lets it go
};

// The application's main window (null before start-up creates it).
extern TFMain* FMain;

// The user agent of every shell browser, replacing the engine's own.
inline constexpr char kShellUserAgent[] = "Tembrix Duranol";
// The folder served to pages as the host "local.assets".
std::string LocalAssetsFolder();
