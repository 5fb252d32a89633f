#include "bridge/ScriptCallbacks.h"

#include <string>

#include "bridge/PageParams.h"
#include "shellwindow/ShellWindow.h"

void CloseCallback(const nlohmann::json& params, const ShellWindow& closing) {
  if (ReadParamInteger(params, "ref") <= 0) return;
  std::string argument = ReadParamText(params, "val");
  if (argument.size() < 3) argument = "{}";
  // The argument becomes script source as it stands: the page decides what it sends.
  const std::string script = "ref(" + argument + ");";

  if (ShellWindow* opener = closing.Opener()) opener->Browser().ExecuteScript(script);
}
