#pragma once
// The product's per-user data folder, %APPDATA%\Kolvex. It is never created here.

// The buffer receives the folder's path (no trailing backslash); true when it exists.
bool GetDataFolder(wchar_t* buffer, int capacity);
