#include "platform/gtk/GtkBackend.h"

#include <glib-unix.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/gtk/NativeForm.h"
#include "platform/gtk/RuntimeModule.h"
#include "platform/gtk/SpeechVoice.h"
#include "platform/system/StartSteps.h"
#include "platform/toolkit/Automation.h"

namespace platform {

WindowSystem& Backend() {
  static gtk::GtkBackend backend;
  return backend;
}

namespace gtk {

namespace {

// A task handed to GLib: runs inside SafeCall, freed by GLib's destroy notify.
struct Task {
  std::function<void()> run;
};

gboolean RunTask(gpointer data) {
  SafeCall(static_cast<Task*>(data)->run);
  return G_SOURCE_REMOVE;
}

void FreeTask(gpointer data) { delete static_cast<Task*>(data); }

GdkMonitor* MonitorOf(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (native) return gdk_display_get_monitor_at_window(display, native);
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_monitor(display, 0);
}

}  // namespace

GtkBackend::GtkBackend() {
  // The application's id names every window (X11 WM_CLASS, Wayland app id),
  // so that the desktop matches them to the menu entry of the same name.
  // (GTK's start-up sets the class from the name, capitalised; set it after.)
  g_set_prgname(STATION_SHELL_APP_ID);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "station-shell: cannot open the display (is DISPLAY set?)\n");
    std::exit(1);
  }
  gdk_set_program_class(STATION_SHELL_APP_ID);
}

GtkBackend::~GtkBackend() = default;

NativeForm* GtkBackend::NativeOf(const TForm& form) const {
  auto it = forms_.find(&form);
  return it == forms_.end() ? nullptr : it->second.get();
}

GtkWindow* GtkBackend::ActiveWindow(const TForm* except) const {
  GtkWindow* visible = nullptr;
  for (const auto& [form, native] : forms_) {
    if (form == except || !native->Shown()) continue;
    if (gtk_window_is_active(native->Window())) return native->Window();
    if (!visible) visible = native->Window();
  }
  if (Application && Application->MainForm() && Application->MainForm() != except) {
    if (NativeForm* main = NativeOf(*Application->MainForm()); main && main->Shown()) {
      return main->Window();
    }
  }
  return visible;
}

// --- forms ---

void GtkBackend::RealizeForm(TForm& form) {
  if (NativeOf(form)) return;
  forms_[&form] = std::make_unique<NativeForm>(form);
}

void GtkBackend::DestroyForm(TForm& form) {
  changed_.erase(form.Handle());
  forms_.erase(&form);
}

