#pragma once
// Forms, window messages and the application object of the toolkit model.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/toolkit/Controls.h"

namespace platform {

// A window handle: unique for the run, never reused, 0 for none.
using THandle = std::uintptr_t;

constexpr unsigned WM_USER = 0x0400;

// The window-manager commands of ShowWindow.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MINIMIZE = 6;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TCloseAction { caNone, caHide, caFree };

// The keys a form answers itself: they press its Default and Cancel buttons.
enum class TDialogKey { Enter, Escape };
// The modifier keys held with a key.
enum TShiftStateKind : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

struct TMessage {
  unsigned Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
};

class TForm;
// Finds a live form by its handle; null when it is gone.
TForm* FindForm(THandle handle);
// Every live form, oldest first.
std::vector<TForm*> ScreenForms();

class TForm : public TControl {
 public:
  // owner: the form that owns this one (destroyed with it) or null for the
  // application.
  TForm(TForm* owner, std::string name);
  ~TForm() override;

  THandle Handle() const { return handle_; }
  TForm* Owner() const { return owner_; }
  // The window this form is shown above (transient for) and, with
  // poOwnerFormCenter, centred on at each showing; null (or a form that has
  // gone): its owner. A form shared by several windows sets it before showing.
  TForm* PopupParent() const { return FindForm(popupParent_); }
  void SetPopupParent(TForm* parent) { popupParent_ = parent ? parent->Handle() : 0; }

  Property<TPosition> Position{this, TPosition::poDesigned};
  Property<TFormStyle> FormStyle{this, TFormStyle::fsNormal};
  int ConstraintsMaxHeight = 0;  // 0: no limit
  int ModalResult = mrNone;

  std::function<void(TForm&)> OnCreate;
  std::function<void(TForm&)> OnShow;
  std::function<void(TForm&)> OnResize;
  std::function<void(TForm&, bool& canClose)> OnCloseQuery;
  std::function<void(TForm&, TCloseAction& action)> OnClose;
  // The window moved on the screen (the window manager's move messages).
  std::function<void(TForm&)> OnMove;

  int ClientWidth() const { return Width; }  // frameless: the client area is the window
  int ClientHeight() const { return Height; }
  TWindowState WindowState() const { return state_; }
  // Changes the state through the window manager; OnResize follows.
  void SetWindowState(TWindowState state);
  // The bounds the window returns to when it is restored.
  TRect RestoredBounds() const { return restored_; }

  void Show();
  void Hide();
  // Shows the form modally: disables the other windows and runs a nested
  // loop until ModalResult is set or the form closes; answers ModalResult.
  int ShowModal();
  bool IsModal() const { return modal_; }
  // Asks OnCloseQuery, then OnClose; caFree destroys the form at the next
  // turn of the loop. Closing the main form ends the event loop.
  void Close();
  // Moves the keyboard focus to a control of this form.
  void FocusControl(TControl& control);
  // A dialog key pressed in the form: Enter presses the Default button,
  // Escape the Cancel button (one that shows and is enabled). Not with Ctrl
  // or Alt held, and not Enter while a button has the focus: that button
  // takes it. Answers whether a button was pressed.
  bool DialogKey(TDialogKey key, TShiftState shift, bool buttonFocused);
  void BringToFront();
  // Restored if minimised, raised and focused, as the user asked for it now.
  void Present();

  // Window messages: handlers by message number, as a form's message map.
  void SetMessageHandler(unsigned msg, std::function<void(TMessage&)> handler);
  // Handles a message now (SendMessage).
  void Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

  // Runs OnCreate; the application calls it once the stored layout is applied.
  void FireCreate();

  // From the backend: what the window manager did to the native window.
  void NativeBoundsChanged(int left, int top, int width, int height);
  void NativeStateChanged(TWindowState state);
  // The window manager asked to close the window (its close command).
  void NativeCloseRequested() { Close(); }
  bool Realized() const { return realized_; }
  // Left, Top on the screen: the backend keeps them current.
  void PropertyChanged() override;

 private:
  void Realize();
  void CenterOnPlacement();

  TForm* owner_;
  THandle handle_;
  THandle popupParent_ = 0;
  TWindowState state_ = TWindowState::wsNormal;
  TRect restored_;
  bool realized_ = false;
  bool modal_ = false;
  bool shownOnce_ = false;
  bool shown_ = false;  // what the backend was last told (Visible may be assigned directly)
  bool closing_ = false;
  std::map<unsigned, std::function<void(TMessage&)>> messageHandlers_;
  std::vector<THandle> owned_;  // the forms this one owns, while they live
};

// PostMessage: queues the message for the form; dropped when the form is gone
// by the time the loop reaches it. Answers false for a handle of no form.
bool PostMessage(THandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
// SendMessage: handles the message at once.
void SendMessage(THandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
// ShowWindow with SW_SHOWNORMAL, SW_SHOWMAXIMIZED or SW_MINIMIZE.
void ShowWindow(THandle handle, int command);
// ReleaseCapture + WM_NCLBUTTONDOWN/HTCAPTION: the window manager moves the
// window with the mouse while a button is held.
void StartWindowMove(THandle handle);
// The screen less the task bar.
TRect WorkArea();
// The plain message box: modal, one text, one OK button.
void ShowMessage(const std::string& text);
// Sleep on the user-interface thread.
void Sleep(int milliseconds);

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  std::string Title;
  bool Scaled = true;                      // shape only: no backend reads it
  bool RequireDerivedFormResource = true;  // shape only: no backend reads it
  void SetTitle(const std::string& title);
  void Initialize() {}
  // Creates a form owned by the application and runs its OnCreate; the first
  // becomes the main form.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    auto* form = new F(std::forward<Args>(args)...);
    Adopt(form);
    return form;
  }
  TForm* MainForm() const { return mainForm_; }
  // Shows the main form and runs the event loop until Terminate (at once
  // when Terminate came first).
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Every shown window goes down with the main form; the ones that were up
  // come back, each in the state it had, when the main form is restored
  // (those minimised before stay down).
  void Minimize();
  // Undoes Minimize at once: the main form and the windows that went down
  // with it come back (nothing for a main form that is up).
  void Restore();
  void ProcessMessages();
  // The toolkit's report of an error that escaped an event handler.
  void ShowException(const std::string& message);
  void HandleCurrentException();

 private:
  friend class TForm;
  void Adopt(TForm* form);
  void Forget(TForm* form);  // a form it owns was destroyed early (caFree)
  void MainFormRestored();   // the main form came back from minimised
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
  std::vector<TForm*> forms_;
  std::vector<THandle> minimizedWithMainForm_;  // up when the application was minimised
};

// The application object of the process (null outside a run).
extern TApplication* Application;

// Runs an event handler; an error escaping it goes to the application's error
// report and the loop goes on.
void SafeCall(const std::function<void()>& handler);

}  // namespace platform
