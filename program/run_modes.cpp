#include "program/run_modes.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_paths.h"
#include "core/safe_format.h"
#include "integration/apply_integration.h"
#include "integration/installation_memory.h"
#include "integration/program_registration.h"
#include "integration/setup_dialog.h"
#include "lang/language_select.h"
#include "lang/message_box.h"
#include "lang/resource_ids.h"
#include "program/completion_dialog.h"
#include "program/program_shell.h"
#include "removal/install_list.h"
#include "removal/removal_batch.h"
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

// The /warning message: the program could not be deleted by its batch file.
void ShowWarningMessage() {
  wchar_t programPath[kPathCapacity];
  (void)GetProgramPath(programPath, kPathCapacity);  // empty when the system cannot give it whole

  constexpr int kTextCapacity = 512;
  wchar_t text[kTextCapacity];
  FormatTextSafe(text, kTextCapacity, L"%s\n", {MessageText(IDS_WARNING_TITLE)});
  const int used = static_cast<int>(std::wcslen(text));
  FormatTextSafe(text + used, kTextCapacity - used, MessageText(IDS_WARNING_FORMAT), {programPath});
  ShowMessage(nullptr, text, MessageText(IDS_CAPTION), MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void CarryOutActs(const RequestedModes& modes) {
  for (int i = 0; i < modes.actCount; ++i) {
    switch (modes.acts[i]) {
      case SwitchAct::Wait:
        // the removal batch file's second start of the program: it only waits
        Sleep(2000);
        break;
      case SwitchAct::WaitForRun:
        // the removal batch file's second start: it waits only as long as the uninstall runs
        WaitForUninstallToEnd(modes.waitedRun);
        break;
      case SwitchAct::Warning:
        ShowWarningMessage();
        break;
    }
  }
}

void RunSetup(RunState& state) {
  const RunOptions& options = state.options;
  SetupDialogRecord record = {};
  LoadIntegrationOptions(record.options);
  ApplyInitText(options.initText, record.options);
  record.silent = options.silent;
  record.icon = options.silent ? nullptr : state.look.Icon();  // a silent setup shows no window
  // Not shown, nothing was set up: the installer must not take this run for a finished setup.
  if (RunSetupDialog(record) != 1) {
    state.exitCode = 1;
    return;
  }
  // The installer's settings file takes over before anything is stored: the store decides its
  // mode again, so that what setup remembers lives where the uninstall will look for it.
  if (CopyInstallerSettings()) ReleaseIniSettings();
  // An installation that has moved into its settings file since setups in registry mode wove it
  // in brings this account's settings along and takes back what they wove in: the uninstall
  // reads only the file, and must find there everything that setup remembers.
  MoveRegistryInstallationIntoFile(options.msi);
  // What this account's earlier setups remembered goes where every account's uninstall finds
  // it, before this setup stores its choices (an account that never ran setup: one look).
  MoveAccountMemoryHome();
  // Saved first, so that a refused application still leaves the choices for the next setup.
  SaveIntegrationOptions(record.options);
  ApplyIntegration(record.options, state.programGroupPath, kPathCapacity);
  if (!options.msi) WriteProgramEntry();

  if (!options.msi) ShowCompletionDialog(state);

  if (state.programGroupPath[0] != L'\0' && !options.silent && !options.msi && !options.noExplorer &&
      PathExists(state.programGroupPath)) {
    ShellExecuteW(nullptr, L"open", state.programGroupPath, nullptr, L"", SW_SHOWNORMAL);
  }
}

int32_t ExitCodeOf(UninstallOutcome outcome) {
  switch (outcome) {
    case UninstallOutcome::Removed:
      return kExitRemoved;
    case UninstallOutcome::RemovedRestartNeeded:
      return kExitRestartNeeded;
    case UninstallOutcome::Declined:
      return kExitDeclined;
    case UninstallOutcome::ListMissing:
      return kExitListMissing;
    case UninstallOutcome::ProgramLeft:
      return kExitProgramLeft;
  }
  return kExitRemoved;
}

}  // namespace

void RunMode(RunState& state, const RequestedModes& modes) {
  CarryOutActs(modes);
  if (modes.setup) {
    RunSetup(state);
  } else if (modes.uninstall) {
    state.exitCode = ExitCodeOf(RunUninstall(UninstallRequest{state.options.silent, state.options.msi}));
  }
}
