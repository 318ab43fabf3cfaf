#include "integration/installation_memory.h"

#include <cwchar>

#include "core/path_string.h"
#include "core/product_names.h"
#include "integration/integration_options.h"
#include "settings/ini_store.h"

namespace {

constexpr int kMemoryPathCapacity = 128;
// HKEY_LOCAL_MACHINE is the home; HKEY_CURRENT_USER where setups before it remembered
const HKEY kMachineHome = HKEY_LOCAL_MACHINE;
const HKEY kAccountHome = HKEY_CURRENT_USER;

// Setup\<subject>[\<group>] below the product key; false when it does not fit (never cut: a cut
// path would name another subject's memory).
bool MemoryPath(const wchar_t* subject, const wchar_t* group, wchar_t* path) {
  if (!subject[0]) return false;
  const int written = group ? swprintf(path, kMemoryPathCapacity, L"Setup\\%ls\\%ls", subject, group)
                            : swprintf(path, kMemoryPathCapacity, L"Setup\\%ls", subject);
  return written > 0 && written < kMemoryPathCapacity;
}

// Whether anything is remembered at all, in either home, in the store that serves now: asked
// once, so that a machine where nothing was set up costs no look at each subject. Any
// remembering, and any change of the store, asks again.
struct Presence {
  bool known = false;
  bool something = false;
  uint32_t generation = 0;
} presence;

bool AnythingRemembered() {
  if (!presence.known || presence.generation != SettingsStoreGeneration()) {
    presence.something = SettingKeyExists(kMachineHome, L"Setup") || SettingKeyExists(kAccountHome, L"Setup");
    presence.generation = SettingsStoreGeneration();
    presence.known = true;
  }
  return presence.something;
}

// What was just remembered is there, in the store that serves now; a refused write leaves the
// presence to be looked at again.
LONG Remembered(LONG result) {
  if (result == ERROR_SUCCESS) {
    presence = {true, true, SettingsStoreGeneration()};
  } else {
    presence.known = false;
  }
  return result;
}

// The one place a subject's memory is read from: the machine's home as soon as it holds any;
// null when nothing is remembered anywhere.
HKEY RecallHome(const wchar_t* path) {
  if (!AnythingRemembered()) return nullptr;
  return SettingKeyExists(kMachineHome, path) ? kMachineHome : kAccountHome;
}

// What a setup remembers of one class key, in the order it is remembered.
constexpr const wchar_t* kClassKeyValues[] = {kMemoryExisted, kMemoryOwner, kMemoryNewFileShort,
                                              kMemoryNewFileExisted};

void MoveValue(const wchar_t* from, const wchar_t* to, const wchar_t* name) {
  SettingValue value;
  if (!ReadSettingValue(kAccountHome, from, name, value)) return;
  if (WriteSettingValue(kMachineHome, to, name, value.type, value.bytes.data,
                        static_cast<DWORD>(value.bytes.count)) == ERROR_SUCCESS)
    DeleteSettingValue(kAccountHome, from, name);
}

// One class key's memory from the account to the machine; the account's choice (Set) stays.
void MoveClassKeyMemory(const wchar_t* classKey) {
  wchar_t path[kMemoryPathCapacity];
  wchar_t groupPath[kMemoryPathCapacity];
  if (!MemoryPath(classKey, nullptr, path) || !MemoryPath(classKey, kMemoryNewFileValues, groupPath)) return;
  if (ReadSettingInt(kAccountHome, path, kMemoryExisted, -1) < 0 || SettingKeyExists(kMachineHome, path)) return;
  // the values of the new-file entry first and the marks last, so that a move ended midway
  // leaves the account's copy whole where the machine's is not
  StringList names;
  ListSettingValues(kAccountHome, groupPath, names);
  while (const wchar_t* name = NextString(names)) MoveValue(groupPath, groupPath, name);
  DeleteSettingKey(kAccountHome, groupPath);
  for (size_t i = sizeof(kClassKeyValues) / sizeof(kClassKeyValues[0]); i-- > 0;)
    MoveValue(path, path, kClassKeyValues[i]);
}

}  // namespace

