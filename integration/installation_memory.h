#pragma once
// What setup remembers in order to give back what it changed for every user: of each class
// key it takes over (an archive type, an old volume name, .rev) whether the key existed, its
// default value and its new-file entry; of each account that got a program group in its own
// profile, where that group is.
//
// Its home is the machine's store, Setup\<subject> below the product key of HKEY_LOCAL_MACHINE
// (in INI mode the settings file beside the program, which every account reads), so that the
// uninstall of any administrator or of the system account gives it all back. Setups before
// this home kept it in the account that ran them, Setup\<subject> below the product key of
// HKEY_CURRENT_USER: that is still recalled, and the next setup in that account moves it home.
// A subject's memory is read from one place only: the machine's when it holds any of it.
#include <windows.h>

#include <cstdint>

#include "core/dyn_array.h"
#include "settings/registry_settings.h"
#include "settings/text_reader.h"

// The values remembered of a class key.
constexpr wchar_t kMemoryExisted[] = L"Exist";              // DWORD 1 when the class key existed
constexpr wchar_t kMemoryOwner[] = L"Type";                 // its default value then
constexpr wchar_t kMemoryNewFileShort[] = L"ShellNew";      // the short form earlier versions read
constexpr wchar_t kMemoryNewFileExisted[] = L"ShellNewExist";  // DWORD 1 when its ShellNew key existed
constexpr wchar_t kMemoryNewFileValues[] = L"ShellNewValues";  // group: that key's values, whole
// The shortcuts and program groups setup made, in the folders every user sees and in accounts'
// own profiles (which another account's uninstall finds nowhere else): one value a path, 1 for
// a program group's folder, 0 for a shortcut file; the value kMemoryShortcutsComplete = 1 says
// that every one setup made is named (a setup before this record named none).
constexpr wchar_t kMemoryShortcuts[] = L"Shortcuts";
constexpr wchar_t kMemoryShortcutsComplete[] = L"Complete";

// Whether what is remembered now is still there when the uninstall runs: not in INI mode when
// the settings file is never written back. Setup takes over nothing it could not give back.
bool CanRemember();

// Writes go to the machine's home and return the store's error code (0 on success). group: a
// key below the subject (the new-file entry's values), or null for the subject's own values.
LONG RememberNumber(const wchar_t* subject, const wchar_t* name, int32_t value);
LONG RememberText(const wchar_t* subject, const wchar_t* name, const wchar_t* text);
LONG RememberValue(const wchar_t* subject, const wchar_t* group, const wchar_t* name, const SettingValue& value);
void ForgetValue(const wchar_t* subject, const wchar_t* name);
void ForgetGroup(const wchar_t* subject, const wchar_t* group);

// Reads come from the subject's one place. missing: what a number reads as when nothing is there.
int32_t RecallNumber(const wchar_t* subject, const wchar_t* name, int32_t missing);
// False, with an empty text, when the value is not remembered.
bool RecallText(const wchar_t* subject, const wchar_t* name, DynArray<wchar_t>& text);
// The names of the values, added to names; false when nothing is remembered there.
bool RecallNames(const wchar_t* subject, const wchar_t* group, StringList& names);
bool RecallValue(const wchar_t* subject, const wchar_t* group, const wchar_t* name, SettingValue& value);

// Whether a value of the account's product key (its setting path and name) is one that setup
// remembered, not a setting of the account's.
bool IsRememberedValue(const wchar_t* settingPath, const wchar_t* name);

// Setup: what this account's earlier setups remembered moves to the machine's home, subject by
// subject, unless the machine's home holds that subject already; the account keeps its choices.
void MoveAccountMemoryHome();
