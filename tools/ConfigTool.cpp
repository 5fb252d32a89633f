#include "tools/ConfigTool.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "settings/IniEdit.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace {

constexpr char kToolName[] = "station-shell-config";
// Selector 4 has no ending: the address is protected as given.
constexpr std::int32_t kSetAddressDefaultSelector = 4;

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

void WarnOnUncheckableLength(std::int32_t selector, std::size_t length, std::ostream& err) {
  if (selector != 1 && selector != 2) return;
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

// The selector and address of encode and set-address, with their checks:
// the address ends with the selector's ending, and the protected part fits.
struct ProtectedAddress {
  std::int32_t selector = 0;  // as the settings store bul
  std::string bu;
  std::optional<std::string> file;  // set-address's FILE
};

ProtectedAddress ParseAddressArguments(const std::vector<std::string>& args, std::ostream& err,
                                       std::int32_t defaultSelector, bool takesFile) {
  const std::string& command = args[0];
  std::optional<std::int32_t> selectorValue;
  // The plain address: wiped on every way out, the usage errors included.
  std::string address;
  WipeOnExit wipeAddress(address);
  bool addressGiven = false;
  ProtectedAddress result;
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
    } else if (!addressGiven) {
      address = arg;
      addressGiven = true;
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
  if (!addressGiven) UsageError(err, command + " needs an ADDRESS");
  if (address.empty()) UsageError(err, "the address is empty");
  if (IsBelow33(address.front()) || IsBelow33(address.back())) {
    UsageError(err,
               "the address must not begin or end with blanks or control characters "
               "(the shell strips them)");
  }

  result.selector = ReduceBul(selectorValue.value_or(defaultSelector));
  std::string plainPart = address;
  WipeOnExit wipePlainPart(plainPart);
  if (result.selector >= 1 && result.selector <= 9) {
    const std::string ending = SelectorEnding(result.selector);
    if (!address.ends_with(ending)) {
      UsageError(err, "with selector " + std::to_string(result.selector) +
                          " the address must end with \"" + ending +
                          "\", which the shell appends itself");
    }
    plainPart.erase(plainPart.size() - ending.size());
  } else {
    err << "note: with bul " << result.selector
        << " the shell uses its built-in default address and ignores bu; use a selector of 1..9 "
           "to have bu used\n";
  }
  if (plainPart.size() > kMaxProtectedBytes) {
    UsageError(err, "the protected part of the address is " + std::to_string(plainPart.size()) +
                        " bytes long; at most 255 fit");
  }
  WarnOnUncheckableLength(result.selector, address.size(), err);
  result.bu = EncodeProtectedText(plainPart);
  return result;
}

int EncodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ProtectedAddress protectedAddress = ParseAddressArguments(args, err, 0, false);
  out << protectedAddress.bu << "\n";
  return kExitOk;
}

// Writes bu and bul into the settings file in place; the rest of the file
// stays as the deployer wrote it.
int SetAddressCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& programFolder) {
  const ProtectedAddress protectedAddress =
      ParseAddressArguments(args, err, kSetAddressDefaultSelector, true);
  const std::string path =
      protectedAddress.file ? *protectedAddress.file : SettingsFilePath(programFolder);
  try {
    SetIniFileValues(
        path, "sys",
        {{"bu", protectedAddress.bu}, {"bul", std::to_string(protectedAddress.selector)}});
  } catch (const std::exception& e) {
    Failure(err, std::string("cannot write the address: ") + e.what());
  }
  out << "wrote bu and bul (" << protectedAddress.selector << ") to " << path << "\n";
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
  WarnOnUncheckableLength(s.sys.bul, length, err);
  return kExitOk;
}

}  // namespace

std::string ConfigToolUsage() {
  return "usage: station-shell-config COMMAND [ARGS]\n"
         "\n"
         "  settings [FILE]                  print the effective settings as JSON\n"
         "  encode [--selector N] ADDRESS    print the protected text (bu) for ADDRESS;\n"
         "                                   with N (bul) in 1..9 ADDRESS must end with\n"
         "                                   that selector's built-in ending\n"
         "  set-address [--selector N] ADDRESS [FILE]\n"
         "                                   write bu and bul for ADDRESS into the settings\n"
         "                                   file in place (N defaults to 4: ADDRESS as given)\n"
         "  check [--show] [FILE]            check that bu and bul decode; --show prints\n"
         "                                   the plain address\n"
         "  --version                        print the version\n"
         "  --help                           print this help\n"
         "\n"
         "FILE defaults to CustomCache/EBWebView/WebView2Setting in this program's folder.\n";
}

int RunConfigTool(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                  const std::string& programFolder) {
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
    if (command == "encode") return EncodeCommand(args, out, err);
    if (command == "set-address") return SetAddressCommand(args, out, err, programFolder);
    if (command == "check") return CheckCommand(args, out, err, programFolder);
    UsageError(err, "unknown command '" + command + "'");
  } catch (const ToolExit& exit) {
    return exit.code;
  } catch (const std::exception& e) {
    err << kToolName << ": " << e.what() << "\n";
    return kExitFailure;
  }
}
