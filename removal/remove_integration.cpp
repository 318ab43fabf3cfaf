#include "removal/remove_integration.h"

#include <windows.h>
#include <shlobj.h>

#include "integration/associations.h"
#include "integration/integration_options.h"
#include "integration/program_registration.h"
#include "integration/shell_extension.h"
#include "integration/shell_notify.h"
#include "integration/shortcuts.h"
#include "settings/registry_settings.h"

void RemoveIntegration(bool keepProgramRegistration) {
  IntegrationOptions nothing = {};  // every field false: nothing is integrated

  // The extensions are released first: that reads the remembered owners under
  // Setup\<extension>, which go with the product key below.
  ApplyArchiveTypes(nothing);
  NotifyAssociationsChanged(SHCNF_FLUSH);

  RegisterShellExtension(true, nothing);
  UpdateShortcuts(nothing, nullptr, 0, nullptr);
  RemoveProgramIds();

  // HKCU\Software\Kolvex with everything below it, whatever it holds
  DeleteSettingTree(HKEY_CURRENT_USER, L"");

  if (!keepProgramRegistration) RemoveProgramRegistration();
}
