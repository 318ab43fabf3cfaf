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
  uint32_t length;
  EntryState state;
  int64_t parent;         // the nearest listed folder above it, or -1
  uint32_t waitingBelow;  // entries still waiting whose nearest listed folder this is
  bool linkChecked;       // its path was looked at for links
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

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
    size_t length = folderLength + entryLength;
    while (length > folderLength && IsSeparator(text.data[at + length - 1])) --length;  // "docs\" is docs
    paths.Push(ListedPath{at, static_cast<uint32_t>(length), EntryState::Waiting, -1, 0, false});
  }
  wchar_t* PathOf(const ListedPath& path) { return text.data + path.offset; }
};

// Which listed folder lies nearest above each entry. A folder that still has a waiting entry
// below it cannot be empty: its removal is not tried until that entry is settled, which saves
// every refused call of a list that names folders before their files. Only a saving: a folder
// this misses is tried, and refused, as it would be anyway.
class ListedFolders {
 public:
  explicit ListedFolders(ListedPaths& listed) : listed_(listed) {
    uint64_t capacity = 16;
    while (capacity < 2 * listed.paths.count) capacity *= 2;
    slots_.Grow(capacity);
    for (uint64_t i = 0; i < capacity; ++i) slots_.data[i] = -1;
    for (uint64_t i = 0; i < listed.paths.count; ++i) Insert(static_cast<int64_t>(i));
    for (uint64_t i = 0; i < listed.paths.count; ++i) LinkToParent(listed.paths.data[i]);
  }

 private:
  static wchar_t Folded(wchar_t c) {
    if (c == L'/') return L'\\';
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
  }
  static uint64_t Hash(const wchar_t* text, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ Folded(text[i])) * 1099511628211ull;
    return hash;
  }
  static bool Same(const wchar_t* a, const wchar_t* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
  }
  void Insert(int64_t index) {
    const ListedPath& path = listed_.paths.data[index];
    uint64_t mask = slots_.count - 1;
    for (uint64_t slot = Hash(listed_.PathOf(path), path.length) & mask;; slot = (slot + 1) & mask) {
      if (slots_.data[slot] < 0) {
        slots_.data[slot] = index;
        return;
      }
      const ListedPath& other = listed_.paths.data[slots_.data[slot]];
      if (other.length == path.length && Same(listed_.PathOf(other), listed_.PathOf(path), path.length)) return;
    }
  }
  int64_t Find(const wchar_t* text, size_t length) const {
    uint64_t mask = slots_.count - 1;
    for (uint64_t slot = Hash(text, length) & mask;; slot = (slot + 1) & mask) {
      int64_t index = slots_.data[slot];
      if (index < 0) return -1;
      const ListedPath& path = listed_.paths.data[index];
      if (path.length == length && Same(listed_.PathOf(path), text, length)) return index;
    }
  }
  void LinkToParent(ListedPath& path) {
    const wchar_t* text = listed_.PathOf(path);
    for (size_t length = path.length; length > 0;) {
      while (length > 0 && !IsSeparator(text[length - 1])) --length;  // back over the last name
      while (length > 0 && IsSeparator(text[length - 1])) --length;   // and its separators
      if (length == 0) return;
      int64_t parent = Find(text, length);
      if (parent >= 0 && listed_.paths.data + parent != &path) {
        path.parent = parent;
        ++listed_.paths.data[parent].waitingBelow;
        return;
      }
    }
  }

  ListedPaths& listed_;
  DynArray<int64_t> slots_;  // indexes of the listed paths, -1 for a free slot
};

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

// The files this run leaves to the batch file, which deletes them once the program has ended:
// the running program cannot go before, and the list stays until then so that a run ended
// before the batch file starts leaves the next uninstall all it needs.
struct LeftToTheBatch {
  const wchar_t* program;
  const wchar_t* list;

  bool Names(const wchar_t* path) const { return IsPath(path, program) || IsPath(path, list); }
  // a file of the same name elsewhere in the folder that is in use is not scheduled either
  bool SharesAName(const wchar_t* path) const {
    const wchar_t* name = NamePart(path);
    return CompareNoCase(name, NamePart(program)) == 0 || CompareNoCase(name, kListFileName) == 0;
  }

 private:
  static bool IsPath(const wchar_t* path, const wchar_t* kept) {
    return wcslen(path) == wcslen(kept) && CompareNoCase(path, kept) == 0;
  }
};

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

EntryState RemoveOne(wchar_t* path, bool firstLook, LinkFence& links, const LeftToTheBatch& left) {
  if (left.Names(path)) return EntryState::Kept;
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
  if (left.SharesAName(path)) return EntryState::Kept;
  ScheduleAtRestart(path);
  return EntryState::Scheduled;
}

}  // namespace

RemovalPassResult RemoveListedEntries(InstallList& list, const wchar_t* folder, const wchar_t* programPath,
                                      const wchar_t* listPath) {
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

  const LeftToTheBatch left = {programPath, listPath};
  RemovalPassResult result = {false};
  ListedFolders folders(listed);
  LinkFence links(folderLength);
  for (bool firstPass = true;; firstPass = false) {
    int removed = 0;
    for (uint64_t i = 0; i < listed.paths.count; ++i) {
      ListedPath& path = listed.paths.data[i];
      if (path.state != EntryState::Waiting || path.waitingBelow > 0) continue;
      path.state = RemoveOne(listed.PathOf(path), firstPass || !path.linkChecked, links, left);
      path.linkChecked = true;
      if (path.state == EntryState::Waiting) continue;
      if (path.parent >= 0) --listed.paths.data[path.parent].waitingBelow;
      if (path.state == EntryState::Removed) ++removed;
      if (path.state == EntryState::Scheduled) result.restartNeeded = true;
    }
    if (removed == 0) return result;
  }
}
