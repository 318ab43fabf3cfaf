#include "core/path_string.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>

static bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

static int Length(const wchar_t* text) { return static_cast<int>(wcslen(text)); }

// ---------------------------------------------------------------------------------------
// Paths

bool EnsureTrailingBackslash(wchar_t* path, int capacity) {
  int length = Length(path);
  // only a backslash counts as present: "C:/dir/" still gets one
  if (length == 0 || path[length - 1] == L'\\') return true;
  if (length + 1 >= capacity) return false;
  path[length] = L'\\';
  path[length + 1] = 0;
  return true;
}

bool JoinPath(const wchar_t* folder, const wchar_t* name, wchar_t* destination, int capacity) {
  const int folderLength = Length(folder);
  const int nameLength = Length(name);
  const int separator = folderLength > 0 && folder[folderLength - 1] != L'\\' ? 1 : 0;
  if (folderLength + separator + nameLength >= capacity) return false;
  // the name goes to its place first: the destination may be the name's buffer, or the folder's
  wmemmove(destination + folderLength + separator, name, static_cast<size_t>(nameLength) + 1);
  wmemmove(destination, folder, static_cast<size_t>(folderLength));
  if (separator) destination[folderLength] = L'\\';
  return true;
}

const wchar_t* NamePart(const wchar_t* path) {
  int length = Length(path);
  for (int i = length - 1; i >= 0; --i) {
    if (IsSeparator(path[i])) return path + i + 1;
  }
  if (length >= 2 && path[1] == L':') return path + 2;  // C:name
  return path;
}

wchar_t* NamePart(wchar_t* path) {
  return const_cast<wchar_t*>(NamePart(static_cast<const wchar_t*>(path)));
}

wchar_t* RemoveNamePart(wchar_t* path) {
  wchar_t* name = NamePart(path);
  ptrdiff_t index = name - path;
  // a root keeps its separator ("C:\", "\") and a drive its colon ("C:")
  if (index >= 2 && (path[1] != L':' || index >= 4)) --name;
  *name = 0;
  return name;
}

bool ReplaceNamePart(wchar_t* path, const wchar_t* newName, int capacity) {
  wchar_t* name = NamePart(path);
  return CopyBounded(name, newName, capacity - static_cast<int>(name - path));
}

const wchar_t* LastCharPtr(const wchar_t* text) {
  int length = Length(text);
  return length == 0 ? text : text + length - 1;
}

bool HasDriveLetter(const wchar_t* path) {
  if (path[0] == 0) return false;
  wchar_t drive = UpperCharFixedI(path[0]);
  return drive >= L'A' && drive <= L'Z' && path[1] == L':';
}

bool IsAbsolutePath(const wchar_t* path) {
  if (path[0] == L'\\' && path[1] == L'\\') return true;
  return HasDriveLetter(path) && IsSeparator(path[2]);
}

bool HasWildcards(const wchar_t* name) {
  return name != nullptr && wcspbrk(name, L"*?") != nullptr;
}

// Long forms are built piece by piece into a scratch buffer, then copied only when the
// whole result fits, so that a failure leaves the caller's destination untouched.
namespace {
struct LongPathBuilder {
  wchar_t text[kLongPathCapacity];  // no destination holds more
  int length = 0;
  bool overflow = false;

  void Add(const wchar_t* piece, int count) {
    if (overflow || count > static_cast<int>(sizeof(text) / sizeof(text[0])) - 1 - length) {
      overflow = true;
      return;
    }
    for (int i = 0; i < count; ++i) {
      // "\\?\" turns off the system's slash conversion, so the long form carries backslashes only
      text[length++] = piece[i] == L'/' ? L'\\' : piece[i];
    }
    text[length] = 0;
  }
  void Add(const wchar_t* piece) { Add(piece, Length(piece)); }

