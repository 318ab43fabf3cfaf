#include "removal/uninstall_run.h"

#include <windows.h>

#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "core/run_log.h"
#include "core/safe_format.h"
#include "lang/language_select.h"
#include "lang/message_box.h"
#include "program/res/resource_ids.h"
#include "removal/install_list.h"
#include "removal/removal_batch.h"
#include "removal/removal_passes.h"
#include "removal/remove_integration.h"
#include "settings/ini_store.h"

namespace {

constexpr int kNoticeCapacity = 256;

// Texts needed after the language library has gone with the other files.
struct LateTexts {
  wchar_t restartNotice[kNoticeCapacity];
  wchar_t caption[kNoticeCapacity];
};

bool UserConfirms() {
  int answer = ShowMessage(nullptr, MessageText(IDS_UNINSTALL_QUESTION), MessageText(IDS_CAPTION),
                           MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
  return answer == IDYES;
}

// Shown in interactive runs only: a silent run must never wait for a click that would not come.
void ReportMissingList(bool silent) {
  LogLine(L"nothing removed: Uninstall.lst is missing or cannot be read");
  if (silent) return;
  wchar_t message[200];
  FormatTextSafe(message, 200, MessageText(IDS_LIST_MISSING), {kListFileName});
  ShowMessage(nullptr, message, MessageText(IDS_CAPTION), MB_ICONERROR | MB_SETFOREGROUND);
}

// Takes the integration back and lets go of what lives in the installation folder: the INI
// file (its settings are written now, while it is still there, and not again at the end of
// the run) and the language library.
void TakeBackIntegration(bool msi) {
  RemoveIntegration(msi);
  if (!msi) {
    SaveIniSettings();
    ReleaseIniSettings();
  }
  UnloadLanguageModule(languageModuleHolder);
}

// Files of ours that the list does not name: the help engine's index files, the empty archive
// templates that setup writes beside the program for the New menu, and the settings file that
// setup takes over from beside the installer. Left behind, they would keep the installation
// folder from going.
void DeleteUnlistedFiles(const wchar_t* folder) {
  static constexpr const wchar_t* kUnlistedFiles[] = {kHelpIndexFileName, kHelpSearchFileName, kKvxTemplateFileName,
                                                      kZipTemplateFileName, kSettingsFileName};
  RemoveUnlistedFiles(folder, kUnlistedFiles, static_cast<int>(sizeof(kUnlistedFiles) / sizeof(kUnlistedFiles[0])));
}

}  // namespace

UninstallOutcome RunUninstall(const UninstallRequest& request) {
  wchar_t programPath[kPathCapacity];
  wchar_t folder[kPathCapacity];
  // without its folder nothing of the installation, the list first, can be reached
  if (!GetProgramPath(programPath, kPathCapacity) || !GetProductFolder(folder, kPathCapacity) ||
      !SetCurrentDirectoryW(folder)) {
    ReportMissingList(request.silent);
    return UninstallOutcome::ListMissing;
  }
  // the list and the help index files are opened by their bare names from here on
  if (!request.silent && !UserConfirms()) {
    LogLine(L"the user answered No: nothing changed");
    return UninstallOutcome::Declined;
  }

  InstallList list;
  if (!list.Read(kListFileName)) {
    ReportMissingList(request.silent);
    return UninstallOutcome::ListMissing;
  }
  LateTexts texts;
  CopyBounded(texts.restartNotice, MessageText(IDS_RESTART_NOTICE), kNoticeCapacity);
  CopyBounded(texts.caption, MessageText(IDS_CAPTION), kNoticeCapacity);

  TakeBackIntegration(request.msi);
  if (request.msi) return UninstallOutcome::Removed;  // the MSI removes the files

  wchar_t entriesFolder[kPathCapacity];
  CopyBounded(entriesFolder, folder, kPathCapacity);
  EnsureTrailingBackslash(entriesFolder, kPathCapacity);
  DeleteUnlistedFiles(entriesFolder);
  // The batch file deletes the list with the program: a run ended before the batch file starts
  // leaves the list, and the next uninstall finishes the work.
  wchar_t listPath[kPathCapacity];
  JoinPath(folder, kListFileName, listPath, kPathCapacity);
  RemovalPassResult removal = RemoveListedEntries(list, entriesFolder, programPath, listPath);

  if (removal.restartNeeded && !request.silent)
    ShowMessage(nullptr, texts.restartNotice, texts.caption, MB_ICONINFORMATION | MB_SETFOREGROUND);
  if (StartRemovalBatch(programPath, listPath, folder, !request.silent)) {
    LogLine(L"the removal batch file deletes the program, Uninstall.lst and the folder once the program has ended");
  } else {
    // the list stays with the program, so that a later uninstall can still remove it
    LogLine(L"the removal batch file could not be started: the program, Uninstall.lst and the folder stay");
  }
  return removal.restartNeeded ? UninstallOutcome::RemovedRestartNeeded : UninstallOutcome::Removed;
}
