#pragma once
// What a path is: the file or folder it reaches, told by an opened handle and never by how the
// path is spelled. A short name, another case, "\\?\" or "\\.\", a dot the system drops and a
// link all make texts that say little about the file; the handle's final path (links and short
// names resolved, names as the file system keeps them) says which file it is. A decision taken
// on a handle acts through the same handle, so that nothing can be swapped in between.
//
// Where the system marks a link (Windows sets the reparse-point attribute on the link itself)
// the attributes tell it; where it does not (a host link under Wine looks like a plain file and
// is always followed) the final path names the target, elsewhere. Callers check both.
#include <windows.h>

#include "core/handles.h"

#include "core/path_string.h"

// Room for a final path, which is in the "\\?\" form: that of the longest path.
constexpr int kFinalPathCapacity = kLongPathCapacity;

// What an open reaches: the entry the path names (the link itself, where the system can open
// a link as such), or whatever the path leads to.
enum class PathReach { Entry, Target };

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder for the access asked, sharing with others what share says; false with
// the system's error code. The plain or long form as long_path.h decides.
bool OpenPath(const wchar_t* path, PathReach reach, DWORD access, UniqueFile& handle, DWORD share = kShareAll);

// The final path of an opened handle, in its "\\?\" form; false for a handle of no file on a
// volume (a device, a pipe) and for a path that does not fit.
[[nodiscard]] bool GetFinalPath(HANDLE handle, wchar_t* finalPath, int capacity);
// The final path of what path leads to, every link followed; false when nothing is there.
[[nodiscard]] bool FinalPathOf(const wchar_t* path, wchar_t* finalPath, int capacity);

// The attributes of an opened file or folder; INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD HandleAttributes(HANDLE handle);
// A file that is a file of a disk: not a folder, a device, a pipe or a link.
bool IsPlainDiskFile(HANDLE handle);

// The file of a disk that path leads to (links followed; no folder, device or pipe), by the plain
// form of its final path; false when there is none.
bool FindDiskFile(const wchar_t* path, wchar_t* plainFinal, int capacity);

// Whether an opened handle is of a file of a disk that lies directly in folder under name (its
// case or its short name aside): no link, device or folder, and no file elsewhere.
bool IsFileOfFolder(HANDLE handle, const wchar_t* folder, const wchar_t* name);

// Whether an opened handle is of the entry that path names itself: its final path is that of
// path's folder followed by path's name (its case or its short name aside). False for what a
// link leads to, where the system opens through the link (Wine).
bool IsEntryNamedBy(HANDLE handle, const wchar_t* path);

// Final paths compared as the file system compares names: case ignored, in no locale.
bool IsSameFinalPath(const wchar_t* a, const wchar_t* b);
// True when finalPath is folderFinal itself or lies below it, a whole name at a time
// ("C:\Kolvex2" does not lie in "C:\Kolvex").
bool IsWithinFolder(const wchar_t* finalPath, const wchar_t* folderFinal);
// True when relative, names below a folder as a list or a user writes them (in any case, by
// short names, with "." and doubled separators, "/" or "\"), leads to exactly finalPath below
// folderFinal: each name to the name at its place. A link on the way, or a name that leads
// elsewhere, gives false. A name that ends in dots or blanks also matches a final name without
// them, which some systems give: its twin without them is told apart by IsSameFile.
bool SpellsFinalPath(const wchar_t* folderFinal, const wchar_t* relative, const wchar_t* finalPath);

// Whether two handles are of one file: the same volume serial and file index.
bool IsSameFile(HANDLE a, HANDLE b);

// The plain form of a final path ("C:\x", "\\server\share\x") for what cannot take "\\?\" (the
// interpreter); false when it does not fit, or when its plain form would name another file.
[[nodiscard]] bool PlainFinalPath(const wchar_t* finalPath, wchar_t* plain, int capacity);

// Acts through an opened handle (with DELETE access for the first two); each leaves the
// system's error code when it fails.
bool DeleteThrough(HANDLE handle);  // gone when the handle closes; a folder only when empty
bool RenameThrough(HANDLE handle, const wchar_t* newPath);  // a full path on the same volume; never replaces
bool SetAttributesThrough(HANDLE handle, DWORD attributes);
// Copies what the opened file holds (read from its start) into a new file at to, which must not
// exist by any name (a link of that name counts); a copy that fails midway leaves nothing.
bool CopyThrough(HANDLE from, const wchar_t* to);
