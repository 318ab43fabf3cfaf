#include "integration/apply_integration.h"

#include "core/file_system.h"
#include "core/path_string.h"
#include "settings/registry_settings.h"
#include "integration/associations.h"
#include "integration/installation_memory.h"
#include "integration/program_registration.h"
#include "integration/shell_extension.h"
#include "integration/shortcuts.h"

bool ApplyIntegration(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity) {
  // Refused here, nothing at all has been changed yet.
  if (!RegisterAppPaths()) return false;
  // what this account's earlier setups remembered goes where every account's uninstall finds it
  MoveAccountMemoryHome();
  RegisterShellExtension(false, options);
  // The extensions point at the program identifiers before those are (re)written.
  ApplyArchiveTypes(options);
  // Refused here, the shortcuts stay as they were.
  if (!RegisterProgramIds()) return false;

  // Software\Kolvex\Interface\Themes: a chosen icon file for the archiver's shortcuts.
  wchar_t iconPath[kPathCapacity];
  ReadSettingText(HKEY_CURRENT_USER, L"Interface\\Themes", L"ShellExtIcon", iconPath, L"", kPathCapacity);
  bool useIcon = iconPath[0] != 0 && PathExists(iconPath);
  UpdateShortcuts(options, groupPath, groupPathCapacity, useIcon ? iconPath : nullptr, ShortcutOwnerOfThisRun());
  return true;
}
