#include "app/ShellForms.h"

#include "bridge/NewWindowRequest.h"
#include "bridge/PageMessage.h"
#include "bridge/Printing.h"
#include "bridge/SenderCheck.h"
#include "childwindow/uwin.h"
#include "dialogs/uMyDialogs.h"
#include "mainwindow/uMain.h"
#include "protect/Origin.h"
#include "shellwindow/WindowServices.h"

void CreateShellForms(platform::TApplication& application) {
  // What every window hands on: its page's messages, new-window requests and
  // dialogs, and the child windows its page opens; and the origin rules.
  SetWindowServices({.pageMessage = &HandlePageMessage,
                     .printRequest = &HandlePrintRequest,
                     .newWindowRequest = &HandleNewWindowRequest,
                     .scriptDialog = &HandleScriptDialog,
                     .openChildWindow = &OpenChildWindow,
                     .sameOrigin = &SameOrigin,
                     .isServerDocument = &IsServerDocument});
  application.CreateForm<TFMain>();
  FMyDialogs = application.CreateForm<TFMyDialogs>();
}
