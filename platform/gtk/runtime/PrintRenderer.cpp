#include "platform/gtk/runtime/PrintRenderer.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/runtime/PrintSnapshot.h"
#include "platform/gtk/runtime/SilentPrint.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebKitEngine.h"
#include "platform/gtk/runtime/WebKitRuntime.h"

namespace platform::webkit {

namespace {

std::string StringProperty(JSCValue* object, const char* name) {
  std::string text;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  if (value) g_object_unref(value);
  return text;
}

std::vector<std::string> StringsProperty(JSCValue* object, const char* name) {
  std::vector<std::string> strings;
  JSCValue* array = jsc_value_object_get_property(object, name);
  if (array && jsc_value_is_array(array)) {
    JSCValue* length = jsc_value_object_get_property(array, "length");
    int count = length ? jsc_value_to_int32(length) : 0;
    if (length) g_object_unref(length);
    for (int i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(array, i);
      if (item && jsc_value_is_string(item)) {
        char* chars = jsc_value_to_string(item);
        strings.emplace_back(chars);
        g_free(chars);
      }
      if (item) g_object_unref(item);
    }
  }
  if (array) g_object_unref(array);
  return strings;
}

}  // namespace

struct PrintRenderer::SnapshotRequest {
  std::weak_ptr<PrintRenderer*> renderer;
  TCoreWebView2PrintSettings settings;
  PaperMm paper;
  std::function<void(const std::string&)> done;
};

struct PrintRenderer::PrintViewLoading {
  std::weak_ptr<PrintRenderer*> renderer;
  GtkWidget* window;
  TCoreWebView2PrintSettings settings;
  PaperMm paper;
  std::function<void(const std::string&)> done;
  std::optional<PrintFonts> fonts;
  bool processOfItsOwn = false;  // started with the print's fonts, for this view alone
};

PrintRenderer::PrintRenderer(WebKitRuntime& runtime, WebKitWebView* page, WebKitEngine& engine)
    : runtime_(runtime),
      page_(page),
      engine_(engine),
      self_(std::make_shared<PrintRenderer*>(this)) {}

PrintRenderer::~PrintRenderer() {
  *self_ = nullptr;
  for (WebKitWebView* printView : printViews_) WebKitEngine::SetEngineOfView(printView, nullptr);
  // Cutting a page's fonts takes tens of milliseconds a font; the result,
  // posted to the loop, then finds no renderer and is thrown away.
  JoinFontsWorker();
}

void PrintRenderer::JoinFontsWorker() {
  if (fontsWorker_.joinable()) fontsWorker_.join();
}

void PrintRenderer::Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done) {
  std::weak_ptr<PrintRenderer*> weak = self_;
  // The job may wait for earlier ones: the renderer is looked up when its turn comes.
  auto render = [weak](const TCoreWebView2PrintSettings& jobSettings, PaperMm paper,
                       std::function<void(const std::string&)> rendered) {
    auto alive = weak.lock();
    if (!alive || !*alive) {
      rendered(std::string());  // the window closed while the job waited
      return;
    }
    (*alive)->Render(jobSettings, paper, std::move(rendered));
  };
  const char* title = webkit_web_view_get_title(page_);
  PrintSilently(render, title ? title : "", settings,
                [weak, done = std::move(done)](COREWEBVIEW2_PRINT_STATUS status) {
                  auto alive = weak.lock();
                  if (alive && *alive && done) done(status);  // a closed browser hears nothing
                });
}

void PrintRenderer::Render(const TCoreWebView2PrintSettings& settings, PaperMm paper,
                           std::function<void(const std::string&)> done) {
  auto* request = new SnapshotRequest{self_, settings, paper, std::move(done)};
  webkit_web_view_evaluate_javascript(
      page_, kPrintSnapshotScript, -1, kPrintSnapshotWorld, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string html;
        std::vector<std::string> families;
        if (value && jsc_value_is_object(value)) {
          html = StringProperty(value, "html");
          families = StringsProperty(value, "fonts");
        }
        if (value) g_object_unref(value);
        auto alive = request->renderer.lock();
        if (!alive || !*alive) {
          g_clear_error(&error);
          request->done(std::string());
          return;
        }
        if (html.empty()) {
          // No snapshot: the page's own view renders it, holding the page up meanwhile.
          g_warning("print: no snapshot of the page (%s); printing the page itself",
                    error ? error->message : "no text");
          g_clear_error(&error);
          RenderPdf((*alive)->page_, request->settings, request->paper, std::move(request->done));
          return;
        }
        (*alive)->OnSnapshot(std::move(request), std::move(html), std::move(families));
      },
      request);
}

