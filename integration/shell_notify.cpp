#include "integration/shell_notify.h"

#include <shlobj.h>

#include <cstdint>

#include "settings/registry_settings.h"

void NotifyAssociationsChanged(UINT flags) {
  static uint64_t notifiedAt = 0;  // the registry's change count at the last notice
  const uint64_t changes = RegistryChangeCount();
  if (changes == notifiedAt) return;
  notifiedAt = changes;
  SHChangeNotify(SHCNE_ASSOCCHANGED, flags, nullptr, nullptr);
}
