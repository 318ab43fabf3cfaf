/*
 * One function loads a library by its full path in the system folder, the other changes the DLL
 * search for the whole process.
 */
#include "core/system_library.h"

#include <cstring>

#include "core/path_string.h"

HMODULE LoadSystemDll(const wchar_t* fileName) {
  wchar_t folder[kPathCapacity];
  UINT length = GetSystemDirectoryW(folder, kPathCapacity);
  // When the buffer is too small, the result is the size needed, terminator included, not a
  // length.
  if (length == 0 || length >= static_cast<UINT>(kPathCapacity)) return nullptr;
  wchar_t path[kPathCapacity];
  if (!JoinPath(folder, fileName, path, kPathCapacity)) return nullptr;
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
  // Copying the bytes avoids a cast between unlike function pointer types.
  std::memcpy(&setDllDirectory, &address, sizeof(address));
  setDllDirectory(L"");
}
