#pragma once
// App Paths, the archiver's path in the product key, and the installed-programs entry.

bool RegisterAppPaths();  // false when the first write was refused with access denied
void AppendVersionText(wchar_t* buffer, int capacity);
void WriteUninstallEntry();
void RemoveProgramRegistration();
