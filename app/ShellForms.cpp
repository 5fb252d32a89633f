#include "app/ShellForms.h"

#include "childwindow/uwin.h"
#include "dialogs/uMyDialogs.h"
#include "mainwindow/uMain.h"
#include "shellwindow/WindowTable.h"

void CreateShellForms(platform::TApplication& application) {
  // Pages of every window open children through the window table.
  SetChildWindowOpener(&OpenChildWindow);
  FMain = application.CreateForm<TFMain>();
  FMyDialogs = application.CreateForm<TFMyDialogs>();
}
