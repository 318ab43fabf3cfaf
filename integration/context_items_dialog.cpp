#include "integration/context_items_dialog.h"

#include "lang/dialog_common.h"
#include "lang/language_select.h"
#include "lang/resource_ids.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"

namespace {

constexpr int kMenuCommandCount = 17;
constexpr int kAlwaysArcCapacity = 1024;

struct ContextMenuItems {
  bool on[kMenuCommandCount];             // by command, in the order of the command table
  wchar_t alwaysArc[kAlwaysArcCapacity];  // file masks always treated as archives
};

constexpr wchar_t kTemplateName[] = L"SETUPCONTEXTITEMS";
constexpr wchar_t kHelpTopic[] = L"HELPContextItems";
constexpr wchar_t kMenuItemsKey[] = L"Setup\\MenuItems";  // Software\Kolvex\Setup\MenuItems
constexpr wchar_t kAlwaysArcValue[] = L"AlwaysArc";
constexpr wchar_t kAlwaysArcDefault[] = L"*.iso";

struct MenuCommand {
  const wchar_t* valueName;
  int checkBoxId;
  int defaultOn;
};

// The shell extension's context menu commands, in the order they are read and written.
constexpr MenuCommand kMenuCommands[] = {
    {L"ExtrTo", 101, 1},     {L"ExtrHere", 102, 1},   {L"Extr", 103, 1},
    {L"ExtrSep", 104, 1},    {L"OpenSFX", 105, 1},    {L"OpenArc", 106, 1},
    {L"AddTo", 107, 1},      {L"AddArc", 108, 1},     {L"EmailArc", 109, 1},
    {L"EmailOpt", 110, 1},   {L"Test", 111, 0},       {L"Convert", 112, 0},
    {L"SFXLocal", 115, 1},   {L"SFXNetwork", 116, 1}, {L"SFXOther", 117, 1},
    {L"DragAdd", 113, 1},    {L"DragExtr", 114, 1},
};
static_assert(sizeof(kMenuCommands) / sizeof(kMenuCommands[0]) == kMenuCommandCount, "one row per command");
// Only the count is checked. The ids do not follow the row order: row 12 (SFXLocal) has box 115
// while row 15 (DragAdd) has 113, so a box must be found through checkBoxId, not as first id plus
// row.
static_assert(kMenuCommandCount == IDC_ITEM_LAST - IDC_ITEM_FIRST + 1, "one command per check box");

// Null until WM_INITDIALOG has stored the address; a dialog can get messages before that one.
ContextMenuItems* Record(HWND dialog) {
  return reinterpret_cast<ContextMenuItems*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

BOOL OnInitDialog(HWND dialog, const ContextMenuItems& items) {
  for (int i = 0; i < kMenuCommandCount; ++i) {
    CheckDlgButton(dialog, kMenuCommands[i].checkBoxId, items.on[i] ? BST_CHECKED : BST_UNCHECKED);
  }
  SetDlgItemTextW(dialog, IDC_ALWAYS_ARC, items.alwaysArc);
  // File masks read left to right in every language.
  ForceLeftToRightReading(GetDlgItem(dialog, IDC_ALWAYS_ARC));
  return TRUE;
}

void OnOk(HWND dialog, ContextMenuItems& items) {
  for (int i = 0; i < kMenuCommandCount; ++i) {
    items.on[i] = IsDlgButtonChecked(dialog, kMenuCommands[i].checkBoxId) != BST_UNCHECKED;
  }
  // A return of 0 means an empty box or a failed read; both leave an empty mask list. Longer text
  // is cut to 1023 characters.
  if (GetDlgItemTextW(dialog, IDC_ALWAYS_ARC, items.alwaysArc, kAlwaysArcCapacity) == 0) items.alwaysArc[0] = 0;
  EndDialog(dialog, 1);
}

INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A message claimed here never reaches the switch, so WM_INITDIALOG must come through unclaimed
  // or the record's address is never stored.
  if (HandleCommonDialogMessage(dialog, message, wParam, lParam, kTemplateName, kHelpTopic)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return OnInitDialog(dialog, *reinterpret_cast<ContextMenuItems*>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ContextMenuItems* items = Record(dialog)) OnOk(dialog, *items);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK ContextItemsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogStep(dialog, [&]() { return HandleMessage(dialog, message, wParam, lParam); });
}

// Software\Kolvex\Setup\MenuItems of HKEY_CURRENT_USER (or the INI file).
void LoadContextMenuItems(ContextMenuItems& items) {
  for (int i = 0; i < kMenuCommandCount; ++i) {
    const MenuCommand& command = kMenuCommands[i];
    // Any nonzero number counts as on; saving writes it back as 1.
    items.on[i] = ReadSettingInt(HKEY_CURRENT_USER, kMenuItemsKey, command.valueName, command.defaultOn) != 0;
  }
  ReadSettingText(HKEY_CURRENT_USER, kMenuItemsKey, kAlwaysArcValue, items.alwaysArc, kAlwaysArcDefault,
                  kAlwaysArcCapacity);
}

void SaveContextMenuItems(const ContextMenuItems& items) {
  for (int i = 0; i < kMenuCommandCount; ++i) {
    WriteSettingInt(HKEY_CURRENT_USER, kMenuItemsKey, kMenuCommands[i].valueName, items.on[i] ? 1 : 0);
  }
  WriteSettingText(HKEY_CURRENT_USER, kMenuItemsKey, kAlwaysArcValue, items.alwaysArc);
  // The shell extension reads these at once: in INI mode they must not wait for the program's end.
  SaveIniSettings();
}

// 1 after OK (the record then holds the user's choice), 0 after Cancel.
INT_PTR ShowContextItemsDialog(HWND owner, ContextMenuItems& items) {
  return ShowDialog(kTemplateName, owner, ContextItemsDialogProc, reinterpret_cast<LPARAM>(&items));
}

}  // namespace

void EditContextMenuItems(HWND owner) {
  ContextMenuItems items;
  LoadContextMenuItems(items);
  // Any result other than 1 drops the edited record and leaves the stored settings untouched.
  if (ShowContextItemsDialog(owner, items) == 1) SaveContextMenuItems(items);
}
