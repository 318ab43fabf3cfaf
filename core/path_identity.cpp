#include "core/path_identity.h"

#include <cstddef>
#include <cwchar>

#include "core/long_path.h"
#include "core/path_string.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Names compared as the file system compares them.
bool SameNames(const wchar_t* a, int aLength, const wchar_t* b, int bLength) {
  return CompareStringOrdinal(a, aLength, b, bLength, TRUE) == CSTR_EQUAL;
}

// The next name of a relative path from position: its start and length; "." and empty names
// (doubled separators) are passed over. False at the end.
bool NextName(const wchar_t*& position, const wchar_t*& name, int& length) {
  for (;;) {
    while (IsSeparator(*position)) ++position;
    if (!*position) return false;
    name = position;
    while (*position && !IsSeparator(*position)) ++position;
    length = static_cast<int>(position - name);
    if (length != 1 || name[0] != L'.') return true;
  }
}

// Whether written, a name as the list wrote it, is the short name of the entry whose final
// path ends at finalEnd (the final path up to and including that entry's name).
bool IsShortNameOf(const wchar_t* written, int writtenLength, const wchar_t* finalPath, size_t finalEnd) {
  if (writtenLength > 12 || !wmemchr(written, L'~', static_cast<size_t>(writtenLength))) return false;
  wchar_t prefix[kFinalPathCapacity];
  if (finalEnd >= static_cast<size_t>(kFinalPathCapacity)) return false;
  wmemcpy(prefix, finalPath, finalEnd);
  prefix[finalEnd] = 0;
  wchar_t shortPath[kFinalPathCapacity];
  DWORD length = GetShortPathNameW(prefix, shortPath, kFinalPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kFinalPathCapacity)) return false;
  const wchar_t* shortName = NamePart(shortPath);
  return SameNames(shortName, -1, written, writtenLength);
}

// A name that ends in dots or blanks can be reached only in the long form, which keeps them;
// a final path may still be given without them (Wine gives "C:\x" for a file "x."). Its twin
// without them is another file: the caller tells them apart by file identity (IsSameFile).
bool IsDroppedEndOf(const wchar_t* written, int writtenLength, const wchar_t* name, int length) {
  int kept = writtenLength;
  while (kept > 0 && (written[kept - 1] == L'.' || written[kept - 1] == L' ')) --kept;
  return kept < writtenLength && kept > 0 && SameNames(written, kept, name, length);
}

}  // namespace

bool OpenPath(const wchar_t* path, PathReach reach, DWORD access, UniqueFile& handle, DWORD share) {
  // folders open only with backup semantics; the entry itself only without following it
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (reach == PathReach::Entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return WithLongForm(path, [&](const wchar_t* p) {
    handle.reset(CreateFileW(p, access, share, nullptr, OPEN_EXISTING, flags, nullptr));
    return static_cast<bool>(handle);
  });
}

namespace {

// The drive whose volume has the serial number, as "X:"; false when no drive has it.
bool DriveOfVolume(DWORD serial, wchar_t* drive) {
  wchar_t drives[128];
  const DWORD length = GetLogicalDriveStringsW(128, drives);
  if (length == 0 || length >= 128) return false;
  for (const wchar_t* root = drives; *root; root += wcslen(root) + 1) {
    DWORD rootSerial = 0;
    if (GetVolumeInformationW(root, nullptr, 0, &rootSerial, nullptr, nullptr, nullptr, 0) && rootSerial == serial) {
      drive[0] = root[0];
      drive[1] = L':';
      drive[2] = 0;
      return true;
    }
  }
  return false;
}

// The final path from the handle's name on its volume and the drive of that volume: for a
// system that gives no final path for a long one (Wine gives none beyond MAX_PATH units).
bool FinalPathFromVolumeName(HANDLE handle, wchar_t* finalPath, int capacity) {
  DWORD serial = 0;
  wchar_t drive[4];
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) ||
      !DriveOfVolume(serial, drive))
    return false;
  union {
    FILE_NAME_INFO info;
    unsigned char bytes[sizeof(FILE_NAME_INFO) + kFinalPathCapacity * sizeof(wchar_t)];
  } name;
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, &name.info, sizeof(name))) return false;
  const size_t length = name.info.FileNameLength / sizeof(wchar_t);
  if (length + 7 >= static_cast<size_t>(capacity)) return false;
  const wchar_t* text = reinterpret_cast<const wchar_t*>(name.bytes + offsetof(FILE_NAME_INFO, FileName));
  swprintf(finalPath, static_cast<size_t>(capacity), L"\\\\?\\%ls%.*ls", drive, static_cast<int>(length), text);
  return true;
}

}  // namespace

