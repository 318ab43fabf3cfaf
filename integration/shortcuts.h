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
// What is made in the account's own profile is remembered where every account's uninstall
// finds it (installation_memory.h).
void UpdateShortcuts(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity,
                     const wchar_t* iconPath, ShortcutOwner owner = ShortcutOwner::Account);
// The uninstall: the shortcuts and program groups that setups made in any account's own
// profile go, as far as they are still the product's (named as it names them, and no link).
void RemoveAccountShortcuts();
bool CreateShortcut(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                    const wchar_t* description, const wchar_t* iconPath);
bool GetSpecialFolder(int csidl, wchar_t* path /* at least MAX_PATH units */);
bool DeleteFolderTree(const wchar_t* path);
