#pragma once
// The switches of "sfxcmd" and of the real command line.

// The position after the next token, or null when only blanks remain. The destination
// (may be null) receives the token without its quotes, cut to capacity - 1 units.
const wchar_t* NextToken(const wchar_t* position, wchar_t* destination, int capacity);

// Updates runOptions and both mode flags; -wait and -warning act at once.
void ParseSwitches(const wchar_t* text, bool fromInstaller, bool& setupRequested, bool& uninstallRequested);

void ShowWarningMessage();  // the -warning message
