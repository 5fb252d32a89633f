#include "bridge/PageMessage.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/PageParams.h"
#include "bridge/Printing.h"
#include "bridge/ScriptCallbacks.h"
#include "bridge/SenderCheck.h"
#include "bridge/Speech.h"
#include "bridge/WindowMessages.h"
#include "childwindow/uwin.h"
#include "mainwindow/uMain.h"

using namespace platform;

namespace {

struct CommandContext {
  const nlohmann::json& params;
  int windowNumber;
  TFWIN* window;  // null: the main window

  TForm& Form() const { return window != nullptr ? static_cast<TForm&>(*window) : *FMain; }
};

void CloseCommand(const CommandContext& c) {
  if (c.window == nullptr) {
    // The main form's close query lets the page react and waits; once the
    // form really closes, the application terminates. Terminating here would
    // cut that wait short.
    FMain->Close();
    return;
  }
  TFWIN& child = *c.window;
  child.Close();  // freed at a later turn of the loop: still alive for the callback
  ChildWindows.Forget(child);
  CloseCallback(c.params, child);
}

void UrlCommand(const CommandContext& c) { OpenChildWindow(c.params, c.windowNumber, c.window); }

void MoveCommand(const CommandContext& c) { StartWindowMove(c.Form().Handle()); }

void MaxCommand(const CommandContext& c) {
  TForm& form = c.Form();
  form.SetWindowState(form.WindowState() == TWindowState::wsMaximized ? TWindowState::wsNormal
                                                                      : TWindowState::wsMaximized);
}

void MinCommand(const CommandContext& c) {
  if (c.window == nullptr) {
    Application->Minimize();
  } else {
    c.window->SetWindowState(TWindowState::wsMinimized);
  }
}

void PrintCommand(const CommandContext& c) { PrintPage(c.params, c.window); }

void SpeakCommand(const CommandContext& c) {
  SpeakText = ReadParamText(c.params, "txt");
  PostMessage(FMain->Handle(), WM_SPEAKTEXT, 1, 0);
}

void HomeCommand(const CommandContext&) { PostMessage(FMain->Handle(), WM_GOHOME, 1, 0); }

struct Command {
  std::string_view name;
  void (*run)(const CommandContext&);
};

// Compared in this order; the first equal name wins.
constexpr Command kCommands[] = {
    {"close", CloseCommand}, {"url", UrlCommand},   {"Move", MoveCommand},
    {"Max", MaxCommand},     {"Min", MinCommand},   {"Print", PrintCommand},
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

void HandlePageMessage(const TCoreWebView2WebMessageReceivedEventArgs& args, int windowNumber,
                       TFWIN* window) {
  if (FMain == nullptr || !IsTrustedSender(args.Source)) return;
  // A closing child no longer obeys its page: a second "close" of a handler
  // that fired twice must not call the opener back again.
  if (window != nullptr && window->Closing()) return;
  if (!NestingWithin(args.WebMessageAsJson, kMaxMessageNesting)) return;

  const nlohmann::json message =
      nlohmann::json::parse(args.WebMessageAsJson, nullptr, /*allow_exceptions=*/false);
  // A string, number or array posted by the page has no readable command.
  if (!message.is_object()) return;

  const std::string command = ReadParamText(message, "do");
  // A missing, null or empty member means no parameters; any other value is
  // used as it is, and reads nothing but absent parameters unless an object.
  nlohmann::json params = nlohmann::json::object();
  const auto member = message.find(command);
  if (member != message.end() && !member->is_null() && *member != "") params = *member;

  for (const Command& candidate : kCommands) {
    if (candidate.name == command) {
      candidate.run(CommandContext{params, windowNumber, window});
      return;
    }
  }
}
