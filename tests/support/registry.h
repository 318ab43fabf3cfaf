#pragma once
// The registry as tests see it, straight through the API so that a check never leans on the
// code under test: key paths, reads, writes, deletes, and keys locked with a read-only DACL.
// view: 0 (this program's own), KEY_WOW64_64KEY or KEY_WOW64_32KEY.
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kvxtest {

// "HKCU\Software\X" (also HKEY_CURRENT_USER\..., HKLM, HKU, HKCR = HKLM\Software\Classes) into
// its predefined root and the path below it, and optionally the root's short name ("HKLM" for
// HKCR); false for an unknown hive.
bool SplitKeyPath(const std::wstring& path, HKEY& root, std::wstring& subKey, std::wstring* hiveName = nullptr);

// What a read gives when the key or the value is missing or the value has another type. No
// stored text or number that a test expects looks like these (an empty text reads as "").
constexpr wchar_t kNoText[] = L"<missing>";
constexpr DWORD kNoDword = 0xDEADBEEF;

// A value as stored: its type and its bytes. False when the key or the value is missing.
bool ReadValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data,
               REGSAM view = 0);
// A REG_SZ value up to its first terminator (a stored one or not), or kNoText. An empty name is
// the default value.
std::wstring ReadText(HKEY root, const std::wstring& key, const std::wstring& name = L"", REGSAM view = 0);
// A null name would make a string from a null pointer: name the default value with L"".
std::wstring ReadText(HKEY root, const std::wstring& key, std::nullptr_t, REGSAM view = 0) = delete;
// A REG_DWORD value, or kNoDword.
DWORD ReadDword(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0);
// The value's type, REG_NONE when it is missing (so a REG_NONE value does not count as there).
DWORD ValueType(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0);
bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0);
bool KeyExists(HKEY root, const std::wstring& key, REGSAM view = 0);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key, REGSAM view = 0);

// Create the key when needed and write the value; false when either step fails. Texts are
// REG_SZ unless type says otherwise, written with their terminator.
bool WriteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
                        DWORD size, REGSAM view = 0);
bool WriteRegistryText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                       REGSAM view = 0, DWORD type = REG_SZ);
bool WriteRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, REGSAM view = 0);

// Deletes the key with all its subkeys, in the view; does nothing when the key is missing or
// the path is empty (never a whole hive).
void DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view = 0);
// Deletes one value; does nothing when it or its key is missing.
void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0);

// Key creation with a DACL that grants only read: KEY_WRITE opens then fail with 5.
bool CreateReadOnlyKey(HKEY root, const std::wstring& key, REGSAM view = 0);
bool UnlockKey(HKEY root, const std::wstring& key, REGSAM view = 0);

}  // namespace kvxtest
