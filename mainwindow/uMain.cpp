#include "mainwindow/uMain.h"

#include <algorithm>
#include <exception>

#include "bridge/Speech.h"
#include "platform/browser/WVLoader.h"
#include "platform/system/Log.h"
#include "platform/system/Process.h"
#include "platform/system/StartSteps.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"
#include "settings/ShellPaths.h"
#include "settings/TrustedFiles.h"
#include "shellwindow/BrowserPolicies.h"
#include "shellwindow/PageBoxes.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/TitleBar.h"
#include "shellwindow/WindowMessages.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

constexpr int kRuntimePolls = 6;
constexpr int kCloseWaitMs = 800;
constexpr char kRuntimeNotReadyCaption[] = "无法加载,请关闭后再打开....";
constexpr char kCloseScript[] = "iClose();";
constexpr char kLocalAssetsHost[] = "local.assets";
// Three ends of the web process within a minute give up reloading: a page
// that takes its process down again and again gets the offline page instead.
constexpr RecoveryPolicy::Plan kMainRecovery{3, 60 * 1000, "home loaded again", "offline page"};

}  // namespace

TFMain* FMain() { return dynamic_cast<TFMain*>(MainWindow()); }

std::string LocalAssetsFolder() { return InstallationPaths().localAssetsFolder; }

TFMain::TFMain(TForm* owner)
    : TFMainLayout(owner),
      ShellWindow(Parts{*this, WVBrowser1, strip}, kMainRecovery, WindowRole::kMain) {
  OnCreate = [this](TForm& f) { FormCreate(f); };
  OnShow = [this](TForm& f) { FormShow(f); };
  OnCloseQuery = [this](TForm& f, bool& canClose) { FormCloseQuery(f, canClose); };

  WVBrowser1.OnAfterCreated = [this](TWVBrowser& b) { WVBrowser1AfterCreated(b); };
  WVBrowser1.OnNavigationCompleted = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NavigationCompleted(b, a);
  };
  WVBrowser1.OnAcceleratorKeyPressed = [this](TWVBrowser& b, auto& a) {
    WVBrowser1AcceleratorKeyPressed(b, a);
  };

  SetMessageHandler(WM_GOHOME, [this](TMessage& m) { WMGoHome(m); });
  SetMessageHandler(WM_SPEAKTEXT, [this](TMessage& m) { WMSpeakText(m); });
  SetMessageHandler(WM_SHOWRUNNINGCOPY, [this](TMessage& m) { WMShowRunningCopy(m); });
}

TFMain::~TFMain() { StopTimers(); }

void TFMain::StopTimers() {
  if (splashTimer_) Backend().StopTimer(*splashTimer_);
  if (closeTimer_) Backend().StopTimer(*closeTimer_);
  splashTimer_.reset();
  closeTimer_.reset();
}

// --- form ---

void TFMain::FormCreate(TForm&) {
  const ShellSettings& settings = Settings();

  ApplyFormColours(*this, Panel1);
  Panel1.Font.SetSize(settings.flash.textSize);
  pl_right.Font.Color = settings.flash.textColor;

  const TRect workArea = WorkArea();
  Height = std::min(settings.sys.minHeight, workArea.Height);
  Width = std::min(settings.sys.minWidth, workArea.Width);

  strip.pl_task.Width = 2;
  strip.pl_task.Left = ClientWidth() - 2;
  // The window has no system frame or caption: every backend shows the
  // shell's forms undecorated, so there are no style bits to clear here.
  LayoutTitleBar(strip, {1, 1, 1});
  ConstraintsMaxHeight = workArea.Height;

  try {
    platform::StartStep step("voice");
    Voice = CreateOleObject("SAPI.SpVoice");
  } catch (const std::exception& error) {
    // Reported once; the window opens without a voice.
    Application->ShowException(error.what());
  }
}

void TFMain::FormShow(TForm&) {
  platform::StartStep step("show");
  // The environment is normally ready long before the window shows; the
  // polls give it a last few milliseconds, without handling any message.
  bool ready = false;
  for (int poll = 0; poll < kRuntimePolls; ++poll) {
    if (GlobalWebView2Loader != nullptr && GlobalWebView2Loader->RuntimeReady()) {
      WVBrowser1.CreateBrowserIn(WVWindowParent1);
      ready = true;
      break;
    }
    platform::Sleep(1);
  }
  if (ready) {
    ShowWindow(Handle(), SW_SHOWMAXIMIZED);
    Panel1.Caption = SplashCaption(Settings().flash.text);
  } else {
    Panel1.Caption = kRuntimeNotReadyCaption;
  }
}

// Every close of the main window gives the page its iClose() call and 800 ms
// before the window goes. The wait runs on a timer, so the window keeps
// painting and the page's script can finish meanwhile.
void TFMain::FormCloseQuery(TForm&, bool& canClose) {
  if (closeConfirmed_) {
    canClose = true;
    return;
  }
  canClose = false;
  if (closeTimer_) return;  // already waiting: the pending close goes ahead as planned
  WVBrowser1.ExecuteScriptWithResult(kCloseScript);
  closeTimer_ = Backend().StartTimer(kCloseWaitMs, [this] {
    closeTimer_.reset();
    closeConfirmed_ = true;
    SafeCall([this] { Close(); });
  });
}

