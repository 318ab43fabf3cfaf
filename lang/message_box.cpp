/*
 * Passes a message box to Windows, adding the right-to-left flags when languageTable asks for
 * them.
 */
#include "lang/message_box.h"

#include "lang/language_file.h"

int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
  if (languageTable.rightToLeft) flags |= MB_RTLREADING | MB_RIGHT;
  return MessageBoxW(owner, text, caption, flags);
}
