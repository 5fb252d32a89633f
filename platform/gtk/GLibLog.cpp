// The GTK program's support log: GLib's structured logging in the domain
// "station-shell". Every line goes to the user's journal when there is one
// (journalctl --user -t station-shell) and to standard error unless standard
// error already is the journal, so a program started from the desktop menu
// and one started in a terminal both leave their lines where support looks.
// Depends on GLib only.
#include <glib.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/system/Log.h"

namespace {

constexpr char kLogDomain[] = "station-shell";

// Installed for the whole process (GLib allows one writer per process), so
// GTK's and WebKit's own warnings reach the same places as the shell's lines.
GLogWriterOutput WriteToJournalAndTerminal(GLogLevelFlags level, const GLogField* fields,
                                           gsize count, gpointer) {
  const char* domain = nullptr;
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0)
      domain = static_cast<const char*>(fields[i].value);
  }
  // Debug and info lines only when G_MESSAGES_DEBUG names their domain, as
  // GLib's own writer does.
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  const bool stderrIsJournal = g_log_writer_is_journald(fileno(stderr));
  const bool journalled =
      g_log_writer_journald(level, fields, count, nullptr) == G_LOG_WRITER_HANDLED;
  if (!stderrIsJournal || !journalled) g_log_writer_standard_streams(level, fields, count, nullptr);
  return G_LOG_WRITER_HANDLED;
}

void InstallWriterOnce() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(WriteToJournalAndTerminal, nullptr, nullptr); });
}

GLogLevelFlags LevelFlags(platform::LogLevel level) {
  switch (level) {
    case platform::LogLevel::Debug:
      return G_LOG_LEVEL_DEBUG;
    case platform::LogLevel::Info:
      // MESSAGE rather than INFO: GLib drops INFO lines unless asked for them,
      // and start, end and print outcomes belong in every log.
      return G_LOG_LEVEL_MESSAGE;
    case platform::LogLevel::Warning:
      break;
  }
  return G_LOG_LEVEL_WARNING;
}

const char* Priority(GLogLevelFlags level) {
  // syslog priorities, as GLib's own g_log_structured gives them
  switch (level) {
    case G_LOG_LEVEL_DEBUG:
      return "7";
    case G_LOG_LEVEL_MESSAGE:
      return "5";
    default:
      return "4";
  }
}

}  // namespace

namespace platform {

void LogEvent(LogLevel level, std::string_view event, std::string_view detail) {
  InstallWriterOnce();
  std::string message(event);
  if (!detail.empty()) message.append(": ").append(detail);
  const std::string eventName(event);
  const GLogLevelFlags flags = LevelFlags(level);
  const GLogField fields[] = {
      {"GLIB_DOMAIN", kLogDomain, -1},       {"PRIORITY", Priority(flags), -1},
      {"SYSLOG_IDENTIFIER", kLogDomain, -1}, {"STATION_SHELL_EVENT", eventName.c_str(), -1},
      {"MESSAGE", message.c_str(), -1},
  };
  g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
}

}  // namespace platform
