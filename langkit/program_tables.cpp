#include "langkit/program_tables.h"

#include <cwchar>

#include "lang/resource_ids.h"

namespace {

constexpr TextNature P = TextNature::Prose;

}  // namespace

// Capacities: MessageText gives 512 units; some callers copy or format the text into less.
const MessageUse kMessageUses[] = {
    {IDS_GROUP_HELP, L"the program group's shortcut to the help", 512, nullptr, P},
    {IDS_GROUP_README, L"the program group's shortcut to Kvx.txt", 512, nullptr, P},
    {IDS_GROUP_ORDER, L"the program group's order shortcut", 512, nullptr, P},
    {IDS_GROUP_ORDER_FILE, L"the order shortcut's file in the product folder", 512, nullptr, TextNature::Verbatim},
    // the uninstaller keeps it in a buffer of 256 units
    {IDS_CAPTION, L"the caption of the program's messages", 256, nullptr, P},
    // formatted with a line break after it into the 512 units of the whole message
    {IDS_WARNING_TITLE, L"the first line of the message after an incomplete removal", 511, nullptr, P},
    {IDS_WARNING_FORMAT, L"the rest of that message; %s is the program's path", 512, L"C:\\Program Files\\Kolvex\\Uninstall.exe", P},
    {IDS_UNINSTALL_QUESTION, L"the uninstaller's question", 512, nullptr, P},
    // formatted into 200 units
    {IDS_LIST_MISSING, L"the message when the file list is missing; %s is the list's name", 200, L"Uninstall.lst", P},
    {IDS_TYPE_ARCHIVE, L"the file type name of Kolvex archives", 512, nullptr, P},
    {IDS_TYPE_ZIP, L"the file type name of ZIP archives", 512, nullptr, P},
    {IDS_TYPE_REV, L"the file type name of recovery volumes", 512, nullptr, P},
    {IDS_WEB_ADDRESS, L"the web site that the completion dialog opens", 512, nullptr, TextNature::Verbatim},
    {IDS_SHORTCUT_DESCRIPTION, L"the description of the Kolvex shortcuts", 512, nullptr, P},
    // the uninstaller keeps it in a buffer of 256 units
    {IDS_RESTART_NOTICE, L"the message when files are left to the next restart", 256, nullptr, P},
    {IDS_NOTE_1, L"the setup dialog's note, sentence 1", 512, nullptr, P},
    {IDS_NOTE_2, L"the setup dialog's note, sentence 2", 512, nullptr, P},
    {IDS_NOTE_3, L"the setup dialog's note, sentence 3", 512, nullptr, P},
    {IDS_NOTE_4, L"the setup dialog's note, sentence 4", 512, nullptr, P},
    {IDS_NOTE_5, L"the setup dialog's note, sentence 5", 512, nullptr, P},
    {IDS_NOTE_6, L"the setup dialog's note, its last paragraph", 512, nullptr, P},
    {IDS_VERSION_WORD, L"the word in the version that the list of installed programs shows, as in 5.60 build 4", 512, nullptr, P},
    {IDS_VERSION_NOTE, L"the note after that version, in parentheses", 512, nullptr, P},
};
// Counted here because sizeof needs the complete array: the header declares it without bounds, so
// other files cannot work the number out themselves.
const size_t kMessageUseCount = sizeof(kMessageUses) / sizeof(kMessageUses[0]);

// In the order a setup shows them.
const DialogUse kDialogUses[] = {
    {L"SETUPDLG", L"the setup dialog"},
    {L"SETUPCONTEXTITEMS", L"the context menu items dialog"},
    {L"DONEDLG", L"the completion dialog"},
};
const size_t kDialogUseCount = sizeof(kDialogUses) / sizeof(kDialogUses[0]);

// Matched by dialog and id together, so the same id in another dialog is unaffected. A row here
// keeps the control's template text out of the collected texts.
const ReplacedControl kReplacedControls[] = {
    {L"SETUPDLG", IDC_NOTE},                // the note, built from messages 5120 to 5125
    {L"DONEDLG", IDC_DONE_FOLDER},          // the installation folder
    {L"SETUPCONTEXTITEMS", IDC_ALWAYS_ARC}, // the stored file masks
};
const size_t kReplacedControlCount = sizeof(kReplacedControls) / sizeof(kReplacedControls[0]);

// Returns a pointer into the table, not to be freed, or null for an id that has no row.
const MessageUse* FindMessageUse(unsigned id) {
  for (const MessageUse& use : kMessageUses)
    if (use.id == id) return &use;
  return nullptr;
}

// The name is compared with its case, so callers pass it spelled as in kDialogUses, as
// CollectDialog does.
bool IsReplacedControl(const wchar_t* dialog, int id) {
  for (const ReplacedControl& control : kReplacedControls)
    if (control.id == id && std::wcscmp(control.dialog, dialog) == 0) return true;
  return false;
}

// Both ends of the range count. A control of SETUPDLG given an id between them is taken for a name
// too, whatever its text.
bool IsNameControl(const wchar_t* dialog, int id) {
  return std::wcscmp(dialog, L"SETUPDLG") == 0 && id >= IDC_TYPE_FIRST && id <= IDC_TYPE_LAST;
}

bool IsBoldHeading(const wchar_t* dialog, int id) {
  return std::wcscmp(dialog, L"DONEDLG") == 0 && id == IDC_DONE_HEADING;
}
