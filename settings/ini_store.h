#pragma once
// The INI-mode settings store: Kolvex.ini beside the program or in the data folder serves the
// product key of both hives in place of the registry. Its entries live in memory and are
// written back at the end of the run.
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "core/dyn_array.h"
#include "settings/text_reader.h"

enum class IniValueKind : int { Plain = 0, Quoted = 1, Binary = 2 };

struct IniEntry {
  wchar_t* key;    // owned
  wchar_t* value;  // owned
  IniValueKind kind;
};

constexpr int kIniKeyCapacity = 1024;
constexpr HKEY kIniNoHive = nullptr;  // the internal hive of the Global entries

bool IniHandles(HKEY hive, const wchar_t* settingPath);
// The INI key of a value: the hive's prefix, the setting path and the value name, joined by
// backslashes. False when it does not fit whole (1023 units), so that a cut key never stands in
// for another, longer one.
[[nodiscard]] bool BuildIniKey(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* key /* 1024 */);
const wchar_t* IniFind(const wchar_t* key);  // null when absent
void IniSet(const wchar_t* key, const wchar_t* value, IniValueKind kind);
void IniRemove(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName);
bool IniAnyUnder(HKEY hive, const wchar_t* settingPath);

// A registry value of any type in the store: a REG_DWORD of 4 bytes as a number, a REG_SZ of
// one terminated text without line breaks as a quoted text, anything else in the binary form,
// the bytes in hex after "bin:", with the type and a colon before them unless it is REG_BINARY.
void IniSetValue(const wchar_t* key, DWORD type, const void* data, DWORD size);
// False when the key is absent or its binary form is damaged.
bool IniFindValue(const wchar_t* key, DWORD& type, DynArray<uint8_t>& bytes);
// Adds to the list the rest of the INI key of each entry below the key's path (MakeIniKey with
// an empty value name); false when there is none.
bool IniNamesUnder(HKEY hive, const wchar_t* settingPath, StringList& names);

void LoadIniSettings();
// True when the file was written. It is written to a temporary name beside it and then
// moved over the old file, so a failed save keeps the old file whole; after memory ran out
// while the file was read, nothing is written back.
bool SaveIniSettings();
// The store keeps the file ahead of the registry: what changed in it since the last save is
// saved before the registry changes (every registry write and deletion of the settings
// operations asks first), so that what setup remembers in the file is there before the class
// key it concerns changes, whatever ends the run. Callers never save for that themselves.
void SaveIniChangesBeforeRegistryChange();
void ReleaseIniSettings();

bool IsIniMode();  // decided (the file loaded) when that has not happened yet
const wchar_t* IniFilePath();  // the INI file in use, empty in registry mode
const IniEntry* IniEntries(size_t& count);  // the store in the order of loading and insertion
// Global\Integration of the INI file: false when it switches every registry access outside the
// product key off (class keys, shortcuts and all). Decided by the INI file, which it loads when
// that has not happened yet; true in registry mode.
bool IsRegistryIntegrationOn();
// Whether what is written to the store now is still there for a later run: in the registry
// always; in INI mode only while the file is written back (not with Global\SaveSettings=0, nor
// after a load that ran out of memory).
bool IsStoreKeptForLaterRuns();

// Counts the changes of which store serves the product key (a load, a release, a
// ScopedRegistryStore beginning or ending): what a caller learned of the store before, it must
// ask again once this has changed.
uint32_t SettingsStoreGeneration();

// While it exists, the product key is served by the registry, with registry integration on,
// whatever the INI file says: for taking back what setups in registry mode left there when the
// installation has moved into its settings file since. The INI store stays loaded and serves
// again once the scope ends.
class ScopedRegistryStore {
 public:
  ScopedRegistryStore();
  ~ScopedRegistryStore();
  ScopedRegistryStore(const ScopedRegistryStore&) = delete;
  ScopedRegistryStore& operator=(const ScopedRegistryStore&) = delete;

 private:
  bool previous_;
};

void HeapSortElements(void* elements, size_t count, size_t elementSize,
                      int (*compare)(const void*, const void*));

