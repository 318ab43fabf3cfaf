#include "program/program_shell.h"

#include <cstring>
#include <cwchar>

#include "core/path_string.h"
#include "lang/language_file.h"

RunOptions runOptions = {};
int32_t exitCode = 0;
wchar_t programGroupPath[2048] = {};
HICON appIcon = nullptr;
HFONT boldFont = nullptr;

int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
  if (languageTable.rightToLeft) flags |= MB_RTLREADING | MB_RIGHT;
  return MessageBoxW(owner, text, caption, flags);
}

int ScaleForDpi(int size) {
  // The screen's DPI does not change for this process (system DPI awareness), so it is
  // read once; until a device context could be had, every size is 0.
  static int cachedDpi = 0;
  if (cachedDpi == 0) {
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
      cachedDpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
    }
  }
  return static_cast<int>(static_cast<int64_t>(size) * cachedDpi / 96);
}

HMODULE LoadSystemDll(const wchar_t* fileName) {
  wchar_t folder[kPathCapacity];
  UINT length = GetSystemDirectoryW(folder, kPathCapacity);
  if (length == 0 || length >= static_cast<UINT>(kPathCapacity)) return nullptr;
  // A full path only: a planted copy in the current folder or beside the program is never used.
  wchar_t path[kPathCapacity];
  JoinPath(folder, fileName, path, kPathCapacity);
  return LoadLibraryW(path);
}

void HardenDllSearchPath() {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return;
  // Looked up rather than linked: systems without it simply keep their search path.
  using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
  FARPROC address = GetProcAddress(kernel, "SetDllDirectoryW");
  if (address == nullptr) return;
  SetDllDirectoryFunction setDllDirectory;
  static_assert(sizeof(setDllDirectory) == sizeof(address), "function pointers of one size");
  std::memcpy(&setDllDirectory, &address, sizeof(address));
  setDllDirectory(L"");
}

bool GetProgramPath(wchar_t* path, int capacity) {
  if (capacity <= 0) return false;
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(capacity));
  if (length == 0 || length >= static_cast<DWORD>(capacity)) {
    path[0] = 0;  // a cut path would name another file
    return false;
  }
  return true;
}

bool GetProductFilePath(const wchar_t* name, wchar_t* path, int capacity) {
  if (!GetProgramPath(path, capacity)) return false;
  size_t folderLength = static_cast<size_t>(NamePart(path) - path);
  if (folderLength + wcslen(name) >= static_cast<size_t>(capacity)) {
    path[0] = 0;
    return false;
  }
  ReplaceNamePart(path, name, capacity);
  return true;
}
