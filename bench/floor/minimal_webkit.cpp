// The benchmarks' floor: the least a WebKitGTK program does to show the station's
// page in one undecorated window. The shell is measured against it, so it does
// nothing the shell would not have to do, and no work of its own beyond these hooks:
//
//   - one line on stdout when the first page load finishes (load-changed FINISHED),
//     with the seconds since the process started;
//   - window.chrome.webview.postMessage / _toSoft(v) post JSON.stringify(v) to the
//     host, as the shell's pages do. The host understands three messages, enough
//     for the benchmark pages:
//       {do:"echo", echo:N}          calls the page's pong(N): a real round trip
//       {do:"Max"}                   toggles maximised, as the shell's "Max"
//       {do:"url", url:{u,w,h}}      opens a child window (w, h in tens of pixels)
//                                    whose view shares the opener's web process
//       {do:"Print", Print:{pl}}     a plain WebKit print operation to the default
//                                    printer (landscape when pl is not 0); calls
//                                    the page's printed("ok") when WebKit reports
//                                    it finished, printed("failed") on failure
//     Any other message is read and dropped, as the shell drops unknown commands.
//
// Usage: minimal_webkit [ADDRESS] [WIDTHxHEIGHT | max]
//   ADDRESS defaults to http://127.0.0.1:17841/tolls; child paths are relative to it.
//   The window is 1024x700 unless given; "max" shows it maximised, as the shell
//   shows its main window.
//   BENCH_T0_NS (CLOCK_MONOTONIC nanoseconds) in the environment, when set, is
//   taken as the start instead of the kernel's process start time.
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const kHandlerName = "floor";

// Taken at document start, so the page cannot replace what it calls.
const char* const kPageScript = R"JS((function () {
  var stringify = JSON.stringify;
  var handler = window.webkit.messageHandlers.floor;
  function postMessage(value) {
    var text = stringify(value);
    if (typeof text === 'string') handler.postMessage(text);
  }
  function ignore() {}
  window.chrome = window.chrome || {};
  window.chrome.webview = {postMessage: postMessage, addEventListener: ignore,
                           removeEventListener: ignore};
  window._toSoft = postMessage;
})();)JS";

struct Floor {
  std::string address;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool maximized = false;
  bool reported = false;
};

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Seconds since the process started: from the runner's clock when it passed one,
// otherwise from the kernel's start time (boot-relative, in clock ticks).
double SecondsSinceStart() {
  if (const char* t0 = std::getenv("BENCH_T0_NS")) {
    return MonotonicSeconds() - std::strtod(t0, nullptr) / 1e9;
  }
  std::ifstream statFile("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // Field 22; the command name (field 2) may hold spaces, so count after its ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  double sinceBoot = static_cast<double>(boot.tv_sec) + boot.tv_nsec / 1e9;
  return sinceBoot - std::strtod(field.c_str(), nullptr) / sysconf(_SC_CLK_TCK);
}

std::string MemberText(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return "";
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(member) || jsc_value_is_number(member)) {
    char* raw = jsc_value_to_string(member);
    text = raw;
    g_free(raw);
  }
  g_object_unref(member);
  return text;
}

int MemberInt(JSCValue* object, const char* name, int fallback) {
  std::string text = MemberText(object, name);
  return text.empty() ? fallback : std::atoi(text.c_str());
}

GtkWindow* NewWindow(int width, int height) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_default_size(window, width, height);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  return window;
}

void OpenChild(Floor& floor, JSCValue* params) {
  std::string path = MemberText(params, "u");
  int width = MemberInt(params, "w", 60) * 10;
  int height = MemberInt(params, "h", 40) * 10;
  GtkWindow* window = NewWindow(width, height);
  // Related to the main view: same web process, same scripts and handler.
  GtkWidget* view = webkit_web_view_new_with_related_view(floor.view);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (floor.address + path).c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
}

void AnswerPrinted(WebKitWebView* view, const char* answer) {
  std::string script = std::string("printed(\"") + answer + "\")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

struct FloorPrint {
  WebKitWebView* view;
  bool failed = false;
};

void OnPrintFailed(WebKitPrintOperation*, GError*, gpointer data) {
  static_cast<FloorPrint*>(data)->failed = true;
}

void OnPrintFinished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<FloorPrint*>(data);
  AnswerPrinted(job->view, job->failed ? "failed" : "ok");
  delete job;
  g_object_unref(operation);
}

void Print(Floor& floor, JSCValue* params) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  bool landscape = MemberInt(params, "pl", 0) != 0;
  gtk_print_settings_set_orientation(
      settings, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  WebKitPrintOperation* operation = webkit_print_operation_new(floor.view);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  auto* job = new FloorPrint{floor.view};
  g_signal_connect(operation, "failed", G_CALLBACK(OnPrintFailed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(OnPrintFinished), job);
  webkit_print_operation_print(operation);
}

void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  JSCValue* message = jsc_value_new_from_json(jsc_value_get_context(value), text);
  g_free(text);
  if (message == nullptr) return;
  std::string command = MemberText(message, "do");
  if (command == "echo") {
    std::string script = "pong(" + MemberText(message, "echo") + ");";
    webkit_web_view_evaluate_javascript(floor.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  } else if (command == "Max") {
    floor.maximized = !floor.maximized;
    if (floor.maximized) {
      gtk_window_maximize(floor.window);
    } else {
      gtk_window_unmaximize(floor.window);
    }
  } else if (command == "Print") {
    JSCValue* params = jsc_value_object_get_property(message, "Print");
    Print(floor, params);
    g_object_unref(params);
  } else if (command == "url") {
    JSCValue* params = jsc_value_object_get_property(message, "url");
    OpenChild(floor, params);
    g_object_unref(params);
  }
  g_object_unref(message);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  if (event != WEBKIT_LOAD_FINISHED || floor.reported) return;
  floor.reported = true;
  std::printf("floor: load finished %.3f s after start\n", SecondsSinceStart());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Floor floor;
  floor.address = argc > 1 ? argv[1] : "http://127.0.0.1:17841/tolls";
  int width = 1024;
  int height = 700;
  bool maximize = argc > 2 && std::string(argv[2]) == "max";
  if (argc > 2 && !maximize) std::sscanf(argv[2], "%dx%d", &width, &height);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_add_script(
      content,
      webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(OnMessage), &floor);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);

  floor.window = NewWindow(width, height);
  g_signal_connect(floor.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (maximize) {
    gtk_window_maximize(floor.window);
    floor.maximized = true;
  }
  floor.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  g_signal_connect(floor.view, "load-changed", G_CALLBACK(OnLoadChanged), &floor);
  gtk_container_add(GTK_CONTAINER(floor.window), GTK_WIDGET(floor.view));
  webkit_web_view_load_uri(floor.view, floor.address.c_str());
  gtk_widget_show_all(GTK_WIDGET(floor.window));

  gtk_main();
  return 0;
}
