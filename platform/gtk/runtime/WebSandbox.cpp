/*
 * Runs bwrap once on a trial command and turns the outcome into text: empty for success, otherwise
 * the reason it failed. SandboxProbe holds that run in one shared future, so a caller can start it
 * early and another can wait on it later without a second run. LogRuntimeEvent stands apart from
 * both and writes a structured record through GLib.
 */
#include "platform/gtk/runtime/WebSandbox.h"

#include <unistd.h>

#include "platform/browser/EngineEnvironment.h"

namespace platform::webkit {

namespace {

// Null gives an empty line. Without a newline find returns npos, and substr then keeps the whole
// text.
std::string FirstLine(const char* text) {
  std::string line = text ? text : "";
  line = line.substr(0, line.find('\n'));
  constexpr std::size_t kMaxLength = 200;
  if (line.size() > kMaxLength) line.resize(kMaxLength);
  return line;
}

}  // namespace

std::string SandboxUnavailableReason(const std::string& bwrap) {
  // WebKit ignores the request to sandbox when this is set (its debugging switch).
  if (EngineSwitchOn(kNoSandboxSwitch)) return std::string(kNoSandboxSwitch) + " is set";
  if (access(bwrap.c_str(), X_OK) != 0) return bwrap + " is not installed (package bubblewrap)";
  // The question WebKit asks inside a container: a new namespace of every
  // kind, the root folder read-only.
  const char* argv[] = {bwrap.c_str(), "--ro-bind",     "/",    "/",    "--proc", "/proc", "--dev",
                        "/dev",        "--unshare-all", "true", nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
                   nullptr, nullptr, nullptr, &errors, &status, &error);
  std::string reason;
  // Two different failures: when the process never started, error says why; when bwrap started but
  // exited non-zero or died from a signal, only status shows it and its own stderr gives the
  // cause.
  if (!ran) {
    reason = "bubblewrap could not be started: " + FirstLine(error ? error->message : "");
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    std::string said = FirstLine(errors);
    reason = "bubblewrap cannot make its namespaces here" + (said.empty() ? "" : " (" + said + ")");
  }
  g_clear_error(&error);
  g_free(errors);
  return reason;
}

std::shared_future<std::string> SandboxProbe() {
  // Initialised once even if two threads call first together. The async policy forces a separate
  // thread, so the call returns before bwrap has answered.
  static const std::shared_future<std::string> probe =
      std::async(std::launch::async, [] { return SandboxUnavailableReason(); }).share();
  return probe;
}

void LogRuntimeEvent(GLogLevelFlags level, std::string_view event, std::string_view detail) {
  std::string message(event);
  if (!detail.empty()) message.append(": ").append(detail);
  // A string_view need not end in a null byte, but the -1 lengths below make GLib look for one, so
  // the event is copied.
  const std::string eventName(event);
  const GLogField fields[] = {
      {"GLIB_DOMAIN", "station-shell", -1},
      {"PRIORITY", level == G_LOG_LEVEL_WARNING ? "4" : "5", -1},
      {"SYSLOG_IDENTIFIER", "station-shell", -1},
      {"STATION_SHELL_EVENT", eventName.c_str(), -1},
      {"MESSAGE", message.c_str(), -1},
  };
  g_log_structured_array(level, fields, G_N_ELEMENTS(fields));
}

}  // namespace platform::webkit
