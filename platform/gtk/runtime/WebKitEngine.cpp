#include "platform/gtk/runtime/WebKitEngine.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/DownloadRunner.h"
#include "platform/gtk/runtime/DropWatch.h"
#include "platform/gtk/runtime/KeyMapping.h"
#include "platform/gtk/runtime/LivenessWatch.h"
#include "platform/gtk/runtime/NavigationErrors.h"
#include "platform/gtk/runtime/PrintRenderer.h"
#include "platform/gtk/runtime/PrintSnapshotMessage.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebKitRuntime.h"
#include "platform/gtk/runtime/WebProcessMessages.h"
#include "platform/system/AsciiText.h"

namespace platform::webkit {

namespace {

constexpr const char* kEngineKey = "station-shell-engine";

ErrorDomain DomainOf(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR) return ErrorDomain::WebKitNetwork;
  if (error->domain == WEBKIT_POLICY_ERROR) return ErrorDomain::WebKitPolicy;
  if (error->domain == G_IO_ERROR) return ErrorDomain::GioIo;
  if (error->domain == G_RESOLVER_ERROR) return ErrorDomain::GioResolver;
  if (error->domain == G_TLS_ERROR) return ErrorDomain::GioTls;
  if (error->domain == SOUP_SESSION_ERROR) return ErrorDomain::SoupSession;
  return ErrorDomain::Other;
}

// WebKit's context menu as WebView2's item collection.
class ContextMenuItems : public TCoreWebView2ContextMenuItemCollection {
 public:
  explicit ContextMenuItems(WebKitContextMenu* menu) : menu_(menu) {}
  unsigned Count() const override { return webkit_context_menu_get_n_items(menu_); }
  void RemoveValueAtIndex(unsigned index) override {
    if (WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu_, index)) {
      webkit_context_menu_remove(menu_, item);
    }
  }

 private:
  WebKitContextMenu* menu_;
};

}  // namespace

WebKitEngine::WebKitEngine(WebKitRuntime& runtime, GtkWidget* host, BrowserEngineEvents& events,
                           int navigationAnswerLimitMs)
    : runtime_(runtime),
      events_(events),
      host_(host),
      self_(std::make_shared<WebKitEngine*>(this)) {
  g_object_ref(host_);  // the view goes in later
  // Navigations start only once the view exists.
  navigations_.SetAnswerLimit(navigationAnswerLimitMs,
                              [this] { webkit_web_view_stop_loading(view_); });
  // Scripts may open windows without a user gesture, as in WebView2; the
  // shell decides what opens (the create signal never gets a view).
  {
    // The first one is WebKit's own start.
    StartStep step("engine-settings", runtime_.NoteStartStep());
    settings_ = webkit_settings_new_with_settings("javascript-can-open-windows-automatically", TRUE,
                                                  "enable-developer-extras", TRUE, nullptr);
  }

  // The view is made at once, so that WebKit starts its network and web
  // processes while the window's first frame (the splash) is drawn; never
  // while WebKit waits in a "create" signal, as a new-window request opens
  // a child window: that one is made from the loop. WebView2 reports its
  // controller from the loop, never inside the create call.
  std::weak_ptr<WebKitEngine*> weak = self_;
  const bool now = !runtime_.InsideNewWindowRequest();
  if (now) CreateView();
  // Ahead of the window's own events and frame: the page is asked for as
  // soon as the browser is there.
  RunLater(
      [weak, now] {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        Guarded("EngineCreated", [&] {
          if (!now) (*alive)->CreateView();
          (*alive)->events_.EngineCreated();
        });
      },
      G_PRIORITY_HIGH);
}

