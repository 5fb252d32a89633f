#pragma once
// WebKit's sandbox for the web processes (bubblewrap): whether it can run on
// this machine, and the runtime's lines in the support log.
//
// WebKitGTK 2.50 starts a sandboxed web process through /usr/bin/bwrap. When
// bwrap is missing, or cannot make its namespaces (unprivileged user
// namespaces turned off, some containers, an AppArmor rule), WebKit does not
// fall back: it ends the whole program (g_error "Unable to spawn a new child
// process" / "Failed to read pid from child process"). Its own check only
// runs inside a container that announces itself (/run/.containerenv). So the
// runtime asks bwrap the same question first and turns the sandbox on only
// when bwrap answers.
#include <glib.h>

#include <future>
#include <string>
#include <string_view>

namespace platform::webkit {

inline constexpr char kBubblewrap[] = "/usr/bin/bwrap";

// Why the web processes cannot be sandboxed here; empty when they can. Runs
// bwrap once with the namespaces WebKit asks for (a few milliseconds).
// `bwrap` is the program WebKit would start; tests pass another.
std::string SandboxUnavailableReason(const std::string& bwrap = kBubblewrap);

// SandboxUnavailableReason() for this process, asked once on a thread of its
// own: from the program's preload of the module when there is one (long
// before the first view needs it), else at the runtime's start.
std::shared_future<std::string> SandboxProbe();

// One line "event: detail" in the shell's support log (domain station-shell),
// as the program's own lines: the module cannot reach the program's logger.
void LogRuntimeEvent(GLogLevelFlags level, std::string_view event, std::string_view detail);

}  // namespace platform::webkit
