/*
 * GetProgramPath fetches this module's path into the caller's buffer, and the other two functions
 * edit it there, emptying the buffer if they fail.
 */
#include "core/product_paths.h"

#include <windows.h>

#include <cwchar>

#include "core/path_string.h"

bool GetProgramPath(wchar_t* path, int capacity) {
  if (capacity <= 0) return false;
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(capacity));
  // A cut path returns the capacity itself: with 260 units, 259 is the longest length accepted.
  if (length == 0 || length >= static_cast<DWORD>(capacity)) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool GetProductFolder(wchar_t* folder, int capacity) {
  if (!GetProgramPath(folder, capacity)) return false;
  if (NamePart(folder) == folder) {
    folder[0] = 0;  // no folder part at all
    return false;
  }
  RemoveNamePart(folder);  // a drive root keeps its backslash
  return true;
}

bool GetProductFilePath(const wchar_t* name, wchar_t* path, int capacity) {
  if (!GetProgramPath(path, capacity)) return false;
  if (ReplaceNamePart(path, name, capacity)) return true;
  // ReplaceNamePart left the program's own path here, which must not pass for the product file.
  path[0] = 0;
  return false;
}
