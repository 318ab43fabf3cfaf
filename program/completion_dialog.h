#pragma once
// The end of setup: the settings file shipped beside the installer, and "DONEDLG".
#include <windows.h>

void CopyInstallerSettings();
INT_PTR CALLBACK CompletionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
