#pragma once
// TWVLoader: the process-wide loader of the browser runtime. It opens the
// runtime module at LoaderDllPath and creates the shared environment in
// which every browser of the process is created.
#include <memory>
#include <string>

#include "platform/browser/BrowserRuntime.h"

namespace platform {

class TWVLoader {
 public:
  TWVLoader();
  ~TWVLoader();
  TWVLoader(const TWVLoader&) = delete;
  TWVLoader& operator=(const TWVLoader&) = delete;

  std::string UserDataFolder;
  std::string LoaderDllPath;
  bool ReRaiseExceptions = false;
  // The first browser made draws with accelerated compositing (the others never).
  bool FirstBrowserCompositing = false;
  // The shell's own (not WebView2's): RuntimeOptions::setAsideEarlierData.
  bool (*SetAsideEarlierData)(DataFolderUse use) = nullptr;
  // The shell's own too: RuntimeOptions::printCommandMember, printCommand.
  std::string PrintCommandMember;
  std::string PrintCommand;
  // See RuntimeOptions::noteStartStep.
  StartStepNote NoteStartStep = nullptr;

  // Opens the runtime module and creates the shared environment. Answers
  // whether the environment is ready; errors are collected for LoaderErrorText.
  bool StartRuntime();
  // Starts the open without waiting for it: the module loads in the
  // background (WindowSystem::PreloadBrowserRuntime) while the forms are
  // made, and the environment is created on the user-interface thread when it
  // is first asked for (RuntimeReady, Runtime, LoaderErrorText), normally by
  // the first form that shows.
  void StartRuntimeSoon();
  // (Not const: a start begun with StartRuntimeSoon ends at the first question.)
  bool RuntimeReady();
  std::string LoaderErrorText();
  BrowserRuntime* Runtime();

 private:
  void FinishStartSoon();

  bool startPending_ = false;
  std::unique_ptr<BrowserRuntime> runtime_;
  std::string errors_;
};

// The process-wide loader (null until start-up makes one).
extern TWVLoader* GlobalWebView2Loader;

}  // namespace platform
