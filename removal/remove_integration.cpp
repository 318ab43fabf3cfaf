#include "removal/remove_integration.h"

#include <windows.h>

#include "core/path_string.h"
#include "core/product_names.h"
#include "integration/apply_integration.h"
#include "integration/installation_memory.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"

namespace {

// Called with the registry serving the product key: what a setup in registry mode leaves,
// its machine key or this account's choices.
bool RegistryHoldsInstallation() {
  return SettingKeyExists(HKEY_LOCAL_MACHINE, L"") || SettingKeyExists(HKEY_CURRENT_USER, L"Setup");
}

// Whether the registry holds anything that a setup wove in: setup writes App Paths first and
// its product keys right after (the account's choices even before), and the removal takes
// App Paths last, so a setup or a removal ended at any moment leaves one of them.
bool AnythingWovenIn() {
  return SettingKeyExists(HKEY_CURRENT_USER, L"") || SettingKeyExists(HKEY_LOCAL_MACHINE, L"") ||
         SettingKeyExists(HKEY_LOCAL_MACHINE, kAppPathsKey);
}

constexpr int kSettingPathCapacity = 512;

// The account's settings below path (relative to its product key) from the registry into the
// settings file, each where the file has none of that name; what setup remembered is left out.
void CopyAccountSettings(const wchar_t* path) {
  StringList names;
  StringList subkeys;
  {
    ScopedRegistryStore registry;
    ListSettingValues(HKEY_CURRENT_USER, path, names);
    ListRegistrySubkeys(HKEY_CURRENT_USER, path, subkeys);
  }
  while (const wchar_t* name = NextString(names)) {
    if (IsRememberedValue(path, name)) continue;
    SettingValue value;
    SettingValue present;
    {
      ScopedRegistryStore registry;
      if (!ReadSettingValue(HKEY_CURRENT_USER, path, name, value)) continue;
    }
    if (ReadSettingValue(HKEY_CURRENT_USER, path, name, present)) continue;  // the file's own wins
    WriteSettingValue(HKEY_CURRENT_USER, path, name, value.type, value.bytes.data, static_cast<DWORD>(value.bytes.count));
  }
  while (const wchar_t* subkey = NextString(subkeys)) {
    wchar_t child[kSettingPathCapacity];
    if (JoinPath(path, subkey, child, kSettingPathCapacity)) CopyAccountSettings(child);
  }
}

}  // namespace

void RemoveIntegration(bool keepProgramRegistration) {
  TakeBackRegistryInstallation(keepProgramRegistration);
  // on a machine where nothing was set up there is nothing to walk through, type by type
  if (IsIniMode() || AnythingWovenIn()) ReleaseIntegration(keepProgramRegistration);
}

void TakeBackRegistryInstallation(bool keepProgramRegistration) {
  if (!IsIniMode()) return;
  ScopedRegistryStore registry;
  if (!RegistryHoldsInstallation()) return;
  ReleaseIntegration(keepProgramRegistration);
}

void MoveRegistryInstallationIntoFile(bool keepProgramRegistration) {
  if (!IsIniMode()) return;
  {
    ScopedRegistryStore registry;
    if (!RegistryHoldsInstallation()) return;
  }
  CopyAccountSettings(L"");
  TakeBackRegistryInstallation(keepProgramRegistration);
}
