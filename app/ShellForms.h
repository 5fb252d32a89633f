#pragma once
// The forms that live for the whole run.
#include "platform/toolkit/Forms.h"

// Creates the main window (the application's main form) and then the dialog
// form, as start-up does; each form's creation handler runs as it is created.
// Hands the windows their services (bridge, dialogs, child windows) first.
void CreateShellForms(platform::TApplication& application);
