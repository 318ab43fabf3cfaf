#pragma once
// Where the product lives: the folder of this program is the installation folder, and every
// product file is named from it. A path that does not fit its buffer whole is never handed
// out cut short: it would name another file.

// This program's full path; false, with an empty buffer, when the system cannot give it whole.
[[nodiscard]] bool GetProgramPath(wchar_t* path, int capacity);
// The installation folder: this program's folder, without a trailing backslash unless it is a
// drive root ("C:\"). False, with an empty buffer, when it cannot be had whole.
[[nodiscard]] bool GetProductFolder(wchar_t* folder, int capacity);
// A file in the installation folder: this program's path with its name part replaced by name.
[[nodiscard]] bool GetProductFilePath(const wchar_t* name, wchar_t* path, int capacity);
