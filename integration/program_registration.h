#pragma once
#include <cstdint>
// App Paths, the archiver's path in the product key, and the installed-programs entry.

// HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Kolvex.exe (default and Path, in
// the default and the 32-bit view) and HKLM\Software\Kolvex exe64. False when the first write
// was refused with access denied; nothing else is written then.
bool RegisterAppPaths();
// The version in words after the text in buffer, cut to fit on purpose: a text that is shown.
void AppendVersionText(wchar_t* buffer, int capacity);
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kolvex archiver
// EstimatedSize is written only when estimatedKilobytes is not negative.
void WriteUninstallEntry(int64_t estimatedKilobytes);
// Deletes the installed-programs key and the App Paths key, the latter in both views.
void RemoveProgramRegistration();

