#pragma once
// The context menu items dialog "SETUPCONTEXTITEMS".
#include <windows.h>

INT_PTR ShowContextItemsDialog(HWND owner);  // 1 after OK, 0 after Cancel
INT_PTR CALLBACK ContextItemsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
