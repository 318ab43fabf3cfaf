#pragma once
// Dialogs and message boxes of other processes, found and driven from outside: waiting for
// one, pressing its buttons, reading its controls and setting its check boxes.
#include <windows.h>

#include <string>

namespace kvxtest {

struct FoundWindow {
  HWND window = nullptr;
  std::wstring title;
  std::wstring text;  // the message box's text (control 0xFFFF), empty for other dialogs
};
// Waits for a visible top-level "#32770" window whose title equals title (any title when
// empty), optionally of one process.
bool WaitForDialog(const std::wstring& title, DWORD timeoutMs, FoundWindow& found, DWORD processId = 0);
// Waits for a visible dialog of the process that holds a control with markerId (and is not
// except); null when none shows in time.
HWND WaitForDialogWith(DWORD processId, int markerId, DWORD timeoutMs, HWND except = nullptr);
// True when no top-level window of the process is visible any more.
bool NoWindowOf(DWORD processId);

// A real click: BN_CLICKED from the button, posted. False when there is no such enabled button.
bool PressButton(HWND dialog, int buttonId);
std::wstring ControlText(HWND dialog, int controlId);  // WM_GETTEXT, also for rich edit controls
bool IsChecked(HWND dialog, int controlId);
void SetChecked(HWND dialog, int controlId, bool checked);  // clicks the box when its state differs

}  // namespace kvxtest