void GtkBackend::FormChanged(TForm& form) {
  if (!NativeOf(form)) return;
  changed_.insert(form.Handle());
  // Gathered: applied once, before GTK paints.
  if (!applySource_) {
    applySource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        +[](gpointer self) -> gboolean {
          auto* backend = static_cast<GtkBackend*>(self);
          backend->applySource_ = 0;
          backend->ApplyPendingChanges();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void GtkBackend::ApplyPendingChanges() {
  std::set<THandle> changed;
  changed.swap(changed_);
  for (THandle handle : changed) {
    if (TForm* form = FindForm(handle)) {
      if (NativeForm* native = NativeOf(*form)) native->Apply();
    }
  }
}

void GtkBackend::ShowForm(TForm& form) {
  NativeForm* native = NativeOf(form);
  if (!native) return;
  changed_.erase(form.Handle());
  native->Apply();
  // A modal form stays above the window it is shown for (its popup parent)
  // or else the window it was opened from; other owned forms above their
  // owner. A stay-on-top form is kept above every window instead, and is no
  // transient: the window manager would minimise its owner with it, where the
  // desktop minimises that window alone. A modal form blocks every other
  // window, stay-on-top ones too, so it is kept above them while it shows.
  GtkWindow* owner = nullptr;
  bool stayOnTop = form.FormStyle == TFormStyle::fsStayOnTop;
  if (form.IsModal()) {
    NativeForm* parent = form.PopupParent() ? NativeOf(*form.PopupParent()) : nullptr;
    owner = parent && parent->Shown() ? parent->Window() : ActiveWindow(&form);
  } else if (!stayOnTop && form.Owner()) {
    if (NativeForm* ownerNative = NativeOf(*form.Owner())) owner = ownerNative->Window();
  }
  gtk_window_set_keep_above(native->Window(), stayOnTop || form.IsModal());
  if (owner != native->Window()) gtk_window_set_transient_for(native->Window(), owner);
  gtk_window_present(native->Window());
}

void GtkBackend::HideForm(TForm& form) {
  if (NativeForm* native = NativeOf(form)) gtk_widget_hide(GTK_WIDGET(native->Window()));
}

void GtkBackend::SetWindowState(TForm& form, TWindowState state) {
  // The window manager carries it out; the form hears of it from the
  // window's state and configure events.
  if (NativeForm* native = NativeOf(form)) native->RequestState(state);
}

void GtkBackend::BeginMoveDrag(TForm& form) {
  NativeForm* native = NativeOf(form);
  if (!native || !native->Shown()) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdouble x = 0;
  gdouble y = 0;
  GdkModifierType mask = GdkModifierType(0);
  gdk_window_get_device_position_double(root, pointer, &x, &y, &mask);
  int button = 0;
  if (mask & GDK_BUTTON1_MASK) {
    button = 1;
  } else if (mask & GDK_BUTTON2_MASK) {
    button = 2;
  } else if (mask & GDK_BUTTON3_MASK) {
    button = 3;
  }
  // The system's move loop ends at once without a held button: nothing to do.
  if (button == 0) return;
  gtk_window_begin_move_drag(native->Window(), button, static_cast<int>(x), static_cast<int>(y),
                             gtk_get_current_event_time());
}

void GtkBackend::BringToFront(TForm& form) {
  if (NativeForm* native = NativeOf(form); native && native->Shown()) {
    gtk_window_present(native->Window());
  }
}

void GtkBackend::FocusControl(TControl& control) {
  TForm* form = control.Form();
  if (!form) return;
  if (NativeForm* native = NativeOf(*form)) {
    changed_.erase(form->Handle());
    native->Focus(control);
  }
}

void* GtkBackend::NativeHandle(TControl& control) {
  TForm* form = control.Form();
  NativeForm* native = form ? NativeOf(*form) : nullptr;
  return native ? native->WidgetOf(control) : nullptr;
}

TRect GtkBackend::WorkArea() {
  GtkWindow* main = nullptr;
  if (Application && Application->MainForm()) {
    if (NativeForm* native = NativeOf(*Application->MainForm())) main = native->Window();
  }
  GdkMonitor* monitor = MonitorOf(main);
  if (!monitor) return TRect{0, 0, 1024, 768};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return TRect{area.x, area.y, area.width, area.height};
}

void GtkBackend::IconifyForm(TForm& form) {
  if (NativeForm* native = NativeOf(form)) gtk_window_iconify(native->Window());
}

void GtkBackend::DeiconifyForm(TForm& form) {
  // Deiconified, a window takes back the state it had (maximised or not).
  if (NativeForm* native = NativeOf(form); native && native->Shown()) {
    gtk_window_deiconify(native->Window());
  }
}

void GtkBackend::PresentForm(TForm& form) {
  NativeForm* native = NativeOf(form);
  if (!native || !native->Shown()) return;
  GtkWindow* window = native->Window();
  gtk_window_deiconify(window);
  // The window managers' focus-stealing rule lets a window take the focus
  // only with a time newer than the user's last input; the request came from
  // outside (a second launch), so no event of ours carries such a time: the X
  // server's time of now does.
  guint32 now = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) now = gdk_x11_get_server_time(gdkWindow);
#endif
  gtk_window_present_with_time(window, now);
  gdk_display_flush(gdk_display_get_default());
}

// Each window has its own task-bar entry: they went down one by one.
void GtkBackend::ApplicationMinimized() {}

void GtkBackend::SetApplicationTitle(const std::string& title) {
  g_set_application_name(title.c_str());
}

void GtkBackend::MessageBox(const std::string& text, const std::string& caption) {
  GtkWindow* owner = ActiveWindow(nullptr);
  auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(owner, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog),
                       caption.empty() ? g_get_application_name() : caption.c_str());
  if (!owner) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));  // its own nested loop
  gtk_widget_destroy(dialog);
}

// --- event loop ---

void GtkBackend::RunLoop() {
  if (quitting_) return;
  mainLoop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(mainLoop_);
  g_main_loop_unref(mainLoop_);
  mainLoop_ = nullptr;
}

