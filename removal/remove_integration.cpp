#include "removal/remove_integration.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "integration/associations.h"
#include "integration/installation_memory.h"
#include "integration/integration_options.h"
#include "integration/program_registration.h"
#include "integration/shell_extension.h"
#include "integration/shell_notify.h"
#include "integration/shortcuts.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"

namespace {

void RemoveFromTheStoreInUse(bool keepProgramRegistration) {
  IntegrationOptions nothing = {};  // every field false: nothing is integrated

  // Everything is given back from what setup remembered (installation_memory.h), which goes
  // with the product keys at the end.
  ApplyArchiveTypes(nothing);
  NotifyAssociationsChanged(SHCNF_FLUSH);

  RegisterShellExtension(true, nothing);
  UpdateShortcuts(nothing, nullptr, 0, nullptr);
  RemoveAccountShortcuts();  // those made in other accounts' own profiles
  RemoveProgramIds();

  // Software\Kolvex of this account and of the machine, with everything below them, whatever
  // they hold: the account's settings, the machine's registration and what setup remembered
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  DeleteSettingTree(HKEY_LOCAL_MACHINE, L"");

  if (!keepProgramRegistration) RemoveProgramRegistration();
}

// Called with the registry serving the product key: what a setup in registry mode leaves,
// its machine key or this account's choices.
bool RegistryHoldsInstallation() {
  return SettingKeyExists(HKEY_LOCAL_MACHINE, L"") || SettingKeyExists(HKEY_CURRENT_USER, L"Setup");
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
    const int written = path[0] ? swprintf(child, kSettingPathCapacity, L"%ls\\%ls", path, subkey)
                                : swprintf(child, kSettingPathCapacity, L"%ls", subkey);
    if (written > 0 && written < kSettingPathCapacity) CopyAccountSettings(child);
  }
}

}  // namespace

void RemoveIntegration(bool keepProgramRegistration) {
  TakeBackRegistryInstallation(keepProgramRegistration);
  RemoveFromTheStoreInUse(keepProgramRegistration);
}

void TakeBackRegistryInstallation(bool keepProgramRegistration) {
  if (!IsIniMode()) return;
  ScopedRegistryStore registry;
  if (!RegistryHoldsInstallation()) return;
  RemoveFromTheStoreInUse(keepProgramRegistration);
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