  bool CopyTo(wchar_t* destination, int capacity) const {
    if (overflow || length + 1 > capacity) return false;
    wmemcpy(destination, text, static_cast<size_t>(length) + 1);
    return true;
  }
};

// Length of the "\\server\share" part of a UNC path, 0 when the path has no such part.
int UncRootLength(const wchar_t* path) {
  if (path[0] != L'\\' || path[1] != L'\\') return 0;
  int i = 2;
  while (path[i] && !IsSeparator(path[i])) ++i;  // server
  if (i == 2 || !path[i]) return 0;
  int shareStart = ++i;
  while (path[i] && !IsSeparator(path[i])) ++i;  // share
  return i == shareStart ? 0 : i;
}

// The long-form prefix for a path that begins at an absolute folder: "\\?\" before a drive
// path, "\\?\UNC" before a UNC path without its first backslash.
bool AddLongPrefix(LongPathBuilder& out, const wchar_t* absolute, int count) {
  if (HasDriveLetter(absolute)) {
    out.Add(L"\\\\?\\");
    out.Add(absolute, count);
    return true;
  }
  if (UncRootLength(absolute) > 0) {
    out.Add(L"\\\\?\\UNC");
    out.Add(absolute + 1, count - 1);
    return true;
  }
  return false;
}
}  // namespace

bool MakeLongPath(const wchar_t* source, wchar_t* destination, int capacity) {
  int sourceLength = Length(source);
  if (sourceLength == 0) return false;

  LongPathBuilder out;
  // already in long form: the call that failed used it as it is
  if (wcsncmp(source, L"\\\\?\\", 4) == 0) {
    out.Add(source, sourceLength);
    return out.CopyTo(destination, capacity);
  }
  // device paths ("\\.\") have no long form
  if (wcsncmp(source, L"\\\\.\\", 4) == 0) return false;
  if (IsAbsolutePath(source)) {
    return AddLongPrefix(out, source, sourceLength) && out.CopyTo(destination, capacity);
  }

  wchar_t current[kPathCapacity];
  DWORD currentLength = GetCurrentDirectoryW(kPathCapacity - 1, current);
  if (currentLength == 0 || currentLength > kPathCapacity - 1) return false;
  // a current directory set in long form is taken back to its plain form first
  if (wcsncmp(current, L"\\\\?\\UNC\\", 8) == 0) {
    wmemmove(current + 1, current + 7, wcslen(current + 7) + 1);  // "\\?\UNC\s" -> "\\s"
  } else if (wcsncmp(current, L"\\\\?\\", 4) == 0) {
    wmemmove(current, current + 4, wcslen(current + 4) + 1);
  }

  if (IsSeparator(source[0])) {
    // rooted without a drive: the root of the current directory's drive or share
    int rootLength = HasDriveLetter(current) ? 2 : UncRootLength(current);
    if (rootLength == 0 || !AddLongPrefix(out, current, rootLength)) return false;
    out.Add(source, sourceLength);
    return out.CopyTo(destination, capacity);
  }

  const wchar_t* relative = source;
  if (HasDriveLetter(source)) {
    // drive-relative (C:name): only the current directory's own drive is known here
    if (!HasDriveLetter(current) || UpperCharFixedI(current[0]) != UpperCharFixedI(source[0]))
      return false;
    relative = source + 2;
  }
  if (!EnsureTrailingBackslash(current, kPathCapacity)) return false;
  if (!AddLongPrefix(out, current, Length(current))) return false;
  if (relative[0] == L'.' && IsSeparator(relative[1])) relative += 2;
  out.Add(relative);
  return out.CopyTo(destination, capacity);
}

