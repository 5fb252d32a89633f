#pragma once
// station-shell-config: shows a shell installation's effective settings, makes the
// protected address text for the settings and checks it.
#include <ostream>
#include <string>
#include <vector>

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // unreadable settings file, address that does not decode
inline constexpr int kExitUsage = 2;    // unknown command or option, bad argument

// Runs the tool with its arguments (without the program name). Results go to out,
// messages and usage to err. programFolder is the installation whose settings file
// is read when no FILE is given. input is the standard input that an address given
// as "-" is read from (a terminal is prompted without echo); -1 for none.
int RunConfigTool(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                  const std::string& programFolder, int input = -1);

// The usage text.
std::string ConfigToolUsage();
