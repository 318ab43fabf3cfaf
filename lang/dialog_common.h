#pragma once
// The message handling that every dialog of the program shares: mirroring for right-to-left
// languages, translation and scaling, and the help key and button.
#include <windows.h>

#include "core/errors.h"

// True when the message is handled completely; the dialog procedure then returns TRUE.
bool HandleCommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                               const wchar_t* templateName, const wchar_t* helpTopic);
void ForceLeftToRightReading(HWND control);

// Exhausted memory (a thrown KVX_EXIT) must never cross the system's frames around a dialog
// procedure: on 64-bit Windows an exception that crosses a kernel-to-user callback may be
// swallowed or end the process unreported. A procedure runs its own handling through
// GuardDialogStep, which catches it there and ends the dialog; ShowDialog, which runs every
// modal dialog of the program, raises it again once the system has returned.
INT_PTR ShowDialog(const wchar_t* templateName, HWND owner, DLGPROC procedure, LPARAM parameter);
void EndDialogForExhaustedMemory(HWND dialog);

template <typename Handling>
INT_PTR GuardDialogStep(HWND dialog, Handling handling) {
  try {
    return handling();
  } catch (KVX_EXIT) {
    EndDialogForExhaustedMemory(dialog);
    return TRUE;
  }
}
