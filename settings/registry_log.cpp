/*
 * Turns registry changes into lines of the run's log. Most changes take a pair of calls: the old
 * state is captured first (how much of the path exists, the old value, or the values of a whole
 * key), the caller then makes the change, and a second call prints what was captured. Capturing
 * after the change would lose the old data. The captured state stays with the caller, since
 * nothing is kept here between calls. Small helpers shared by the entry points name keys, label
 * values and describe data, so that the lines read alike.
 */
#include "settings/registry_log.h"

#include <cstring>
#include <cwchar>

#include "core/handles.h"
#include "core/run_log.h"

namespace {

constexpr int kLineCapacity = 8192;
// Smaller than a line, so that even a full description leaves 2192 units for the verb, the key and
// the label.
constexpr int kDescriptionCapacity = 6000;

const wchar_t* HiveName(HKEY hive) {
  if (hive == HKEY_CURRENT_USER) return L"HKCU";
  if (hive == HKEY_LOCAL_MACHINE) return L"HKLM";
  if (hive == HKEY_CLASSES_ROOT) return L"HKCR";
  if (hive == HKEY_USERS) return L"HKU";
  return L"(hive)";
}

const wchar_t* ViewNote(REGSAM view) { return (view & KEY_WOW64_32KEY) ? L" (32-bit view)" : L""; }

// "HKCU\Software\Kolvex\Setup"
void KeyName(HKEY hive, const wchar_t* fullPath, wchar_t* name, int capacity) {
  // An empty path takes the format without a backslash, so the hive itself reads "HKCU" and not
  // "HKCU\".
  swprintf(name, capacity, fullPath[0] ? L"%ls\\%ls" : L"%ls%ls", HiveName(hive), fullPath);
}

// Quotes, backslashes and control characters escaped, so that a value stays one line.
void AppendQuoted(wchar_t* out, int capacity, const wchar_t* text, size_t length) {
  // Appends after the text already in out, which must therefore be terminated.
  size_t used = wcslen(out);
  auto put = [&](wchar_t c) {
    // The last unit is kept for the terminator; what does not fit is dropped, so a cut text may
    // lack its closing quote.
    if (used + 1 < static_cast<size_t>(capacity)) out[used++] = c;
  };
  put(L'"');
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c == L'"' || c == L'\\') {
      put(L'\\');
      put(c);
    } else if (c < 0x20) {
      // The escape takes four units and a terminator: a line feed becomes \x0a. A zero inside the
      // counted length shows as \x00 and does not end the text.
      wchar_t escape[8];
      swprintf(escape, 8, L"\\x%02x", static_cast<unsigned>(c));
      for (const wchar_t* e = escape; *e; ++e) put(*e);
    } else {
      put(c);
    }
  }
  put(L'"');
  out[used] = 0;
}

// "REG_SZ "text"", "REG_DWORD 1 (0x00000001)", "REG_BINARY 01 02"
void DescribeData(DWORD type, const BYTE* data, DWORD size, wchar_t* out, int capacity) {
  out[0] = 0;
  // Text with an odd byte count cannot be whole UTF-16 units and falls through to the hex form
  // below.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && size % sizeof(wchar_t) == 0) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    size_t length = size / sizeof(wchar_t);
    // Only one terminator is dropped: 6 bytes holding "ab" and its zero give length 3, then 2.
    // Further zeros stay visible as escapes.
    if (length > 0 && text[length - 1] == 0) --length;
    swprintf(out, capacity, L"%ls ", type == REG_SZ ? L"REG_SZ" : L"REG_EXPAND_SZ");
    AppendQuoted(out, capacity, text, length);
    return;
  }
  if (type == REG_DWORD && size == 4) {
    DWORD number;
    std::memcpy(&number, data, 4);
    swprintf(out, capacity, L"REG_DWORD %lu (0x%08lx)", static_cast<unsigned long>(number),
             static_cast<unsigned long>(number));
    return;
  }
  int used = swprintf(out, capacity, L"type %lu", static_cast<unsigned long>(type));
  // Each byte needs three units and a terminator, hence the 4: bytes 01 02 of type 3 read "type 3
  // 01 02". Data too long for the buffer is cut at a whole byte.
  for (DWORD i = 0; i < size && used > 0 && used + 4 < capacity; ++i) used += swprintf(out + used, 4, L" %02x", data[i]);
}

