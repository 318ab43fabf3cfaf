#pragma once
// The setup dialog "SETUPDLG".
#include <windows.h>

#include "integration/integration_options.h"

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void OptionsToDialog(HWND dialog, const IntegrationOptions& options);
void OptionsFromDialog(HWND dialog, IntegrationOptions& options);
void ToggleAllArchiveTypes(HWND dialog);
