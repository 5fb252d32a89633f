#include "tools/ConfigTool.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "settings/IniEdit.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/TrustedFiles.h"

namespace {

constexpr char kToolName[] = "station-shell-config";
// Selector 4 has no ending: the address is protected as given.
constexpr std::int32_t kDefaultSelector = 4;
// Longer than any address the shell uses (255 protected bytes and an ending).
constexpr std::size_t kMaxAddressLine = 1024;

// A failed command: its exit code; the message has already been written.
struct ToolExit {
  int code;
};

[[noreturn]] void UsageError(std::ostream& err, const std::string& message) {
  err << kToolName << ": " << message << "\n\n" << ConfigToolUsage();
  throw ToolExit{kExitUsage};
}

[[noreturn]] void Failure(std::ostream& err, const std::string& message) {
  err << kToolName << ": " << message << "\n";
  throw ToolExit{kExitFailure};
}

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

bool IsBelow33(char c) { return static_cast<unsigned char>(c) < 33; }

// Reads the settings the way the shell does. An explicitly named file must exist;
// without one the installation's file is used, and its absence means defaults.
ShellSettings LoadSettings(const std::optional<std::string>& file, const std::string& programFolder,
                           std::ostream& err) {
  const std::string path = file ? *file : SettingsFilePath(programFolder);
  std::error_code ec;
  const bool missing =
      std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
  if (missing && file) Failure(err, "settings file not found: " + path);
  if (missing) {
    err << "note: no settings file at " << path << "; the shell uses its built-in defaults\n";
  }
  ShellSettings settings;
  try {
    ReadSettings(path, settings);
  } catch (const std::exception& e) {
    Failure(err, e.what());
  }
  // The shell would pass over what another user could have written.
  if (const std::string why = missing || file ? "" : WhyNotTrusted(path); !why.empty()) {
    err << "warning: " << why
        << ": the shell does not read these settings and uses its built-in defaults\n";
  }
  return settings;
}

// Takes at most one FILE argument after the command, plus the given flags.
std::optional<std::string> FileArgument(const std::vector<std::string>& args, std::ostream& err,
                                        bool* show) {
  std::optional<std::string> file;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (show != nullptr && arg == "--show") {
      *show = true;
    } else if (IsOption(arg)) {
      UsageError(err, "unknown option '" + arg + "' for " + args[0]);
    } else if (file) {
      UsageError(err, "more than one FILE given");
    } else {
      file = arg;
    }
  }
  return file;
}

// A page's window.open child opens only when its address passes the shell's
// new-window check (AddressMatches), which only selectors 1 and 2 can pass,
// and only at their exact lengths.
void WarnIfNewWindowsCannotOpen(std::int32_t selector, std::size_t length, std::ostream& err) {
  if (selector != 1 && selector != 2) {
    err << "warning: with selector " << selector
        << " no address passes the shell's new-window check, so pages' window.open children "
           "will not open; only selectors 1 and 2 allow them\n";
    return;
  }
  const auto expected = static_cast<std::size_t>(AddressLength(selector));
  if (length == expected) return;
  err << "warning: with selector " << selector << " the address is " << length
      << " bytes long, but only an address of " << expected
      << " bytes can match, so new-window requests will never open\n";
}

int SettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& programFolder) {
  const auto file = FileArgument(args, err, nullptr);
  const ShellSettings s = LoadSettings(file, programFolder, err);

  nlohmann::ordered_json json;
  json["sys"] = {{"rMenu", s.sys.rMenu},
                 {"rMenuEnabled", RMenuEnabled(s.sys)},
                 {"bul", s.sys.bul},
                 {"minWidth", s.sys.minWidth},
                 {"minHeight", s.sys.minHeight},
                 {"onlyOne", s.sys.onlyOne},
                 {"bu", s.sys.bu},
                 {"compositing", s.sys.compositing}};
  json["form"] = {{"bgBorder", s.formBgBorder}, {"bgColor", s.formBgColor}};
  const TtitlebarIniVal& bar = s.titlebar;
  json["titlebar"] = {{"barHeight", bar.barHeight},
                      {"btWidth", bar.btWidth},
                      {"barTop", bar.barTop},
                      {"BgColor", bar.BgColor},
                      {"BgColorText", bar.BgColorText},
                      {"btMin", bar.btMin},
                      {"btMax", bar.btMax},
                      {"btClose", bar.btClose},
                      {"btMinHoverColor", bar.btMinHoverColor},
                      {"btMaxHoverColor", bar.btMaxHoverColor},
                      {"btCloseHoverColor", bar.btCloseHoverColor}};
  json["flash"] = {{"bgColor", s.flash.bgColor},
                   {"textColor", s.flash.textColor},
                   {"text", s.flash.text},
                   {"textSize", s.flash.textSize},
                   {"wait", s.flash.wait}};
  // Texts that are not valid UTF-8 are shown with replacement characters rather than failing.
  out << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  return kExitOk;
}

