// The application object: owns the forms made by CreateForm, runs the event
// loop, minimises its windows as one and reports errors that escape event
// handlers.
#include <algorithm>
#include <exception>

#include "platform/system/Log.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

TApplication* Application = nullptr;

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  // Latest first, so that the main form (made first) outlives the others.
  while (!forms_.empty()) delete forms_.back();  // ~TForm calls Forget
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const std::string& title) {
  Title = title;
  Backend().SetApplicationTitle(title);
}

void TApplication::Adopt(TForm* form) {
  forms_.push_back(form);
  if (!mainForm_) mainForm_ = form;
  form->FireCreate();
}

void TApplication::Forget(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  if (terminated_) return;  // asked to end before the loop started
  if (mainForm_) mainForm_->Show();
  if (terminated_) return;
  running_ = true;
  Backend().RunLoop();
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  Backend().QuitLoop();
}

void TApplication::Minimize() {
  minimizedWithMainForm_.clear();
  for (TForm* form : ScreenForms()) {
    if (!form->Visible || form->WindowState() == TWindowState::wsMinimized) continue;
    if (form != mainForm_) minimizedWithMainForm_.push_back(form->Handle());
    Backend().IconifyForm(*form);
  }
  Backend().ApplicationMinimized();
}

void TApplication::Restore() {
  if (mainForm_ && mainForm_->WindowState() == TWindowState::wsMinimized)
    Backend().DeiconifyForm(*mainForm_);
  MainFormRestored();  // asked now, so that the family is up before the main form takes the focus
}

void TApplication::MainFormRestored() {
  std::vector<THandle> family;
  family.swap(minimizedWithMainForm_);
  for (THandle handle : family) {
    // One the user closed meanwhile stays closed.
    if (TForm* form = FindForm(handle); form && form->Visible) Backend().DeiconifyForm(*form);
  }
}

void TApplication::ProcessMessages() { Backend().ProcessMessages(); }

void TApplication::ShowException(const std::string& message) {
  // The texts shown are fixed ones (the address decoder's) or a library's,
  // which name no address or page content.
  LogEvent(LogLevel::Warning, "error-shown", message);
  Backend().MessageBox(message, Title);
}

void TApplication::HandleCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

void SafeCall(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (Application) {
      Application->ShowException(error.what());
    } else {
      Backend().MessageBox(error.what(), {});
    }
  } catch (...) {
    if (Application) {
      Application->ShowException("Unknown error");
    } else {
      Backend().MessageBox("Unknown error", {});
    }
  }
}

}  // namespace platform