// "> @" for the default value, "> "Name"" for any other
void ValueLabel(const wchar_t* valueName, wchar_t* out, int capacity) {
  if (!valueName || !valueName[0]) {
    swprintf(out, capacity, L"> @");
    return;
  }
  swprintf(out, capacity, L"> ");
  AppendQuoted(out, capacity, valueName, wcslen(valueName));
}

// A null now or was leaves its part out: a created value has only now, a deleted one only was, a
// changed one both.
void LogValueLine(const wchar_t* verb, HKEY hive, const wchar_t* fullPath, REGSAM view, const wchar_t* label,
                  const wchar_t* now, const wchar_t* was) {
  wchar_t key[kLineCapacity];
  KeyName(hive, fullPath, key, kLineCapacity);
  wchar_t line[kLineCapacity];
  int used = swprintf(line, kLineCapacity, L"%ls value %ls %ls", verb, key, label);
  if (used > 0 && now) used += swprintf(line + used, kLineCapacity - used, L" = %ls", now);
  if (used > 0 && was) swprintf(line + used, kLineCapacity - used, L" (was %ls)", was);
  wcsncat(line, ViewNote(view), kLineCapacity - wcslen(line) - 1);
  LogLine(line);
}

}  // namespace

void ReadValueForLog(HKEY key, const wchar_t* valueName, LoggedValue& value) {
  value.present = false;
  if (!IsRunLogging()) return;
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return;
  value.data.Clear();
  // The extra bytes give the second query a real buffer even when the value holds no data.
  value.data.Grow(size + 2);
  if (RegQueryValueExW(key, valueName, nullptr, &value.type, value.data.data, &size) != ERROR_SUCCESS) return;
  // Cut back to the bytes actually read, because LogValueWritten compares this count with the new
  // size.
  value.data.count = size;
  value.present = true;
}

