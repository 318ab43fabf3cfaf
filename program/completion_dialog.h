#pragma once
// The end of setup: the settings file shipped beside the installer, and "DONEDLG".
#include <windows.h>

void CopyInstallerSettings();
void ShowCompletionDialog();  // closes itself at once in a silent run
