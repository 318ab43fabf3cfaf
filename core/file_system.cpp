#include "core/file_system.h"

#include <share.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

#include "core/allocation.h"
#include "core/long_path.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/run_log.h"

bool IsFolderAttr(DWORD attributes) {
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would pass
  // for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD GetAttributesLong(const wchar_t* path) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  WithLongForm(path, [&](const wchar_t* p) {
    attributes = GetFileAttributesW(p);
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  return attributes;
}

bool PathExists(const wchar_t* path) {
  if (!path[0]) return false;
  return WithLongForm(
      path, [](const wchar_t* p) { return GetFileAttributesW(p) != INVALID_FILE_ATTRIBUTES; }, PathUse::Lookup);
}

namespace {

// Reports a change to the run's log, or its refusal (a name that is not there, or a folder
// that is not empty yet, is no refusal); the system's error code stays for the caller.
bool Reported(bool done, FileChange change, bool folder, const wchar_t* action, const wchar_t* path,
              const wchar_t* target = nullptr) {
  if (!IsRunLogging()) return done;
  // Saved before any logging, which may make system calls that overwrite it.
  const DWORD error = GetLastError();
  if (done) {
    LogFileChange(change, folder, path, target);
  } else if (!MissedTheName(error) && error != ERROR_DIR_NOT_EMPTY && error != ERROR_ALREADY_EXISTS) {
    // A name that already exists is passed over too, so asking for a folder that is already there
    // logs nothing.
    LogRefusal(action, path, error);
  }
  SetLastError(error);
  return done;
}

}  // namespace

