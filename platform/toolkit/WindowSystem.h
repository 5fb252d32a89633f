#pragma once
// The backend's side of the toolkit: what the model asks of a real (or
// recording) window system. Every call comes on the user-interface thread.
// A backend only translates; decisions stay in the model and the forms.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/Forms.h"

namespace platform {

class IAutomationObject;
class BrowserRuntime;
struct RuntimeOptions;

using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // --- forms ---
  // Creates the native window of a form and of all its controls, at the
  // model's rectangles. Called once, before the form is first shown.
  virtual void RealizeForm(TForm& form) = 0;
  // The form is being destroyed: drop its native window. Called from ~TForm.
  virtual void DestroyForm(TForm& form) = 0;
  // A property of the form or of one of its controls changed: show it (a
  // backend may gather changes and apply them once, before the next paint).
  virtual void FormChanged(TForm& form) = 0;
  virtual void ShowForm(TForm& form) = 0;
  virtual void HideForm(TForm& form) = 0;
  // Maximise, restore or minimise the window. The backend reports the
  // outcome through form.NativeStateChanged / NativeBoundsChanged (at once or
  // when the window manager has done it).
  virtual void SetWindowState(TForm& form, TWindowState state) = 0;
  // Lets the user move the window with the mouse, from the pointer's current
  // position, while a mouse button is held; nothing happens without one.
  virtual void BeginMoveDrag(TForm& form) = 0;
  virtual void BringToFront(TForm& form) = 0;
  virtual void FocusControl(TControl& control) = 0;
  // The native object of a realised control (the browser's host widget for
  // a TWVWindowParent): handed to the browser runtime, opaque to the model.
  virtual void* NativeHandle(TControl& control) = 0;
  // Minimises the window, as its task-bar entry does; the outcome is
  // reported as for SetWindowState.
  virtual void IconifyForm(TForm& form) = 0;
  // Brings a minimised window back in the state it had before it went down
  // (maximised or not); nothing for a window that is not minimised. The
  // outcome is reported as for SetWindowState.
  virtual void DeiconifyForm(TForm& form) = 0;
  // Restores the window if it is minimised, raises it and gives it the focus,
  // as at the user's own request just now (a second launch of the program):
  // the window manager's rule against windows that take the focus on their
  // own does not hold it back. Outcomes are reported as for SetWindowState.
  virtual void PresentForm(TForm& form) = 0;
  // The application went down as a whole (TApplication::Minimize has
  // minimised its windows): a desktop with one task-bar entry for the
  // application takes that down too.
  virtual void ApplicationMinimized() = 0;
  // The screen less the task bar, in pixels.
  virtual TRect WorkArea() = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // Modal, one text, one OK button; returns when dismissed.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;

  // --- event loop ---
  // Runs until QuitLoop.
  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
  // Runs a nested loop until form.ModalResult is set or the form is hidden;
  // other windows of the shell take no input meanwhile.
  virtual void RunModalLoop(TForm& form) = 0;
  // Handles the pending events once, without waiting.
  virtual void ProcessMessages() = 0;
  // Runs task at a later turn of the loop, in the order posted.
  virtual void Post(std::function<void()> task) = 0;
  // Runs callback once after the delay, from the loop; cancelled by StopTimer.
  virtual TimerId StartTimer(int milliseconds, std::function<void()> callback) = 0;
  virtual void StopTimer(TimerId id) = 0;
  // Runs callback from the loop whenever fd can be read or its peer has gone,
  // until the callback answers false or StopWatch is called. The caller owns
  // fd and stops the watch before closing it.
  virtual WatchId WatchReadable(int fd, std::function<bool()> callback) = 0;
  virtual void StopWatch(WatchId id) = 0;
  // Blocks the user-interface thread.
  virtual void Sleep(int milliseconds) = 0;
  // Milliseconds on a clock that only moves forward (GetTickCount64): for
  // measuring how long something has lasted, never a time of day.
  virtual std::int64_t TickCount() = 0;

  // --- services ---
  // Creates an automation object by its program identifier; throws
  // std::runtime_error when the class cannot be created.
  virtual std::unique_ptr<IAutomationObject> CreateOleObject(const std::string& progId) = 0;
  // Starts loading the browser runtime module at modulePath in the
  // background, so that OpenBrowserRuntime finds it loaded. Nothing by default.
  virtual void PreloadBrowserRuntime(const std::string& modulePath) { (void)modulePath; }
  // Opens the browser runtime module at modulePath; null with error set when
  // it cannot be opened.
  virtual std::unique_ptr<BrowserRuntime> OpenBrowserRuntime(const std::string& modulePath,
                                                             const RuntimeOptions& options,
                                                             std::string& error) = 0;
};

// The backend the program was linked with.
WindowSystem& Backend();

}  // namespace platform
