#include "removal/removal_passes.h"

#include <windows.h>

#include <cwchar>

#include "core/dyn_array.h"
#include "core/file_system.h"
#include "core/long_path.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/run_log.h"
#include "removal/install_list.h"

namespace {

constexpr int kEntryCapacity = 4096;  // an entry's full path, terminator included
constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// What became of an entry; every state but Waiting is final, and a later pass skips it.
enum class EntryState : uint8_t { Waiting, Removed, Missing, Fenced, Kept, Scheduled };

struct ListedPath {
  uint64_t offset;  // of the full path in the text
  EntryState state;
};

void LogSkippedEntry(const wchar_t* entry, const wchar_t* reason) {
  if (!IsRunLogging()) return;
  wchar_t line[kEntryCapacity + 128];
  swprintf(line, kEntryCapacity + 128, L"skipped list entry \"%ls\": %ls", entry, reason);
  LogLine(line);
}

// The full paths of the entries that name something inside the folder, in list order.
struct ListedPaths {
  DynArray<wchar_t> text;
  DynArray<ListedPath> paths;

  void Add(const wchar_t* folder, size_t folderLength, const wchar_t* entry) {
    size_t entryLength = wcslen(entry);
    // a path that does not fit is passed over: cut short it would name something else
    if (folderLength + entryLength >= static_cast<size_t>(kEntryCapacity)) {
      LogSkippedEntry(entry, L"too long for a path");
      return;
    }
    uint64_t at = text.count;
    text.Grow(folderLength + entryLength + 1);
    wmemcpy(text.data + at, folder, folderLength);
    wmemcpy(text.data + at + folderLength, entry, entryLength + 1);
    paths.Push(ListedPath{at, EntryState::Waiting});
  }
  wchar_t* PathOf(const ListedPath& path) { return text.data + path.offset; }
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folders below the installation folder that the last entry passed through, and that are
// no links: the entries of one folder follow each other, so each folder is looked at once.
class LinkFence {
 public:
  explicit LinkFence(size_t folderLength) : folderLength_(folderLength) {}

  // True when a folder between the installation folder and the entry's name is a link.
  bool PassesThroughLink(wchar_t* path) {
    const size_t nameStart = static_cast<size_t>(NamePart(path) - path);
    if (nameStart <= folderLength_) return false;  // directly in the installation folder
    const size_t parentLength = nameStart - 1;     // without the separator before the name
    for (size_t end = VerifiedLength(path, parentLength) + 1; end <= parentLength; ++end) {
      if (end < parentLength && !IsSeparator(path[end])) continue;
      wchar_t kept = path[end];
      path[end] = 0;
      DWORD attributes = GetAttributesLong(path);
      path[end] = kept;
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    }
    verified_.Clear();
    verified_.Grow(parentLength);
    wmemcpy(verified_.data, path, parentLength);
    return false;
  }

 private:
  // How much of the parent folder (its first parentLength units) is known to be no link: up to
  // the last folder it shares with the folder verified before.
  size_t VerifiedLength(const wchar_t* path, size_t parentLength) const {
    const size_t verifiedLength = static_cast<size_t>(verified_.count);
    const size_t limit = parentLength < verifiedLength ? parentLength : verifiedLength;
    size_t same = 0;
    while (same < limit && path[same] == verified_.data[same]) ++same;
    const bool pathEnds = same == parentLength || IsSeparator(path[same]);
    const bool verifiedEnds = same == verifiedLength || IsSeparator(verified_.data[same]);
    if (same == limit && pathEnds && verifiedEnds) return same;
    while (same > folderLength_ && !IsSeparator(path[same - 1])) --same;
    return same > folderLength_ ? same - 1 : folderLength_ - 1;
  }

