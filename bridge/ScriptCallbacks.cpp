#include "bridge/ScriptCallbacks.h"

#include <string>

#include "bridge/PageParams.h"
#include "childwindow/uwin.h"
#include "mainwindow/uMain.h"

void CloseCallback(const nlohmann::json& params, TFWIN& closing) {
  if (ReadParamInteger(params, "ref") <= 0) return;
  std::string argument = ReadParamText(params, "val");
  if (argument.size() < 3) argument = "{}";
  // The argument becomes script source as it stands: the page decides what it sends.
  const std::string script = "ref(" + argument + ");";

  platform::TWVBrowser* target = nullptr;
  if (closing.OpenerNumber <= 1) {
    if (FMain != nullptr) target = &FMain->WVBrowser1;
  } else if (TFWIN* opener = ChildWindows[closing.OpenerNumber]) {
    target = &opener->WVBrowser1;
  }
  if (target != nullptr) target->ExecuteScript(script);
}