void WebKitEngine::CreateView() {
  // Related to the oldest view: the same web process (WebKit still swaps
  // processes for another site), with its own settings.
  WebKitWebView* oldest = runtime_.OldestView();
  WebKitWebView* related = runtime_.InsideNewWindowRequest() ? nullptr : oldest;
  // Views draw without compositing unless the settings ask it for the first
  // (the main window's): with software rendering, as on a desk without a GPU,
  // a composited view costs its web process some 50 MB; it scrolls a long
  // list in shorter frames, but the shell without it still scrolls as
  // smoothly as a plain WebKit window. Child windows never composite. Only
  // settable before the view is made.
  if (oldest || !runtime_.FirstViewCompositing()) {
    webkit_settings_set_hardware_acceleration_policy(settings_,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  StartStep step("view", runtime_.NoteStartStep());
  if (related) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                         settings_, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.Context(),
                                         "settings", settings_, nullptr));
  }
  g_object_ref_sink(view_);  // ours until the engine goes, whoever destroys the host first
  runtime_.ViewCreated(view_);
  SetEngineOfView(view_, this);
  printer_ = std::make_unique<PrintRenderer>(runtime_, view_, *this);
  liveness_ = std::make_unique<LivenessWatch>(view_, [this] { RaiseUnresponsive(); });
  liveness_->SetDefaultScriptDialogs(defaultScriptDialogs_);
  drops_ =
      std::make_unique<DropWatch>(view_, [this] { return RaiseEarlyNavigationStarting("", true); });
  downloads_ = std::make_unique<DownloadRunner>(view_, events_);  // its handlers first
  AttachHandlers();
  if (!gtk_widget_in_destruction(host_)) gtk_container_add(GTK_CONTAINER(host_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // The page takes the keys from the start: a login field that the page
  // focuses by script must not wait for a click into the page first. In a
  // window that is not active yet this only marks the view as the window's
  // focus, which it gets when the window is activated.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

WebKitEngine::~WebKitEngine() {
  *self_ = nullptr;
  liveness_.reset();  // before the view it watches
  drops_.reset();
  printer_.reset();  // before the view it prints
  // The window's downloads go with it.
  downloads_.reset();
  if (view_) {
    runtime_.ViewDestroyed(view_);
    g_signal_handlers_disconnect_by_data(view_, this);
    SetEngineOfView(view_, nullptr);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_))) {
      gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
    }
    DestroyViewChildren(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }
  g_object_unref(settings_);
  g_object_unref(host_);
}

WebKitEngine* WebKitEngine::OfView(WebKitWebView* view) {
  return view ? static_cast<WebKitEngine*>(g_object_get_data(G_OBJECT(view), kEngineKey)) : nullptr;
}

void WebKitEngine::SetEngineOfView(WebKitWebView* view, WebKitEngine* engine) {
  g_object_set_data(G_OBJECT(view), kEngineKey, engine);
}

std::optional<std::string> WebKitEngine::FolderOfHost(const std::string& host) const {
  auto it = hostFolders_.find(LowerAscii(host));
  if (it == hostFolders_.end()) return std::nullopt;
  return it->second;
}

void WebKitEngine::AttachHandlers() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors),
                   this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  // Connected before WebKit's own handlers, so a handled key never reaches the page.
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  // window.print() that reached WebKit after all (see PrintRequested.cpp).
  g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
  // Page messages and DOMContentLoaded, from the web process extension.
  g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
  // The view's web process ended: WebView2's ProcessFailed for the render process.
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  // WebKit's own verdict: its web process has not answered the view for 3 s.
  // WebKit asks it only when it sends it something that wants an answer: a
  // key, the wheel, a load, showing the view (a click does not ask); the
  // liveness watch pings it the rest of the time.
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnResponsivenessChanged),
                   this);
}

// --- operations ---

void WebKitEngine::ApplySettings(const TCoreWebView2Settings& settings) {
  webkit_settings_set_user_agent(settings_,
                                 settings.UserAgent.empty() ? nullptr : settings.UserAgent.c_str());
  webkit_settings_set_enable_developer_extras(settings_, settings.AreDevToolsEnabled);
  if (!settings.AreDevToolsEnabled)
    webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
  defaultScriptDialogs_ = settings.AreDefaultScriptDialogsEnabled;
  if (liveness_) liveness_->SetDefaultScriptDialogs(defaultScriptDialogs_);
  // IsStatusBarEnabled, IsPasswordAutosaveEnabled, IsGeneralAutofillEnabled:
  // WebKitGTK has no status bubble, password store or autofill of its own,
  // so these switches have nothing to act on.
}

