#include "lang/dialog_common.h"

#include "lang/dialog_translation.h"
#include "lang/help_viewer.h"
#include "lang/language_file.h"
#include "lang/language_select.h"

bool HandleCommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM,
                               const wchar_t* templateName, const wchar_t* helpTopic) {
  switch (message) {
    case WM_SETFONT:
      ApplyRtlStyle(languageTable, dialog);
      return false;
    case WM_INITDIALOG:
      // Translation comes before the dialog's own initialisation, which may set texts of its own.
      TranslateDialog(languageTable, dialog, templateName);
      return false;
    case WM_HELP:
      if (helpTopic != nullptr) ShowHelp(helpTopic);
      return true;
    case WM_COMMAND:
      // The dialog's own procedure still sees the Help button's command.
      if (LOWORD(wParam) == IDHELP && helpTopic != nullptr) ShowHelp(helpTopic);
      return false;
    default:
      return false;
  }
}

void ForceLeftToRightReading(HWND control) {
  if (!languageTable.rightToLeft) return;
  LONG style = GetWindowLongW(control, GWL_EXSTYLE);
  SetWindowLongW(control, GWL_EXSTYLE, style & ~static_cast<LONG>(WS_EX_RTLREADING));
}

namespace {
// A dialog ended by exhausted memory, to be raised again outside the system's frames.
bool memoryExhaustedInDialog = false;
}  // namespace

void EndDialogForExhaustedMemory(HWND dialog) {
  memoryExhaustedInDialog = true;
  EndDialog(dialog, 0);
}

INT_PTR ShowDialog(const wchar_t* templateName, HWND owner, DLGPROC procedure, LPARAM parameter) {
  INT_PTR result = DialogBoxParamW(ResourceModule(), templateName, owner, procedure, parameter);
  if (memoryExhaustedInDialog) {
    memoryExhaustedInDialog = false;
    throw KVX_EXIT_MEMORY;  // recorded by the error reporter when it was first raised
  }
  return result;
}