bool GetFinalPath(HANDLE handle, wchar_t* finalPath, int capacity) {
  if (capacity <= 0) return false;
  DWORD length = GetFinalPathNameByHandleW(handle, finalPath, static_cast<DWORD>(capacity),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length > 0 && length < static_cast<DWORD>(capacity)) return true;
  if (length == 0 && FinalPathFromVolumeName(handle, finalPath, capacity)) return true;
  finalPath[0] = 0;
  return false;
}

bool FinalPathOf(const wchar_t* path, wchar_t* finalPath, int capacity) {
  UniqueFile handle;
  if (!OpenPath(path, PathReach::Target, FILE_READ_ATTRIBUTES, handle)) return false;
  return GetFinalPath(handle.get(), finalPath, capacity);
}

DWORD HandleAttributes(HANDLE handle) {
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return INVALID_FILE_ATTRIBUTES;
  return basic.FileAttributes;
}

bool IsPlainDiskFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  const DWORD attributes = HandleAttributes(handle);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool FindDiskFile(const wchar_t* path, wchar_t* plainFinal, int capacity) {
  UniqueFile handle;
  wchar_t finalPath[kFinalPathCapacity];
  return OpenPath(path, PathReach::Target, FILE_READ_ATTRIBUTES, handle) && IsPlainDiskFile(handle.get()) &&
         GetFinalPath(handle.get(), finalPath, kFinalPathCapacity) && PlainFinalPath(finalPath, plainFinal, capacity);
}

bool IsFileOfFolder(HANDLE handle, const wchar_t* folder, const wchar_t* name) {
  wchar_t folderFinal[kFinalPathCapacity];
  wchar_t finalPath[kFinalPathCapacity];
  return IsPlainDiskFile(handle) && FinalPathOf(folder, folderFinal, kFinalPathCapacity) &&
         GetFinalPath(handle, finalPath, kFinalPathCapacity) && SpellsFinalPath(folderFinal, name, finalPath);
}

bool IsEntryNamedBy(HANDLE handle, const wchar_t* path) {
  wchar_t folder[kPathCapacity];
  if (!CopyBounded(folder, path, kPathCapacity)) return false;
  RemoveNamePart(folder);
  if (!folder[0]) wcscpy(folder, L".");  // a bare name: the current folder's
  wchar_t folderFinal[kFinalPathCapacity];
  wchar_t finalPath[kFinalPathCapacity];
  return FinalPathOf(folder, folderFinal, kFinalPathCapacity) && GetFinalPath(handle, finalPath, kFinalPathCapacity) &&
         SpellsFinalPath(folderFinal, NamePart(path), finalPath);
}

bool IsSameFinalPath(const wchar_t* a, const wchar_t* b) { return SameNames(a, -1, b, -1); }

bool IsWithinFolder(const wchar_t* finalPath, const wchar_t* folderFinal) {
  size_t folderLength = wcslen(folderFinal);
  while (folderLength > 0 && folderFinal[folderLength - 1] == L'\\') --folderLength;  // a root's "C:\"
  const size_t length = wcslen(finalPath);
  if (length < folderLength || !SameNames(finalPath, static_cast<int>(folderLength), folderFinal,
                                          static_cast<int>(folderLength)))
    return false;
  // the folder's last name must end where the final path's does, or at a separator
  return length == folderLength || finalPath[folderLength] == L'\\';
}