void WebKitEngine::Navigate(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebKitEngine::NavigateToString(const std::string& html) {
  // The document's address is a scheme nobody serves: no page can navigate
  // there, so the address stands for the shell's own documents.
  if (view_) webkit_web_view_load_html(view_, html.c_str(), kStringDocumentSource);
}

void WebKitEngine::ExecuteScript(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitEngine::ClearBrowsingData(std::uint32_t kinds) {
  unsigned types = 0;
  if (kinds & COREWEBVIEW2_BROWSING_DATA_KINDS_COOKIES) types |= WEBKIT_WEBSITE_DATA_COOKIES;
  // COREWEBVIEW2_BROWSING_DATA_KINDS_BROWSING_HISTORY: WebKit keeps no
  // history store (back/forward lists live in memory per view), so there is
  // nothing to clear.
  if (types == 0) return;
  webkit_website_data_manager_clear(runtime_.DataManager(),
                                    static_cast<WebKitWebsiteDataTypes>(types), 0, nullptr, nullptr,
                                    nullptr);
}

void WebKitEngine::SetVirtualHostNameToFolderMapping(const std::string& host,
                                                     const std::string& folder,
                                                     COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) {
  // Every access kind serves the folder to every page of this view: the
  // scheme handler cannot tell which document asked.
  hostFolders_[LowerAscii(host)] = folder;
  runtime_.AddAssetHost(LowerAscii(host));
}

void WebKitEngine::Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done) {
  if (printer_) printer_->Print(settings, std::move(done), std::exchange(postedSnapshot_, {}));
}

void WebKitEngine::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebKitEngine::TerminateRenderProcess() {
  // web-process-terminated follows before this returns.
  if (view_) webkit_web_view_terminate_web_process(view_);
}

// WebKitGTK follows its toplevel window by itself (popups, input methods);
// there is nothing to tell it when the window moves.
void WebKitEngine::NotifyParentWindowPositionChanged() {}

void WebKitEngine::FitToHost() {
  // The view is the host's only child: GTK gives it the host's whole area.
  if (!view_) return;
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_queue_resize(GTK_WIDGET(view_));
}

// --- events ---

std::string WebKitEngine::CurrentModelUri() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return ModelUriOf(uri ? uri : "");
}

void WebKitEngine::RaiseNavigationStarting(const std::string& uri, bool redirected, bool byUser) {
  TCoreWebView2NavigationStartingEventArgs args;
  args.Uri = ModelUriOf(uri);
  args.IsRedirected = redirected;
  args.IsUserInitiated = byUser;
  auto alive = self_;
  events_.EngineNavigationStarting(args);
  if (!*alive || !args.Cancel) return;
  navigations_.CancelledByHandler();
  webkit_web_view_stop_loading(view_);
}

bool WebKitEngine::RaiseEarlyNavigationStarting(const std::string& uri, bool drop) {
  bool cancelled = false;
  Guarded("navigation-starting", [&] {
    TCoreWebView2NavigationStartingEventArgs args;
    args.Uri = ModelUriOf(uri);
    args.IsDrop = drop;
    events_.EngineNavigationStarting(args);
    cancelled = args.Cancel;
  });
  return cancelled;
}

bool WebKitEngine::RaiseNavigationCompleted(TCoreWebView2NavigationCompletedEventArgs args) {
  auto alive = self_;
  events_.EngineNavigationCompleted(args);
  return *alive != nullptr;
}

void WebKitEngine::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  Guarded("load-changed", [&] {
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        const char* current = webkit_web_view_get_uri(view);
        NavigationTracker::Start start = engine->navigations_.Started(current ? current : "");
        if (start.replaced && !engine->RaiseNavigationCompleted(*start.replaced)) return;
        if (!start.raised) engine->RaiseNavigationStarting(start.uri, false, start.byUser);
        break;
      }
      case WEBKIT_LOAD_REDIRECTED: {
        const char* uri = webkit_web_view_get_uri(view);
        engine->navigations_.Redirected(uri ? uri : "");
        engine->RaiseNavigationStarting(uri ? uri : "", true, false);
        break;
      }
      case WEBKIT_LOAD_COMMITTED:
        engine->liveness_->DocumentCommitted();
        engine->framePrintLogged_ = false;
        break;
      case WEBKIT_LOAD_FINISHED:
        if (auto completed = engine->navigations_.Finished()) {
          engine->RaiseNavigationCompleted(*completed);
        }
        break;
    }
  });
}

gboolean WebKitEngine::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  // WebKit cancels a load that a newer one replaced (see NavigationTracker).
  bool cancelled = error && error->domain == WEBKIT_NETWORK_ERROR &&
                   error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
  engine->navigations_.Failed(uri ? uri : "",
                              error ? StatusOfLoadError(DomainOf(error), error->code)
                                    : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                              cancelled);
  // The shell shows its own pages for failures: WebKit's error page would
  // be one more navigation.
  return TRUE;
}