namespace {

// Deletes the file, or the empty folder, that path names itself, through the handle it was told
// by: a link goes as a link where the system deletes links (Windows), and where a link can only
// be opened through (Wine), it stays with what it points to. clearAttributes: a read-only,
// hidden or system file is made plain first.
bool DeleteNamedEntry(const wchar_t* path, bool folder, bool clearAttributes) {
  UniqueFile entry;
  const DWORD access = DELETE | (clearAttributes ? FILE_WRITE_ATTRIBUTES : 0);
  // a file is opened as a file only, as a deletion of a file is refused for a folder
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  if (!WithLongForm(path, [&](const wchar_t* p) {
        entry.reset(CreateFileW(p, access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
        return static_cast<bool>(entry);
      }))
    return false;
  if (!IsEntryNamedBy(entry.get(), path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (clearAttributes) SetAttributesThrough(entry.get(), FILE_ATTRIBUTE_NORMAL);
  return DeleteThrough(entry.get());
}

}  // namespace

bool DeleteFileLong(const wchar_t* path) {
  return Reported(DeleteNamedEntry(path, false, false), FileChange::Deleted, false, L"deleting the file", path);
}

bool RemoveFolderLong(const wchar_t* path) {
  return Reported(DeleteNamedEntry(path, true, false), FileChange::Deleted, true, L"removing the folder", path);
}

bool ExistsBeforeLogging(const wchar_t* path) {
  return IsRunLogging() && GetAttributesLong(path) != INVALID_FILE_ATTRIBUTES;
}

bool SetAttributesLong(const wchar_t* path, DWORD attributes) {
  return WithLongForm(path, [&](const wchar_t* p) { return SetFileAttributesW(p, attributes) != FALSE; });
}

bool CreateFolderLong(const wchar_t* path, SECURITY_ATTRIBUTES* security) {
  bool done = WithLongForm(path, [&](const wchar_t* p) { return CreateDirectoryW(p, security) != FALSE; });
  return Reported(done, FileChange::Created, true, L"creating the folder", path);
}

bool MovePathLong(const wchar_t* from, const wchar_t* to, DWORD flags) {
  bool done =
      WithLongForms(from, to, [&](const wchar_t* f, const wchar_t* t) { return MoveFileExW(f, t, flags) != FALSE; });
  // With no target, MoveFileExW can only schedule a removal for the next restart, so the log must
  // not call it a rename.
  if (!to) return Reported(done, FileChange::ScheduledAtRestart, false, L"scheduling at restart", from);
  return Reported(done, FileChange::Renamed, false, L"renaming", from, to);
}

bool CopyFileLong(const wchar_t* from, const wchar_t* to, bool failIfExists) {
  // Asked before the copy, after which the target exists in both cases. The log names the source
  // only for a new file.
  const bool existed = ExistsBeforeLogging(to);
  bool done = WithLongForms(from, to, [&](const wchar_t* f, const wchar_t* t) {
    return CopyFileW(f, t, failIfExists ? TRUE : FALSE) != FALSE;
  });
  return Reported(done, existed ? FileChange::Replaced : FileChange::Created, false, L"copying to", to,
                  existed ? nullptr : from);
}

// One step of a search: the first one (nothing held yet) opens the search on the mask, a
// later one continues it. The entry's fullName keeps the folder as the mask writes it, never
// its long form; it is left empty when the found name does not fit it whole.
static bool SearchStep(UniqueFind& handle, const wchar_t* mask, DirEntry& entry) {
  WIN32_FIND_DATAW found;
  if (!handle) {
    bool opened = WithLongForm(mask, [&](const wchar_t* m) {
      handle.reset(FindFirstFileW(m, &found));
      return static_cast<bool>(handle);
    });
    if (!opened) return false;
  } else if (!FindNextFileW(handle.get(), &found)) {
    return false;
  }
  if (!CopyBounded(entry.fullName, mask, kPathCapacity) ||
      !ReplaceNamePart(entry.fullName, found.cFileName, kPathCapacity))
    entry.fullName[0] = 0;
  entry.size = static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) |
                                    found.nFileSizeLow);
  entry.attributes = found.dwFileAttributes;
  return true;
}

DirScanner::DirScanner() { mask_[0] = 0; }

bool DirScanner::SetMask(const wchar_t* mask) {
  // a new mask starts a new search: an older one is not continued
  handle_.reset();
  if (CopyBounded(mask_, mask, kPathCapacity)) return true;
  mask_[0] = 0;
  return false;
}

bool DirScanner::NextEntry(DirEntry& entry) {
  for (;;) {
    if (mask_[0] == 0) return false;
    if (!SearchStep(handle_, mask_, entry)) return false;
    entry.isDir = IsFolderAttr(entry.attributes);
    // an entry whose full name does not fit is passed over: cut, it would name another
    if (!entry.fullName[0]) continue;
    const wchar_t* name = NamePart(entry.fullName);
    if (wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0) return true;
  }
}

bool FindSingle(const wchar_t* name, DirEntry& entry) {
  if (HasWildcards(name)) return false;
  UniqueFind handle;
  if (!SearchStep(handle, name, entry) || !entry.fullName[0]) return false;
  entry.isDir = IsFolderAttr(entry.attributes);
  return true;
}

namespace {

// One folder of a tree being deleted, held on the heap: a tree as deep as a path allows would
// otherwise take the thread's stack a scanner and an entry at a time.
struct TreeLevel {
  DirScanner scanner;
  DirEntry entry;
};
struct TreeLevelRelease {
  void operator()(TreeLevel* level) const {
    level->~TreeLevel();
    std::free(level);
  }
};

}  // namespace

bool DeleteTreeLong(const wchar_t* folder) {
  // a folder that is a link is left whole, and so is what it points to
  const DWORD attributes = GetAttributesLong(folder);
  if (!IsFolderAttr(attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  std::unique_ptr<TreeLevel, TreeLevelRelease> level(new (AllocateOrRaise(sizeof(TreeLevel))) TreeLevel);
  DirScanner& scanner = level->scanner;
  DirEntry& entry = level->entry;
  // the entry's buffer holds the mask until the scan fills it
  if (!JoinPath(folder, L"*", entry.fullName, kPathCapacity) || !scanner.SetMask(entry.fullName)) return false;
  while (scanner.NextEntry(entry)) {
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (entry.isDir) {
      DeleteTreeLong(entry.fullName);
    } else {
      const bool readOnly = (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0;
      Reported(DeleteNamedEntry(entry.fullName, false, readOnly), FileChange::Deleted, false, L"deleting the file",
               entry.fullName);
    }
  }
  return RemoveFolderLong(folder);
}

uint32_t OsVersion() {
  // asked once per run; -1 means not asked yet
  static int32_t platform = -1;
  static uint32_t major = 0;
  static uint32_t minor = 0;
  if (platform == -1) {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // From Windows 8.1 on, the answer depends on the program's manifest and may be lower than the
    // real version.
    GetVersionExW(&info);
    platform = static_cast<int32_t>(info.dwPlatformId);
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
  }
  // Version 6.1 gives 6 * 256 + 1 = 0x601, so results compare in version order while minor stays
  // below 256.
  if (platform == VER_PLATFORM_WIN32_NT) return major * 256 + minor;
  return 0x501;
}

FILE* OpenStreamShared(const wchar_t* name, const wchar_t* mode) {
  // Only modes with w or a can bring a new file into being; other modes, r+ among them, are not
  // logged.
  const bool writes = wcspbrk(mode, L"wa") != nullptr;
  const bool existed = writes && ExistsBeforeLogging(name);
  FILE* stream = nullptr;
  WithLongForm(name, [&](const wchar_t* n) {
    // Cleared so that a code left by an earlier call is not taken for this opening's, which would
    // also keep the errno fallback from running.
    SetLastError(NO_ERROR);
    stream = _wfsopen(n, mode, _SH_DENYNO);
    // a runtime that does not pass the system's error code on still tells a missing name
    if (!stream && GetLastError() == NO_ERROR && errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    return stream != nullptr;
  });
  if (writes) Reported(stream != nullptr, existed ? FileChange::Replaced : FileChange::Created, false, L"writing the file", name);
  return stream;
}