bool SpellsFinalPath(const wchar_t* folderFinal, const wchar_t* relative, const wchar_t* finalPath) {
  if (!IsWithinFolder(finalPath, folderFinal)) return false;
  size_t at = wcslen(folderFinal);
  while (at > 0 && folderFinal[at - 1] == L'\\') --at;
  const wchar_t* position = relative;
  const wchar_t* written = nullptr;
  int writtenLength = 0;
  while (NextName(position, written, writtenLength)) {
    if (finalPath[at] != L'\\') return false;  // the final path ends before the written names do
    const size_t start = at + 1;
    size_t end = start;
    while (finalPath[end] && finalPath[end] != L'\\') ++end;
    const int finalLength = static_cast<int>(end - start);
    if (!SameNames(finalPath + start, finalLength, written, writtenLength) &&
        !IsDroppedEndOf(written, writtenLength, finalPath + start, finalLength) &&
        !IsShortNameOf(written, writtenLength, finalPath, end))
      return false;
    at = end;
  }
  return finalPath[at] == 0;
}

bool PlainFinalPath(const wchar_t* finalPath, wchar_t* plain, int capacity) {
  const wchar_t* rest = finalPath;
  const wchar_t* lead = L"";
  if (wcsncmp(finalPath, L"\\\\?\\UNC\\", 8) == 0) {
    rest = finalPath + 8;
    lead = L"\\\\";
  } else if (wcsncmp(finalPath, L"\\\\?\\", 4) == 0) {
    rest = finalPath + 4;
  }
  return CopyBounded(plain, lead, capacity) && AppendBounded(plain, rest, capacity) && !PlainFormMisnames(plain);
}

bool DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

bool RenameThrough(HANDLE handle, const wchar_t* newPath) {
  // the name as the system reads a full path: its long form where the plain one would misname it
  wchar_t longPath[kLongPathCapacity];
  const wchar_t* name = FormForSystem(newPath, longPath);
  if (!name) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  const size_t length = wcslen(name);
  if (length >= static_cast<size_t>(kLongPathCapacity)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // on the stack: the removal's threads call this, and nothing there may run out of memory
  union {
    FILE_RENAME_INFO info;
    unsigned char bytes[sizeof(FILE_RENAME_INFO) + kLongPathCapacity * sizeof(wchar_t)];
  } rename;
  rename.info.ReplaceIfExists = FALSE;
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  wchar_t* fileName = reinterpret_cast<wchar_t*>(rename.bytes + offsetof(FILE_RENAME_INFO, FileName));
  wmemcpy(fileName, name, length + 1);
  const DWORD size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, &rename.info, size) != FALSE;
}

bool SetAttributesThrough(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic = {};  // times of 0 are left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

bool IsSameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first = {};
  BY_HANDLE_FILE_INFORMATION second = {};
  if (!GetFileInformationByHandle(a, &first) || !GetFileInformationByHandle(b, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool CopyThrough(HANDLE from, const wchar_t* to) {
  UniqueFile target;
  // a new file only: CREATE_NEW also refuses a link of that name, and is never led through one
  if (!WithLongForm(to, [&](const wchar_t* p) {
        target.reset(CreateFileW(p, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return static_cast<bool>(target);
      }))
    return false;
  LARGE_INTEGER start = {};
  bool ok = SetFilePointerEx(from, start, nullptr, FILE_BEGIN) != FALSE;
  char block[65536];
  for (DWORD read = 1; ok && read > 0;) {
    DWORD written = 0;
    ok = ReadFile(from, block, sizeof(block), &read, nullptr) &&
         (read == 0 || (WriteFile(target.get(), block, read, &written, nullptr) && written == read));
  }
  if (!ok) {
    const DWORD error = GetLastError();
    DeleteThrough(target.get());
    SetLastError(error);
  }
  return ok;
}
