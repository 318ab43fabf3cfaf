#include "integration/context_items_dialog.h"

#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "program/common_dialog.h"
#include "program/res/resource_ids.h"

namespace {

constexpr wchar_t kTemplateName[] = L"SETUPCONTEXTITEMS";
constexpr wchar_t kHelpTopic[] = L"HELPContextItems";
constexpr wchar_t kMenuItemsKey[] = L"Setup\\MenuItems";  // Software\Kolvex\Setup\MenuItems
constexpr wchar_t kAlwaysArcValue[] = L"AlwaysArc";
constexpr int kMaskCapacity = 1024;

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
static_assert(sizeof(kMenuCommands) / sizeof(kMenuCommands[0]) == IDC_ITEM_LAST - IDC_ITEM_FIRST + 1,
              "one command per check box");

BOOL OnInitDialog(HWND dialog) {
  for (const MenuCommand& command : kMenuCommands) {
    int32_t on = ReadSettingInt(HKEY_CURRENT_USER, kMenuItemsKey, command.valueName, command.defaultOn);
    CheckDlgButton(dialog, command.checkBoxId, on != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  wchar_t masks[kMaskCapacity];
  ReadSettingText(HKEY_CURRENT_USER, kMenuItemsKey, kAlwaysArcValue, masks, L"*.iso", kMaskCapacity);
  SetDlgItemTextW(dialog, IDC_ALWAYS_ARC, masks);
  // File masks read left to right in every language.
  ForceLeftToRightReading(GetDlgItem(dialog, IDC_ALWAYS_ARC));
  return TRUE;
}

void OnOk(HWND dialog) {
  for (const MenuCommand& command : kMenuCommands) {
    bool on = IsDlgButtonChecked(dialog, command.checkBoxId) != BST_UNCHECKED;
    WriteSettingInt(HKEY_CURRENT_USER, kMenuItemsKey, command.valueName, on ? 1 : 0);
  }
  wchar_t masks[kMaskCapacity];
  if (GetDlgItemTextW(dialog, IDC_ALWAYS_ARC, masks, kMaskCapacity) == 0) masks[0] = 0;
  WriteSettingText(HKEY_CURRENT_USER, kMenuItemsKey, kAlwaysArcValue, masks);
  // The shell extension reads these at once: in INI mode they must not wait for the program's end.
  SaveIniSettings();
  EndDialog(dialog, 1);
}

}  // namespace

INT_PTR ShowContextItemsDialog(HWND owner) {
  return DialogBoxParamW(ResourceModule(), kTemplateName, owner, ContextItemsDialogProc, 0);
}

INT_PTR CALLBACK ContextItemsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleCommonDialogMessage(dialog, message, wParam, lParam, kTemplateName, kHelpTopic)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnOk(dialog);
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
