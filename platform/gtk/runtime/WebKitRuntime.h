#pragma once
// The WebKitGTK browser runtime (the module WebView2Loader64.so): one web
// context with its website data below the user-data folder, shared by every
// browser of the process. The context is made when the first view needs it:
// making it starts WebKit's network process, which must not keep the shell's
// first window from being drawn. Depends on webkit2gtk-4.1 and GTK 3; everything
// runs on the user-interface thread.
#include <webkit2/webkit2.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/gtk/runtime/PrintViewFilter.h"
#include "platform/gtk/runtime/SilentPrint.h"
#include "platform/system/StartSteps.h"

namespace platform::webkit {

class WebKitEngine;

class WebKitRuntime : public BrowserRuntime {
 public:
  explicit WebKitRuntime(const RuntimeOptions& options);
  ~WebKitRuntime() override;

  // Nothing can fail once the module is loaded: the context is made on demand.
  bool Ready() const override { return true; }
  std::string ErrorText() const override { return {}; }
  std::unique_ptr<BrowserEngine> CreateBrowser(void* nativeHost, BrowserEngineEvents& events,
                                               const BrowserOptions& options) override;

  WebKitWebContext* Context();
  // Whether the first view (the main window's) composites; see RuntimeOptions.
  bool FirstViewCompositing() const { return firstViewCompositing_; }
  WebKitWebsiteDataManager* DataManager();

  // What every print view loads through: nothing from the network.
  PrintViewFilter& PrintFilter() { return printFilter_; }
  // The process's print queue, which every view's prints go through.
  SilentPrinter& Printer() { return printer_; }

  // A virtual host now served from a folder by some view: the web processes
  // learn to send its requests to the asset scheme.
  void AddAssetHost(const std::string& host);

  // The live views, oldest first: a new view shares the web process of the
  // oldest (a child window then costs a page, not a process).
  WebKitWebView* OldestView() const { return views_.empty() ? nullptr : views_.front(); }
  void ViewCreated(WebKitWebView* view) { views_.push_back(view); }
  void ViewDestroyed(WebKitWebView* view) { std::erase(views_, view); }

  // While a view's new-window request is handled (WebKit waits in its
  // "create" signal): a view made then must not be related to another.
  class NewWindowRequest {
   public:
    explicit NewWindowRequest(WebKitRuntime& runtime) : runtime_(runtime) {
      ++runtime_.newWindowRequests_;
    }
    ~NewWindowRequest() { --runtime_.newWindowRequests_; }
    NewWindowRequest(const NewWindowRequest&) = delete;
    NewWindowRequest& operator=(const NewWindowRequest&) = delete;

   private:
    WebKitRuntime& runtime_;
  };
  bool InsideNewWindowRequest() const { return newWindowRequests_ > 0; }

  // Where the runtime's start-up steps are noted: the program's record of
  // them (platform/system/StartSteps.h). Null: nowhere.
  StartStepNote NoteStartStep() const { return noteStartStep_; }

  // Calls `start` (which makes a view that starts a web process of its own)
  // with the next web process started reading its fonts from the fontconfig
  // file `fontsConfig`. Whether a process took them: WebKit may have had one
  // ready, which keeps the system's fonts.
  template <typename Start>
  bool StartWebProcessWithFonts(const std::string& fontsConfig, Start start) {
    nextProcessFonts_ = fontsConfig;
    nextProcessTookFonts_ = false;
    start();
    nextProcessFonts_.clear();
    return nextProcessTookFonts_;
  }

 private:
  static void ServeAsset(WebKitURISchemeRequest* request, gpointer self);
  static void InitializeWebProcess(WebKitWebContext* context, gpointer self);
  GVariant* AssetHostsVariant() const;
  void CreateContext();
  void EnableSandbox();

  std::string userDataFolder_;
  std::string extensionsFolder_;  // the web process extension
  bool firstViewCompositing_ = false;
  bool (*setAsideEarlierData_)(DataFolderUse use) = nullptr;  // RuntimeOptions'
  std::string printCommandMember_, printCommand_;             // RuntimeOptions'
  StartStepNote noteStartStep_ = nullptr;                     // RuntimeOptions'

  WebKitWebsiteDataManager* dataManager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> assetHosts_;
  std::vector<WebKitWebView*> views_;
  int newWindowRequests_ = 0;
  std::string nextProcessFonts_;
  bool nextProcessTookFonts_ = false;
  std::shared_future<std::string> sandboxProbe_;
  PrintViewFilter printFilter_;  // its store is below the user-data folder  // why the sandbox
                                 // cannot run ("" when it can)
  // Its jobs are no longer followed once it goes: the lines of jobs that have
  // not ended by then are not written.
  SilentPrinter printer_;
};

}  // namespace platform::webkit
