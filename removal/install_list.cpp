#include "removal/install_list.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/run_log.h"

namespace {

bool IsTrailingBlank(char c) { return c == '\t' || c == '\r' || c == ' '; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "..", and forms the system shortens to it: a name of dots and blanks only, with two dots
// or more ("...", ".. ", " ..") may be read as the parent folder.
bool IsParentStep(const wchar_t* name, size_t length) {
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

// One line of the list converted into entry; null when it is one, else why it names no file
// (empty lines need no word).
const wchar_t* ConvertLine(const char* line, size_t length, wchar_t* entry, int capacity) {
  if (length > static_cast<size_t>(kListLineBytes - 1)) return L"longer than 2047 bytes";
  if (std::memchr(line, 0, length)) return L"it holds a NUL byte";
  while (length > 0 && IsTrailingBlank(line[length - 1])) --length;
  if (length == 0) return L"";
  if (capacity <= 1) return L"too long";
  int units = MultiByteToWideChar(CP_ACP, 0, line, static_cast<int>(length), entry, capacity - 1);
  if (units <= 0) return L"too long, or not text of the code page";
  entry[units] = 0;
  return nullptr;
}

}  // namespace

bool InstallList::Read(const wchar_t* path) {
  bytes_.Clear();
  position_ = 0;
  return ReadWholeFile(path, FileHandle::ShareWrite, bytes_, UINT64_MAX);
}

bool InstallList::NextEntry(wchar_t* entry, int capacity) {
  while (position_ < bytes_.count) {
    const char* line = bytes_.data + position_;
    const uint64_t rest = bytes_.count - position_;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(rest)));
    const uint64_t length = end ? static_cast<uint64_t>(end - line) : rest;
    position_ += end ? length + 1 : length;
    ++line_;
    const wchar_t* skipped = ConvertLine(line, static_cast<size_t>(length), entry, capacity);
    if (!skipped) return true;
    if (reportSkippedLines_ && skipped[0] && IsRunLogging()) {
      wchar_t note[128];
      swprintf(note, 128, L"skipped line %llu of the list: %ls", static_cast<unsigned long long>(line_), skipped);
      LogLine(note);
    }
  }
  return false;
}

EntryVerdict CheckListEntry(const wchar_t* entry) {
  if (!entry || !entry[0]) return EntryVerdict::OutsideFolder;
  // "\x", "/x", "\\server\share", "\\?\", "\\.\": rooted, network or device paths
  if (IsSeparator(entry[0])) return EntryVerdict::OutsideFolder;
  // "C:\x", "C:x", and streams: no name inside the folder holds a colon
  if (wcschr(entry, L':')) return EntryVerdict::OutsideFolder;
  const wchar_t* name = entry;
  for (;;) {
    const wchar_t* end = name;
    while (*end && !IsSeparator(*end)) ++end;
    const int length = static_cast<int>(end - name);
    if (IsParentStep(name, static_cast<size_t>(length))) return EntryVerdict::OutsideFolder;
    if (IsReservedDeviceName(name, length)) return EntryVerdict::DeviceName;
    if (!*end) return EntryVerdict::Inside;
    name = end + 1;
  }
}

bool SumListedFileSizes(const wchar_t* folder, uint32_t& kilobytes) {
  wchar_t listPath[kPathCapacity];
  InstallList list;
  if (!JoinPath(folder, kListFileName, listPath, kPathCapacity) || !list.Read(listPath)) return false;

  uint64_t total = 0;
  wchar_t entry[kPathCapacity];
  // the same entries, and the same refusals, as the uninstaller's passes
  while (list.NextEntry(entry, kPathCapacity)) {
    if (!IsEntryInsideFolder(entry)) continue;
    wchar_t path[kPathCapacity];
    if (!JoinPath(folder, entry, path, kPathCapacity)) continue;  // never a cut name
    DirEntry found;
    if (FindSingle(path, found) && !found.isDir && found.size > 0) total += static_cast<uint64_t>(found.size);
  }
  uint64_t rounded = (total + 1023) / 1024;
  kilobytes = rounded > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
  return true;
}