// The command line of encode and set-address.
struct AddressArguments {
  std::int32_t selector = kDefaultSelector;  // as the settings store bul
  std::optional<std::size_t> address;        // index of ADDRESS in args; "-" reads standard input
  std::optional<std::string> file;           // set-address's FILE
};

AddressArguments ParseAddressArguments(const std::vector<std::string>& args, std::ostream& err,
                                       bool takesFile) {
  const std::string& command = args[0];
  std::optional<std::int32_t> selectorValue;
  AddressArguments result;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> selectorText;
    if (arg == "--selector") {
      if (i + 1 == args.size()) UsageError(err, "--selector needs a number");
      selectorText = args[++i];
    } else if (arg.starts_with("--selector=")) {
      selectorText = arg.substr(std::string("--selector=").size());
    } else if (IsOption(arg)) {
      UsageError(err, "unknown option '" + arg + "' for " + command);
    } else if (!result.address) {
      result.address = i;
    } else if (takesFile && !result.file) {
      result.file = arg;
    } else {
      UsageError(err, takesFile ? "more than one FILE given" : "more than one ADDRESS given");
    }
    if (selectorText) {
      selectorValue = ParseInteger(*selectorText);
      if (!selectorValue)
        UsageError(err, "--selector needs a whole number, not '" + *selectorText + "'");
    }
  }

  // Checked before the address is asked for. The shell reads bul as this
  // reduction and ignores bu outside 1-9, so such a selector is refused.
  const std::int32_t selector = selectorValue.value_or(kDefaultSelector);
  result.selector = ReduceBul(selector);
  if (result.selector < 1 || result.selector > 9) {
    std::string given = "selector " + std::to_string(selector);
    if (selector != result.selector)
      given += " (read by the shell as " + std::to_string(result.selector) + ")";
    UsageError(err, given +
                        " makes the shell ignore bu and use its built-in default address; "
                        "give a selector of 1-9");
  }
  return result;
}

// Turns a terminal's echo off while the address is typed. A signal that ends
// the tool meanwhile turns it back on first, or the terminal would stay silent.
class NoEcho {
 public:
  explicit NoEcho(int fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    fd_ = fd;
    struct sigaction restore {};
    restore.sa_handler = RestoreAndRaise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &restore, &previous_[i]);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // Enter still moves to the next line
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~NoEcho() {
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &previous_[i], nullptr);
    fd_ = -1;
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  static void RestoreAndRaise(int signal) {
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  // One terminal at a time; static for the signal handler.
  static inline int fd_ = -1;
  static inline termios saved_{};
  struct sigaction previous_[std::size(kSignals)]{};
};

// Reads the address from standard input into `into` (which the caller wipes):
// up to the first line end, without it and a CR before it. A terminal is
// prompted and does not show what is typed.
void ReadAddressLine(int input, std::ostream& err, std::string& into) {
  // Reserved once: a reallocation would leave a copy of the address behind.
  into.reserve(kMaxAddressLine + 1);
  std::optional<NoEcho> quiet;
  if (::isatty(input)) {
    quiet.emplace(input);  // before the prompt, so that nothing typed after it shows
    err << "address (not shown): " << std::flush;
  }
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(input, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      Failure(err,
              std::string("cannot read the address from standard input: ") + std::strerror(errno));
    if (n == 0 || c == '\n') break;
    if (into.size() == kMaxAddressLine)
      UsageError(err, "the address on standard input is longer than any address the shell uses");
    into.push_back(c);
  }
  if (!into.empty() && into.back() == '\r') into.pop_back();
}

// The plain address into `into` (which the caller wipes): from standard input
// for "-", or when ADDRESS is left out and standard input is a terminal;
// otherwise from the command line, where other users can see it.
void TakeAddress(const std::vector<std::string>& args, const AddressArguments& parsed, int input,
                 std::ostream& err, std::string& into) {
  if (parsed.address && args[*parsed.address] != "-") {
    err << "warning: an address on the command line is visible to other users (process list, "
           "shell history, sudo's log); give - and pass it on standard input instead\n";
    into = args[*parsed.address];
    return;
  }
  if (input < 0 || (!parsed.address && !::isatty(input)))
    UsageError(err, args[0] + " needs an ADDRESS: give - to read it from standard input");
  ReadAddressLine(input, err, into);
}

// The protected text (bu) of the address, with its checks: it ends with the
// selector's ending, and the protected part fits.
std::string ProtectAddress(std::int32_t selector, const std::string& address, std::ostream& err) {
  if (address.empty()) UsageError(err, "the address is empty");
  if (IsBelow33(address.front()) || IsBelow33(address.back())) {
    UsageError(err,
               "the address must not begin or end with blanks or control characters "
               "(the shell strips them)");
  }
  const std::string ending = SelectorEnding(selector);
  if (!address.ends_with(ending)) {
    UsageError(err, "with selector " + std::to_string(selector) + " the address must end with \"" +
                        ending + "\", which the shell appends itself");
  }
  std::string plainPart = address.substr(0, address.size() - ending.size());
  WipeOnExit wipePlainPart(plainPart);
  if (plainPart.size() > kMaxProtectedBytes) {
    UsageError(err, "the protected part of the address is " + std::to_string(plainPart.size()) +
                        " bytes long; at most 255 fit");
  }
  WarnIfNewWindowsCannotOpen(selector, address.size(), err);
  return EncodeProtectedText(plainPart);
}

int EncodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  int input) {
  const AddressArguments parsed = ParseAddressArguments(args, err, false);
  std::string address;
  WipeOnExit wipeAddress(address);
  TakeAddress(args, parsed, input, err, address);
  out << ProtectAddress(parsed.selector, address, err) << "\n";
  return kExitOk;
}

