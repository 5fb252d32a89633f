// The process-wide loader of the browser runtime.
#include "platform/browser/WVLoader.h"

#include "platform/system/Process.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

TWVLoader* GlobalWebView2Loader = nullptr;

TWVLoader::TWVLoader() = default;

TWVLoader::~TWVLoader() {
  if (GlobalWebView2Loader == this) GlobalWebView2Loader = nullptr;
}

bool TWVLoader::StartRuntime() {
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
                         SetAsideEarlierData, PrintCommandMember,      PrintCommand};
  runtime_ = Backend().OpenBrowserRuntime(LoaderDllPath, options, error);
  if (!runtime_) {
    addError(error.empty() ? "The browser runtime could not be opened." : error);
    return false;
  }
  return RuntimeReady();
}

bool TWVLoader::RuntimeReady() const { return runtime_ && runtime_->Ready(); }

std::string TWVLoader::LoaderErrorText() const {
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
