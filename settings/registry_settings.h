#pragma once
// Every registry access of the program. Setting paths below HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE are relative to the product key Software\Kolvex unless they begin with
// a backslash (then absolute below the hive); other hives take the path unchanged. In INI
// mode the product key is served by the INI store, and the INI file can switch every other
// registry access off. Forms without a hive mean HKEY_CURRENT_USER.
#include <windows.h>
#include <cstdint>

#include "core/dyn_array.h"
#include "settings/text_reader.h"

constexpr int kRegistryPathCapacity = 512;  // full key paths hold at most 511 units

// The full key path below the hive; false when it would not fit 511 units.
bool BuildRegistryPath(HKEY hive, const wchar_t* settingPath, wchar_t* fullPath /* 512 units */);

// The value, or the default when the key, the value or its size (more than 4 bytes) fails.
int32_t ReadSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue);
int32_t ReadSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t defaultValue);

// True when the value was read or the call was served without the registry. The buffer
// always holds a terminated text: the value, or the default on failure. A value that does not
// fit the buffer whole is not read (a cut text could name another file).
bool ReadSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity);
bool ReadSettingText(const wchar_t* settingPath, const wchar_t* valueName, wchar_t* buffer,
                     const wchar_t* defaultText, int capacity);

// The whole text, however long: a value that would not fit a fixed buffer is still read (an
// owner's identifier of any length is another program's, and is given back whole). False, with
// an empty text, when the key or value is missing.
bool ReadSettingTextWhole(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text);
bool ReadSettingTextWhole(const wchar_t* settingPath, const wchar_t* valueName, DynArray<wchar_t>& text);

// Windows error code, 0 on success (ERROR_INVALID_NAME for a path past 511 units).
LONG WriteSettingInt(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, int32_t value);
LONG WriteSettingInt(const wchar_t* settingPath, const wchar_t* valueName, int32_t value);
LONG WriteSettingText(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text);
LONG WriteSettingText(const wchar_t* settingPath, const wchar_t* valueName, const wchar_t* text);

// A value as the registry holds it: its type and its bytes, whatever the type. In INI mode the
// store keeps the type with the value (IniSetValue), and the value reads back as written.
struct SettingValue {
  DWORD type = REG_NONE;
  DynArray<uint8_t> bytes;
};
// False, with an empty value, when the key or value is missing (or the registry is switched off).
bool ReadSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, SettingValue& value);
LONG WriteSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, DWORD type, const void* data,
                       DWORD size);
// Adds the names of the key's values to the list, the default value as an empty name; false
// when the key is missing. In INI mode every entry below the key counts, named by the rest of
// its INI key (a subkey's entries with the subkey's name before theirs).
bool ListSettingValues(HKEY hive, const wchar_t* settingPath, StringList& names);

// Adds the names of the key's subkeys in the registry, whatever the store (for a walk over what
// setups in registry mode left there); false when the key is missing.
bool ListRegistrySubkeys(HKEY hive, const wchar_t* settingPath, StringList& names);

// Deletions do nothing when the key or value is missing.
void DeleteSettingValue(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName);
void DeleteSettingValue(const wchar_t* settingPath, const wchar_t* valueName);
void DeleteSettingKey(HKEY hive, const wchar_t* settingPath);   // only a key without subkeys goes
void DeleteSettingTree(HKEY hive, const wchar_t* settingPath);  // the key with everything below it
bool SettingKeyExists(HKEY hive, const wchar_t* settingPath);

// While it exists, keys are opened for a query or created in the given registry view
// (KEY_WOW64_32KEY, or 0 for the default view); the view before it comes back when it goes, on
// every path. Deletions and the existence test always use the default view.
class ScopedRegistryView {
 public:
  explicit ScopedRegistryView(REGSAM viewBits);
  ~ScopedRegistryView();
  ScopedRegistryView(const ScopedRegistryView&) = delete;
  ScopedRegistryView& operator=(const ScopedRegistryView&) = delete;

 private:
  REGSAM previous_;
};

// How many registry writes and deletions have succeeded in this run: a caller that tells the
// shell of changed associations does so only when something changed.
uint64_t RegistryChangeCount();

// Deletes a key with all its subkeys in repeated depth-first passes.
void DeleteRegistryTree(HKEY hive, const wchar_t* fullKeyPath);

// DeleteSettingKey in a chosen registry view (KEY_WOW64_32KEY or 0): removes a copy that was
// written in that view. Keys served by the INI store, and view 0, behave exactly as
// DeleteSettingKey; only a key without subkeys goes.
void DeleteSettingKeyInView(HKEY hive, const wchar_t* settingPath, REGSAM viewBits);
