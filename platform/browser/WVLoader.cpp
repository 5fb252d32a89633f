// The process-wide loader of the browser runtime.
#include "platform/browser/WVLoader.h"

#include "platform/system/Process.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

TWVLoader* GlobalWebView2Loader = nullptr;

TWVLoader::TWVLoader() = default;

// The global is cleared only if it still points at this loader, so destroying another instance
// leaves the registered one in place.
TWVLoader::~TWVLoader() {
  if (GlobalWebView2Loader == this) GlobalWebView2Loader = nullptr;
}

bool TWVLoader::StartRuntime() {
  // Cleared first because RuntimeReady below goes through FinishStartSoon, which would call back
  // into this function without end while the flag was set. It also means that a failed start is
  // not repeated by each later question; only a new call tries again, adding its error to those
  // already collected.
  startPending_ = false;
  if (runtime_) return RuntimeReady();
  auto addError = [this](const std::string& text) {
    if (text.empty()) return;
    if (!errors_.empty()) errors_ += '\n';
    errors_ += text;
  };
  if (!FileExists(LoaderDllPath)) {
    addError("The loader library was not found: " + LoaderDllPath);
    return false;
  }
  std::string error;
  RuntimeOptions options{UserDataFolder,      FolderOf(LoaderDllPath), FirstBrowserCompositing,
                         SetAsideEarlierData, PrintCommandMember,      PrintCommand,
                         NoteStartStep};
  runtime_ = Backend().OpenBrowserRuntime(LoaderDllPath, options, error);
  if (!runtime_) {
    addError(error.empty() ? "The browser runtime could not be opened." : error);
    return false;
  }
  return RuntimeReady();
}

void TWVLoader::StartRuntimeSoon() {
  if (runtime_ || startPending_) return;
  startPending_ = true;
  // A missing file is not reported here: the start stays pending, and StartRuntime records the
  // error at the first question.
  if (FileExists(LoaderDllPath)) Backend().PreloadBrowserRuntime(LoaderDllPath);
}

void TWVLoader::FinishStartSoon() {
  if (startPending_) StartRuntime();
}

bool TWVLoader::RuntimeReady() {
  FinishStartSoon();
  return runtime_ && runtime_->Ready();
}

BrowserRuntime* TWVLoader::Runtime() {
  FinishStartSoon();
  return runtime_.get();
}

std::string TWVLoader::LoaderErrorText() {
  // Finishing a pending start first lets its errors appear in this answer.
  FinishStartSoon();
  std::string text = errors_;
  if (runtime_) {
    std::string runtimeErrors = runtime_->ErrorText();
    if (!runtimeErrors.empty()) {
      if (!text.empty()) text += '\n';
      text += runtimeErrors;
    }
  }
  return text;
}

}  // namespace platform