// The package ships the settings file as a link to its conffile. Writing at a
// link whose target is missing would put a plain file in its place, which the
// next upgrade turns back into the link: the address would be lost.
void RefuseDanglingLink(const std::string& path, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec) || std::filesystem::exists(path, ec)) return;
  err << kToolName << ": " << path << " is a link to "
      << std::filesystem::read_symlink(path, ec).string()
      << ", which does not exist; nothing written\n";
  throw ToolExit{kExitUsage};
}

// Writes bu and bul into the settings file in place (through a link, into
// the file it points at); the rest of the file stays as the deployer wrote it.
int SetAddressCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& programFolder, int input) {
  const AddressArguments parsed = ParseAddressArguments(args, err, true);
  const std::string path = parsed.file ? *parsed.file : SettingsFilePath(programFolder);
  RefuseDanglingLink(path, err);
  std::string address;
  WipeOnExit wipeAddress(address);
  TakeAddress(args, parsed, input, err, address);
  const std::string bu = ProtectAddress(parsed.selector, address, err);
  try {
    SetIniFileValues(path, "sys", {{"bu", bu}, {"bul", std::to_string(parsed.selector)}});
  } catch (const std::exception& e) {
    Failure(err, std::string("cannot write the address: ") + e.what());
  }
  out << "wrote bu and bul (" << parsed.selector << ") to " << path << "\n";
  return kExitOk;
}

int CheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programFolder) {
  bool show = false;
  const auto file = FileArgument(args, err, &show);
  const ShellSettings s = LoadSettings(file, programFolder, err);

  std::size_t length = 0;
  try {
    WithDecodedAddress(
        [&](const std::string& address) {
          length = address.size();
          out << "ok\n";
          if (show) out << address << "\n";
        },
        s.sys.bul, s.sys.bu);
  } catch (const Exception& e) {
    err << e.what() << "\n";
    return kExitFailure;
  }
  if (s.sys.bul < 1 || s.sys.bul > 9) {
    err << "note: bul " << s.sys.bul << " selects the built-in default address; bu is not used\n";
  }
  WarnIfNewWindowsCannotOpen(s.sys.bul, length, err);
  return kExitOk;
}

}  // namespace

std::string ConfigToolUsage() {
  return "usage: station-shell-config COMMAND [ARGS]\n"
         "\n"
         "  settings [FILE]                  print the effective settings as JSON\n"
         "  encode [--selector N] -          print the protected text (bu) for the address\n"
         "                                   read from standard input; N (bul) is 1..9 and\n"
         "                                   the address must end with that selector's\n"
         "                                   built-in ending (N defaults to 4: none)\n"
         "  set-address [--selector N] - [FILE]\n"
         "                                   write bu and bul for the address read from\n"
         "                                   standard input into the settings file in place\n"
         "  check [--show] [FILE]            check that bu and bul decode; --show prints\n"
         "                                   the plain address\n"
         "  --version                        print the version\n"
         "  --help                           print this help\n"
         "\n"
         "The address is read up to its line end; a terminal is asked for it without\n"
         "echo, also when - is left out. Only selectors 1 and 2 let pages open windows.\n"
         "FILE defaults to CustomCache/EBWebView/WebView2Setting in this program's folder.\n";
}

int RunConfigTool(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                  const std::string& programFolder, int input) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << ConfigToolUsage();
      return kExitOk;
    }
    if (arg == "--version") {
      out << kToolName << " " << STATION_SHELL_VERSION << "\n";
      return kExitOk;
    }
  }
  try {
    if (args.empty()) UsageError(err, "no command given");
    const std::string& command = args[0];
    if (command == "settings") return SettingsCommand(args, out, err, programFolder);
    if (command == "encode") return EncodeCommand(args, out, err, input);
    if (command == "set-address") return SetAddressCommand(args, out, err, programFolder, input);
    if (command == "check") return CheckCommand(args, out, err, programFolder);
    UsageError(err, "unknown command '" + command + "'");
  } catch (const ToolExit& exit) {
    return exit.code;
  } catch (const std::exception& e) {
    err << kToolName << ": " << e.what() << "\n";
    return kExitFailure;
  }
}
