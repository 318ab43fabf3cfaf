#pragma once
// The end of setup: the settings file shipped beside the installer, and "DONEDLG".
#include <windows.h>

// The settings file that the installer carries beside its archive ("sfxname"), copied beside
// the program unless one is there already; true when it was copied.
bool CopyInstallerSettings();
struct RunState;
void ShowCompletionDialog(RunState& state);  // not shown at all in a silent run
