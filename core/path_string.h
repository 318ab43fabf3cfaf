#pragma once
// Bounded path and string functions over fixed-size UTF-16 buffers. A capacity counts
// UTF-16 units including the terminator. Nothing here allocates or keeps state.
#include <cstdint>

// The one capacity of a path buffer: the longest path the program acts on is 4,095 units.
constexpr int kPathCapacity = 4096;
// Room for the "\\?\" form of any path that fits kPathCapacity ("\\?\UNC" at most adds six
// units): the long form of a path, and the final path of an opened handle.
constexpr int kLongPathCapacity = kPathCapacity + 16;

// Path builders. Each returns whether the whole result fits the capacity; when it does not, the
// destination is left untouched, as it was before the call, and the caller refuses what it was
// about to do with the path: a path cut to fit names another file.
[[nodiscard]] bool EnsureTrailingBackslash(wchar_t* path, int capacity);  // true when none is needed
// The destination may be the folder's buffer or the name's. An empty folder gives the name alone.
[[nodiscard]] bool JoinPath(const wchar_t* folder, const wchar_t* name, wchar_t* destination, int capacity);
const wchar_t* NamePart(const wchar_t* path);
wchar_t* NamePart(wchar_t* path);
wchar_t* RemoveNamePart(wchar_t* path);  // returns the new end
[[nodiscard]] bool ReplaceNamePart(wchar_t* path, const wchar_t* newName, int capacity);
const wchar_t* LastCharPtr(const wchar_t* text);
bool HasDriveLetter(const wchar_t* path);
bool IsAbsolutePath(const wchar_t* path);
bool HasWildcards(const wchar_t* name);  // name may be null
// The "\\?\" form of a path, used only to retry a call that failed with the plain path.
// False, with the destination untouched, when it cannot be built or does not fit.
[[nodiscard]] bool MakeLongPath(const wchar_t* source, wchar_t* destination, int capacity);
// True when the plain form of the path names another file than the one written: a component
// (other than "." and "..") ends in a dot or a space, which the system drops from plain paths.
// Components with wildcards are patterns, never such a name. Only the long form reaches these.
bool PlainFormMisnames(const wchar_t* path);

// True when the name (one path component, length units, no separator) is one that Windows
// reserves for a device: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (and COM and LPT with the
// superscript digits 1, 2 and 3), CONIN$ and CONOUT$, in any case, with or without an
// extension, with trailing dots or blanks. A path through such a name reaches the device.
bool IsReservedDeviceName(const wchar_t* name, int length);

// Bounded copying of a whole text, by the same rule as the path builders. A copy that fits
// zero-fills the rest of the destination's capacity.
[[nodiscard]] bool CopyBounded(wchar_t* destination, const wchar_t* source, int capacity);
[[nodiscard]] bool AppendBounded(wchar_t* destination, const wchar_t* source, int capacity);
// Cut to fit on purpose, for texts that are read and never name anything (messages, log lines,
// notes): as much of the source as fits, always terminated (nothing with capacity 0).
void CopyCutToFit(wchar_t* destination, const wchar_t* source, int capacity);
void AppendCutToFit(wchar_t* destination, const wchar_t* source, int capacity);

// Characters and case
bool IsAsciiLetter(uint32_t c);
bool IsAsciiDigit(uint32_t c);
wchar_t UpperChar(wchar_t c);
wchar_t UpperCharFixedI(wchar_t c);

// Case-insensitive comparison in the user's default locale: -1, 0 or +1 (-2 when the system fails).
int CompareNoCase(const wchar_t* a, const wchar_t* b);
int CompareNoCaseN(const wchar_t* a, const wchar_t* b, int n);

// Numbers
void IntToDecimal(int64_t value, wchar_t* destination, int capacity);
int64_t ParseDecimal(const wchar_t* text);
