#pragma once
// File-system operations other than reading and writing: attributes, existence, deletion,
// folder scans, one named entry, shared C runtime streams and the Windows version. Every
// call that hands a path to the system is retried once with the long form when it fails.
#include <windows.h>
#include <cstdint>
#include <cstdio>

#include "core/handles.h"

bool IsFolderAttr(DWORD attributes);
DWORD GetAttributesLong(const wchar_t* path);  // INVALID_FILE_ATTRIBUTES when nothing is there
bool PathExists(const wchar_t* path);          // files and folders alike
bool DeleteFileLong(const wchar_t* path);

struct DirEntry {
  wchar_t fullName[2048];  // the mask's folder as written, followed by the entry's name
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

  void SetMask(const wchar_t* mask);
  bool NextEntry(DirEntry& entry);

 private:
  wchar_t mask_[2048];
  UniqueFind handle_;
};

// One exactly named file or folder; false for names with wildcards and for missing names.
bool FindSingle(const wchar_t* name, DirEntry& entry);

// Major * 256 + minor on NT-family systems (0x600 is Windows Vista), 0x501 on others.
uint32_t OsVersion();

// _wfsopen with _SH_DENYNO: others may read and write the file meanwhile.
FILE* OpenStreamShared(const wchar_t* name, const wchar_t* mode);
