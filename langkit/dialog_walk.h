#pragma once
// The program's dialogs, created hidden from their templates the way the program shows them:
// with a language table, translated and scaled at WM_INITDIALOG and mirrored for a
// right-to-left language, exactly as the program's shared dialog handling does.
#include <windows.h>

#include <string>
#include <vector>

#include "lang/language_file.h"
#include "langkit/dialog_template.h"

enum class ControlKind { Caption, GroupBox, CheckBox, RadioButton, Button, Text, Other };

// The dialog window, hidden; destroyed with the object.
class HiddenDialog {
 public:
  // table null: the dialog as its template makes it, untranslated and unscaled. The kit's own
  // module stands in for the program's: the templates name no resources of the program.
  HiddenDialog(const DialogTemplate& dialog, const wchar_t* name, const LanguageTable* table);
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
// A control id from the template, or -1 when it has none.
int ControlId(HWND control);
// Where each control stands, as translators read it: "SETUPDLG, check box 5122" for a control
// with an id of its own; a control without one (static texts share one id) is named by its
// order among the controls of its kind that have none: "SETUPDLG, group box #2".
std::vector<std::wstring> ControlPlaces(const wchar_t* dialog, const std::vector<HWND>& children);
std::wstring CaptionPlace(const wchar_t* dialog);  // "SETUPDLG, caption"
// Whether the control shows an & in its text as an access key (buttons, and static texts that
// do not show their text as it stands).
bool TakesAccessKey(HWND control);
