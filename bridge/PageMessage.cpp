#include "bridge/PageMessage.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/PageParams.h"
#include "bridge/Printing.h"
#include "bridge/ScriptCallbacks.h"
#include "bridge/SenderCheck.h"
#include "bridge/Speech.h"
#include "platform/system/Log.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/PageCommands.h"
#include "shellwindow/PageTextLimits.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/WindowMessages.h"
#include "shellwindow/WindowServices.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

struct CommandContext {
  const nlohmann::json& params;
  ShellWindow& window;
  ShellWindow& mainWindow;
};

// A child's "close" calls its opener's page back, while the child still
// exists (it is freed at a later turn of the loop); the main window's close
// waits for its close query and calls nobody back.
void CloseCommand(const CommandContext& c) {
  c.window.CloseForPage();
  CloseCallback(c.params, c.window);
}

void UrlCommand(const CommandContext& c) {
  OpenChildWindowFor(c.params, c.window.Number(), c.window);
}

void MoveCommand(const CommandContext& c) { StartWindowMove(c.window.Form().Handle()); }

void MaxCommand(const CommandContext& c) {
  TForm& form = c.window.Form();
  form.SetWindowState(form.WindowState() == TWindowState::wsMaximized ? TWindowState::wsNormal
                                                                      : TWindowState::wsMaximized);
}

void MinCommand(const CommandContext& c) { c.window.Minimise(); }

void PrintCommand(const CommandContext& c) { PrintPage(c.params, c.window); }

// Speech and Home are the main window's, whichever page asks. The slot keeps
// only the cut text, in a string of its own size: the page's text is let go
// with the message.
void SpeakCommand(const CommandContext& c) {
  // Read a character past the limit, which tells a text that was cut.
  constexpr std::size_t kLongestCharacter = 4;
  SpeakText = ReadParamText(c.params, "txt", kMostSpeechBytes + kLongestCharacter);
  const bool cut = SpeakText.size() > kMostSpeechBytes;
  if (cut) SpeakText = CutPageText(SpeakText, kMostSpeechBytes);
  // A page that speaks long texts does so at every call: one line from the
  // first cut until a text fits again, and a page that alternates long and
  // short texts is an episode (LogEpisodes.h).
  static bool cutting = false;
  if (cut && !cutting) {
    LogEpisodeLine(LogLevel::Info, "speech-cut", c.mainWindow.LogName(), "",
                   "at " + std::to_string(SpeakText.size()) + " bytes");
  }
  cutting = cut;
  PostMessage(c.mainWindow.Form().Handle(), WM_SPEAKTEXT, 1, 0);
}

void HomeCommand(const CommandContext& c) {
  PostMessage(c.mainWindow.Form().Handle(), WM_GOHOME, 1, 0);
}

struct Command {
  std::string_view name;
  void (*run)(const CommandContext&);
};

// Compared in this order; the first equal name wins.
constexpr Command kCommands[] = {
    {"close", CloseCommand}, {"url", UrlCommand},   {"Move", MoveCommand},
    {"Max", MaxCommand},     {"Min", MinCommand},   {kPrintCommand, PrintCommand},
    {"Speak", SpeakCommand}, {"Home", HomeCommand},
};

}  // namespace

bool NestingWithin(std::string_view json, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

void HandlePageMessage(const TCoreWebView2WebMessageReceivedEventArgs& args, ShellWindow& window) {
  ShellWindow* mainWindow = MainWindow();
  if (mainWindow == nullptr || !IsTrustedSender(args.Source)) return;
  // A closing window no longer obeys its page: a second "close" of a handler
  // that fired twice must not call the opener back again.
  if (window.Closing()) return;
  if (!NestingWithin(args.WebMessageAsJson, kMaxMessageNesting)) return;

  const nlohmann::json message =
      nlohmann::json::parse(args.WebMessageAsJson, nullptr, /*allow_exceptions=*/false);
  // A string, number or array posted by the page has no readable command.
  if (!message.is_object()) return;

  const std::string command = ReadParamText(message, kCommandMember);
  // A missing, null or empty member means no parameters; any other value is
  // used as it is (not copied: it can be megabytes), and reads nothing but
  // absent parameters unless an object.
  static const nlohmann::json kNoParams = nlohmann::json::object();
  const nlohmann::json* params = &kNoParams;
  const auto member = message.find(command);
  if (member != message.end() && !member->is_null() && *member != "") params = &*member;

  for (const Command& candidate : kCommands) {
    if (candidate.name == command) {
      candidate.run(CommandContext{*params, window, *mainWindow});
      return;
    }
  }
}
