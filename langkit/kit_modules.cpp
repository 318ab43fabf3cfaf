#include "langkit/kit_modules.h"

#include <windows.h>

#include <cstring>

#include "core/file_handle.h"
#include "core/path_string.h"

namespace {

// The flag of the file header that tells a library from a program.
bool IsLibraryImage(const std::wstring& path, bool& library) {
  FileHandle file;
  if (!file.Open(path.c_str(), FileHandle::ShareWrite)) return false;
  unsigned char header[4096];
  const int32_t n = file.Read(header, sizeof header);
  if (n < 0x40 || header[0] != 'M' || header[1] != 'Z') return false;
  uint32_t peOffset = 0;
  std::memcpy(&peOffset, header + 0x3C, 4);
  if (peOffset + 24 > static_cast<uint32_t>(n) || std::memcmp(header + peOffset, "PE\0\0", 4) != 0) return false;
  uint16_t characteristics = 0;
  std::memcpy(&characteristics, header + peOffset + 4 + 18, 2);
  library = (characteristics & IMAGE_FILE_DLL) != 0;
  return true;
}

// As data: none of the module's code runs in the kit.
bool LoadAsData(const std::wstring& path, UniqueModule& module, std::wstring& error) {
  module.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (module) return true;
  error = L"The module " + path + L" cannot be loaded (error " + std::to_wstring(GetLastError()) + L").";
  return false;
}

std::wstring ProgramBeside(const std::wstring& library) {
  wchar_t path[kPathCapacity];
  CopyBounded(path, library.c_str(), kPathCapacity);
  ReplaceNamePart(path, L"Uninstall.exe", kPathCapacity);
  return path;
}

}  // namespace

std::wstring FullPath(const std::wstring& name) {
  wchar_t full[kPathCapacity];
  // Only turns a relative name into a full one; the file itself is opened through core/.
  const DWORD length = GetFullPathNameW(name.c_str(), kPathCapacity, full, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return name;
  return full;
}

bool OpenKitModules(const std::wstring& module, const std::wstring& program, KitModules& modules,
                    std::wstring& error) {
  modules.dialogPath = FullPath(module);
  if (!IsLibraryImage(modules.dialogPath, modules.library)) {
    error = L"The module " + modules.dialogPath + L" cannot be read as a Windows program or library.";
    return false;
  }
  if (!LoadAsData(modules.dialogPath, modules.dialogs, error)) return false;
  modules.libraryRtl = modules.library && FindResourceW(modules.dialogs.get(), L"RTL", RT_DIALOG) != nullptr;
  if (!modules.library) {
    modules.stringPath = modules.dialogPath;
    return LoadAsData(modules.stringPath, modules.strings, error);
  }
  // With a language file the program translates its own English messages, never the library's.
  modules.stringPath = program.empty() ? ProgramBeside(modules.dialogPath) : FullPath(program);
  if (!LoadAsData(modules.stringPath, modules.strings, error)) {
    error += L" A language library needs the program beside it, or named with --program.";
    return false;
  }
  return true;
}