void TFMain::CloseForPage() {
  // The close query lets the page react and waits; once the form really
  // closes, the application terminates. Terminating here would cut that
  // wait short.
  Close();
}

void TFMain::Minimise() { Application->Minimize(); }

// The windows that went down with the main form come back first, so that the
// main form then takes the focus (a modal one among them keeps the input).
void TFMain::WMShowRunningCopy(TMessage&) {
  if (!Visible) return;
  Application->Restore();
  Present();
}

// The main window also comes to the front again.
void TFMain::TakeFocusAfterDialog() {
  BringToFront();
  ShellWindow::TakeFocusAfterDialog();
}

// --- browser ---

void TFMain::NavigateTo(const std::string& address) { WVBrowser1.Navigate(address); }

// A decoding error of the server address leaves this handler at step 2 (the
// toolkit reports it); the later steps are then not carried out.
void TFMain::WVBrowser1AfterCreated(TWVBrowser&) {
  const ShellSettings& settings = Settings();
  WVBrowser1.SetUserAgent(kShellUserAgent);
  {
    // The address decoded and the load asked for: WebKit starts the web process there.
    platform::StartStep step("load");
    WithDecodedAddress([this](const std::string& address) { NavigateTo(address); },
                       settings.sys.bul, settings.sys.bu);
  }
  platform::LogStartSteps();  // the page is asked for: the start-up's steps end here
  PrepareBrowser();
  WVBrowser1.ClearBrowsingData(COREWEBVIEW2_BROWSING_DATA_KINDS_BROWSING_HISTORY);
  WVBrowser1.ClearBrowsingData(COREWEBVIEW2_BROWSING_DATA_KINDS_COOKIES);
  WVWindowParent1.FitToHost();
  // Pages of local.assets may post messages: nothing another user could have put there.
  const std::string assets = LocalAssetsFolder();
  if (const std::string untrusted = WhyFolderNotTrusted(assets); !untrusted.empty()) {
    platform::LogEvent(platform::LogLevel::Warning, "local-assets-untrusted",
                       untrusted + ": local.assets is not served");
    return;
  }
  WVBrowser1.SetVirtualHostNameToFolderMapping(kLocalAssetsHost, assets,
                                               COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW);
}

void TFMain::WVBrowser1NavigationCompleted(TWVBrowser&,
                                           TCoreWebView2NavigationCompletedEventArgs& args) {
  if (args.IsSuccess) {
    ScheduleSplashHide();
    return;
  }
  // Aborted: another navigation replaced this one and reports for itself.
  if (args.WebErrorStatus == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) return;
  LogNavigationFailure(LogName(), args);
  ShowOfflinePage();
}

void TFMain::ShowOfflinePage() {
  WVBrowser1.NavigateToString(BuildOfflinePage(Settings().titlebar.BgColorText));
}

// The splash panel stays flash.wait ms after the navigation, then the pending
// messages are handled once and it goes. A timer keeps the window alive
// meanwhile; a newer navigation's completion starts the wait again.
void TFMain::ScheduleSplashHide() {
  if (splashTimer_) Backend().StopTimer(*splashTimer_);
  splashTimer_.reset();
  const int wait = Settings().flash.wait;
  if (wait <= 0) {
    HideSplash();
    return;
  }
  splashTimer_ = Backend().StartTimer(wait, [this] {
    splashTimer_.reset();
    SafeCall([this] { HideSplash(); });
  });
}

void TFMain::HideSplash() {
  const int homeRequests = homeRequests_;
  Application->ProcessMessages();
  // A Home among those messages showed the splash for its own navigation.
  if (homeRequests_ != homeRequests) return;
  Panel1.Visible = false;
}

void TFMain::WVBrowser1AcceleratorKeyPressed(TWVBrowser&,
                                             TCoreWebView2AcceleratorKeyPressedEventArgs& args) {
  ApplyAcceleratorKeyPolicy(args);
}

// Not the operator's Home: a stop of the page's boxes holds across it.
void TFMain::LoadOwnPageAgain() { GoHome(); }

void TFMain::ShowGiveUpPage() { ShowOfflinePage(); }

void TFMain::PageStayed() {
  if (splashTimer_) Backend().StopTimer(*splashTimer_);
  splashTimer_.reset();
  Panel1.Visible = false;
}

// --- window messages ---

// The page's "Home", the operator's choice to start over: the page's boxes
// come back if they were stopped.
void TFMain::WMGoHome(TMessage&) {
  DeskBoxes().HomeRequested(Browser().DocumentSource());
  GoHome();
}

// Back to the server address, with the splash panel until that navigation
// completes.
void TFMain::GoHome() {
  ++homeRequests_;
  // The wait of an earlier load must not hide the splash meanwhile.
  if (splashTimer_) Backend().StopTimer(*splashTimer_);
  splashTimer_.reset();
  // Shown first: a page asked whether it may be left may stay (PageStayed).
  Panel1.Visible = true;
  const ShellSettings& settings = Settings();
  WithDecodedAddress([this](const std::string& address) { NavigateTo(address); }, settings.sys.bul,
                     settings.sys.bu);
}

void TFMain::WMSpeakText(TMessage&) { SpeakPendingText(Voice.get()); }
