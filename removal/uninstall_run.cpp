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
#include "lang/resource_ids.h"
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
// file, which goes with the folder (the store kept it in step with the registry, and nothing
// writes it again at the end of the run), and the language library.
void TakeBackIntegration(bool msi) {
  RemoveIntegration(msi);
  if (!msi) ReleaseIniSettings();
  UnloadLanguageModule(languageModuleHolder);
}

// Files of ours that the list does not name: the help engine's index files, the empty archive
// templates that setup writes beside the program for the New menu, and the settings file that
// setup takes over from beside the installer. Left behind, they would keep the installation
// folder from going. An MSI knows none of them either, but in MSI mode the settings file stays:
// the settings are written back to it as the run ends. The settings file is last in the table
// so that MSI mode can leave it out.
void DeleteUnlistedFiles(const wchar_t* folder, bool msi) {
  static constexpr const wchar_t* kUnlistedFiles[] = {kHelpIndexFileName, kHelpSearchFileName, kKvxTemplateFileName,
                                                      kZipTemplateFileName, kSettingsFileName};
  int count = static_cast<int>(sizeof(kUnlistedFiles) / sizeof(kUnlistedFiles[0]));
  RemoveUnlistedFiles(folder, kUnlistedFiles, msi ? count - 1 : count);
}

// The program, the list and the folder go once the program has ended: by the batch file, or,
// where its interpreter cannot be started (tried twice: a start can fail for a moment), at the
// next restart, and the run says so. Should that fail too, the list stays with the program, so
// that a later uninstall can still remove them, and the run does not end as a removal.
UninstallOutcome EndWithTheProgram(const wchar_t* programPath, const wchar_t* listPath, const wchar_t* folder,
                                   bool silent, bool restartNeeded) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (StartRemovalBatch(programPath, listPath, folder, !silent)) {
      LogLine(L"the removal batch file deletes the program, Uninstall.lst and the folder once the program has ended");
      return restartNeeded ? UninstallOutcome::RemovedRestartNeeded : UninstallOutcome::Removed;
    }
  }
  // in this order at the restart: the folder is empty by then
  const wchar_t* const lastOnes[] = {programPath, listPath, folder};
  bool scheduled = true;
  for (const wchar_t* path : lastOnes) scheduled = MovePathLong(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) && scheduled;
  if (scheduled) {
    LogLine(L"the removal batch file could not be started: the program, Uninstall.lst and the folder go at the next restart");
    return UninstallOutcome::RemovedRestartNeeded;
  }
  LogLine(L"the removal batch file could not be started: the program, Uninstall.lst and the folder stay");
  return UninstallOutcome::ProgramLeft;
}

}  // namespace

UninstallOutcome RunUninstall(const UninstallRequest& request) {
  wchar_t programPath[kPathCapacity];
  wchar_t folder[kPathCapacity];
  wchar_t entriesFolder[kPathCapacity];  // the folder with its separator, before each entry's names
  // without its folder nothing of the installation, the list first, can be reached
  if (!GetProgramPath(programPath, kPathCapacity) || !GetProductFolder(folder, kPathCapacity) ||
      !CopyBounded(entriesFolder, folder, kPathCapacity) || !EnsureTrailingBackslash(entriesFolder, kPathCapacity) ||
      !SetCurrentDirectoryW(folder)) {
    ReportMissingList(request.silent);
    return UninstallOutcome::ListMissing;
  }
  // the list and the help index files are opened by their bare names from here on
  if (!request.silent && !UserConfirms()) {
    LogLine(L"the user answered No: nothing changed");
    return UninstallOutcome::Declined;
  }

  // An MSI removes the files it installed and ships no list: its uninstall takes the
  // integration back and the files setup made, and deletes nothing else.
  if (request.msi) {
    TakeBackIntegration(true);
    DeleteUnlistedFiles(entriesFolder, true);
    return UninstallOutcome::Removed;
  }
  InstallList list;
  wchar_t listPath[kPathCapacity];
  if (!list.Read(kListFileName) || !JoinPath(folder, kListFileName, listPath, kPathCapacity)) {
    ReportMissingList(request.silent);
    return UninstallOutcome::ListMissing;
  }
  // a silent run shows no notice: it reads no text (and needs no window system for one)
  LateTexts texts = {};
  if (!request.silent) {
    CopyCutToFit(texts.restartNotice, MessageText(IDS_RESTART_NOTICE), kNoticeCapacity);
    CopyCutToFit(texts.caption, MessageText(IDS_CAPTION), kNoticeCapacity);
  }

  TakeBackIntegration(false);
  DeleteUnlistedFiles(entriesFolder, false);
  // The batch file deletes the list with the program: a run ended before the batch file starts
  // leaves the list, and the next uninstall finishes the work.
  RemovalPassResult removal = RemoveListedEntries(list, entriesFolder, programPath, listPath);

  if (removal.restartNeeded && !request.silent)
    ShowMessage(nullptr, texts.restartNotice, texts.caption, MB_ICONINFORMATION | MB_SETFOREGROUND);
  const UninstallOutcome outcome =
      EndWithTheProgram(programPath, listPath, folder, request.silent, removal.restartNeeded);
  // left to the restart after all: no batch file runs, so the notice keeps nothing waiting
  if (outcome == UninstallOutcome::RemovedRestartNeeded && !removal.restartNeeded && !request.silent)
    ShowMessage(nullptr, texts.restartNotice, texts.caption, MB_ICONINFORMATION | MB_SETFOREGROUND);
  return outcome;
}
