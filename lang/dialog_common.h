#pragma once
// The message handling that every dialog of the program shares: mirroring for right-to-left
// languages, translation and scaling, and the help key and button.
#include <windows.h>

// True when the message is handled completely; the dialog procedure then returns TRUE.
bool HandleCommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                               const wchar_t* templateName, const wchar_t* helpTopic);
void ForceLeftToRightReading(HWND control);
