#include "platform/gtk/runtime/PrintRenderer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gtk/runtime/PrintResources.h"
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

// Whether the snapshot's document is within kMaxPrintSnapshotBytes, told
// before it is copied: its length in UTF-16 units is at most its UTF-8 size.
bool SnapshotFits(JSCValue* snapshot) {
  JSCValue* html = jsc_value_object_get_property(snapshot, "html");
  JSCValue* length =
      html && jsc_value_is_string(html) ? jsc_value_object_get_property(html, "length") : nullptr;
  const double units = length ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  if (html) g_object_unref(html);
  if (units <= static_cast<double>(kMaxPrintSnapshotBytes)) return true;
  g_warning("print: the page's snapshot is over the limit of %zu bytes", kMaxPrintSnapshotBytes);
  return false;
}

}  // namespace

struct PrintRenderer::Job {
  std::weak_ptr<PrintRenderer*> renderer;
  // The snapshot, taken when the page asked.
  bool snapshotTaken = false;
  std::string html;
  std::vector<std::string> families;
  // Set when the job's turn comes.
  bool turnCame = false;
  TCoreWebView2PrintSettings settings;
  PaperMm paper;
  std::function<void(const std::string&)> rendered;
  // The print view, while there is one.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<PrintFonts> fonts;
  // Holds the filter that keeps the print view off the network (see PrintViewFilter.h).
  WebKitUserContentManager* contentManager = nullptr;
  bool processOfItsOwn = false;  // started with the print's fonts, for this view alone
  int navigations = 0;           // the snapshot's own load is the first
  bool rendering = false;        // its PDF is being made
  bool abandoned = false;        // the queue's limit ended it

  ~Job() {
    if (contentManager) g_object_unref(contentManager);
  }

  // Hands the document (or "" for none) to the queue, once.
  void Rendered(const std::string& pdfPath) {
    if (!rendered) return;
    auto done = std::move(rendered);
    rendered = nullptr;
    done(pdfPath);
  }
};

PrintRenderer::PrintRenderer(WebKitRuntime& runtime, WebKitWebView* page, WebKitEngine& engine)
    : runtime_(runtime),
      page_(page),
      engine_(engine),
      resources_(page),
      self_(std::make_shared<PrintRenderer*>(this)) {}

PrintRenderer::~PrintRenderer() {
  *self_ = nullptr;
  for (const std::shared_ptr<Job>& job : viewJobs_) {
    if (job->rendering) {
      // Its PDF ends the view; the engine's hosts are no longer served to it.
      WebKitEngine::SetEngineOfView(job->view, nullptr);
    } else {
      // The queue hears at once that it made nothing, and moves on.
      TearDownView(*job);
      job->Rendered(std::string());
    }
  }
  // Cutting a page's fonts takes tens of milliseconds a font; the result,
  // posted to the loop, then finds no renderer and is thrown away.
  JoinFontsWorker();
}

void PrintRenderer::JoinFontsWorker() {
  if (fontsWorker_.joinable()) fontsWorker_.join();
}

void PrintRenderer::Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done,
                          std::optional<PrintSnapshot> snapshot) {
  if (snapshot && snapshot->release) {
    // The page's web process hears that the print is over once its answer has run.
    done = [done = std::move(done),
            release = std::move(snapshot->release)](COREWEBVIEW2_PRINT_STATUS status) {
      if (done) done(status);
    };
  }
  if (snapshot && snapshot->pageHasWaiting) {
    runtime_.Printer().Refuse(PrintRefusal::kPageHasWaiting, std::move(done));
    return;
  }
  if (snapshot && snapshot->oversizedBytes > 0) {
    // Never queued: a page printing a huge document in a loop holds nothing.
    runtime_.Printer().Refuse(PrintRefusal::kSnapshotTooLarge, std::move(done));
    return;
  }
  auto job = std::make_shared<Job>();
  job->renderer = self_;
  if (snapshot) {
    if (snapshot->html.empty()) g_warning("print: no snapshot of the page");
    Taken(job, std::move(*snapshot));
  } else {
    TakeSnapshot(job);
  }
  std::weak_ptr<PrintRenderer*> weak = self_;
  // The job may wait for earlier ones: the renderer is looked up when its turn comes.
  auto render = [weak, job](const TCoreWebView2PrintSettings& jobSettings, PaperMm paper,
                            std::function<void(const std::string&)> rendered) {
    job->turnCame = true;
    job->settings = jobSettings;
    job->paper = paper;
    job->rendered = std::move(rendered);
    auto alive = weak.lock();
    if (!alive || !*alive) {
      job->Rendered(std::string());  // the window closed while the job waited
      return;
    }
    if (job->snapshotTaken) (*alive)->Render(job);  // else when it comes
  };
  auto abandon = [weak, job] {
    job->abandoned = true;
    job->rendered = nullptr;
    auto alive = weak.lock();
    // A view still loading goes now; one making its PDF ends with it.
    if (alive && *alive && job->view && !job->rendering) (*alive)->TearDown(job);
  };
  const char* title = webkit_web_view_get_title(page_);
  // The answer goes to whoever asked even when this view has gone by then:
  // the bridge looks the asking page up again, and drops it when it has gone.
  runtime_.Printer().Print(render, title ? title : "", settings, std::move(done), abandon);
}

