#include "langkit/kit_modules.h"

#include <windows.h>

#include "core/path_string.h"

namespace {

std::wstring ProgramBeside(const std::wstring& library) {
  wchar_t path[kPathCapacity];
  // no program beside a library whose path does not fit
  if (!CopyBounded(path, library.c_str(), kPathCapacity) || !ReplaceNamePart(path, L"Uninstall.exe", kPathCapacity))
    return std::wstring();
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
  if (!modules.dialogs.Read(modules.dialogPath, error)) return false;
  modules.library = modules.dialogs.IsLibrary();
  ByteRange rtl;
  modules.libraryRtl =
      modules.library && modules.dialogs.FindResourceData({5 /* RT_DIALOG */, nullptr}, {0, L"RTL"}, rtl) == Lookup::Found;
  // With a language file the program translates its own English messages, never the library's.
  modules.stringPath = !modules.library ? modules.dialogPath : program.empty() ? ProgramBeside(modules.dialogPath)
                                                                              : FullPath(program);
  if (modules.strings.Read(modules.stringPath, error)) return true;
  if (modules.library) error += L" A language library needs the program beside it, or named with --program.";
  return false;
}
