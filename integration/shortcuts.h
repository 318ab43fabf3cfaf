#pragma once
// The desktop and start menu shortcuts and the program group.
#include "integration/integration_options.h"

// groupPath (may be null, capacity 0) receives the program group folder when it is created.
void UpdateShortcuts(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity,
                     const wchar_t* iconPath);
bool CreateShortcut(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                    const wchar_t* description, const wchar_t* iconPath);
bool GetSpecialFolder(int csidl, wchar_t* path /* at least MAX_PATH units */);
bool DeleteFolderTree(const wchar_t* path);