void PrintRenderer::TakeSnapshot(const std::shared_ptr<Job>& job) {
  // Now: by the job's turn the page may show the next vehicle.
  const std::string script = PrintSnapshotScript(engine_.MappedHosts());
  webkit_web_view_evaluate_javascript(
      page_, script.c_str(), static_cast<gssize>(script.size()), kPrintSnapshotWorld, nullptr,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Job>> held(static_cast<std::shared_ptr<Job>*>(data));
        Job& job = **held;
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        PrintSnapshot snapshot;
        if (value && jsc_value_is_object(value) && SnapshotFits(value)) {
          snapshot.html = StringProperty(value, "html");
          snapshot.families = StringsProperty(value, "fonts");
          snapshot.resources = StringsProperty(value, "resources");
        }
        if (value) g_object_unref(value);
        if (snapshot.html.empty()) {
          g_warning("print: no snapshot of the page (%s)", error ? error->message : "no text");
        }
        g_clear_error(&error);
        auto alive = job.renderer.lock();
        if (alive && *alive) {
          (*alive)->Taken(*held, std::move(snapshot));
        } else if (job.turnCame) {
          job.Rendered(std::string());
        }
      },
      new std::shared_ptr<Job>(job));
}

void PrintRenderer::Taken(const std::shared_ptr<Job>& job, PrintSnapshot snapshot) {
  job->families = std::move(snapshot.families);
  auto ready = [job](std::string html) {
    job->html = std::move(html);
    job->snapshotTaken = true;
    if (!job->turnCame || job->abandoned) return;
    auto alive = job->renderer.lock();
    if (alive && *alive) {
      (*alive)->Render(job);
    } else {
      job->Rendered(std::string());
    }
  };
  if (snapshot.html.empty() || snapshot.resources.empty()) {
    ready(std::move(snapshot.html));
    return;
  }
  // Read now, while the page's document is still the one the snapshot is of.
  resources_.Read(
      snapshot.resources, [ready, html = std::move(snapshot.html)](
                              std::vector<std::optional<PrintResource>> resources) mutable {
        std::string filled = FillPrintResources(html, resources, kMaxPrintSnapshotBytes);
        std::string().swap(html);  // a large page is held once, not twice
        ready(std::move(filled));
      });
}

void PrintRenderer::Render(const std::shared_ptr<Job>& job) {
  if (job->html.empty()) {
    job->Rendered(std::string());
    return;
  }
  // Compiled once, at the first print; the print view is never made without it.
  runtime_.PrintFilter().WithManager(
      engine_.MappedHosts(), [job](WebKitUserContentManager* manager) {
        auto alive = job->renderer.lock();
        if (!manager || !alive || !*alive || job->abandoned) {
          job->Rendered(std::string());
          return;
        }
        job->contentManager = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
        (*alive)->CutFonts(job);
      });
}

void PrintRenderer::CutFonts(const std::shared_ptr<Job>& job) {
  // The print's fonts are cut off the user-interface thread (tens of
  // milliseconds a font); the print view is made back on it. The worker
  // hands everything it holds to the loop, so nothing of the job is freed
  // on it.
  JoinFontsWorker();  // an earlier job's, done by now
  // The worker reads the job's document in place (a large page is not copied
  // again): nothing changes it on the loop before the worker is joined.
  fontsWorker_ = std::thread([job, families = job->families]() mutable {
    auto fonts = std::make_shared<std::optional<PrintFonts>>(MakePrintFonts(job->html, families));
    RunLater([job = std::move(job), fonts = std::move(fonts)] {
      auto alive = job->renderer.lock();
      if (!alive || !*alive || job->abandoned) {
        if (*fonts) RemovePrintFonts(**fonts);
        job->Rendered(std::string());
        return;
      }
      (*alive)->JoinFontsWorker();  // it has nothing left to do but return
      (*alive)->MakePrintView(job, std::move(*fonts));
    });
  });
}

void PrintRenderer::TearDown(const std::shared_ptr<Job>& job) {
  std::erase(viewJobs_, job);
  TearDownView(*job);
}

