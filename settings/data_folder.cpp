#include "settings/data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_names.h"

namespace {

// The user's application data folder: as the logon put it into the environment (every run
// asks, and the shell's library costs a run that needs nothing else of it), else from the shell.
bool FindApplicationData(wchar_t* appData /* MAX_PATH */) {
  DWORD length = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
  if (length > 0 && length < MAX_PATH && IsAbsolutePath(appData)) return true;
  // the folder's path straight away: an item list would cost a look-up more for the same folder
  return SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) == S_OK && appData[0];
}

}  // namespace

bool GetDataFolder(wchar_t* buffer, int capacity) {
  if (capacity <= 0) return false;
  buffer[0] = 0;
  wchar_t appData[MAX_PATH] = L"";  // the size the shell writes into
  if (!FindApplicationData(appData)) return false;

  // a path cut short by the capacity names some other folder: never report it as there
  if (!JoinPath(appData, kDataFolderName, buffer, capacity)) return false;
  return PathExists(buffer);
}
