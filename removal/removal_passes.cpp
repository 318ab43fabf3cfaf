#include "removal/removal_passes.h"

#include <windows.h>

#include <cwchar>

#include "core/dyn_array.h"
#include "core/file_system.h"
#include "core/long_path.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/run_log.h"
#include "removal/install_list.h"

namespace {

constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// What became of an entry; every state but Waiting is final, and a later pass skips it.
enum class EntryState : uint8_t { Waiting, Removed, Missing, Fenced, Kept, Scheduled };

struct ListedPath {
  uint64_t offset;  // of the full path in the text
  uint32_t length;
  EntryState state;
  int64_t parent;         // the nearest listed folder above it, or -1
  uint32_t waitingBelow;  // entries still waiting whose nearest listed folder this is
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void LogSkippedEntry(const wchar_t* entry, const wchar_t* reason) {
  if (!IsRunLogging()) return;
  wchar_t line[kPathCapacity + 128];
  swprintf(line, kPathCapacity + 128, L"skipped list entry \"%ls\": %ls", entry, reason);
  LogLine(line);
}

// The full paths of the entries that name something inside the folder, in list order.
struct ListedPaths {
  DynArray<wchar_t> text;
  DynArray<ListedPath> paths;

  void Add(const wchar_t* folder, size_t folderLength, const wchar_t* entry) {
    wchar_t path[kPathCapacity];
    // a path that does not fit is passed over: cut short it would name something else
    if (!JoinPath(folder, entry, path, kPathCapacity)) {
      LogSkippedEntry(entry, L"too long for a path");
      return;
    }
    size_t length = wcslen(path);
    uint64_t at = text.count;
    text.Grow(length + 1);
    wmemcpy(text.data + at, path, length + 1);
    while (length > folderLength && IsSeparator(text.data[at + length - 1])) --length;  // "docs\" is docs
    text.data[at + length] = 0;
    paths.Push(ListedPath{at, static_cast<uint32_t>(length), EntryState::Waiting, -1, 0});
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

// What the entries are told apart by: the final paths of the installation folder, of this
// program and of its list. An entry that reaches the program or the list under any name (a
// short name, another case) is left to the batch file; one that reaches anything but the place
// it names below the folder is no entry of the folder's own.
struct Identities {
  wchar_t folder[kFinalPathCapacity];
  wchar_t program[kFinalPathCapacity];
  wchar_t list[kFinalPathCapacity];

  // False when the place of the folder or of the running program cannot be told: then no entry
  // can be. (A list that is gone has no place to keep.)
  bool Load(const wchar_t* folderPath, const wchar_t* programPath, const wchar_t* listPath) {
    program[0] = list[0] = 0;
    if (!FinalPathOf(folderPath, folder, kFinalPathCapacity)) return false;
    if (programPath && !FinalPathOf(programPath, program, kFinalPathCapacity)) return false;
    if (listPath && !FinalPathOf(listPath, list, kFinalPathCapacity)) list[0] = 0;
    return true;
  }
  bool LeftToTheBatch(const wchar_t* finalPath) const {
    return (program[0] && IsSameFinalPath(finalPath, program)) || (list[0] && IsSameFinalPath(finalPath, list));
  }
};

// An entry whose name ends in dots or blanks ("x.", reached only in the long form) may be given
// a final path without them, the path of its twin "x": the entry is no twin's link only when
// that twin, if there is one, is another file.
bool IsLinkToItsTwin(HANDLE entry, const wchar_t* path, const wchar_t* finalPath) {
  if (!PlainFormMisnames(path)) return false;
  UniqueFile twin;
  if (!OpenPath(finalPath, PathReach::Entry, FILE_READ_ATTRIBUTES, twin)) return false;
  return IsSameFile(entry, twin.get());
}

// What an opened entry turned out to be.
enum class Verdict { Ours, LeftToTheBatch, Fenced };

// Decides on the opened handle: the entry is the folder's own only when its final path is the
// place the listed names lead to, name by name. A link (Windows marks it; a host link under
// Wine shows only in the final path), a name through a link and a place outside all differ.
Verdict Judge(HANDLE entry, const wchar_t* path, const wchar_t* relative, const Identities& identities) {
  wchar_t finalPath[kFinalPathCapacity];
  if (!GetFinalPath(entry, finalPath, kFinalPathCapacity)) {
    LogSkippedEntry(path, L"its place cannot be told");
    return Verdict::Fenced;
  }
  if (identities.LeftToTheBatch(finalPath)) return Verdict::LeftToTheBatch;
  if (SpellsFinalPath(identities.folder, relative, finalPath) && !IsLinkToItsTwin(entry, path, finalPath))
    return Verdict::Ours;
  LogSkippedEntry(path, IsWithinFolder(finalPath, identities.folder)
                            ? L"a link, or it passes through one (what a link points to is never touched)"
                            : L"it leads outside the installation folder");
  return Verdict::Fenced;
}

// Scheduling at restart writes one registry value for every file: one thread at a time.
SRWLOCK restartLock = SRWLOCK_INIT;

// A file that cannot go now goes at the next restart, under a free name so that a new
// installation into the same folder is not in its way (under its own name when it cannot be
// renamed, as when another program holds it). The rename acts through the handle that was told.
void ScheduleAtRestart(HANDLE entry, const wchar_t* path) {
  AcquireSRWLockExclusive(&restartLock);
  wchar_t spare[kPathCapacity];
  bool spareFits = false;  // a spare name too long for a path leaves the file its own name
  for (int i = 0; i < 1000; ++i) {
    spareFits = swprintf(spare, kPathCapacity, L"%ls.%d.tmp", path, i) > 0;
    if (!spareFits || GetAttributesLong(spare) == INVALID_FILE_ATTRIBUTES) break;
  }
  const bool renamed = spareFits && entry && RenameThrough(entry, spare);
  if (renamed) {
    LogFileChange(FileChange::Renamed, false, path, spare);
  } else if (entry && !MissedTheName(GetLastError())) {
    LogRefusal(L"renaming", path, GetLastError());
  }
  MovePathLong(renamed ? spare : path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  ReleaseSRWLockExclusive(&restartLock);
}

// Deletes the opened file, or the folder when it is empty, with its attributes cleared first
// where they stand in the way, or once more after a refusal. Leaves the system's error code.
bool RemoveThrough(HANDLE entry, DWORD attributes) {
  const bool cleared = (attributes & kInTheWay) != 0;
  if (cleared) SetAttributesThrough(entry, FILE_ATTRIBUTE_NORMAL);
  if (DeleteThrough(entry)) return true;
  if (cleared || GetLastError() != ERROR_ACCESS_DENIED) return false;
  SetAttributesThrough(entry, FILE_ATTRIBUTE_NORMAL);
  if (DeleteThrough(entry)) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

void ReportRemoval(bool removed, bool folder, const wchar_t* path) {
  if (!IsRunLogging()) return;
  const DWORD error = GetLastError();
  if (removed) {
    LogFileChange(FileChange::Deleted, folder, path);
  } else if (error != ERROR_DIR_NOT_EMPTY && !MissedTheName(error)) {
    LogRefusal(folder ? L"removing the folder" : L"deleting the file", path, error);
  }
}

// One entry: what it is, told on its handle, and then gone through that handle, or left.
// relative: the entry's names below the installation folder. A file that cannot go now is left
// to the restart only when mayWait is set.
EntryState RemoveOne(const wchar_t* path, const wchar_t* relative, const Identities& identities, bool mayWait) {
  const DWORD attributes = GetAttributesLong(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryState::Missing;
  const bool folder = IsFolderAttr(attributes);
  // what a link points to is never touched, nor is the link (deleting some links acts on
  // their targets)
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    LogSkippedEntry(path, L"a link (what it points to is never touched)");
    return EntryState::Fenced;
  }
  UniqueFile entry;
  const bool mayDelete = OpenPath(path, PathReach::Entry, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, entry);
  const DWORD refusal = mayDelete ? NO_ERROR : GetLastError();
  if (!mayDelete) {
    if (MissedTheName(refusal)) return EntryState::Missing;
    // held by another program without leave to delete it: told on a handle that asks no more
    if (!OpenPath(path, PathReach::Entry, FILE_READ_ATTRIBUTES, entry)) return EntryState::Missing;
  }
  switch (Judge(entry.get(), path, relative, identities)) {
    case Verdict::Fenced:
      return EntryState::Fenced;
    case Verdict::LeftToTheBatch:
      return EntryState::Kept;
    case Verdict::Ours:
      break;
  }
  if (mayDelete) {
    const bool removed = RemoveThrough(entry.get(), attributes);
    ReportRemoval(removed, folder, path);
    if (removed) return EntryState::Removed;
    if (MissedTheName(GetLastError())) return EntryState::Missing;
  } else {
    SetLastError(refusal);
    ReportRemoval(false, folder, path);
  }
  // only an empty folder goes: one that still holds files may be empty in a later pass
  if (folder) return EntryState::Waiting;
  if (!mayWait) return EntryState::Kept;
  ScheduleAtRestart(mayDelete ? entry.get() : nullptr, path);
  return EntryState::Scheduled;
}

// The entries of one pass, taken in turn by the threads that share the pass. Each entry's
// state is written by the one thread that took it; nothing else changes during a pass.
struct PassWork {
  ListedPaths* listed;
  const Identities* identities;
  size_t folderLength;
  const uint64_t* indexes;
  uint64_t count;
  volatile LONG64 next;
};

void WorkOn(PassWork& work) {
  for (;;) {
    const LONG64 taken = InterlockedIncrement64(&work.next) - 1;
    if (taken < 0 || static_cast<uint64_t>(taken) >= work.count) return;
    ListedPath& path = work.listed->paths.data[work.indexes[taken]];
    wchar_t* full = work.listed->PathOf(path);
    path.state = RemoveOne(full, full + work.folderLength, *work.identities, true);
  }
}

DWORD WINAPI PassThread(void* work) {
  WorkOn(*static_cast<PassWork*>(work));
  return 0;
}

// Every call waits on the system, most of it in a server under Wine: a pass keeps a few calls
// under way at once from a few dozen entries on (an installation of a few dozen files is
// removed in about half the time that way); a pass of a handful starts no thread.
constexpr int kPassHelpers = 2;
constexpr uint64_t kEntriesPerHelper = 32;

void RunPass(PassWork& work) {
  HANDLE helpers[kPassHelpers];
  DWORD started = 0;
  for (int i = 0; i < kPassHelpers && work.count >= kEntriesPerHelper * static_cast<uint64_t>(i + 1); ++i) {
    HANDLE thread = CreateThread(nullptr, 0, PassThread, &work, 0, nullptr);
    if (thread) helpers[started++] = thread;
  }
  WorkOn(work);
  if (started > 0) WaitForMultipleObjects(started, helpers, TRUE, INFINITE);
  for (DWORD i = 0; i < started; ++i) CloseHandle(helpers[i]);
}

}  // namespace

namespace {

// The installation folder as the system opens it: without its trailing backslash, but for a
// root. False when it does not fit a path.
bool FolderWithoutSeparator(const wchar_t* folder, wchar_t* path) {
  if (!CopyBounded(path, folder, kPathCapacity)) return false;
  size_t length = wcslen(path);
  if (length > 3 && path[length - 1] == L'\\') path[length - 1] = 0;
  return true;
}

}  // namespace

RemovalPassResult RemoveListedEntries(InstallList& list, const wchar_t* folder, const wchar_t* programPath,
                                      const wchar_t* listPath) {
  const size_t folderLength = wcslen(folder);
  ListedPaths listed;
  wchar_t entry[kPathCapacity];
  list.Rewind();
  list.ReportSkippedLines(true);
  while (list.NextEntry(entry, kPathCapacity)) {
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
  wchar_t folderPath[kPathCapacity];
  Identities identities;
  if (!FolderWithoutSeparator(folder, folderPath) || !identities.Load(folderPath, programPath, listPath)) {
    LogLine(L"no list entry removed: the place of the installation folder or of the program cannot be told");
    return result;
  }
  ListedFolders folders(listed);
  PassWork work = {&listed, &identities, folderLength, nullptr, 0, 0};
  DynArray<uint64_t> indexes;
  // A pass works on every entry that is waiting and has no waiting entry below it; it ends the
  // removal when it settles none.
  for (;;) {
    indexes.count = 0;
    for (uint64_t i = 0; i < listed.paths.count; ++i) {
      const ListedPath& path = listed.paths.data[i];
      if (path.state == EntryState::Waiting && path.waitingBelow == 0) indexes.Push(i);
    }
    work.indexes = indexes.data;
    work.count = indexes.count;
    work.next = 0;
    RunPass(work);
    uint64_t settled = 0;
    for (uint64_t i = 0; i < indexes.count; ++i) {
      const ListedPath& path = listed.paths.data[indexes.data[i]];
      if (path.state == EntryState::Waiting) continue;
      ++settled;
      if (path.parent >= 0) --listed.paths.data[path.parent].waitingBelow;
      if (path.state == EntryState::Scheduled) result.restartNeeded = true;
    }
    if (settled == 0) return result;
  }
}

void RemoveUnlistedFiles(const wchar_t* folder, const wchar_t* const* names, int count) {
  wchar_t folderPath[kPathCapacity];
  Identities identities;
  if (!FolderWithoutSeparator(folder, folderPath) || !identities.Load(folderPath, nullptr, nullptr)) return;
  for (int i = 0; i < count; ++i) {
    wchar_t path[kPathCapacity];
    if (!JoinPath(folder, names[i], path, kPathCapacity)) {
      RefuseTooLong(L"deleting the file", names[i]);
      continue;
    }
    RemoveOne(path, names[i], identities, false);
  }
}
