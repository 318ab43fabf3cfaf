#pragma once
// File-system operations other than reading and writing: attributes, existence, creation,
// deletion, moves, folder scans, one named entry, shared C runtime streams and the Windows
// version. Every call that hands a path to the system goes through WithLongForm (long_path.h).
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "core/handles.h"
#include "core/path_string.h"

bool IsFolderAttr(DWORD attributes);
// The attributes of exactly the name written; INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD GetAttributesLong(const wchar_t* path);
// Files and folders alike, for paths that a user or the system names: looked up as the system
// reads the plain form first.
bool PathExists(const wchar_t* path);
// The changes leave the system's error code when they fail.
bool DeleteFileLong(const wchar_t* path);
bool RemoveFolderLong(const wchar_t* path);  // only an empty folder goes
bool SetAttributesLong(const wchar_t* path, DWORD attributes);
// True when the folder was made; an existing one gives false with ERROR_ALREADY_EXISTS.
bool CreateFolderLong(const wchar_t* path, SECURITY_ATTRIBUTES* security = nullptr);
bool MovePathLong(const wchar_t* from, const wchar_t* to, DWORD flags);  // MoveFileExW; to may be null
bool CopyFileLong(const wchar_t* from, const wchar_t* to, bool failIfExists);
// For the run's log: whether something by that name is there before it is written (always
// false, and no call, while no log is kept).
bool ExistsBeforeLogging(const wchar_t* path);
// The folder with everything below it, read-only files included, never through the recycle
// bin. A link inside (a reparse point) is left with what it points to, and keeps its parents:
// what a link points to is never touched. True when the folder is gone.
bool DeleteTreeLong(const wchar_t* folder);

struct DirEntry {
  wchar_t fullName[kPathCapacity];  // the mask's folder as written, followed by the entry's name
  int64_t size;
  uint32_t attributes;
  bool isDir;
};

// One search in one folder; "." and ".." are never reported.
class DirScanner {
 public:
  DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // False, and a scan that finds nothing, when the mask does not fit.
  [[nodiscard]] bool SetMask(const wchar_t* mask);
  bool NextEntry(DirEntry& entry);

 private:
  wchar_t mask_[kPathCapacity];
  UniqueFind handle_;
};

// One exactly named file or folder; false for names with wildcards, for missing names and for
// one whose full name does not fit.
bool FindSingle(const wchar_t* name, DirEntry& entry);

// Major * 256 + minor on NT-family systems (0x600 is Windows Vista), 0x501 on others.
uint32_t OsVersion();

// _wfsopen with _SH_DENYNO: others may read and write the file meanwhile.
FILE* OpenStreamShared(const wchar_t* name, const wchar_t* mode);
