#include "removal/install_list.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"

static bool IsTrailingBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool ReadListEntry(FILE* list, wchar_t* entry, int capacity) {
  char line[kListLineBytes];
  bool skippingLongLine = false;
  while (fgets(line, sizeof(line), list)) {
    size_t length = strlen(line);
    bool complete = length > 0 && line[length - 1] == '\n';
    if (!complete && !feof(list)) {
      // a line longer than one read: none of its pieces is a name the list meant
      skippingLongLine = true;
      continue;
    }
    if (skippingLongLine) {
      skippingLongLine = false;
      continue;
    }
    while (length > 0 && IsTrailingBlank(line[length - 1])) --length;
    if (length == 0 || capacity <= 1) continue;
    int units = MultiByteToWideChar(CP_ACP, 0, line, static_cast<int>(length), entry, capacity - 1);
    if (units <= 0) continue;  // does not fit, or not text of the code page
    entry[units] = 0;
    return true;
  }
  return false;
}

static bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "..", and forms the system shortens to it: a name of dots and blanks only, with two dots
// or more ("...", ".. ", " ..") may be read as the parent folder.
static bool IsParentStep(const wchar_t* name, size_t length) {
  int dots = 0;
  for (size_t i = 0; i < length; ++i) {
    if (name[i] == L'.') {
      ++dots;
    } else if (name[i] != L' ') {
      return false;
    }
  }
  return dots >= 2;
}

bool IsEntryInsideFolder(const wchar_t* entry) {
  if (!entry || !entry[0]) return false;
  // "\x", "/x", "\\server\share", "\\?\", "\\.\": rooted, network or device paths
  if (IsSeparator(entry[0])) return false;
  // "C:\x", "C:x", and streams: no name inside the folder holds a colon
  if (wcschr(entry, L':')) return false;
  const wchar_t* name = entry;
  for (;;) {
    const wchar_t* end = name;
    while (*end && !IsSeparator(*end)) ++end;
    if (IsParentStep(name, static_cast<size_t>(end - name))) return false;
    if (!*end) return true;
    name = end + 1;
  }
}

bool SumListedFileSizes(const wchar_t* folder, uint32_t& kilobytes) {
  wchar_t listPath[kPathCapacity];
  JoinPath(folder, kListFileName, listPath, kPathCapacity);
  UniqueStream list(OpenStreamShared(listPath, L"rb"));
  if (!list) return false;

  uint64_t total = 0;
  wchar_t entry[kPathCapacity];
  // the same entries, and the same refusals, as the uninstaller's passes
  while (ReadListEntry(list.get(), entry, kPathCapacity)) {
    if (!IsEntryInsideFolder(entry)) continue;
    wchar_t path[kPathCapacity];
    CopyBounded(path, folder, kPathCapacity);
    EnsureTrailingBackslash(path, kPathCapacity);
    if (wcslen(path) + wcslen(entry) >= static_cast<size_t>(kPathCapacity)) continue;  // never a cut name
    AppendBounded(path, entry, kPathCapacity);
    DirEntry found;
    if (FindSingle(path, found) && !found.isDir && found.size > 0) total += static_cast<uint64_t>(found.size);
  }
  uint64_t rounded = (total + 1023) / 1024;
  kilobytes = rounded > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
  return true;
}
