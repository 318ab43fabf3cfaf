#include "settings/data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"

namespace {

constexpr wchar_t kDataFolderName[] = L"Kolvex";

// Item id lists from the shell are given back to the shell's allocator.
void FreeShellItemList(LPITEMIDLIST list) {
  ComPtr<IMalloc> allocator;
  if (SUCCEEDED(SHGetMalloc(allocator.put())) && allocator) allocator->Free(list);
}

}  // namespace

bool GetDataFolder(wchar_t* buffer, int capacity) {
  if (capacity <= 0) return false;
  buffer[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list)) || !list) return false;
  wchar_t appData[MAX_PATH] = L"";  // the size SHGetPathFromIDListW writes into
  bool gotPath = SHGetPathFromIDListW(list, appData) && appData[0];
  FreeShellItemList(list);
  if (!gotPath) return false;

  CopyBounded(buffer, appData, capacity);
  EnsureTrailingBackslash(buffer, capacity);
  AppendBounded(buffer, kDataFolderName, capacity);
  // A path cut short by the capacity names some other folder: never report it as there.
  size_t expected = wcslen(appData) + (appData[wcslen(appData) - 1] == L'\\' ? 0 : 1) + wcslen(kDataFolderName);
  if (wcslen(buffer) != expected) return false;
  return PathExists(buffer);
}
