#include "integration/setup_dialog.h"

#include <richedit.h>

#include "core/path_string.h"
#include "integration/context_items_dialog.h"
#include "lang/dialog_common.h"
#include "lang/language_select.h"
#include "lang/resource_ids.h"

namespace {

constexpr wchar_t kTemplateName[] = L"SETUPDLG";
constexpr wchar_t kHelpTopic[] = L"HELPIntegrationSettings";
constexpr int kNoteCapacity = 4096;  // six resource strings of at most 511 units and the blanks

// Null until WM_INITDIALOG has stored the pointer, so callers must test it.
SetupDialogRecord* Record(HWND dialog) {
  return reinterpret_cast<SetupDialogRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void SetCheck(HWND dialog, int id, bool checked) {
  CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// Anything but unchecked counts as checked, the indeterminate state included.
bool GetCheck(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) != BST_UNCHECKED; }

void OptionsToDialog(HWND dialog, const IntegrationOptions& options) {
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    SetCheck(dialog, ArchiveTypeTable[row].checkBoxId, options.associate[row]);
  }
  SetCheck(dialog, IDC_DESKTOP_LINK, options.desktopLink);
  SetCheck(dialog, IDC_STARTMENU_LINK, options.startMenuLink);
  SetCheck(dialog, IDC_PROGRAM_GROUP, options.programGroup);
  SetCheck(dialog, IDC_SHELL_EXTENSION, options.shellExtension);
  SetCheck(dialog, IDC_CASCADED_MENU, options.cascadedMenu);
  SetCheck(dialog, IDC_MENU_ICONS, options.menuIcons);
  // The menu settings mean something only while the shell extension is registered.
  EnableWindow(GetDlgItem(dialog, IDC_CASCADED_MENU), options.shellExtension);
  // Disabling a box leaves its check mark alone, so both menu choices survive switching the shell
  // extension off and on again.
  EnableWindow(GetDlgItem(dialog, IDC_MENU_ICONS), options.shellExtension);
}

void OptionsFromDialog(HWND dialog, IntegrationOptions& options) {
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    options.associate[row] = GetCheck(dialog, ArchiveTypeTable[row].checkBoxId);
  }
  options.desktopLink = GetCheck(dialog, IDC_DESKTOP_LINK);
  options.startMenuLink = GetCheck(dialog, IDC_STARTMENU_LINK);
  options.programGroup = GetCheck(dialog, IDC_PROGRAM_GROUP);
  options.shellExtension = GetCheck(dialog, IDC_SHELL_EXTENSION);
  options.cascadedMenu = GetCheck(dialog, IDC_CASCADED_MENU);
  options.menuIcons = GetCheck(dialog, IDC_MENU_ICONS);
}

// A single unchecked type makes the button check them all; only a full set is cleared. With three
// of four checked, the first press gives four and the second none. This walks the control ids as
// one unbroken range, while the option copying goes by ArchiveTypeTable, so a new type's id must
// fit both.
void ToggleAllArchiveTypes(HWND dialog) {
  bool allChecked = true;
  for (int id = IDC_TYPE_FIRST; id <= IDC_TYPE_LAST; ++id) {
    if (!GetCheck(dialog, id)) allChecked = false;
  }
  for (int id = IDC_TYPE_FIRST; id <= IDC_TYPE_LAST; ++id) SetCheck(dialog, id, !allChecked);
}

void BuildNote(wchar_t* note, int capacity) {
  CopyCutToFit(note, L"   ", capacity);
  for (unsigned id = IDS_NOTE_1; id <= IDS_NOTE_5; ++id) {
    AppendCutToFit(note, L" ", capacity);
    AppendCutToFit(note, MessageText(id), capacity);
  }
  AppendCutToFit(note, L"\r\n    ", capacity);
  AppendCutToFit(note, MessageText(IDS_NOTE_6), capacity);
}

BOOL OnInitDialog(HWND dialog, const SetupDialogRecord& record) {
  wchar_t note[kNoteCapacity];
  BuildNote(note, kNoteCapacity);
  SetDlgItemTextW(dialog, IDC_NOTE, note);
  OptionsToDialog(dialog, record.options);

  SetForegroundWindow(dialog);
  SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(record.icon));
  // A zero wParam makes the rich edit control take the colour from lParam, here the dialog's own
  // face colour.
  SendDlgItemMessageW(dialog, IDC_NOTE, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));

  return TRUE;
}

void OnCommand(HWND dialog, int id, SetupDialogRecord& record) {
  switch (id) {
    case IDOK:
      OptionsFromDialog(dialog, record.options);
      EndDialog(dialog, 1);
      break;
    case IDCANCEL:
      EndDialog(dialog, 0);
      break;
    case IDC_SHELL_EXTENSION:
      // The round trip through the record refreshes the enabled state of the menu boxes. It
      // changes the record before OK, so after Cancel its options may differ from those passed in.
      OptionsFromDialog(dialog, record.options);
      OptionsToDialog(dialog, record.options);
      break;
    case IDC_TOGGLE_ALL:
      ToggleAllArchiveTypes(dialog);
      break;
    case IDC_CONTEXT_ITEMS:
      EditContextMenuItems(dialog);
      break;
    default:
      break;
  }
}

INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleCommonDialogMessage(dialog, message, wParam, lParam, kTemplateName, kHelpTopic)) return TRUE;
  switch (message) {
    case WM_INITDIALOG: {
      // Must come before any command is handled, since OnCommand gets its record from this slot.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return OnInitDialog(dialog, *reinterpret_cast<SetupDialogRecord*>(lParam));
    }
    case WM_COMMAND: {
      SetupDialogRecord* record = Record(dialog);
      if (record != nullptr) OnCommand(dialog, LOWORD(wParam), *record);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogStep(dialog, [&]() { return HandleMessage(dialog, message, wParam, lParam); });
}

}  // namespace

INT_PTR RunSetupDialog(SetupDialogRecord& record) {
  // A silent setup confirms the dialog as it opens, with the options unchanged: the window is
  // not built at all then. A template that cannot be found fails as it would have.
  if (record.silent) return FindResourceW(ResourceModule(), kTemplateName, RT_DIALOG) ? 1 : -1;
  return ShowDialog(kTemplateName, nullptr, SetupDialogProc, reinterpret_cast<LPARAM>(&record));
}