size_t ExistingKeyLength(HKEY hive, const wchar_t* fullPath, REGSAM view) {
  if (!IsRunLogging()) return 0;
  size_t length = wcslen(fullPath);
  wchar_t path[512];
  // Reporting the whole path as existing makes LogCreatedKeys print nothing for it.
  if (length >= 512) return length;
  wmemcpy(path, fullPath, length + 1);
  for (;;) {
    UniqueHkey key;
    if (RegOpenKeyExW(hive, path, 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS) return length;
    while (length > 0 && path[length - 1] != L'\\') --length;
    if (length == 0) return 0;
    // Drops the backslash too, then tries the parent: "Software\Kolvex\Setup" (21 units) becomes
    // "Software\Kolvex" (15).
    path[--length] = 0;
  }
}

void LogCreatedKeys(HKEY hive, const wchar_t* fullPath, REGSAM view, size_t existingLength) {
  if (!IsRunLogging()) return;
  const size_t length = wcslen(fullPath);
  // Starts past the separator that follows the existing part, which would otherwise log that key
  // again. With "Software" existing (8), the scan starts at 9 and stops at 15 and 21, giving one
  // line for Kolvex and one for Setup, parent first.
  for (size_t end = existingLength + 1; end <= length; ++end) {
    if (end < length && fullPath[end] != L'\\') continue;
    wchar_t part[512];
    if (end >= 512) return;
    wmemcpy(part, fullPath, end);
    part[end] = 0;
    wchar_t key[kLineCapacity];
    KeyName(hive, part, key, kLineCapacity);
    wchar_t line[kLineCapacity];
    swprintf(line, kLineCapacity, L"created key %ls%ls", key, ViewNote(view));
    LogLine(line);
  }
}

void LogValueWritten(HKEY hive, const wchar_t* fullPath, REGSAM view, const wchar_t* valueName,
                     const LoggedValue& before, DWORD type, const void* data, DWORD size) {
  if (!IsRunLogging()) return;
  // Type, size and bytes must all match, so the same text stored with and without its terminator
  // counts as changed. Only the log line is skipped: SetRegistryValue has already counted the
  // write.
  const bool same = before.present && before.type == type && before.data.count == size &&
                    std::memcmp(before.data.data, data, size) == 0;
  if (same) return;  // nothing changed
  wchar_t label[kLineCapacity];
  ValueLabel(valueName, label, kLineCapacity);
  wchar_t now[kDescriptionCapacity];
  DescribeData(type, static_cast<const BYTE*>(data), size, now, kDescriptionCapacity);
  if (!before.present) {
    LogValueLine(L"created", hive, fullPath, view, label, now, nullptr);
    return;
  }
  wchar_t was[kDescriptionCapacity];
  DescribeData(before.type, before.data.data, static_cast<DWORD>(before.data.count), was, kDescriptionCapacity);
  LogValueLine(L"changed", hive, fullPath, view, label, now, was);
}

void LogValueDeleted(HKEY hive, const wchar_t* fullPath, REGSAM view, const wchar_t* valueName,
                     const LoggedValue& before) {
  if (!IsRunLogging() || !before.present) return;
  wchar_t label[kLineCapacity];
  ValueLabel(valueName, label, kLineCapacity);
  wchar_t was[kDescriptionCapacity];
  DescribeData(before.type, before.data.data, static_cast<DWORD>(before.data.count), was, kDescriptionCapacity);
  LogValueLine(L"deleted", hive, fullPath, view, label, nullptr, was);
}

// Must run before the key is deleted. A key that cannot be opened leaves the list empty, and
// LogKeyDeleted then prints only the key's own line.
void ReadKeyForLog(HKEY hive, const wchar_t* fullPath, REGSAM view, LoggedKey& key) {
  key.values.Clear();
  if (!IsRunLogging()) return;
  UniqueHkey opened;
  if (RegOpenKeyExW(hive, fullPath, 0, KEY_QUERY_VALUE | view, opened.put()) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueW(opened.get(), index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    LoggedValue value;
    ReadValueForLog(opened.get(), name, value);
    wchar_t line[kLineCapacity];
    ValueLabel(name, line, kLineCapacity);
    wchar_t was[kDescriptionCapacity];
    DescribeData(value.type, value.data.data, static_cast<DWORD>(value.data.count), was, kDescriptionCapacity);
    size_t used = wcslen(line);
    swprintf(line + used, kLineCapacity - used, L" (was %ls)", was);
    size_t length = wcslen(line);
    // The old count is where the new entry starts, so it must be taken before Grow raises it.
    uint64_t at = key.values.count;
    key.values.Grow(length + 1);
    wmemcpy(key.values.data + at, line, length + 1);
  }
}

void LogKeyDeleted(HKEY hive, const wchar_t* fullPath, REGSAM view, const LoggedKey& key) {
  if (!IsRunLogging()) return;
  wchar_t name[kLineCapacity];
  KeyName(hive, fullPath, name, kLineCapacity);
  wchar_t line[kLineCapacity];
  // Steps over each entry and its terminator; this relies on ReadKeyForLog storing every entry
  // with exactly one.
  for (uint64_t at = 0; at < key.values.count; at += wcslen(key.values.data + at) + 1) {
    swprintf(line, kLineCapacity, L"deleted value %ls %ls%ls", name, key.values.data + at, ViewNote(view));
    LogLine(line);
  }
  swprintf(line, kLineCapacity, L"deleted key %ls%ls", name, ViewNote(view));
  LogLine(line);
}

void LogRegistryRefusal(const wchar_t* action, HKEY hive, const wchar_t* fullPath, const wchar_t* valueName,
                        LONG error) {
  if (!IsRunLogging()) return;
  wchar_t what[kLineCapacity];
  KeyName(hive, fullPath, what, kLineCapacity);
  // Null means the key itself was refused; an empty name is the default value and is still
  // labelled "> @".
  if (valueName) {
    size_t used = wcslen(what);
    what[used++] = L' ';
    what[used] = 0;
    ValueLabel(valueName, what + used, kLineCapacity - static_cast<int>(used));
  }
  LogRefusal(action, what, static_cast<DWORD>(error));
}
