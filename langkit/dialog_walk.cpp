/*
 * Creates a dialog window from a template without leaving it on screen, then reads its controls
 * back: their order, text, kind, id and a readable place name. With a language table, the dialog
 * procedure translates the window while the system is still creating it, reaching the table
 * through a file-wide pointer that is set only for the length of that call. The remaining
 * functions mostly query live windows, so a HiddenDialog must outlive the use of handles taken
 * from it.
 */
#include "langkit/dialog_walk.h"

#include <map>

#include "lang/dialog_translation.h"
#include "langkit/program_tables.h"

namespace {

constexpr int kMaxChildren = 512;  // the dialog translation walks no further

struct Creation {
  const LanguageTable* table;
  const wchar_t* name;
};

// The dialog being created: WM_SETFONT arrives before the creation parameter can be stored.
const Creation* creating = nullptr;

// WM_SETFONT, where the right-to-left style is applied, comes before WM_INITDIALOG, where the
// texts are put in. Without a table, or once creation is over, the procedure changes nothing.
INT_PTR CALLBACK HiddenDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (creating == nullptr || creating->table == nullptr) return message == WM_INITDIALOG;
  if (message == WM_SETFONT) ApplyRtlStyle(*creating->table, dialog);
  if (message == WM_INITDIALOG) {
    TranslateDialog(*creating->table, dialog, creating->name);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

HiddenDialog::HiddenDialog(const DialogTemplate& dialog, const wchar_t* name, const LanguageTable* table) {
  const Creation creation = {table, name};
  creating = &creation;
  window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr, HiddenDialogProc, 0);
  // The pointer leads to a local of this constructor and must not outlive it; messages that come
  // later find null.
  creating = nullptr;
  // a template may ask to be visible; the kit never shows anything
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

HiddenDialog::~HiddenDialog() {
  if (window_ != nullptr) DestroyWindow(window_);
}

std::vector<HWND> DialogChildren(HWND dialog) {
  std::vector<HWND> children;
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  while (child != nullptr && children.size() < static_cast<size_t>(kMaxChildren)) {
    children.push_back(child);
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
  return children;
}

std::wstring WindowText(HWND window) {
  wchar_t text[kDialogTextCapacity];
  text[0] = 0;
  GetWindowTextW(window, text, kDialogTextCapacity);
  return text;
}

ControlKind KindOf(HWND control) {
  wchar_t className[64];
  if (GetClassNameW(control, className, 64) == 0) return ControlKind::Other;
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  if (lstrcmpiW(className, L"Static") == 0) return ControlKind::Text;
  if (lstrcmpiW(className, L"Button") != 0) return ControlKind::Other;
  // The button types are numbers within the mask, not single flags, so the masked value is
  // compared whole; an owner-drawn button ends up as Other.
  switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX: return ControlKind::GroupBox;
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: return ControlKind::CheckBox;
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
    case BS_PUSHBUTTON: case BS_DEFPUSHBUTTON: return ControlKind::Button;
    default: return ControlKind::Other;
  }
}

const wchar_t* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Caption: return L"caption";
    case ControlKind::GroupBox: return L"group box";
    case ControlKind::CheckBox: return L"check box";
    case ControlKind::RadioButton: return L"option button";
    case ControlKind::Button: return L"button";
    case ControlKind::Text: return L"text";
    default: return L"control";
  }
}

int ControlId(HWND control) {
  const int id = GetDlgCtrlID(control);
  // A classic template stores ids in 16 bits, so its -1 comes back as 65535.
  return id == 0xFFFF ? -1 : id;
}

std::wstring CaptionPlace(const wchar_t* dialog) { return std::wstring(dialog) + L", " + KindName(ControlKind::Caption); }

std::vector<std::wstring> ControlPlaces(const wchar_t* dialog, const std::vector<HWND>& children) {
  // Ids are counted first because one that is used twice cannot tell its controls apart: check
  // boxes with the ids 7, 7 and 9 become #1, #2 and 9.
  std::map<int, int> idUses;
  for (HWND child : children) ++idUses[ControlId(child)];
  std::map<ControlKind, int> withoutId;
  std::vector<std::wstring> places;
  for (HWND child : children) {
    const int id = ControlId(child);
    const ControlKind kind = KindOf(child);
    std::wstring place = std::wstring(dialog) + L", " + KindName(kind);
    if (id != -1 && idUses[id] == 1) place += L" " + std::to_wstring(id);
    else place += L" #" + std::to_wstring(++withoutId[kind]);
    places.push_back(place);
  }
  return places;
}

bool TakesAccessKey(HWND control) {
  const ControlKind kind = KindOf(control);
  if (kind == ControlKind::Text) return (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) == 0;
  return kind == ControlKind::GroupBox || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton ||
         kind == ControlKind::Button;
}
