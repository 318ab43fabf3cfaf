#include "integration/apply_integration.h"

#include <shlobj.h>

#include "core/file_system.h"
#include "core/path_string.h"
#include "integration/associations.h"
#include "integration/program_registration.h"
#include "integration/shell_extension.h"
#include "integration/shell_notify.h"
#include "integration/shortcuts.h"
#include "settings/registry_settings.h"

namespace {

// What one run of the steps needs: the choices (all false for the removal) and where setup
// reports the program group.
struct StepRun {
  const IntegrationOptions& options;
  wchar_t* groupPath;
  int groupPathCapacity;
  bool keepProgramRegistration;
};

// One step: apply gives false when a refused write stops setup there; release never stops.
struct IntegrationStep {
  bool (*apply)(const StepRun& run);
  void (*release)(const StepRun& run);
};

// HKLM\...\App Paths\Kolvex.exe (and, for the removal, the installed-programs entry): the first
// machine write, refused here nothing at all has been changed yet.
bool ApplyAppPaths(const StepRun&) { return RegisterAppPaths(); }
void ReleaseProgramRegistration(const StepRun& run) {
  if (!run.keepProgramRegistration) RemoveProgramRegistration();
}

// The product keys (the account's choices, the machine's registration and what setup
// remembered) are written by the steps below and by setup before them; they go, with
// everything below them, once everything they name is given back.
bool ApplyNothingMore(const StepRun&) { return true; }
void ReleaseProductKeys(const StepRun&) {
  // Software\Kolvex of this account and of the machine, with everything below them, whatever
  // they hold: the account's settings, the machine's registration and what setup remembered
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  DeleteSettingTree(HKEY_LOCAL_MACHINE, L"");
}

bool ApplyShellExtension(const StepRun& run) {
  RegisterShellExtension(false, run.options);
  return true;
}
void ReleaseShellExtension(const StepRun& run) { RegisterShellExtension(true, run.options); }

// The extensions point at the program identifiers before those are (re)written.
bool ApplyTypes(const StepRun& run) {
  ApplyArchiveTypes(run.options);
  return true;
}
void ReleaseTypes(const StepRun& run) {
  ApplyArchiveTypes(run.options);
  NotifyAssociationsChanged(SHCNF_FLUSH);
}

// Refused here, the shortcuts stay as they were.
bool ApplyProgramIds(const StepRun&) { return RegisterProgramIds(); }
void ReleaseProgramIds(const StepRun&) { RemoveProgramIds(); }

bool ApplyShortcuts(const StepRun& run) {
  // Software\Kolvex\Interface\Themes: a chosen icon file for the archiver's shortcuts.
  wchar_t iconPath[kPathCapacity];
  ReadSettingText(HKEY_CURRENT_USER, L"Interface\\Themes", L"ShellExtIcon", iconPath, L"", kPathCapacity);
  bool useIcon = iconPath[0] != 0 && PathExists(iconPath);
  UpdateShortcuts(run.options, run.groupPath, run.groupPathCapacity, useIcon ? iconPath : nullptr,
                  ShortcutOwnerOfThisRun());
  return true;
}
void ReleaseShortcuts(const StepRun& run) {
  // what setup remembered it made, in any account; the shell's folders only after a setup that
  // did not remember them
  if (!RemoveRememberedShortcuts()) UpdateShortcuts(run.options, nullptr, 0, nullptr);
}

constexpr IntegrationStep kIntegrationSteps[] = {
    {ApplyAppPaths, ReleaseProgramRegistration},
    {ApplyNothingMore, ReleaseProductKeys},
    {ApplyShellExtension, ReleaseShellExtension},
    {ApplyTypes, ReleaseTypes},
    {ApplyProgramIds, ReleaseProgramIds},
    {ApplyShortcuts, ReleaseShortcuts},
};

}  // namespace

bool ApplyIntegration(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity) {
  const StepRun run = {options, groupPath, groupPathCapacity, false};
  for (const IntegrationStep& step : kIntegrationSteps) {
    if (!step.apply(run)) return false;
  }
  return true;
}

void ReleaseIntegration(bool keepProgramRegistration) {
  const IntegrationOptions nothing = {};  // every field false: nothing is integrated
  const StepRun run = {nothing, nullptr, 0, keepProgramRegistration};
  for (size_t i = sizeof(kIntegrationSteps) / sizeof(kIntegrationSteps[0]); i-- > 0;) kIntegrationSteps[i].release(run);
}