bool PlainFormMisnames(const wchar_t* path) {
  // the "\\?\" and "\\.\" prefixes are taken as they are by the system
  if ((path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
      (path[2] == L'?' || path[2] == L'.') && (path[3] == L'\\' || path[3] == L'/'))
    return false;
  const wchar_t* start = path;
  for (const wchar_t* p = path;; ++p) {
    if (*p == 0 || IsSeparator(*p)) {
      ptrdiff_t length = p - start;
      bool dots = (length == 1 && start[0] == L'.') ||
                  (length == 2 && start[0] == L'.' && start[1] == L'.');
      // a mask's pattern keeps its meaning: "*." stands for names without extension
      bool pattern = false;
      for (const wchar_t* q = start; q < p; ++q) pattern = pattern || *q == L'*' || *q == L'?';
      if (length > 0 && !dots && !pattern && (p[-1] == L'.' || p[-1] == L' ')) return true;
      if (*p == 0) return false;
      start = p + 1;
    }
  }
}

bool IsReservedDeviceName(const wchar_t* name, int length) {
  // the device is named by what stands before the first dot, without the blanks after it
  int base = 0;
  while (base < length && name[base] != L'.') ++base;
  while (base > 0 && name[base - 1] == L' ') --base;
  wchar_t upper[8];
  if (base < 3 || base > 7) return false;
  for (int i = 0; i < base; ++i) upper[i] = UpperCharFixedI(name[i]);
  upper[base] = 0;
  static constexpr const wchar_t* kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (wcscmp(upper, device) == 0) return true;
  }
  if (base != 4) return false;
  const bool port = wcsncmp(upper, L"COM", 3) == 0 || wcsncmp(upper, L"LPT", 3) == 0;
  const wchar_t digit = upper[3];
  return port && ((digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3);
}

// ---------------------------------------------------------------------------------------
// Bounded copying

bool CopyBounded(wchar_t* destination, const wchar_t* source, int capacity) {
  if (Length(source) >= capacity) return false;
  CopyCutToFit(destination, source, capacity);
  return true;
}

bool AppendBounded(wchar_t* destination, const wchar_t* source, int capacity) {
  const int length = Length(destination);
  if (length + Length(source) >= capacity) return false;
  wmemcpy(destination + length, source, static_cast<size_t>(Length(source)) + 1);
  return true;
}

void CopyCutToFit(wchar_t* destination, const wchar_t* source, int capacity) {
  if (capacity <= 0) return;
  int i = 0;
  for (; i < capacity - 1 && source[i]; ++i) destination[i] = source[i];
  for (; i < capacity; ++i) destination[i] = 0;  // zero fill up to and including the terminator
}

void AppendCutToFit(wchar_t* destination, const wchar_t* source, int capacity) {
  int32_t room = capacity - Length(destination) - 1;
  if (room <= 0) return;
  wchar_t* end = destination + Length(destination);
  int i = 0;
  for (; i < room && source[i]; ++i) end[i] = source[i];
  end[i] = 0;
}

// ---------------------------------------------------------------------------------------
// Characters and case

bool IsAsciiLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiDigit(uint32_t c) { return c >= '0' && c <= '9'; }

wchar_t UpperChar(wchar_t c) {
  if (c == 0) return 0;
  // the system's upper case in the user's locale, from kernel32: a run that shows no window
  // never maps the window system for it
  wchar_t upper = c;
  return LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, &c, 1, &upper, 1) == 1 ? upper : c;
}

// "i" must give "I" in every locale (a Turkish locale would give a dotted capital).
wchar_t UpperCharFixedI(wchar_t c) { return c == L'i' ? L'I' : UpperChar(c); }

// ---------------------------------------------------------------------------------------
// Comparison

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// Units compared of text: its length with the terminator when below n, else n.
static int PrefixLength(const wchar_t* text, int n) {
  int i = 0;
  while (i < n && text[i]) ++i;
  return i < n ? i + 1 : n;
}

int CompareNoCaseN(const wchar_t* a, const wchar_t* b, int n) {
  if (n <= 0) return 0;  // empty prefixes are equal
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                        PrefixLength(a, n), b, PrefixLength(b, n)) -
         2;
}

// ---------------------------------------------------------------------------------------
// Numbers

void IntToDecimal(int64_t value, wchar_t* destination, int capacity) {
  if (capacity <= 0) return;
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  wchar_t scratch[24];
  int count = 0;
  int limit = negative ? capacity - 1 : capacity;
  while (count + 1 < limit && count < 20) {
    scratch[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
    if (magnitude == 0) break;
  }
  if (negative && count + 1 < capacity) scratch[count++] = L'-';
  for (int i = 0; i < count; ++i) destination[i] = scratch[count - 1 - i];
  destination[count] = 0;
}

// Digit strings beyond the 64-bit range saturate at the largest magnitude.
int64_t ParseDecimal(const wchar_t* text) {
  bool negative = false;
  if (*text == L'-') {
    negative = true;
    ++text;
  }
  const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : INT64_MAX;
  uint64_t magnitude = 0;
  for (; IsAsciiDigit(*text); ++text) {
    unsigned digit = static_cast<unsigned>(*text - L'0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      // keep reading: the whole digit run belongs to this number
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                            : -static_cast<int64_t>(magnitude);
}