void PrintRenderer::OnSnapshot(std::shared_ptr<SnapshotRequest> request, std::string html,
                               std::vector<std::string> families) {
  // The print's fonts are cut off the user-interface thread (tens of
  // milliseconds a font); the print view is made back on it. The worker
  // hands everything it holds to the loop, so nothing of the job is freed
  // on it.
  JoinFontsWorker();  // an earlier job's, done by now
  fontsWorker_ = std::thread([request = std::move(request), html = std::move(html),
                              families = std::move(families)]() mutable {
    auto fonts = std::make_shared<std::optional<PrintFonts>>(MakePrintFonts(html, families));
    RunLater([request = std::move(request), html = std::move(html), fonts = std::move(fonts)] {
      auto alive = request->renderer.lock();
      if (!alive || !*alive) {
        if (*fonts) RemovePrintFonts(**fonts);
        request->done(std::string());
        return;
      }
      (*alive)->JoinFontsWorker();  // it has nothing left to do but return
      (*alive)->RenderSnapshot(html, std::move(*fonts), request->settings, request->paper,
                               std::move(request->done));
    });
  });
}

void PrintRenderer::OnPrintViewLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::unique_ptr<PrintViewLoading> loading(static_cast<PrintViewLoading*>(data));
  g_signal_handlers_disconnect_by_data(view, data);
  // Gone with the print: the view, its window, its web process and its fonts.
  // The process is ended outright: one laid out with the print's fonts must
  // never be handed on to show another page.
  auto finish = [renderer = loading->renderer, window = loading->window, view,
                 fonts = std::move(loading->fonts), ownProcess = loading->processOfItsOwn,
                 done = std::move(loading->done)](const std::string& pdfPath) {
    RunLater([renderer, window, view, fonts, ownProcess] {
      auto alive = renderer.lock();
      if (alive && *alive) std::erase((*alive)->printViews_, view);
      WebKitEngine::SetEngineOfView(view, nullptr);
      if (ownProcess) webkit_web_view_terminate_web_process(view);
      DestroyViewChildren(view);
      gtk_widget_destroy(window);
      if (fonts) RemovePrintFonts(*fonts);
    });
    done(pdfPath);
  };
  auto alive = loading->renderer.lock();
  if (!alive || !*alive) {
    finish(std::string());
    return;
  }
  RenderPdf(view, loading->settings, loading->paper, std::move(finish));
}

void PrintRenderer::RenderSnapshot(const std::string& html, std::optional<PrintFonts> fonts,
                                   const TCoreWebView2PrintSettings& settings, PaperMm paper,
                                   std::function<void(const std::string&)> done) {
  auto* loading = new PrintViewLoading{self_, nullptr, settings, paper, std::move(done), {}, false};
  auto makeView = [&] {
    // A view of its own, hence a web process of its own, with the page's user
    // agent and no scripts: it only lays the snapshot out and renders it.
    WebKitSettings* printSettings = webkit_settings_new_with_settings(
        "enable-javascript-markup", FALSE, "hardware-acceleration-policy",
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "user-agent",
        webkit_settings_get_user_agent(webkit_web_view_get_settings(page_)), nullptr);
    auto* printView =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.Context(),
                                     "settings", printSettings, nullptr));
    g_object_unref(printSettings);
    loading->window = gtk_offscreen_window_new();  // owns the view
    gtk_container_add(GTK_CONTAINER(loading->window), GTK_WIDGET(printView));
    gtk_widget_show_all(loading->window);
    // Its local.assets addresses are served from the page's folders.
    WebKitEngine::SetEngineOfView(printView, &engine_);
    printViews_.push_back(printView);
    g_signal_connect(printView, "load-changed", G_CALLBACK(OnPrintViewLoaded), loading);
    const char* base = webkit_web_view_get_uri(page_);
    webkit_web_view_load_html(printView, html.c_str(), base ? base : "about:blank");
  };
  if (fonts) {
    loading->processOfItsOwn = runtime_.StartWebProcessWithFonts(fonts->configFile, makeView);
    // Not started for this view: nothing reads the fonts, the print uses the system's.
    if (loading->processOfItsOwn) {
      loading->fonts = std::move(fonts);
    } else {
      RemovePrintFonts(*fonts);
    }
  } else {
    makeView();
  }
}

}  // namespace platform::webkit