gboolean WebKitEngine::OnLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri,
                                                 GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  Guarded("load-failed-with-tls-errors", [&] {
    TCoreWebView2ServerCertificateErrorDetectedEventArgs args;
    args.RequestUri = ModelUriOf(uri ? uri : "");
    args.ErrorStatus = StatusOfCertificateErrors(errors);
    auto alive = engine->self_;
    engine->events_.EngineServerCertificateErrorDetected(args);
    if (!*alive) return;
    bool allowed = args.Action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW && uri;
    engine->navigations_.CertificateRejected(args.ErrorStatus, allowed);
    if (!allowed) return;
    // Allowed: the address loads again with the certificate accepted for its host.
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
      if (const char* host = g_uri_get_host(parsed)) {
        webkit_web_context_allow_tls_certificate_for_host(engine->runtime_.Context(), certificate,
                                                          host);
      }
      g_uri_unref(parsed);
    }
    std::weak_ptr<WebKitEngine*> weak = alive;
    RunLater([weak, again = std::string(uri)] {
      auto engineAlive = weak.lock();
      if (engineAlive && *engineAlive) (*engineAlive)->Navigate(again);
    });
  });
  return FALSE;  // load-failed follows and finishes the navigation
}

gboolean WebKitEngine::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const bool byUser = webkit_navigation_action_is_user_gesture(action);
    // A file of the desk: asked here, where a cancel leaves the page as it
    // is (a stop once the load has started would also end the page's
    // requests still out). Drops are asked at the drop (DropWatch).
    const bool early = g_str_has_prefix(LowerAscii(target).c_str(), "file:");
    if (early) {
      auto alive = engine->self_;
      const bool cancelled = engine->RaiseEarlyNavigationStarting(target, false);
      if (cancelled || !*alive) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    engine->navigations_.Decided(target, byUser, early);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      engine->navigations_.Responded(webkit_uri_response_get_status_code(
          webkit_response_policy_decision_get_response(response)));
    }
  }
  // Navigations and new windows take WebKit's default; navigation-starting
  // is raised from load-changed, which (unlike this signal, asked for frames
  // too) is about the top document only. New windows go on to the create signal.
  return FALSE;
}

GtkWidget* WebKitEngine::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  Guarded("create", [&] {
    TCoreWebView2NewWindowRequestedEventArgs args;
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
      const char* uri = webkit_uri_request_get_uri(request);
      args.Uri = ModelUriOf(uri ? uri : "");
    }
    args.IsUserInitiated = webkit_navigation_action_is_user_gesture(action);
    WebKitRuntime::NewWindowRequest inside(engine->runtime_);
    engine->events_.EngineNewWindowRequested(args);
  });
  // Handled or not, WebKit opens no window of its own: the shell opens its own.
  return nullptr;
}

gboolean WebKitEngine::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  if (engine->defaultScriptDialogs_) return FALSE;  // WebKit's own dialogs
  Guarded("script-dialog", [&] {
    TCoreWebView2ScriptDialogOpeningEventArgs args;
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    switch (type) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        args.Kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        args.Kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        args.Kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
        break;
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        args.Kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
        break;
    }
    const char* message = webkit_script_dialog_get_message(dialog);
    args.Message = message ? message : "";
    args.Uri = engine->CurrentModelUri();
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
      args.DefaultText = text ? text : "";
      args.ResultText = args.DefaultText;
    }
    // The handler may run a modal loop; the page waits for the answer, and
    // answers no ping meanwhile.
    LivenessWatch::ScriptDialogOpen open(*engine->liveness_);
    engine->events_.EngineScriptDialogOpening(args);
    switch (type) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, args.Accepted);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Without a text the prompt answers null: refused.
        if (args.Accepted) webkit_script_dialog_prompt_set_text(dialog, args.ResultText.c_str());
        break;
    }
  });
  return TRUE;
}

gboolean WebKitEngine::OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  KeyPress press;
  press.keyval = event->keyval;
  press.character = gdk_keyval_to_unicode(event->keyval);
  press.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  press.alt = (event->state & GDK_MOD1_MASK) != 0;
  press.release = event->type == GDK_KEY_RELEASE;
  guint latin = 0;
  if (gdk_keymap_translate_keyboard_state(
          gdk_keymap_get_for_display(gtk_widget_get_display(widget)), event->hardware_keycode,
          static_cast<GdkModifierType>(event->state), 0, &latin, nullptr, nullptr, nullptr)) {
    press.fallbackKeyval = latin;
  }
  std::optional<AcceleratorKey> key = AcceleratorFor(press);
  if (!key) return FALSE;
  bool handled = false;
  Guarded("accelerator key", [&] {
    TCoreWebView2AcceleratorKeyPressedEventArgs args;
    args.KeyEventKind = key->kind;
    args.VirtualKey = key->virtualKey;
    engine->events_.EngineAcceleratorKeyPressed(args);
    handled = args.Handled;
  });
  return handled ? TRUE : FALSE;
}

