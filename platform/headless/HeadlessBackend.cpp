// The headless window system: forms live only in the model, the loop runs
// posted tasks, timers run on a virtual clock, and every request of the
// window manager is recorded for tests to read back.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/headless/Headless.h"
#include "platform/headless/HeadlessLog.h"
#include "platform/system/Process.h"
#include "platform/toolkit/Automation.h"

namespace platform {

WindowSystem& Backend() { return headless::HeadlessBackend::Instance(); }

namespace headless {

std::unique_ptr<BrowserRuntime> CreateHeadlessRuntime(const RuntimeOptions& options);

namespace {

// "SAPI.SpVoice": speaks into the backend's record.
class HeadlessVoice : public IAutomationObject {
 public:
  TVariant Invoke(const std::string& method, const std::vector<TVariant>& args) override {
    if (method != "Speak") throw EOleError("Unknown name: " + method);
    if (args.empty() || !std::holds_alternative<std::string>(args[0])) {
      throw EOleError("Type mismatch");
    }
    const std::string& text = std::get<std::string>(args[0]);
    if (!text.empty()) HeadlessBackend::Instance().spokenTexts.push_back(text);  // silent otherwise
    return 1;  // the stream number, as the speech voice answers
  }
};

const char* StateName(TWindowState state) {
  switch (state) {
    case TWindowState::wsNormal:
      return "normal";
    case TWindowState::wsMinimized:
      return "minimized";
    case TWindowState::wsMaximized:
      return "maximized";
  }
  return "?";
}

TControl* FindControl(TControl& parent, const std::string& name) {
  for (TControl* child : parent.Children()) {
    if (child->Name() == name) return child;
    if (TControl* found = FindControl(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

HeadlessBackend& HeadlessBackend::Instance() {
  static HeadlessBackend backend;
  return backend;
}

void HeadlessBackend::Reset() {
  workArea = {0, 0, 1920, 1040};
  speechAvailable = true;
  runtimeAvailable = true;
  windowManagerMaximizes = true;
  onModal = nullptr;
  trace = nullptr;
  onIdle = nullptr;
  messageBoxes.clear();
  sleeps.clear();
  windowStates.clear();
  moveDrags.clear();
  spokenTexts.clear();
  focusedControls.clear();
  applicationMinimized = 0;
  presentedForms.clear();
  watches_.clear();
  nextWatch_ = 1;
  applicationTitle.clear();
  engines.clear();
  ClearLoggedEvents();
  tasks_.clear();
  timers_.clear();  // ids go on counting: as on the desktop, a stale id stops nothing
  onMessageBox = nullptr;
  now_ = 0;
  quit_ = false;
  stateBeforeMinimized_.clear();
  focused_.clear();
}

void HeadlessBackend::RunPending() {
  while (!tasks_.empty()) {
    auto task = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
    SafeCall(task);
  }
}

void HeadlessBackend::AdvanceTime(int milliseconds) {
  std::int64_t target = now_ + milliseconds;
  RunPending();
  while (true) {
    // The earliest due timer; among equal ones the first started.
    auto next =
        std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
          return a.due != b.due ? a.due < b.due : a.id < b.id;
        });
    if (next == timers_.end() || next->due > target) break;
    now_ = std::max(now_, next->due);
    auto callback = std::move(next->callback);
    timers_.erase(next);
    SafeCall(callback);
    RunPending();
  }
  now_ = std::max(now_, target);
}

void HeadlessBackend::RealizeForm(TForm& form) {
  if (trace) *trace << "RealizeForm " << form.Name() << std::endl;
}

void HeadlessBackend::DestroyForm(TForm& form) {
  stateBeforeMinimized_.erase(form.Handle());
  focused_.erase(form.Handle());
}

void HeadlessBackend::FormChanged(TForm&) {}

void HeadlessBackend::ShowForm(TForm& form) {
  if (trace) *trace << "ShowForm " << form.Name() << std::endl;
}

void HeadlessBackend::HideForm(TForm& form) {
  if (trace) *trace << "HideForm " << form.Name() << std::endl;
}

void HeadlessBackend::SetWindowState(TForm& form, TWindowState state) {
  windowStates.push_back({form.Name(), state});
  if (trace) *trace << "WindowState " << form.Name() << " " << StateName(state) << std::endl;
  if (state == TWindowState::wsMaximized && !windowManagerMaximizes) return;
  if (state != TWindowState::wsMinimized) {
    stateBeforeMinimized_.erase(form.Handle());
  } else if (form.WindowState() != TWindowState::wsMinimized) {
    stateBeforeMinimized_[form.Handle()] = form.WindowState();
  }
  // Taken first: handlers of the state change may touch the bounds.
  TRect restored = form.RestoredBounds();
  form.NativeStateChanged(state);
  if (state == TWindowState::wsMaximized) {
    int height = workArea.Height;
    if (form.ConstraintsMaxHeight > 0) height = std::min(height, form.ConstraintsMaxHeight);
    form.NativeBoundsChanged(workArea.Left, workArea.Top, workArea.Width, height);
  } else if (state == TWindowState::wsNormal) {
    form.NativeBoundsChanged(restored.Left, restored.Top, restored.Width, restored.Height);
  }
}

void HeadlessBackend::BeginMoveDrag(TForm& form) { moveDrags.push_back(form.Name()); }

void HeadlessBackend::BringToFront(TForm&) {}

void HeadlessBackend::FocusControl(TControl& control) {
  focusedControls.push_back(control.Name());
  if (TForm* form = control.Form()) focused_[form->Handle()] = control.Name();
}

void* HeadlessBackend::NativeHandle(TControl& control) { return &control; }

void HeadlessBackend::IconifyForm(TForm& form) {
  if (trace) *trace << "Iconify " << form.Name() << std::endl;
  Post([this, handle = form.Handle()] {
    TForm* iconic = FindForm(handle);
    if (!iconic || iconic->WindowState() == TWindowState::wsMinimized) return;
    stateBeforeMinimized_[handle] = iconic->WindowState();
    iconic->NativeStateChanged(TWindowState::wsMinimized);
  });
}

void HeadlessBackend::DeiconifyForm(TForm& form) {
  if (trace) *trace << "Deiconify " << form.Name() << std::endl;
  Post([this, handle = form.Handle()] {
    if (TForm* iconic = FindForm(handle)) Restore(*iconic);
  });
}

void HeadlessBackend::PresentForm(TForm& form) {
  if (trace) *trace << "Present " << form.Name() << std::endl;
  presentedForms.push_back(form.Name());
  Restore(form);
}

void HeadlessBackend::ApplicationMinimized() { ++applicationMinimized; }

void HeadlessBackend::SimulateRestore(TForm& form) { Restore(form); }

void HeadlessBackend::Restore(TForm& form) {
  if (form.WindowState() != TWindowState::wsMinimized) return;
  TWindowState state = TWindowState::wsNormal;
  if (auto it = stateBeforeMinimized_.find(form.Handle()); it != stateBeforeMinimized_.end()) {
    state = it->second;
    stateBeforeMinimized_.erase(it);
  }
  form.NativeStateChanged(state);
}

bool HeadlessBackend::SimulateKey(TForm& form, TDialogKey key, TShiftState shift) {
  TBitBtn* focusedButton = nullptr;
  if (auto it = focused_.find(form.Handle()); it != focused_.end()) {
    TControl* focused = FindControl(form, it->second);
    if (focused && focused->Kind() == TControlKind::BitBtn && focused->Showing() &&
        focused->Enabled) {
      focusedButton = static_cast<TBitBtn*>(focused);
    }
  }
  // The focused control has the key first: a focused button takes a plain
  // Enter itself, as the desktop's buttons do; the form only what is left.
  if (key == TDialogKey::Enter && shift == 0 && focusedButton) {
    focusedButton->FireClick();
    return true;
  }
  return form.DialogKey(key, shift, focusedButton != nullptr);
}

void HeadlessBackend::SetApplicationTitle(const std::string& title) { applicationTitle = title; }

void HeadlessBackend::MessageBox(const std::string& text, const std::string&) {
  messageBoxes.push_back(text);
  if (trace) *trace << "MessageBox: " << text << std::endl;
  if (onMessageBox) onMessageBox(text);
}

void HeadlessBackend::RunLoop() {
  quit_ = false;
  if (trace) *trace << "RunLoop" << std::endl;
  while (!quit_) {
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.erase(tasks_.begin());
      SafeCall(task);
      continue;
    }
    if (!onIdle) break;  // tests: the loop returns once nothing is left to do
    if (!timers_.empty()) {
      // The headless program waits for its timers in real time.
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
      std::int64_t wait = next->due - now_;
      if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      AdvanceTime(static_cast<int>(std::max<std::int64_t>(wait, 0)));
      continue;
    }
    if (trace) *trace << "Idle" << std::endl;
    onIdle();
    if (!quit_ && tasks_.empty() && timers_.empty()) break;  // idle gave nothing new to do
  }
  if (trace) *trace << "QuitLoop" << std::endl;
}

void HeadlessBackend::QuitLoop() { quit_ = true; }

void HeadlessBackend::RunModalLoop(TForm& form) {
  THandle handle = form.Handle();
  if (trace) *trace << "ModalLoop " << form.Name() << std::endl;
  if (onModal) onModal(form);
  auto waiting = [handle] {
    TForm* modal = FindForm(handle);
    return modal && modal->IsModal() && modal->Visible && modal->ModalResult == mrNone;
  };
  while (waiting() && !tasks_.empty() && !quit_) {
    auto task = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
    SafeCall(task);
  }
  // Nothing left that could answer it: the loop ends as if cancelled, so a
  // test never hangs.
  if (TForm* modal = FindForm(handle); modal && modal->ModalResult == mrNone) {
    modal->ModalResult = mrCancel;
  }
}

void HeadlessBackend::ProcessMessages() {
  // Only what is pending now: a task that posts itself again must not spin here.
  std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count && !tasks_.empty(); ++i) {
    auto task = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
    SafeCall(task);
  }
}

void HeadlessBackend::Post(std::function<void()> task) { tasks_.push_back(std::move(task)); }

WatchId HeadlessBackend::WatchReadable(int fd, std::function<bool()> callback) {
  WatchId id = nextWatch_++;
  watches_[id] = {fd, std::move(callback)};
  return id;
}

void HeadlessBackend::StopWatch(WatchId id) { watches_.erase(id); }

int HeadlessBackend::RunReadyWatches() {
  int ran = 0;
  std::vector<WatchId> ids;
  for (const auto& [id, watch] : watches_) ids.push_back(id);
  for (WatchId id : ids) {
    auto it = watches_.find(id);  // an earlier callback may have stopped it
    if (it == watches_.end()) continue;
    pollfd ready{it->second.first, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) continue;
    auto callback = it->second.second;  // the callback may stop its own watch
    bool keep = false;
    SafeCall([&] { keep = callback(); });
    ++ran;
    if (!keep) watches_.erase(id);
  }
  return ran;
}

TimerId HeadlessBackend::StartTimer(int milliseconds, std::function<void()> callback) {
  TimerId id = nextTimer_++;
  timers_.push_back({now_ + std::max(0, milliseconds), id, std::move(callback)});
  return id;
}

void HeadlessBackend::StopTimer(TimerId id) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [id](const Timer& timer) { return timer.id == id; }),
                timers_.end());
}

void HeadlessBackend::Sleep(int milliseconds) {
  sleeps.push_back(milliseconds);
  now_ += std::max(0, milliseconds);
}

std::unique_ptr<IAutomationObject> HeadlessBackend::CreateOleObject(const std::string& progId) {
  if (progId != "SAPI.SpVoice") throw EOleError("Invalid class string: " + progId);
  if (!speechAvailable) throw EOleError("The speech service is not available");
  return std::make_unique<HeadlessVoice>();
}

std::unique_ptr<BrowserRuntime> HeadlessBackend::OpenBrowserRuntime(const std::string& modulePath,
                                                                    const RuntimeOptions& options,
                                                                    std::string& error) {
  if (!FileExists(modulePath)) {
    error = "The runtime module was not found: " + modulePath;
    return nullptr;
  }
  if (!runtimeAvailable) {
    error = "The browser runtime could not be started.";
    return nullptr;
  }
  return CreateHeadlessRuntime(options);
}

}  // namespace headless
}  // namespace platform
