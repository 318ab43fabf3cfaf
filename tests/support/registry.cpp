/*
 * Reads, writes, deletes and locks registry keys for tests by calling the Win32 registry API
 * directly. SplitKeyPath turns a textual path into a predefined root and a subkey, which a caller
 * then hands to the other functions together with a view flag. No key stays open between calls: a
 * function opens or creates what it needs and reports failure through its result or a marker
 * value. Typed reads rest on ReadValue, typed writes on WriteRegistryValue, and locking and
 * unlocking on SetKeyDacl.
 */
#include "tests/support/registry.h"

#include <sddl.h>

#include <cstring>

#include "core/handles.h"

namespace kvxtest {

namespace {

// One predefined root under both spellings that a path may start with.
struct Hive {
  const wchar_t* shortName;
  const wchar_t* longName;
  HKEY root;
};
const Hive kHives[] = {  // not constexpr: the predefined keys are casts from integers
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKU", L"HKEY_USERS", HKEY_USERS},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

// The size test has to come first, because CompareStringOrdinal is told to read start.size()
// characters from both strings.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() &&
         CompareStringOrdinal(text.c_str(), static_cast<int>(start.size()), start.c_str(),
                              static_cast<int>(start.size()), TRUE) == CSTR_EQUAL;
}

// The view travels inside access, so callers OR it into the rights they ask for. The error code is
// the result; the last error is not set here.
LONG OpenKey(HKEY root, const std::wstring& key, REGSAM access, UniqueHkey& opened) {
  return RegOpenKeyExW(root, key.c_str(), 0, access, opened.put());
}

// Replaces the DACL of a key with the one described by sddl. With create the key is made when
// missing, otherwise it has to exist. On failure the reason is left in GetLastError.
bool SetKeyDacl(HKEY root, const std::wstring& path, REGSAM view, bool create, const wchar_t* sddl) {
  UniqueHkey key;
  LONG status;
  if (create) {
    status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | WRITE_DAC | view, nullptr, key.put(), nullptr);
  } else {
    // Asks for WRITE_DAC alone: a read-only DACL refuses wider rights, while the owner of a key is
    // granted this one implicitly.
    status = OpenKey(root, path, WRITE_DAC | view, key);
  }
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  // Set after LocalFree, which could otherwise overwrite the last error that the caller reads.
  SetLastError(status);
  return status == ERROR_SUCCESS;
}

}  // namespace

// HKCR is taken as HKLM\Software\Classes: under Wine the classes root is that key alone.
bool SplitKeyPath(const std::wstring& path, HKEY& root, std::wstring& subKey, std::wstring* hiveName) {
  for (const Hive& hive : kHives) {
    for (const wchar_t* name : {hive.shortName, hive.longName}) {
      std::wstring n = name;
      // The name must be followed by '\' or by nothing. "HKCU2\A" matches HKCU in four characters
      // but has '2' at index 4, so the search goes on.
      if (!StartsWithNoCase(path, n) || (path.size() > n.size() && path[n.size()] != L'\\')) continue;
      // For "HKCU\Software\X" the name has 4 characters, so the subkey starts at 5; a bare "HKCU"
      // gives an empty subkey.
      subKey = path.size() > n.size() ? path.substr(n.size() + 1) : L"";
      while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
      const bool classes = hive.root == HKEY_CLASSES_ROOT;
      root = classes ? HKEY_LOCAL_MACHINE : hive.root;
      if (classes) subKey = subKey.empty() ? L"Software\\Classes" : L"Software\\Classes\\" + subKey;
      if (hiveName != nullptr) *hiveName = classes ? L"HKLM" : hive.shortName;
      return true;
    }
  }
  // Nothing was assigned on this path: root, subKey and hiveName still hold what the caller put
  // there.
  return false;
}

bool ReadValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data,
               REGSAM view) {
  UniqueHkey opened;
  if (OpenKey(root, key, KEY_QUERY_VALUE | view, opened) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // Without a buffer this call only reports type and size. A value with no data is complete after
  // it and skips the second call.
  LONG status = RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &size);
  data.resize(size);
  if (status == ERROR_SUCCESS && size > 0) {
    status = RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, data.data(), &size);
    // The second call reports the bytes it really copied, which can be fewer if the value shrank
    // in between.
    data.resize(size);
  }
  return status == ERROR_SUCCESS;
}

