#include "core/file_system.h"

#include <share.h>

#include <cwchar>

#include "core/path_string.h"

bool IsFolderAttr(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD GetAttributesLong(const wchar_t* path) {
  if (!PlainFormMisnames(path)) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
  }
  wchar_t longPath[kPathCapacity];
  if (!MakeLongPath(path, longPath, kPathCapacity)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(longPath);
}

bool PathExists(const wchar_t* path) { return GetAttributesLong(path) != INVALID_FILE_ATTRIBUTES; }

bool DeleteFileLong(const wchar_t* path) {
  // a plain "x." would delete "x"
  if (!PlainFormMisnames(path) && DeleteFileW(path)) return true;
  wchar_t longPath[kPathCapacity];
  return MakeLongPath(path, longPath, kPathCapacity) && DeleteFileW(longPath);
}

// One step of a search: the first one (nothing held yet) opens the search on the mask, a
// later one continues it. The entry's fullName keeps the folder as the mask writes it, never
// its long form.
static bool SearchStep(UniqueFind& handle, const wchar_t* mask, DirEntry& entry) {
  WIN32_FIND_DATAW found;
  if (!handle) {
    if (!PlainFormMisnames(mask)) handle.reset(FindFirstFileW(mask, &found));
    if (!handle) {
      wchar_t longMask[kPathCapacity];
      if (!MakeLongPath(mask, longMask, kPathCapacity)) return false;
      handle.reset(FindFirstFileW(longMask, &found));
      if (!handle) return false;
    }
  } else if (!FindNextFileW(handle.get(), &found)) {
    return false;
  }
  CopyBounded(entry.fullName, mask, kPathCapacity);
  ReplaceNamePart(entry.fullName, found.cFileName, kPathCapacity);
  entry.size = static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) |
                                    found.nFileSizeLow);
  entry.attributes = found.dwFileAttributes;
  return true;
}

DirScanner::DirScanner() { mask_[0] = 0; }

void DirScanner::SetMask(const wchar_t* mask) {
  // a new mask starts a new search: an older one is not continued
  handle_.reset();
  CopyBounded(mask_, mask, kPathCapacity);
}

bool DirScanner::NextEntry(DirEntry& entry) {
  for (;;) {
    if (mask_[0] == 0) return false;
    if (!SearchStep(handle_, mask_, entry)) return false;
    entry.isDir = IsFolderAttr(entry.attributes);
    const wchar_t* name = NamePart(entry.fullName);
    if (wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0) return true;
  }
}

bool FindSingle(const wchar_t* name, DirEntry& entry) {
  if (HasWildcards(name)) return false;
  UniqueFind handle;
  if (!SearchStep(handle, name, entry)) return false;
  entry.isDir = IsFolderAttr(entry.attributes);
  return true;
}

uint32_t OsVersion() {
  // asked once per run; -1 means not asked yet
  static int32_t platform = -1;
  static uint32_t major = 0;
  static uint32_t minor = 0;
  if (platform == -1) {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    GetVersionExW(&info);
    platform = static_cast<int32_t>(info.dwPlatformId);
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
  }
  if (platform == VER_PLATFORM_WIN32_NT) return major * 256 + minor;
  return 0x501;
}

FILE* OpenStreamShared(const wchar_t* name, const wchar_t* mode) {
  if (!PlainFormMisnames(name)) {
    FILE* stream = _wfsopen(name, mode, _SH_DENYNO);
    if (stream) return stream;
  }
  wchar_t longName[kPathCapacity];
  if (!MakeLongPath(name, longName, kPathCapacity)) return nullptr;
  return _wfsopen(longName, mode, _SH_DENYNO);
}
