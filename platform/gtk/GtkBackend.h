#pragma once
// The GTK 3 window system: forms as undecorated GtkWindows (NativeForm), the
// GLib main loop, the desktop's speech service and the browser runtime
// module. Depends on GTK 3, speech-dispatcher and libdl; never on WebKit,
// which lives in the runtime module the loader opens. Every call comes on the
// user-interface thread.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <set>

#include "platform/gtk/RuntimePreload.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform::gtk {

class NativeForm;

class GtkBackend : public WindowSystem {
 public:
  GtkBackend();
  ~GtkBackend() override;

  void RealizeForm(TForm& form) override;
  void DestroyForm(TForm& form) override;
  void FormChanged(TForm& form) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void SetWindowState(TForm& form, TWindowState state) override;
  void BeginMoveDrag(TForm& form) override;
  void BringToFront(TForm& form) override;
  void FocusControl(TControl& control) override;
  void* NativeHandle(TControl& control) override;
  void IconifyForm(TForm& form) override;
  void DeiconifyForm(TForm& form) override;
  void PresentForm(TForm& form) override;
  void ApplicationMinimized() override;
  TRect WorkArea() override;
  void SetApplicationTitle(const std::string& title) override;
  void MessageBox(const std::string& text, const std::string& caption) override;

  void RunLoop() override;
  void QuitLoop() override;
  void RunModalLoop(TForm& form) override;
  void ProcessMessages() override;
  void Post(std::function<void()> task) override;
  TimerId StartTimer(int milliseconds, std::function<void()> callback) override;
  void StopTimer(TimerId id) override;
  WatchId WatchReadable(int fd, std::function<bool()> callback) override;
  void StopWatch(WatchId id) override;
  void Sleep(int milliseconds) override;
  std::int64_t TickCount() override;

  std::unique_ptr<IAutomationObject> CreateOleObject(const std::string& progId) override;
  void PreloadBrowserRuntime(const std::string& modulePath) override;
  std::unique_ptr<BrowserRuntime> OpenBrowserRuntime(const std::string& modulePath,
                                                     const RuntimeOptions& options,
                                                     std::string& error) override;

 private:
  std::unique_ptr<RuntimePreload> preload_;
  NativeForm* NativeOf(const TForm& form) const;
  // The shell window the user is working in (for owners of dialogs), if any.
  GtkWindow* ActiveWindow(const TForm* except) const;
  void ApplyPendingChanges();

  std::map<const TForm*, std::unique_ptr<NativeForm>> forms_;
  std::set<THandle> changed_;  // forms whose changes wait for the idle pass
  guint applySource_ = 0;
  GMainLoop* mainLoop_ = nullptr;
  bool quitting_ = false;
  std::map<TimerId, guint> timers_;
  TimerId nextTimer_ = 1;
  std::map<WatchId, guint> watches_;
  WatchId nextWatch_ = 1;
};

}  // namespace platform::gtk
