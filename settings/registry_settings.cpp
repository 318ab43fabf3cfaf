#include "settings/registry_settings.h"

#include <cstring>
#include <cwchar>

#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/run_log.h"
#include "settings/ini_store.h"
#include "settings/registry_log.h"

namespace {

// Registry key names hold at most 255 units; a smaller buffer would stop the enumeration at
// the first long name and leave that key and its parents behind.
constexpr DWORD kSubkeyNameCapacity = 256;

REGSAM registryView = 0;
uint64_t registryChanges = 0;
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

// Creates the key (with what is missing above it) in the current view and sets the value;
// the run's log hears of every key created and of the value's old and new data.
LONG SetRegistryValue(HKEY hive, const wchar_t* fullPath, const wchar_t* valueName, DWORD type, const void* data,
                      DWORD size) {
  SaveIniChangesBeforeRegistryChange();
  const size_t existing = ExistingKeyLength(hive, fullPath, registryView);
  // the log compares with the old value, which needs the right to read it
  const REGSAM access = KEY_WRITE | registryView | (IsRunLogging() ? KEY_QUERY_VALUE : 0);
  UniqueHkey key;
  LONG rc = RegCreateKeyExW(hive, fullPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS) {
    LogRegistryRefusal(L"creating the key", hive, fullPath, nullptr, rc);
    return rc;
  }
  LogCreatedKeys(hive, fullPath, registryView, existing);
  valueName = OrEmpty(valueName);
  LoggedValue before;
  ReadValueForLog(key.get(), valueName, before);
  rc = RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size);
  if (rc != ERROR_SUCCESS) {
    LogRegistryRefusal(L"writing the value", hive, fullPath, valueName, rc);
  } else {
    ++registryChanges;
    LogValueWritten(hive, fullPath, registryView, valueName, before, type, data, size);
  }
  return rc;
}

// Deletes one key that has no subkeys (in the given view); the log hears of it and its values.
bool DeleteOneKey(HKEY hive, const wchar_t* fullPath, REGSAM view) {
  SaveIniChangesBeforeRegistryChange();
  LoggedKey logged;
  ReadKeyForLog(hive, fullPath, view, logged);
  LONG rc = view ? RegDeleteKeyExW(hive, fullPath, view, 0) : RegDeleteKeyW(hive, fullPath);
  if (rc != ERROR_SUCCESS) return false;
  ++registryChanges;
  LogKeyDeleted(hive, fullPath, view, logged);
  return true;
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
      wchar_t child[kRegistryPathCapacity];
      if (!JoinPath(path, name, child, kRegistryPathCapacity)) continue;
      DeleteTreePass(hive, child);
    }
  }  // the key is closed before it is deleted
  if (DeleteOneKey(hive, path, 0)) ++deletedInPass;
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
  for (const wchar_t* part : parts) {
    if (!AppendBounded(fullPath, part, kRegistryPathCapacity)) {
      fullPath[0] = 0;
      return false;
    }
  }
  return true;
}

namespace {

// What an operation gives when no store serves it: while the INI file has switched the registry
// off (skipped), and when its key or path does not fit (unreachable: never a cut name, which
// would reach another setting).
template <typename Result>
struct Unserved {
  Result skipped;
  Result unreachable;
};

// The one place that decides which store serves a setting operation: onIni(iniKey) for the
// product key in INI mode, nothing while the registry is switched off, else
// onRegistry(fullKeyPath).
template <typename Result, typename OnIni, typename OnRegistry>
Result Routed(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, Unserved<Result> unserved, OnIni onIni,
              OnRegistry onRegistry) {
  switch (RouteFor(hive, settingPath)) {
    case Route::Ini: {
      wchar_t key[kIniKeyCapacity];
      if (!IniKeyFor(hive, settingPath, valueName, key)) return unserved.unreachable;
      return onIni(static_cast<const wchar_t*>(key));
    }
    case Route::Skip:
      return unserved.skipped;
    case Route::Registry:
      break;
  }
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return unserved.unreachable;
  return onRegistry(static_cast<const wchar_t*>(fullPath));
}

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

// The registry value whole, with its type; false when it is missing.
bool QueryValueWhole(HKEY key, const wchar_t* valueName, SettingValue& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    value.bytes.Clear();
    value.bytes.Grow(size + 1);  // never empty, so that the call gets a buffer
    LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, value.bytes.data, &size);
    if (rc == ERROR_MORE_DATA) continue;  // it grew meanwhile
    if (rc != ERROR_SUCCESS) return false;
    value.type = type;
    value.bytes.count = size;
    return true;
  }
  return false;
}

// Value names hold at most 16383 units.
constexpr DWORD kValueNameCapacity = 16384;

// A key only when it has no subkeys, or with everything below it. Nothing when it is missing.
void DeleteKeyRouted(HKEY hive, const wchar_t* settingPath, bool withSubkeys) {
  Routed<bool>(
      hive, settingPath, L"", {false, false},
      [&](const wchar_t*) {
        IniRemove(hive, OrEmpty(settingPath), L"");
        return true;
      },
      [&](const wchar_t* fullPath) {
        if (withSubkeys) {
          DeleteRegistryTree(hive, fullPath);
        } else if (fullPath[0]) {  // an empty path would name the hive itself
          DeleteOneKey(hive, fullPath, 0);  // a key that still has subkeys stays
        }
        return true;
      });
}

}  // namespace

