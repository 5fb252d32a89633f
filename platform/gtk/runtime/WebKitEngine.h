#pragma once
// One browser of the shell: a WebKitWebView in its host widget, translating
// WebKit's signals into WebView2's events. The signals are connected in
// AttachViewHandlers(); the decisions stay with the shell's forms. The view exists from
// EngineCreated on.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/PrintJobs.h"
#include "platform/gtk/runtime/PrintFonts.h"

namespace platform::webkit {

class WebKitRuntime;

class WebKitEngine : public BrowserEngine {
 public:
  // host: the GtkContainer the view goes in (the host control's widget).
  WebKitEngine(WebKitRuntime& runtime, GtkWidget* host, BrowserEngineEvents& events);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  // The engine of a view of this runtime, or null.
  static WebKitEngine* OfView(WebKitWebView* view);
  // The folder this view serves host from, if it mapped one.
  std::optional<std::string> FolderOfHost(const std::string& host) const;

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

 private:
  struct Navigation {
    bool open = false;  // started, completion not yet raised
    bool failed = false;
    bool cancelledByHandler = false;
    bool statusKnown = false;  // a certificate failure already gave the status
    std::string uri;           // as it started
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    unsigned httpStatus = 0;
  };

  // Renders the page as it stands for a print: a snapshot of it laid out in a
  // print view of its own web process (see PrintSnapshot.h).
  void RenderForPrint(const TCoreWebView2PrintSettings& settings, PaperMm paper,
                      std::function<void(const std::string&)> done);
  void RenderSnapshot(const std::string& html, std::optional<PrintFonts> fonts,
                      const TCoreWebView2PrintSettings& settings, PaperMm paper,
                      std::function<void(const std::string&)> done);
  struct PrintViewLoading;
  static void OnPrintViewLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void AttachViewHandlers();
  void CreateView();
  void RaiseNavigationStarting(const std::string& uri, bool redirected, bool byUser);
  void RaiseNavigationCompleted();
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

  WebKitRuntime& runtime_;
  BrowserEngineEvents& events_;
  GtkWidget* host_;
  WebKitWebView* view_ = nullptr;  // made just before EngineCreated
  WebKitSettings* settings_ = nullptr;
  bool defaultScriptDialogs_ = true;
  Navigation navigation_;
  std::string replacedUri_;  // a navigation closed as aborted when a newer one started
  // The last navigation WebKit asked a policy for: the target of the next
  // top-level load (the view's own address still shows the old one then).
  std::string decidedUri_;
  bool decidedByUser_ = false;
  std::map<std::string, std::string> hostFolders_;  // lower-case host -> folder
  std::vector<WebKitWebView*> printViews_;          // serve this engine's hosts while they render
  // Cleared when the engine goes, so that late callbacks find no engine.
  std::shared_ptr<WebKitEngine*> self_;
};

}  // namespace platform::webkit
