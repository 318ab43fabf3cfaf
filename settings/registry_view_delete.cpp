#include <windows.h>

#include "settings/ini_store.h"
#include "settings/registry_settings.h"

void DeleteSettingKeyInView(HKEY hive, const wchar_t* settingPath, REGSAM viewBits) {
  // the INI store has no views; and the INI decision must be made before the switch is asked
  if (viewBits == 0 || IniHandles(hive, settingPath)) {
    DeleteSettingKey(hive, settingPath);
    return;
  }
  if (!IsRegistryIntegrationOn()) return;
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath) || fullPath[0] == 0) return;
  // a missing key, or one that still has subkeys, is left alone
  RegDeleteKeyExW(hive, fullPath, viewBits & (KEY_WOW64_32KEY | KEY_WOW64_64KEY), 0);
}