int32_t ReadSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue) {
  return Routed<int32_t>(
      hive, settingPath, valueName, {defaultValue, defaultValue},
      [&](const wchar_t* key) {
        const wchar_t* text = IniFind(key);
        return text ? static_cast<int32_t>(static_cast<uint32_t>(ParseDecimal(text))) : defaultValue;
      },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        if (!OpenKeyForQuery(hive, fullPath, key)) return defaultValue;
        // Any value of at most 4 bytes is taken as it lies over the default, whatever its type.
        int32_t value = defaultValue;
        DWORD size = sizeof(value);
        LONG rc = RegQueryValueExW(key.get(), OrEmpty(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                   &size);
        return rc != ERROR_SUCCESS || size == 0 ? defaultValue : value;
      });
}

int32_t ReadSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue) {
  return ReadSettingInt(HKEY_CURRENT_USER, settingPath, valueName, defaultValue);
}

bool ReadSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity) {
  if (capacity <= 0) return false;
  defaultText = OrEmpty(defaultText);
  // what the buffer holds unless a value is read (a default too long for it: the empty text)
  if (!CopyBounded(buffer, defaultText, capacity)) buffer[0] = 0;
  return Routed<bool>(
      hive, settingPath, valueName, {true, false},
      [&](const wchar_t* key) {
        const wchar_t* text = IniFind(key);
        return !text || CopyBounded(buffer, text, capacity);
      },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        DWORD size = static_cast<DWORD>(capacity) * sizeof(wchar_t);
        if (OpenKeyForQuery(hive, fullPath, key) &&
            RegQueryValueExW(key.get(), OrEmpty(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size) == ERROR_SUCCESS) {
          // the stored text need not carry its terminator, but must fit with one
          DWORD end = size / sizeof(wchar_t);
          if (end > 0 && buffer[end - 1] == 0) --end;
          if (end < static_cast<DWORD>(capacity)) {
            buffer[end] = 0;
            return true;
          }
        }
        // a failed query may have written into it
        if (!CopyBounded(buffer, defaultText, capacity)) buffer[0] = 0;
        return false;
      });
}

bool ReadSettingText(const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity) {
  return ReadSettingText(HKEY_CURRENT_USER, settingPath, valueName, buffer, defaultText, capacity);
}

bool ReadSettingTextWhole(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text) {
  SetText(text, L"");
  return Routed<bool>(
      hive, settingPath, valueName, {true, false},
      [&](const wchar_t* key) {
        const wchar_t* found = IniFind(key);
        if (found) SetText(text, found);
        return found != nullptr;
      },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        if (OpenKeyForQuery(hive, fullPath, key) && QueryTextWhole(key.get(), OrEmpty(valueName), text)) return true;
        SetText(text, L"");
        return false;
      });
}

bool ReadSettingTextWhole(const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text) {
  return ReadSettingTextWhole(HKEY_CURRENT_USER, settingPath, valueName, text);
}

LONG WriteSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t value) {
  return Routed<LONG>(
      hive, settingPath, valueName, {ERROR_SUCCESS, ERROR_INVALID_NAME},
      [&](const wchar_t* key) {
        // stored unsigned: -1 is the text 4294967295, which reads back as -1
        wchar_t text[20];
        IntToDecimal(static_cast<int64_t>(static_cast<uint32_t>(value)), text, 20);
        IniSet(key, text, IniValueKind::Plain);
        return static_cast<LONG>(ERROR_SUCCESS);
      },
      [&](const wchar_t* fullPath) {
        DWORD data = static_cast<DWORD>(value);
        return SetRegistryValue(hive, fullPath, valueName, REG_DWORD, &data, sizeof(data));
      });
}

LONG WriteSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t value) {
  return WriteSettingInt(HKEY_CURRENT_USER, settingPath, valueName, value);
}

LONG WriteSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text) {
  text = OrEmpty(text);
  return Routed<LONG>(
      hive, settingPath, valueName, {ERROR_SUCCESS, ERROR_INVALID_NAME},
      [&](const wchar_t* key) {
        IniSet(key, text, IniValueKind::Quoted);
        return static_cast<LONG>(ERROR_SUCCESS);
      },
      [&](const wchar_t* fullPath) {
        size_t length = wcslen(text);
        if (length >= (MAXDWORD / sizeof(wchar_t)) - 1) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        // the size includes the terminator
        return SetRegistryValue(hive, fullPath, valueName, REG_SZ, text,
                                static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
      });
}

LONG WriteSettingText(const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text) {
  return WriteSettingText(HKEY_CURRENT_USER, settingPath, valueName, text);
}

bool ReadSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, SettingValue& value) {
  value.type = REG_NONE;
  value.bytes.Clear();
  const bool read = Routed<bool>(
      hive, settingPath, valueName, {false, false},
      [&](const wchar_t* key) { return IniFindValue(key, value.type, value.bytes); },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        return OpenKeyForQuery(hive, fullPath, key) && QueryValueWhole(key.get(), OrEmpty(valueName), value);
      });
  if (!read) {
    value.type = REG_NONE;
    value.bytes.Clear();
  }
  return read;
}