  size_t folderLength_;       // with the installation folder's trailing backslash
  DynArray<wchar_t> verified_;  // the last folder found free of links, without a terminator
};

// Names of files this run must not delete itself: the batch file deletes the program once it
// has ended, and the list with it.
bool IsLeftToLaterSteps(const wchar_t* path, const wchar_t* programName) {
  const wchar_t* name = NamePart(path);
  return CompareNoCase(name, programName) == 0 || CompareNoCase(name, kListFileName) == 0;
}

// A file that cannot go now goes at the next restart, under a free name so that a new
// installation into the same folder is not in its way (under its own name when the rename is
// refused).
void ScheduleAtRestart(const wchar_t* path) {
  wchar_t spare[kEntryCapacity + 16];
  for (int i = 0; i < 1000; ++i) {
    swprintf(spare, kEntryCapacity + 16, L"%ls.%d.tmp", path, i);
    if (GetAttributesLong(spare) == INVALID_FILE_ATTRIBUTES) break;
  }
  bool renamed = MovePathLong(path, spare, 0);
  MovePathLong(renamed ? spare : path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Deletes the file or removes the empty folder, with its attributes cleared first where they
// stand in the way, or once more after a refusal. Leaves the system's error code on failure.
bool RemoveEntry(const wchar_t* path, DWORD attributes) {
  const bool folder = IsFolderAttr(attributes);
  auto remove = [&]() { return folder ? RemoveFolderLong(path) : DeleteFileLong(path); };
  const bool cleared = (attributes & kInTheWay) != 0;
  if (cleared) SetAttributesLong(path, FILE_ATTRIBUTE_NORMAL);
  if (remove()) return true;
  if (cleared || GetLastError() != ERROR_ACCESS_DENIED) return false;
  SetAttributesLong(path, FILE_ATTRIBUTE_NORMAL);
  if (remove()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

EntryState RemoveOne(wchar_t* path, bool firstLook, LinkFence& links, const wchar_t* programPath) {
  // the running program cannot go before it has ended: the batch file deletes it
  if (wcslen(path) == wcslen(programPath) && CompareNoCase(path, programPath) == 0) return EntryState::Kept;
  const DWORD attributes = GetAttributesLong(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryState::Missing;
  // what a link points to is never touched, nor is the link (deleting some links acts on
  // their targets)
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    LogSkippedEntry(path, L"a link (what it points to is never touched)");
    return EntryState::Fenced;
  }
  if (firstLook && links.PassesThroughLink(path)) {
    LogSkippedEntry(path, L"it passes through a link");
    return EntryState::Fenced;
  }
  if (RemoveEntry(path, attributes)) return EntryState::Removed;
  if (MissedTheName(GetLastError())) return EntryState::Missing;
  // only an empty folder goes: one that still holds files may be empty in a later pass
  if (IsFolderAttr(attributes)) return EntryState::Waiting;
  if (IsLeftToLaterSteps(path, NamePart(programPath))) return EntryState::Kept;
  ScheduleAtRestart(path);
  return EntryState::Scheduled;
}

}  // namespace

RemovalPassResult RemoveListedEntries(InstallList& list, const wchar_t* folder, const wchar_t* programPath) {
  const size_t folderLength = wcslen(folder);
  ListedPaths listed;
  wchar_t entry[kEntryCapacity];
  list.Rewind();
  list.ReportSkippedLines(true);
  while (list.NextEntry(entry, kEntryCapacity)) {
    switch (CheckListEntry(entry)) {
      case EntryVerdict::Inside:
        listed.Add(folder, folderLength, entry);
        break;
      case EntryVerdict::OutsideFolder:
        LogSkippedEntry(entry, L"outside the installation folder");
        break;
      case EntryVerdict::DeviceName:
        LogSkippedEntry(entry, L"a reserved device name");
        break;
    }
  }
  list.ReportSkippedLines(false);

  RemovalPassResult result = {false};
  LinkFence links(folderLength);
  for (bool firstPass = true;; firstPass = false) {
    int removed = 0;
    for (uint64_t i = 0; i < listed.paths.count; ++i) {
      ListedPath& path = listed.paths.data[i];
      if (path.state != EntryState::Waiting) continue;
      path.state = RemoveOne(listed.PathOf(path), firstPass, links, programPath);
      if (path.state == EntryState::Removed) ++removed;
      if (path.state == EntryState::Scheduled) result.restartNeeded = true;
    }
    if (removed == 0) return result;
  }
}
