// Uninstall.lst as the benchmarks' floor programs read it: the whole file in one read, its
// lines in the ANSI code page with blank ends trimmed, and which entries are folders (an entry
// with another entry below it), worked out in memory without asking the file system.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace benchlist {

inline bool ReadList(const wchar_t* name, std::string& bytes) {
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

inline std::vector<std::wstring> Entries(const std::string& bytes) {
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

// Upper case as the file system compares names; kernel32's own mapping, so that a floor
// program maps no window-system library for it.
inline std::wstring Folded(const std::wstring& text) {
  std::wstring folded = text;
  if (!folded.empty()) {
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), &folded[0],
                 static_cast<int>(folded.size()));
  }
  return folded;
}

// Marks every entry that has another entry below it (names compared without regard to case).
inline std::vector<bool> FolderMarks(const std::vector<std::wstring>& entries) {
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

inline size_t Depth(const std::wstring& entry) { return std::count(entry.begin(), entry.end(), L'\\'); }

// Deepest first, so that every folder is empty when its turn comes.
inline void SortDeepestFirst(std::vector<std::wstring>& folders) {
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
}

}  // namespace benchlist
