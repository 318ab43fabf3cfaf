#pragma once
// The setup dialog "SETUPDLG". The caller fills the record, runs the dialog, and after OK acts
// on the options the record then holds (saves them, applies them); the dialog only shows and
// collects them. Its context menu items button edits and stores those items on its own.
#include <windows.h>

#include "integration/integration_options.h"

struct SetupDialogRecord {
  IntegrationOptions options;  // in: what the dialog shows; out after OK: what the user chose
  bool silent;                 // confirmed at once: the stored choices and the installer's presets as they are
  HICON icon;                  // the dialog's big icon, may be null
};

// 1 after OK, 0 after Cancel, -1 when the dialog could not be shown.
INT_PTR RunSetupDialog(SetupDialogRecord& record);