void PrintRenderer::TearDownView(Job& job) {
  WebKitWebView* view = std::exchange(job.view, nullptr);
  GtkWidget* window = std::exchange(job.window, nullptr);
  if (view) {
    g_signal_handlers_disconnect_by_data(view, &job);
    WebKitEngine::SetEngineOfView(view, nullptr);
    // Ended outright: a process laid out with the print's fonts must never be
    // handed on to show another page.
    if (job.processOfItsOwn) webkit_web_view_terminate_web_process(view);
    DestroyViewChildren(view);
  }
  if (window) gtk_widget_destroy(window);
  if (job.fonts) RemovePrintFonts(*job.fonts);
  job.fonts.reset();
}

void PrintRenderer::OnPrintViewLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (event != WEBKIT_LOAD_FINISHED || job->rendering) return;
  auto alive = job->renderer.lock();
  if (!alive || !*alive) return;
  auto it = std::find_if((*alive)->viewJobs_.begin(), (*alive)->viewJobs_.end(),
                         [job](const std::shared_ptr<Job>& j) { return j.get() == job; });
  if (it == (*alive)->viewJobs_.end()) return;
  std::shared_ptr<Job> held = *it;
  held->rendering = true;
  RenderPdf(view, held->settings, held->paper, [held](const std::string& pdfPath) {
    RunLater([held] {
      auto renderer = held->renderer.lock();
      if (renderer && *renderer) std::erase((*renderer)->viewJobs_, held);
      TearDownView(*held);
    });
    held->Rendered(pdfPath);
  });
}

void PrintRenderer::OnPrintViewEnded(WebKitWebView*, WebKitWebProcessTerminationReason,
                                     gpointer data) {
  auto* job = static_cast<Job*>(data);
  g_warning("print: the print view's web process ended");
  if (job->rendering) return;  // the print operation fails and ends the job
  auto alive = job->renderer.lock();
  if (!alive || !*alive) return;
  for (const std::shared_ptr<Job>& held : (*alive)->viewJobs_) {
    if (held.get() != job) continue;
    std::shared_ptr<Job> keep = held;
    RunLater([keep] {
      auto renderer = keep->renderer.lock();
      if (renderer && *renderer) (*renderer)->TearDown(keep);
    });
    keep->Rendered(std::string());
    return;
  }
}

gboolean PrintRenderer::OnPrintViewPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The snapshot's own load, and its frames' documents (srcdoc): nothing else.
    if (job->navigations++ == 0 || g_strcmp0(uri, "about:srcdoc") == 0 ||
        g_strcmp0(uri, "about:blank") == 0) {
      return FALSE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void PrintRenderer::MakePrintView(const std::shared_ptr<Job>& job,
                                  std::optional<PrintFonts> fonts) {
  auto makeView = [&] {
    // A view of its own, hence a web process of its own, with the page's user
    // agent and no scripts: it only lays the snapshot out and renders it.
    WebKitSettings* printSettings = webkit_settings_new_with_settings(
        "enable-javascript-markup", FALSE, "hardware-acceleration-policy",
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "user-agent",
        webkit_settings_get_user_agent(webkit_web_view_get_settings(page_)), nullptr);
    auto* printView = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.Context(), "settings",
                     printSettings, "user-content-manager", job->contentManager, nullptr));
    g_object_unref(printSettings);
    job->view = printView;
    job->window = gtk_offscreen_window_new();  // owns the view
    gtk_container_add(GTK_CONTAINER(job->window), GTK_WIDGET(printView));
    gtk_widget_show_all(job->window);
    // Its local.assets addresses are served from the page's folders.
    WebKitEngine::SetEngineOfView(printView, &engine_);
    viewJobs_.push_back(job);
    g_signal_connect(printView, "load-changed", G_CALLBACK(OnPrintViewLoaded), job.get());
    g_signal_connect(printView, "web-process-terminated", G_CALLBACK(OnPrintViewEnded), job.get());
    g_signal_connect(printView, "decide-policy", G_CALLBACK(OnPrintViewPolicy), job.get());
    const char* base = webkit_web_view_get_uri(page_);
    webkit_web_view_load_html(printView, job->html.c_str(), base ? base : "about:blank");
    std::string().swap(job->html);  // the print view has its own copy
  };
  if (fonts) {
    job->processOfItsOwn = runtime_.StartWebProcessWithFonts(fonts->configFile, makeView);
    // Not started for this view: nothing reads the fonts, the print uses the system's.
    if (job->processOfItsOwn) {
      job->fonts = std::move(fonts);
    } else {
      RemovePrintFonts(*fonts);
    }
  } else {
    makeView();
  }
}

}  // namespace platform::webkit
