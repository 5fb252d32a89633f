#pragma once
// One browser of the shell: a WebKitWebView in its host widget, translating
// WebKit's signals into WebView2's events. The signals are connected in
// AttachHandlers(); the decisions stay with the shell's forms. Navigations are
// followed by a NavigationTracker (with the server's answer limit), the web
// process's liveness by a LivenessWatch, print jobs made by a PrintRenderer.
// The view exists from EngineCreated on.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/gtk/runtime/NavigationTracker.h"
#include "platform/gtk/runtime/PrintSnapshot.h"

namespace platform::webkit {

class DownloadRunner;
class DropWatch;
class LivenessWatch;
class PrintRenderer;
class WebKitRuntime;

class WebKitEngine : public BrowserEngine {
 public:
  // host: the GtkContainer the view goes in (the host control's widget).
  WebKitEngine(WebKitRuntime& runtime, GtkWidget* host, BrowserEngineEvents& events,
               int navigationAnswerLimitMs);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  // The engine of a view of this runtime, or null.
  static WebKitEngine* OfView(WebKitWebView* view);
  // Makes OfView(view) answer engine (null: none); a print view answers its
  // page's engine, so that it is served the page's virtual hosts.
  static void SetEngineOfView(WebKitWebView* view, WebKitEngine* engine);
  // The folder this view serves host from, if it mapped one.
  std::optional<std::string> FolderOfHost(const std::string& host) const;
  // The hosts this view serves from folders (lower case).
  std::vector<std::string> MappedHosts() const {
    std::vector<std::string> hosts;
    for (const auto& [host, folder] : hostFolders_) hosts.push_back(host);
    return hosts;
  }

  void ApplySettings(const TCoreWebView2Settings& settings) override;
  void Navigate(const std::string& uri) override;
  void NavigateToString(const std::string& html) override;
  void ExecuteScript(const std::string& script) override;
  void ClearBrowsingData(std::uint32_t kinds) override;
  void SetVirtualHostNameToFolderMapping(const std::string& host, const std::string& folder,
                                         COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) override;
  void Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done) override;
  void MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  void NotifyParentWindowPositionChanged() override;
  void FitToHost() override;
  void TerminateRenderProcess() override;

 private:
  void AttachHandlers();
  void CreateView();
  void RaiseNavigationStarting(const std::string& uri, bool redirected, bool byUser);
  // Answers whether the engine still lives (a handler may close its window).
  bool RaiseNavigationCompleted(TCoreWebView2NavigationCompletedEventArgs args);
  std::string CurrentModelUri() const;

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static gboolean OnLoadFailedWithTlsErrors(WebKitWebView* view, gchar* uri,
                                            GTlsCertificate* certificate,
                                            GTlsCertificateFlags errors, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnResponsivenessChanged(WebKitWebView* view, GParamSpec* property, gpointer self);
  static gboolean OnPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
  // Raises the page's window.print() (see PrintRequested.cpp).
  void RaisePrintRequested(const std::string& source);
  // A print that no frame known to be the top document's asked for: raised
  // as a frame's, once per top document (the shell prints nothing for it).
  void RaiseFramePrint();
  // A navigation the shell must refuse before WebKit starts it (a file:
  // address, see OnDecidePolicy; a drop the page does not take, uri empty,
  // see DropWatch): answers whether it was cancelled.
  bool RaiseEarlyNavigationStarting(const std::string& uri, bool drop);

  // The web process does not answer (reported again every second meanwhile).
  void RaiseUnresponsive();
  WebKitRuntime& runtime_;
  BrowserEngineEvents& events_;
  GtkWidget* host_;
  WebKitWebView* view_ = nullptr;  // made just before EngineCreated
  WebKitSettings* settings_ = nullptr;
  bool defaultScriptDialogs_ = true;
  NavigationTracker navigations_;
  std::map<std::string, std::string> hostFolders_;  // lower-case host -> folder
  std::unique_ptr<PrintRenderer> printer_;          // made with the view
  std::unique_ptr<LivenessWatch> liveness_;         // made with the view
  std::unique_ptr<DownloadRunner> downloads_;       // made with the view
  std::unique_ptr<DropWatch> drops_;                // made with the view
  // The page as it stood when it posted the message being handled, if that
  // is a Print (see PrintSnapshot.h).
  std::optional<PrintSnapshot> postedSnapshot_;
  // A frame's window.print() (or WebKit's own, whose frame is not known) has
  // been raised for the top document shown: once per document.
  bool framePrintLogged_ = false;
  // Cleared when the engine goes, so that late callbacks find no engine.
  std::shared_ptr<WebKitEngine*> self_;
};

}  // namespace platform::webkit