gboolean WebKitEngine::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult*, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  bool suppress = false;
  Guarded("context-menu", [&] {
    ContextMenuItems items(menu);
    TCoreWebView2ContextMenuRequestedEventArgs args;
    args.MenuItems = &items;
    engine->events_.EngineContextMenuRequested(args);
    // An emptied menu is not shown at all.
    suppress = args.Handled || webkit_context_menu_get_n_items(menu) == 0;
  });
  return suppress ? TRUE : FALSE;
}

gboolean WebKitEngine::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, kDropZoneMessage) == 0) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return FALSE;
    gboolean taken = FALSE;
    g_variant_get(parameters, "(b)", &taken);
    engine->drops_->PageTakesDrag(taken);
    return TRUE;
  }
  if (g_strcmp0(name, kPrintSnapshotMessage) == 0) {
    engine->postedSnapshot_ = ReadPrintSnapshot(parameters);
    if (!engine->postedSnapshot_) return FALSE;
    if (const std::uint64_t serial = engine->postedSnapshot_->serial; serial != 0) {
      // The page's web process counts the print as waiting until this goes.
      std::weak_ptr<WebKitEngine*> weak = engine->self_;
      engine->postedSnapshot_->release = std::shared_ptr<void>(nullptr, [weak, serial](void*) {
        auto alive = weak.lock();
        if (!alive || !*alive || !(*alive)->view_) return;
        webkit_web_view_send_message_to_page(
            (*alive)->view_,
            webkit_user_message_new(kPrintDoneMessage, g_variant_new_uint64(serial)), nullptr,
            nullptr, nullptr);
      });
    }
    return TRUE;
  }
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return FALSE;
  const char* address = nullptr;
  const char* text = nullptr;
  g_variant_get(parameters, "(&s&s)", &address, &text);
  if (g_strcmp0(name, kPageMessage) == 0) {
    Guarded("web message", [&] {
      TCoreWebView2WebMessageReceivedEventArgs args;
      args.Source = ModelUriOf(address);
      args.WebMessageAsJson = text;
      auto alive = engine->self_;
      engine->events_.EngineWebMessageReceived(args);
      // A snapshot is for the Print that follows it, and for nothing later.
      if (*alive) (*alive)->postedSnapshot_.reset();
    });
    return TRUE;
  }
  if (g_strcmp0(name, kPrintRequestMessage) == 0) {
    engine->RaisePrintRequested(ModelUriOf(address));
    return TRUE;
  }
  if (g_strcmp0(name, kFramePrintMessage) == 0) {
    engine->RaiseFramePrint();
    return TRUE;
  }
  if (g_strcmp0(name, kDocumentReadyMessage) == 0) {
    Guarded("DOMContentLoaded",
            [&] { engine->events_.EngineDOMContentLoaded(ModelUriOf(address)); });
    return TRUE;
  }
  return FALSE;
}

void WebKitEngine::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  engine->navigations_.ProcessEnded();
  engine->liveness_->ProcessEnded();
  Guarded("web-process-terminated", [&] {
    TCoreWebView2ProcessFailedEventArgs args;
    args.ProcessFailedKind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED:
        args.Reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
        args.ProcessDescription = "web process crashed";
        break;
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        args.Reason = COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY;
        args.ProcessDescription = "web process exceeded its memory limit";
        break;
      case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        args.Reason = COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED;
        args.ProcessDescription = "web process terminated";
        break;
    }
    engine->events_.EngineProcessFailed(args);
  });
}

void WebKitEngine::OnResponsivenessChanged(WebKitWebView*, GParamSpec*, gpointer self) {
  static_cast<WebKitEngine*>(self)->liveness_->ResponsivenessChanged();
}

void WebKitEngine::RaiseUnresponsive() {
  Guarded("web process not responding", [&] {
    TCoreWebView2ProcessFailedEventArgs args;
    args.ProcessFailedKind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    args.Reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE;
    args.ProcessDescription = "web process not responding";
    events_.EngineProcessFailed(args);
  });
}

}  // namespace platform::webkit