bool CanRemember() { return IsStoreKeptForLaterRuns(); }

LONG RememberNumber(const wchar_t* subject, const wchar_t* name, int32_t value) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path)) return ERROR_INVALID_NAME;
  return Remembered(WriteSettingInt(kMachineHome, path, name, value));
}

LONG RememberText(const wchar_t* subject, const wchar_t* name, const wchar_t* text) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path)) return ERROR_INVALID_NAME;
  return Remembered(WriteSettingText(kMachineHome, path, name, text));
}

LONG RememberValue(const wchar_t* subject, const wchar_t* group, const wchar_t* name, const SettingValue& value) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, group, path)) return ERROR_INVALID_NAME;
  return Remembered(
      WriteSettingValue(kMachineHome, path, name, value.type, value.bytes.data, static_cast<DWORD>(value.bytes.count)));
}

void ForgetValue(const wchar_t* subject, const wchar_t* name) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path)) return;
  DeleteSettingValue(kMachineHome, path, name);
}

void ForgetGroup(const wchar_t* subject, const wchar_t* group) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, group, path)) return;
  DeleteSettingTree(kMachineHome, path);
}

int32_t RecallNumber(const wchar_t* subject, const wchar_t* name, int32_t missing) {
  wchar_t path[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path)) return missing;
  const HKEY home = RecallHome(path);
  return home ? ReadSettingInt(home, path, name, missing) : missing;
}

bool RecallText(const wchar_t* subject, const wchar_t* name, DynArray<wchar_t>& text) {
  wchar_t path[kMemoryPathCapacity];
  const HKEY home = MemoryPath(subject, nullptr, path) ? RecallHome(path) : nullptr;
  if (home) return ReadSettingTextWhole(home, path, name, text);
  text.Clear();
  text.Push(L'\0');
  return false;
}

bool RecallNames(const wchar_t* subject, const wchar_t* group, StringList& names) {
  wchar_t path[kMemoryPathCapacity];
  wchar_t groupPath[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path) || !MemoryPath(subject, group, groupPath)) return false;
  const HKEY home = RecallHome(path);
  return home && ListSettingValues(home, groupPath, names);
}

bool RecallValue(const wchar_t* subject, const wchar_t* group, const wchar_t* name, SettingValue& value) {
  wchar_t path[kMemoryPathCapacity];
  wchar_t groupPath[kMemoryPathCapacity];
  if (!MemoryPath(subject, nullptr, path) || !MemoryPath(subject, group, groupPath)) return false;
  const HKEY home = RecallHome(path);
  if (home) return ReadSettingValue(home, groupPath, name, value);
  value.type = REG_NONE;
  value.bytes.Clear();
  return false;
}

bool IsRememberedValue(const wchar_t* settingPath, const wchar_t* name) {
  // Setup\<subject>\<value> or Setup\<subject>\ShellNewValues\<value>
  if (CompareNoCaseN(settingPath, L"Setup\\", 6) != 0) return false;
  const wchar_t* subject = settingPath + 6;
  if (CompareNoCase(subject, kMemoryShortcuts) == 0) return true;
  if (subject[0] != L'.') return false;  // class keys: extensions, volume names, .rev
  const wchar_t* rest = wcschr(subject, L'\\');
  if (rest) return CompareNoCase(rest + 1, kMemoryNewFileValues) == 0;
  for (const wchar_t* remembered : kClassKeyValues) {
    if (CompareNoCase(name, remembered) == 0) return true;
  }
  return false;
}

void MoveAccountMemoryHome() {
  // an account that never ran setup before has nothing to move: one look
  if (!SettingKeyExists(kAccountHome, L"Setup")) return;
  for (int row = 0; row < kArchiveTypeCount; ++row) ForEachArchiveExtension(row, MoveClassKeyMemory);
  for (unsigned n = 0; n < kVolumesAssociated; ++n) {
    wchar_t volume[8];
    VolumeName(n, volume);
    MoveClassKeyMemory(volume);
  }
  MoveClassKeyMemory(kRevExtension);
  presence.known = false;
}
