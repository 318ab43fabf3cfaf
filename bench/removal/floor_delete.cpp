// The floor L of the removal benchmark. Started in an installation folder, it reads
// Uninstall.lst there and makes exactly one call per entry: DeleteFileW for every file (in the
// list's order), then RemoveDirectoryW for every folder, deepest first. An entry is a folder
// when another entry lies below it; that is worked out in memory, without asking the file
// system (an empty folder, with nothing below it, costs one refused DeleteFileW). Exit code: the number of calls that failed (0 when everything went), or -1 when the
// list cannot be read.
#include <windows.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

bool ReadList(const wchar_t* name, std::string& bytes) {
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(file);
  return ok;
}

// The list's lines (ANSI code page, as the uninstaller reads them), blank ends trimmed.
std::vector<std::wstring> Entries(const std::string& bytes) {
  std::vector<std::wstring> entries;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t last = end;
    while (last > start && (bytes[last - 1] == '\r' || bytes[last - 1] == ' ' || bytes[last - 1] == '\t')) --last;
    if (last > start) {
      int length = static_cast<int>(last - start);
      std::wstring entry(length, L'\0');
      int units = MultiByteToWideChar(CP_ACP, 0, bytes.data() + start, length, &entry[0], length);
      if (units > 0) {
        entry.resize(units);
        entries.push_back(entry);
      }
    }
    start = end + 1;
  }
  return entries;
}

std::wstring Folded(const std::wstring& text) {
  std::wstring folded = text;
  if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  return folded;
}

// Marks every entry that has another entry below it (names compared without regard to case).
std::vector<bool> FolderMarks(const std::vector<std::wstring>& entries) {
  std::unordered_set<std::wstring> parents;
  for (const std::wstring& entry : entries) {
    std::wstring folded = Folded(entry);
    for (size_t at = folded.find(L'\\'); at != std::wstring::npos; at = folded.find(L'\\', at + 1)) {
      parents.insert(folded.substr(0, at));
    }
  }
  std::vector<bool> isFolder(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) isFolder[i] = parents.count(Folded(entries[i])) != 0;
  return isFolder;
}

size_t Depth(const std::wstring& entry) { return std::count(entry.begin(), entry.end(), L'\\'); }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::string bytes;
  if (!ReadList(L"Uninstall.lst", bytes)) return -1;
  std::vector<std::wstring> entries = Entries(bytes);
  std::vector<bool> isFolder = FolderMarks(entries);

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
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
  for (const std::wstring& path : folders) {
    if (!RemoveDirectoryW(path.c_str())) ++failed;
  }
  return failed;
}
