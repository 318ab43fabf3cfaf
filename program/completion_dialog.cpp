#include "program/completion_dialog.h"

#include <shellapi.h>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "core/run_log.h"
#include "lang/dialog_common.h"
#include "lang/help_viewer.h"
#include "lang/language_select.h"
#include "program/program_shell.h"
#include "lang/resource_ids.h"

namespace {

constexpr wchar_t kTemplateName[] = L"DONEDLG";

void Open(const wchar_t* fileOrAddress) {
  ShellExecuteW(nullptr, L"open", fileOrAddress, nullptr, L"", SW_SHOWNORMAL);
}

BOOL OnInitDialog(HWND dialog, DialogLook& look) {
  SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(look.Icon()));
  SendDlgItemMessageW(dialog, IDC_DONE_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(look.BoldFont()), FALSE);
  wchar_t folder[kPathCapacity];
  (void)GetProductFolder(folder, kPathCapacity);  // shown empty when it cannot be had whole
  SetDlgItemTextW(dialog, IDC_DONE_FOLDER, folder);
  return TRUE;
}

void OpenLicense() {
  wchar_t path[kPathCapacity];
  if (!GetProductFilePath(kLicenseFileName, path, kPathCapacity)) return;
  wchar_t resolved[kPathCapacity];
  ResolveInLanguageFolder(path, resolved, kPathCapacity);
  Open(resolved);
}

// IDCANCEL also arrives for the Esc key, so both ways out close the dialog with the same result.
void OnCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, 1);
      break;
    case IDC_DONE_HELP:
      ShowHelp(nullptr);
      break;
    case IDC_DONE_LICENSE:
      OpenLicense();
      break;
    case IDC_DONE_WEB:
      Open(MessageText(IDS_WEB_ADDRESS));
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// The settings file beside the installer archive, opened for reading, when it is exactly that:
// a file of a disk in the archive's folder, no link (what a link points to is no file of the
// installer's), no device or folder. The folder is where the installer was started from, and
// may be one that others can write to: the copy is made from this handle, so nothing can be
// swapped in between.
bool OpenInstallerSettings(const wchar_t* source, UniqueFile& file) {
  wchar_t folder[kPathCapacity];
  if (!CopyBounded(folder, source, kPathCapacity)) return false;
  RemoveNamePart(folder);
  return OpenPath(source, PathReach::Entry, GENERIC_READ, file) && IsFileOfFolder(file.get(), folder, NamePart(source));
}

}  // namespace

bool CopyInstallerSettings() {
  wchar_t source[kPathCapacity];
  DWORD length = GetEnvironmentVariableW(kInstallerArchiveVariable, source, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity) ||
      !ReplaceNamePart(source, kSettingsFileName, kPathCapacity))
    return false;
  wchar_t target[kPathCapacity];
  UniqueFile file;
  if (!GetProductFilePath(kSettingsFileName, target, kPathCapacity) || !OpenInstallerSettings(source, file)) return false;
  // A settings file already in the installation folder is the user's: never overwrite it.
  const bool copied = CopyThrough(file.get(), target);
  if (copied) {
    LogFileChange(FileChange::Created, false, target, source);
  } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
    LogRefusal(L"copying to", target, GetLastError());
  }
  return copied;
}

namespace {

INT_PTR CALLBACK CompletionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogStep(dialog, [&]() -> INT_PTR {
    if (HandleCommonDialogMessage(dialog, message, wParam, lParam, kTemplateName, nullptr)) return TRUE;
    switch (message) {
      case WM_INITDIALOG:
        // the run's look travels in the dialog's own data, from the parameter of its creation
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return OnInitDialog(dialog, *reinterpret_cast<DialogLook*>(lParam));
      case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam));
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace

void ShowCompletionDialog(RunState& state) {
  // a silent run's dialog would close itself as it opens: it is not built at all
  if (state.options.silent) return;
  ShowDialog(kTemplateName, nullptr, CompletionDialogProc, reinterpret_cast<LPARAM>(&state.look));
}
