#pragma once
// The program's dialogs, created hidden from their templates the way the program shows them:
// with a language table, translated and scaled at WM_INITDIALOG and mirrored for a
// right-to-left language, exactly as the program's shared dialog handling does.
#include <windows.h>

#include <string>
#include <vector>

#include "lang/language_file.h"

enum class ControlKind { Caption, GroupBox, CheckBox, RadioButton, Button, Text, Other };

// The dialog window, hidden; destroyed with the object.
class HiddenDialog {
 public:
  // table null: the dialog as its template makes it, untranslated and unscaled.
  HiddenDialog(HMODULE module, const wchar_t* name, const LanguageTable* table);
  ~HiddenDialog();
  HiddenDialog(const HiddenDialog&) = delete;
  HiddenDialog& operator=(const HiddenDialog&) = delete;

  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The child windows in the order the dialog translation walks them, at most as many.
std::vector<HWND> DialogChildren(HWND dialog);
std::wstring WindowText(HWND window);  // at most the units the dialog translation reads
ControlKind KindOf(HWND control);
const wchar_t* KindName(ControlKind kind);
// "SETUPDLG, check box 5122", "SETUPDLG, group box", "SETUPDLG, caption"
std::wstring PlaceName(const wchar_t* dialog, ControlKind kind, int id);
// A control id from the template, or -1 when it has none.
int ControlId(HWND control);
