#include "program/run_modes.h"

#include <windows.h>
#include <shellapi.h>

#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_paths.h"
#include "integration/apply_integration.h"
#include "integration/program_registration.h"
#include "integration/setup_dialog.h"
#include "lang/language_select.h"
#include "program/completion_dialog.h"
#include "program/program_shell.h"
#include "removal/install_list.h"
#include "removal/remove_integration.h"
#include "removal/uninstall_run.h"
#include "settings/ini_store.h"

namespace {

// The installed-programs entry, with the size of the files the installation's list names.
void WriteProgramEntry() {
  wchar_t folder[kPathCapacity];
  uint32_t kilobytes = 0;
  bool sized = GetProductFolder(folder, kPathCapacity) && SumListedFileSizes(folder, kilobytes);
  WriteUninstallEntry(sized ? static_cast<int64_t>(kilobytes) : -1);
}

void RunSetup() {
  SetupDialogRecord record = {};
  LoadIntegrationOptions(record.options);
  ApplyInitText(runOptions.initText, record.options);
  record.silent = runOptions.silent;
  record.icon = appIcon;
  // Not shown, nothing was set up: the installer must not take this run for a finished setup.
  if (RunSetupDialog(record) != 1) {
    exitCode = 1;
    return;
  }
  // The installer's settings file takes over before anything is stored: the store decides its
  // mode again, so that what setup remembers lives where the uninstall will look for it.
  if (CopyInstallerSettings()) ReleaseIniSettings();
  // An installation that has moved into its settings file since setups in registry mode wove it
  // in brings this account's settings along and takes back what they wove in: the uninstall
  // reads only the file, and must find there everything that setup remembers.
  MoveRegistryInstallationIntoFile(runOptions.msi);
  // Saved first, so that a refused application still leaves the choices for the next setup.
  SaveIntegrationOptions(record.options);
  ApplyIntegration(record.options, programGroupPath, static_cast<int>(sizeof(programGroupPath) / sizeof(programGroupPath[0])));
  if (!runOptions.msi) WriteProgramEntry();

  if (!runOptions.msi) ShowCompletionDialog();

  if (programGroupPath[0] != L'\0' && !runOptions.silent && !runOptions.msi && !runOptions.noExplorer &&
      PathExists(programGroupPath)) {
    ShellExecuteW(nullptr, L"open", programGroupPath, nullptr, L"", SW_SHOWNORMAL);
  }
}

}  // namespace

void RunMode(const RequestedModes& modes) {
  if (modes.setup) {
    RunSetup();
  } else if (modes.uninstall) {
    switch (RunUninstall(UninstallRequest{runOptions.silent, runOptions.msi})) {
      case UninstallOutcome::Removed:
        exitCode = kExitRemoved;
        break;
      case UninstallOutcome::RemovedRestartNeeded:
        exitCode = kExitRestartNeeded;
        break;
      case UninstallOutcome::Declined:
        exitCode = kExitDeclined;
        break;
      case UninstallOutcome::ListMissing:
        exitCode = kExitListMissing;
        break;
    }
  }
}