LONG WriteSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, DWORD type, const void* data,
                       DWORD size) {
  return Routed<LONG>(
      hive, settingPath, valueName, {ERROR_SUCCESS, ERROR_INVALID_NAME},
      [&](const wchar_t* key) {
        IniSetValue(key, type, data, size);
        return static_cast<LONG>(ERROR_SUCCESS);
      },
      [&](const wchar_t* fullPath) {
        // A text without its terminator gets one from the system when the unit after the data
        // happens to be zero: from a copy followed by a non-zero unit it is written as it was.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        if (text && size >= sizeof(wchar_t) && (bytes[size - 1] != 0 || bytes[size - 2] != 0)) {
          DynArray<uint8_t> copy(static_cast<uint64_t>(size) + 2);
          std::memcpy(copy.data, data, size);
          copy.data[size] = copy.data[size + 1] = 0xFF;
          return SetRegistryValue(hive, fullPath, valueName, type, copy.data, size);
        }
        return SetRegistryValue(hive, fullPath, valueName, type, data, size);
      });
}

bool ListSettingValues(HKEY hive, const wchar_t* settingPath, StringList& names) {
  return Routed<bool>(
      hive, settingPath, L"", {false, false},
      [&](const wchar_t*) { return IniNamesUnder(hive, OrEmpty(settingPath), names); },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        if (RegOpenKeyExW(hive, fullPath, 0, KEY_QUERY_VALUE | registryView, key.put()) != ERROR_SUCCESS) return false;
        DynArray<wchar_t> name(kValueNameCapacity);
        for (DWORD index = 0;; ++index) {
          DWORD length = kValueNameCapacity;
          if (RegEnumValueW(key.get(), index, name.data, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
          name.data[length] = 0;
          AddString(names, name.data);
        }
        return true;
      });
}

bool ListRegistrySubkeys(HKEY hive, const wchar_t* settingPath, StringList& names) {
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath)) return false;
  UniqueHkey key;
  if (RegOpenKeyExW(hive, fullPath, 0, KEY_ENUMERATE_SUB_KEYS | registryView, key.put()) != ERROR_SUCCESS) return false;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kSubkeyNameCapacity];
    DWORD length = kSubkeyNameCapacity;
    if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    AddString(names, name);
  }
  return true;
}

void DeleteSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName) {
  Routed<bool>(
      hive, settingPath, valueName, {false, false},
      [&](const wchar_t*) {
        IniRemove(hive, OrEmpty(settingPath), OrEmpty(valueName));
        return true;
      },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        const REGSAM access = KEY_WRITE | (IsRunLogging() ? KEY_QUERY_VALUE : 0);
        if (RegOpenKeyExW(hive, fullPath, 0, access, key.put()) != ERROR_SUCCESS) return false;
        const wchar_t* name = OrEmpty(valueName);
        LoggedValue before;
        ReadValueForLog(key.get(), name, before);
        SaveIniChangesBeforeRegistryChange();
        if (RegDeleteValueW(key.get(), name) != ERROR_SUCCESS) return false;
        ++registryChanges;
        LogValueDeleted(hive, fullPath, 0, name, before);
        return true;
      });
}

void DeleteSettingValue(const wchar_t* settingPath, const wchar_t* valueName) {
  DeleteSettingValue(HKEY_CURRENT_USER, settingPath, valueName);
}

void DeleteSettingKey(HKEY hive, const wchar_t* settingPath) { DeleteKeyRouted(hive, settingPath, false); }

void DeleteSettingTree(HKEY hive, const wchar_t* settingPath) { DeleteKeyRouted(hive, settingPath, true); }

bool SettingKeyExists(HKEY hive, const wchar_t* settingPath) {
  return Routed<bool>(
      hive, settingPath, L"", {false, false},
      [&](const wchar_t*) { return IniAnyUnder(hive, OrEmpty(settingPath)); },
      [&](const wchar_t* fullPath) {
        UniqueHkey key;
        return RegOpenKeyExW(hive, fullPath, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
      });
}

uint64_t RegistryChangeCount() { return registryChanges; }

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

void DeleteSettingKeyInView(HKEY hive, const wchar_t* settingPath, REGSAM viewBits) {
  // the INI store has no views; and the INI decision must be made before the switch is asked
  if (viewBits == 0 || IniHandles(hive, settingPath)) {
    DeleteSettingKey(hive, settingPath);
    return;
  }
  if (!IsRegistryIntegrationOn()) return;
  wchar_t fullPath[kRegistryPathCapacity];
  if (!BuildRegistryPath(hive, settingPath, fullPath) || fullPath[0] == 0) return;
  // a missing key, or one that still has subkeys, is left alone
  DeleteOneKey(hive, fullPath, viewBits & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
}
