#include "settings/registry_settings.h"

#include <cwchar>

#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "settings/ini_store.h"

namespace {

// Registry key names hold at most 255 units; a smaller buffer would stop the enumeration at
// the first long name and leave that key and its parents behind.
constexpr DWORD kSubkeyNameCapacity = 256;

REGSAM registryView = 0;
// Keys deleted by the current pass of DeleteRegistryTree (not re-entrant).
int deletedInPass = 0;

bool IsProductHive(HKEY hive) { return hive == HKEY_CURRENT_USER || hive == HKEY_LOCAL_MACHINE; }

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

// Which store answers a setting operation: the INI store for the product key in INI mode,
// nobody while the INI file has switched the registry off, else the registry.
enum class Route { Ini, Skip, Registry };

Route RouteFor(HKEY hive, const wchar_t* settingPath) {
  if (IniHandles(hive, settingPath)) return Route::Ini;
  if (!IsRegistryIntegrationOn()) return Route::Skip;
  return Route::Registry;
}

// The INI key of a setting; false when it does not fit, so that a cut key can never reach
// (or remove) the entries of another, longer key.
bool IniKeyFor(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* key) {
  return BuildIniKey(hive, OrEmpty(settingPath), OrEmpty(valueName), key);
}

bool OpenKeyForQuery(HKEY hive, const wchar_t* fullPath, UniqueHkey& key) {
  return RegOpenKeyExW(hive, fullPath, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | registryView,
                       key.put()) == ERROR_SUCCESS;
}

LONG CreateKeyForWrite(HKEY hive, const wchar_t* settingPath, UniqueHkey& key) {
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return ERROR_INVALID_NAME;
  return RegCreateKeyExW(hive, fullPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | registryView,
                         nullptr, key.put(), nullptr);
}

void DeleteTreePass(HKEY hive, const wchar_t* path) {
  if (!path[0]) return;
  {
    UniqueHkey key;
    if (RegOpenKeyExW(hive, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
      wchar_t name[kSubkeyNameCapacity];
      DWORD nameSize = kSubkeyNameCapacity;
      if (RegEnumKeyExW(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      // A child path past the limit is not followed; its parent then stays.
      size_t pathLength = wcslen(path);
      if (pathLength + 1 + nameSize >= static_cast<size_t>(kRegistryPathCapacity)) continue;
      wchar_t child[kRegistryPathCapacity];
      wmemcpy(child, path, pathLength);
      child[pathLength] = L'\\';
      wmemcpy(child + pathLength + 1, name, nameSize);
      child[pathLength + 1 + nameSize] = 0;
      DeleteTreePass(hive, child);
    }
  }  // the key is closed before it is deleted
  if (RegDeleteKeyW(hive, path) == ERROR_SUCCESS) ++deletedInPass;
}

}  // namespace

bool BuildRegistryPath(HKEY hive, const wchar_t* settingPath, wchar_t* fullPath) {
  settingPath = OrEmpty(settingPath);
  fullPath[0] = 0;
  const wchar_t* parts[3] = {settingPath, L"", L""};
  if (IsProductHive(hive)) {
    if (settingPath[0] == L'\\') {
      parts[0] = settingPath + 1;  // absolute below the hive
    } else {
      parts[0] = kProductKey;
      parts[1] = settingPath[0] ? L"\\" : L"";
      parts[2] = settingPath;
    }
  }
  size_t length = 0;
  for (const wchar_t* part : parts) length += wcslen(part);
  if (length >= static_cast<size_t>(kRegistryPathCapacity)) return false;
  wchar_t* end = fullPath;
  for (const wchar_t* part : parts) {
    size_t n = wcslen(part);
    wmemcpy(end, part, n);
    end += n;
  }
  *end = 0;
  return true;
}

int32_t ReadSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) return defaultValue;
      const wchar_t* text = IniFind(key);
      if (!text) return defaultValue;
      return static_cast<int32_t>(static_cast<uint32_t>(ParseDecimal(text)));
    }
    case Route::Skip:
      return defaultValue;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return defaultValue;
  UniqueHkey key;
  if (!OpenKeyForQuery(hive, fullPath, key)) return defaultValue;
  // Any value of at most 4 bytes is taken as it lies over the default, whatever its type.
  int32_t value = defaultValue;
  DWORD size = sizeof(value);
  LONG rc = RegQueryValueExW(key.get(), OrEmpty(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size);
  if (rc != ERROR_SUCCESS || size == 0) return defaultValue;
  return value;
}

int32_t ReadSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue) {
  return ReadSettingInt(HKEY_CURRENT_USER, settingPath, valueName, defaultValue);
}

bool ReadSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity) {
  if (capacity <= 0) return false;
  defaultText = OrEmpty(defaultText);
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) {
        CopyBounded(buffer, defaultText, capacity);
        return false;
      }
      const wchar_t* text = IniFind(key);
      CopyBounded(buffer, text ? text : defaultText, capacity);
      return true;
    }
    case Route::Skip:
      CopyBounded(buffer, defaultText, capacity);
      return true;
    case Route::Registry:
      break;
  }
  CopyBounded(buffer, defaultText, capacity);
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return false;
  UniqueHkey key;
  if (OpenKeyForQuery(hive, fullPath, key)) {
    DWORD size = static_cast<DWORD>(capacity) * sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), OrEmpty(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS) {
      // the stored text need not carry its terminator
      DWORD end = size / sizeof(wchar_t);
      if (end > static_cast<DWORD>(capacity - 1)) end = static_cast<DWORD>(capacity - 1);
      buffer[end] = 0;
      return true;
    }
  }
  CopyBounded(buffer, defaultText, capacity);
  return false;
}