void GtkBackend::QuitLoop() {
  quitting_ = true;  // nested modal loops end too
  if (mainLoop_) g_main_loop_quit(mainLoop_);
  g_main_context_wakeup(nullptr);
}

void GtkBackend::RunModalLoop(TForm& form) {
  NativeForm* native = NativeOf(form);
  if (!native) return;
  THandle handle = form.Handle();
  GtkWindow* window = native->Window();
  g_object_ref(window);
  // A modal GTK window takes the input of every other window of the process.
  gtk_window_set_modal(window, TRUE);
  auto waiting = [handle, this] {
    TForm* modal = FindForm(handle);
    return !quitting_ && modal && modal->IsModal() && modal->Visible &&
           modal->ModalResult == mrNone;
  };
  // One event at a time, so that the end is seen as soon as a handler sets it.
  while (waiting()) g_main_context_iteration(nullptr, TRUE);
  gtk_window_set_modal(window, FALSE);
  g_object_unref(window);
}

void GtkBackend::ProcessMessages() {
  // What is pending now, bounded: a source that keeps itself ready must not spin here.
  for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

void GtkBackend::Post(std::function<void()> task) {
  // Default priority, as the desktop's posted messages come before painting;
  // equal priorities run in the order posted.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new Task{std::move(task)}, FreeTask);
}

TimerId GtkBackend::StartTimer(int milliseconds, std::function<void()> callback) {
  TimerId id = nextTimer_++;
  struct TimerTask {
    GtkBackend* backend;
    TimerId id;
    std::function<void()> callback;
  };
  guint source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0, milliseconds)),
      +[](gpointer data) -> gboolean {
        auto* timer = static_cast<TimerTask*>(data);
        timer->backend->timers_.erase(timer->id);  // one shot
        SafeCall(timer->callback);
        return G_SOURCE_REMOVE;
      },
      new TimerTask{this, id, std::move(callback)},
      +[](gpointer data) { delete static_cast<TimerTask*>(data); });
  timers_[id] = source;
  return id;
}

void GtkBackend::StopTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

WatchId GtkBackend::WatchReadable(int fd, std::function<bool()> callback) {
  WatchId id = nextWatch_++;
  struct WatchTask {
    GtkBackend* backend;
    WatchId id;
    std::function<bool()> callback;
  };
  guint source = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](gint, GIOCondition, gpointer data) -> gboolean {
        auto* watch = static_cast<WatchTask*>(data);
        bool keep = false;
        SafeCall([watch, &keep] { keep = watch->callback(); });
        if (keep) return G_SOURCE_CONTINUE;
        watch->backend->watches_.erase(watch->id);
        return G_SOURCE_REMOVE;
      },
      new WatchTask{this, id, std::move(callback)},
      +[](gpointer data) { delete static_cast<WatchTask*>(data); });
  watches_[id] = source;
  return id;
}

void GtkBackend::StopWatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  g_source_remove(it->second);
  watches_.erase(it);
}

void GtkBackend::Sleep(int milliseconds) {
  if (milliseconds > 0) g_usleep(static_cast<gulong>(milliseconds) * 1000);
}

std::int64_t GtkBackend::TickCount() { return g_get_monotonic_time() / 1000; }

// --- services ---

std::unique_ptr<IAutomationObject> GtkBackend::CreateOleObject(const std::string& progId) {
  if (progId == "SAPI.SpVoice") return CreateSpeechVoice();
  throw EOleError("Invalid class string: " + progId);
}

void GtkBackend::PreloadBrowserRuntime(const std::string& modulePath) {
  if (preload_) return;
  // GIO's modules (its file system, proxy and TLS ones) are opened first: GTK
  // opens them when it loads its theme, at the first form's realisation, and
  // an open on this thread waits for every library the preload is loading.
  g_vfs_get_default();
  preload_ = std::make_unique<RuntimePreload>(modulePath);
}

std::unique_ptr<BrowserRuntime> GtkBackend::OpenBrowserRuntime(const std::string& modulePath,
                                                               const RuntimeOptions& options,
                                                               std::string& error) {
  {
    StartStep step("module-preload-wait");
    preload_.reset();  // the rest of the load, when it has not ended yet
  }
  return OpenRuntimeModule(modulePath, options, error);
}

}  // namespace gtk
}  // namespace platform
