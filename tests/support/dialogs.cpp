/*
 * Finds "#32770" windows by polling the top-level windows, then reads or drives their controls
 * through window messages. Both waiting functions fill a DialogSearch and hand it to WaitForMatch,
 * which has MatchDialog test one window after another. The control functions take a dialog handle
 * and look the control up by id on each call. Messages that need an answer are sent with a 5000 ms
 * limit, so that a hung dialog cannot hold the caller forever; a button press is posted instead.
 */
#include "tests/support/dialogs.h"

#include <cwchar>

namespace kvxtest {

namespace {

std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  // One extra character for the terminator, which the size given to WM_GETTEXT includes: a text of
  // 5 characters needs a buffer of 6, and copied comes back as 5.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000,
                           &copied)) {
    return L"";
  }
  text.resize(copied < text.size() ? copied : text.size() - 1);
  return text;
}

std::wstring TitleOf(HWND window) {
  wchar_t title[512];
  int length = GetWindowTextW(window, title, ARRAYSIZE(title));
  return std::wstring(title, length > 0 ? length : 0);
}

// What a dialog must have to be the one looked for; empty fields ask for nothing.
struct DialogSearch {
  const std::wstring* title;  // the whole title, when not empty
  DWORD processId;
  int markerId;  // a control it holds, when not 0
  // never matches, so a caller can wait for another dialog while this one still shows; null
  // excludes none
  HWND except;
  HWND found;
};

// EnumWindows callback: TRUE moves on to the next window, FALSE ends the enumeration with the
// match in search.found.
BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
  DialogSearch& search = *reinterpret_cast<DialogSearch*>(parameter);
  wchar_t className[64];
  if (GetClassNameW(window, className, ARRAYSIZE(className)) == 0 || wcscmp(className, L"#32770") != 0) return TRUE;
  // A box is ready once it shows: its text and buttons are set before that.
  if (window == search.except || !IsWindowVisible(window)) return TRUE;
  if (search.processId != 0) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId) return TRUE;
  }
  if (search.markerId != 0 && GetDlgItem(window, search.markerId) == nullptr) return TRUE;
  if (search.title != nullptr && !search.title->empty() && *search.title != TitleOf(window)) return TRUE;
  search.found = window;
  return FALSE;
}

// Takes the search by value, so found can be reset for each pass without touching the caller's
// copy. The deadline is checked after a pass, so even a timeout of 0 looks once.
HWND WaitForMatch(DialogSearch search, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    search.found = nullptr;
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(10);
  }
}

struct VisibleSearch {
  DWORD processId;
  bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<VisibleSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  search->found = true;
  return FALSE;
}

}  // namespace

bool WaitForDialog(const std::wstring& title, DWORD timeoutMs, FoundWindow& found, DWORD processId) {
  found = FoundWindow();
  found.window = WaitForMatch({&title, processId, 0, nullptr, nullptr}, timeoutMs);
  if (found.window == nullptr) return false;
  found.title = TitleOf(found.window);
  if (HWND message = GetDlgItem(found.window, 0xFFFF)) found.text = WindowText(message);
  return true;
}

HWND WaitForDialogWith(DWORD processId, int markerId, DWORD timeoutMs, HWND except) {
  return WaitForMatch({nullptr, processId, markerId, except, nullptr}, timeoutMs);
}

bool NoWindowOf(DWORD processId) {
  VisibleSearch search = {processId, false};
  EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
  return !search.found;
}

bool PressButton(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  if (button == nullptr || !IsWindowEnabled(button)) return false;
  // Posting returns at once, even when the handler opens another modal dialog; a sent message
  // would wait for that handler. True only means that the message was queued, not that it was
  // handled.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

std::wstring ControlText(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  return control == nullptr ? L"" : WindowText(control);
}

bool IsChecked(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  DWORD_PTR state = 0;
  if (control == nullptr || !SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state)) {
    return false;
  }
  // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
  return state == BST_CHECKED;
}

void SetChecked(HWND dialog, int controlId, bool checked) {
  HWND control = GetDlgItem(dialog, controlId);
  // A box already in the wanted state gets no message, so the dialog's handler does not run for a
  // change that did not happen.
  if (control == nullptr || IsChecked(dialog, controlId) == checked) return;
  // Set the box, then tell the dialog as a click would, so that its own handler runs.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), reinterpret_cast<LPARAM>(control),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

}  // namespace kvxtest