bool ReadSettingText(const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity) {
  return ReadSettingText(HKEY_CURRENT_USER, settingPath, valueName, buffer, defaultText, capacity);
}

namespace {

void SetText(DynArray<wchar_t>& text, const wchar_t* value) {
  size_t length = wcslen(value);
  text.Clear();
  text.Grow(length + 1);
  wmemcpy(text.data, value, length + 1);
}

// The registry value whole into text; false when it is missing.
bool QueryTextWhole(HKEY key, const wchar_t* valueName, DynArray<wchar_t>& text) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    // any type is read as text, as ReadSettingText reads it
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    text.Clear();
    text.Grow(size / sizeof(wchar_t) + 1);
    LONG rc = RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data), &size);
    if (rc == ERROR_MORE_DATA) continue;  // it grew meanwhile
    if (rc != ERROR_SUCCESS) return false;
    text.data[size / sizeof(wchar_t)] = 0;  // the stored text need not carry its terminator
    return true;
  }
  return false;
}

}  // namespace

bool ReadSettingTextWhole(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text) {
  SetText(text, L"");
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) return false;
      const wchar_t* found = IniFind(key);
      if (!found) return false;
      SetText(text, found);
      return true;
    }
    case Route::Skip:
      return true;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return false;
  UniqueHkey key;
  if (!OpenKeyForQuery(hive, fullPath, key) || !QueryTextWhole(key.get(), OrEmpty(valueName), text)) {
    SetText(text, L"");
    return false;
  }
  return true;
}

bool ReadSettingTextWhole(const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text) {
  return ReadSettingTextWhole(HKEY_CURRENT_USER, settingPath, valueName, text);
}

LONG WriteSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t value) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) return ERROR_INVALID_NAME;
      // stored unsigned: -1 is the text 4294967295, which reads back as -1
      wchar_t text[20];
      IntToDecimal(static_cast<int64_t>(static_cast<uint32_t>(value)), text, 20);
      IniSet(key, text, IniValueKind::Plain);
      return ERROR_SUCCESS;
    }
    case Route::Skip:
      return ERROR_SUCCESS;
    case Route::Registry:
      break;
  }
  UniqueHkey key;
  LONG rc = CreateKeyForWrite(hive, settingPath, key);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD data = static_cast<DWORD>(value);
  return RegSetValueExW(key.get(), OrEmpty(valueName), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                        sizeof(data));
}

LONG WriteSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t value) {
  return WriteSettingInt(HKEY_CURRENT_USER, settingPath, valueName, value);
}

LONG WriteSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text) {
  text = OrEmpty(text);
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) return ERROR_INVALID_NAME;
      IniSet(key, text, IniValueKind::Quoted);
      return ERROR_SUCCESS;
    }
    case Route::Skip:
      return ERROR_SUCCESS;
    case Route::Registry:
      break;
  }
  size_t length = wcslen(text);
  if (length >= (MAXDWORD / sizeof(wchar_t)) - 1) return ERROR_INVALID_PARAMETER;
  UniqueHkey key;
  LONG rc = CreateKeyForWrite(hive, settingPath, key);
  if (rc != ERROR_SUCCESS) return rc;
  // the size includes the terminator
  return RegSetValueExW(key.get(), OrEmpty(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
}

LONG WriteSettingText(const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text) {
  return WriteSettingText(HKEY_CURRENT_USER, settingPath, valueName, text);
}

void DeleteSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini:
      IniRemove(hive, OrEmpty(settingPath), OrEmpty(valueName));
      return;
    case Route::Skip:
      return;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return;
  UniqueHkey key;
  if (RegOpenKeyExW(hive, fullPath, 0, KEY_WRITE, key.put()) == ERROR_SUCCESS)
    RegDeleteValueW(key.get(), OrEmpty(valueName));
}

void DeleteSettingValue(const wchar_t* settingPath, const wchar_t* valueName) {
  DeleteSettingValue(HKEY_CURRENT_USER, settingPath, valueName);
}

// A key only when it has no subkeys, or with everything below it. Nothing when it is missing.
static void DeleteKeyRouted(HKEY hive, const wchar_t* settingPath, bool withSubkeys) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini:
      IniRemove(hive, OrEmpty(settingPath), L"");
      return;
    case Route::Skip:
      return;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return;
  if (withSubkeys) {
    DeleteRegistryTree(hive, fullPath);
  } else if (fullPath[0]) {  // an empty path would name the hive itself
    RegDeleteKeyW(hive, fullPath);  // a key that still has subkeys stays
  }
}

void DeleteSettingKey(HKEY hive, const wchar_t* settingPath) { DeleteKeyRouted(hive, settingPath, false); }

void DeleteSettingTree(HKEY hive, const wchar_t* settingPath) { DeleteKeyRouted(hive, settingPath, true); }

bool SettingKeyExists(HKEY hive, const wchar_t* settingPath) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini:
      return IniAnyUnder(hive, OrEmpty(settingPath));
    case Route::Skip:
      return false;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return false;
  UniqueHkey key;
  return RegOpenKeyExW(hive, fullPath, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
}

ScopedRegistryView::ScopedRegistryView(REGSAM viewBits) : previous_(registryView) { registryView = viewBits; }

ScopedRegistryView::~ScopedRegistryView() { registryView = previous_; }

void DeleteRegistryTree(HKEY hive, const wchar_t* fullKeyPath) {
  // Subkeys vanish while they are enumerated and shift the indexes: repeat until a pass
  // deletes nothing (the tree is gone, or what remains cannot be deleted).
  do {
    deletedInPass = 0;
    DeleteTreePass(hive, OrEmpty(fullKeyPath));
  } while (deletedInPass != 0);
}