std::wstring ReadText(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadValue(root, key, name, type, data, view) || type != REG_SZ) return kNoText;
  // Whole characters only: 5 stored bytes give 2 characters, and the odd byte is dropped.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
  // Without a terminator find gives npos, and substr then keeps the whole text.
  return text.substr(0, text.find(L'\0'));
}

DWORD ReadDword(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // The size is checked because a REG_DWORD can be stored with another length, and memcpy below
  // reads exactly four bytes.
  if (!ReadValue(root, key, name, type, data, view) || type != REG_DWORD || data.size() != sizeof(DWORD)) {
    return kNoDword;
  }
  DWORD value = 0;
  memcpy(&value, data.data(), sizeof(value));
  return value;
}

DWORD ValueType(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  UniqueHkey opened;
  DWORD type = REG_NONE;
  if (OpenKey(root, key, KEY_QUERY_VALUE | view, opened) != ERROR_SUCCESS ||
      RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
    return REG_NONE;
  }
  return type;
}

bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  return ValueType(root, key, name, view) != REG_NONE;
}

// True only if the key opens with KEY_READ, so a key that refuses reading counts as absent.
bool KeyExists(HKEY root, const std::wstring& key, REGSAM view) {
  UniqueHkey opened;
  return OpenKey(root, key, KEY_READ | view, opened) == ERROR_SUCCESS;
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key, REGSAM view) {
  std::vector<std::wstring> names;
  UniqueHkey opened;
  if (OpenKey(root, key, KEY_READ | view, opened) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    // Reset on every pass: it goes in as the buffer's capacity and comes back as the name's length
    // without terminator.
    DWORD length = ARRAYSIZE(name);
    if (RegEnumValueW(opened.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

bool WriteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
                        DWORD size, REGSAM view) {
  UniqueHkey opened;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, opened.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(opened.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool WriteRegistryText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                       REGSAM view, DWORD type) {
  // The terminator is counted in, so "ab" is stored as (2 + 1) * 2 = 6 bytes.
  return WriteRegistryValue(root, key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                            view);
}

bool WriteRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, REGSAM view) {
  return WriteRegistryValue(root, key, name, REG_DWORD, &value, sizeof(value), view);
}

void DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view) {
  if (key.empty()) return;
  {
    // The block closes this handle before the key itself is deleted below.
    UniqueHkey opened;
    if (OpenKey(root, key, KEY_READ | view, opened) != ERROR_SUCCESS) return;
    // Children first, one by one: RegDeleteTreeW takes no view. A key opened for reading
    // only is enough, so that keys locked read-only go as well.
    for (;;) {
      wchar_t name[256];
      DWORD length = ARRAYSIZE(name);
      // The index stays 0, because deleting a child moves the next one to the front.
      if (RegEnumKeyExW(opened.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::wstring child = key + L"\\" + name;
      DeleteKeyTree(root, child, view);
      if (KeyExists(root, child, view)) break;  // cannot be deleted: give up rather than loop
    }
  }
  // Fails when a child is left, since RegDeleteKeyExW refuses a key with subkeys. Callers get no
  // result and can check with KeyExists.
  RegDeleteKeyExW(root, key.c_str(), view, 0);
}

void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  UniqueHkey opened;
  if (OpenKey(root, key, KEY_SET_VALUE | view, opened) == ERROR_SUCCESS) RegDeleteValueW(opened.get(), name.c_str());
}

// Read for everyone and nothing else; protected, so that no inherited entry grants more.
bool CreateReadOnlyKey(HKEY root, const std::wstring& key, REGSAM view) {
  return SetKeyDacl(root, key, view, true, L"D:P(A;;KR;;;WD)");
}

// Opens an existing key and grants everyone full access, which lets later writes and deletes
// through.
bool UnlockKey(HKEY root, const std::wstring& key, REGSAM view) {
  return SetKeyDacl(root, key, view, false, L"D:(A;;KA;;;WD)");
}

}  // namespace kvxtest
