#include "app/ShellForms.h"

#include "dialogs/uMyDialogs.h"
#include "mainwindow/uMain.h"

void CreateShellForms(platform::TApplication& application) {
  FMain = application.CreateForm<TFMain>();
  FMyDialogs = application.CreateForm<TFMyDialogs>();
}
