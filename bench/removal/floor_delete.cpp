// The floor L of the removal benchmark. Started in an installation folder, it reads
// Uninstall.lst there and makes exactly one call per entry: DeleteFileW for every file (in the
// list's order), then RemoveDirectoryW for every folder, deepest first. An entry is a folder
// when another entry lies below it; that is worked out in memory, without asking the file
// system (an empty folder, with nothing below it, costs one refused DeleteFileW). Exit code: the number of calls that failed (0 when everything went), or -1 when the
// list cannot be read.
#include <windows.h>

#include <string>
#include <vector>

#include "bench/common/bench_list.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::string bytes;
  if (!benchlist::ReadList(L"Uninstall.lst", bytes)) return -1;
  std::vector<std::wstring> entries = benchlist::Entries(bytes);
  std::vector<bool> isFolder = benchlist::FolderMarks(entries);

  wchar_t folder[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH - 1) return -1;
  std::wstring base(folder, length);
  if (base.back() != L'\\') base += L'\\';

  int failed = 0;
  std::vector<std::wstring> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::wstring path = base + entries[i];
    if (isFolder[i]) {
      folders.push_back(path);
    } else if (!DeleteFileW(path.c_str())) {
      // an empty folder has nothing below it in the list: it is refused as a file
      if (GetLastError() == ERROR_ACCESS_DENIED) {
        folders.push_back(path);
      } else {
        ++failed;
      }
    }
  }
  benchlist::SortDeepestFirst(folders);
  for (const std::wstring& path : folders) {
    if (!RemoveDirectoryW(path.c_str())) ++failed;
  }
  return failed;
}
