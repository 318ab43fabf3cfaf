#pragma once
// The desktop and start menu shortcuts and the program group.
#include "integration/integration_options.h"

// Whose folders a run's shortcuts go into: its own account's as well (the program group among
// the user's programs, and before Windows 6.0 the user's desktop and start menu), or only the
// folders every user sees: a run as the system account (a deployment tool, an installer's
// deferred actions) has a profile that nobody looks at.
enum class ShortcutOwner { Account, EveryUser };
ShortcutOwner ShortcutOwnerOfThisRun();

// groupPath (may be null, capacity 0) receives the program group folder when it is created.
// Each shortcut and group it makes is remembered by its path where every account's uninstall
// finds it (installation_memory.h).
void UpdateShortcuts(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity,
                     const wchar_t* iconPath, ShortcutOwner owner = ShortcutOwner::Account);
// The uninstall: the shortcuts and program groups setup remembered go, in the folders every
// user sees and in any account's own profile, as far as they are still the product's (named as
// it names them, and no link). True when setup remembered every one it made; false after a
// setup before that record, whose shortcuts only the shell's folders can tell
// (UpdateShortcuts with nothing wanted).
bool RemoveRememberedShortcuts();
bool CreateShortcut(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                    const wchar_t* description, const wchar_t* iconPath);
bool GetSpecialFolder(int csidl, wchar_t* path /* at least MAX_PATH units */);
bool DeleteFolderTree(const wchar_t* path);
