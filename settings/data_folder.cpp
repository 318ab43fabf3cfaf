#include "settings/data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"

bool GetDataFolder(wchar_t* buffer, int capacity) {
  if (capacity <= 0) return false;
  buffer[0] = 0;
  UniquePidl list;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, list.put())) || !list) return false;
  wchar_t appData[MAX_PATH] = L"";  // the size SHGetPathFromIDListW writes into
  if (!SHGetPathFromIDListW(list.get(), appData) || !appData[0]) return false;

  CopyBounded(buffer, appData, capacity);
  EnsureTrailingBackslash(buffer, capacity);
  AppendBounded(buffer, kDataFolderName, capacity);
  // A path cut short by the capacity names some other folder: never report it as there.
  size_t expected = wcslen(appData) + (appData[wcslen(appData) - 1] == L'\\' ? 0 : 1) + wcslen(kDataFolderName);
  if (wcslen(buffer) != expected) return false;
  return PathExists(buffer);
}
