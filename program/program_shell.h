#pragma once
// The process-wide run options and the small shared operations of the program shell.
#include <windows.h>

#include <cstdint>

struct RunOptions {
  wchar_t initText[40];     // the installer's presets, at most 39 units
  wchar_t logPath[2048];    // -log=<path>, taken whole from the current folder at start; empty: no log
  bool silent;
  bool msi;
  bool noExplorer;
};

extern RunOptions runOptions;
// Setup: 0, or 1 when it was cancelled or could not be shown. Uninstall: the outcome's code
// (kExitRemoved ...). Either: 8 after exhausted memory, which the entry point decides.
extern int32_t exitCode;
extern wchar_t programGroupPath[2048];   // the group folder that setup reports
extern HICON appIcon;
extern HFONT boldFont;

// The uninstall run's exit codes, as Windows Installer and deployment tools read them.
constexpr int32_t kExitRemoved = 0;
constexpr int32_t kExitListMissing = 2;        // Uninstall.lst missing or unreadable: nothing removed
constexpr int32_t kExitRestartNeeded = 3010;   // removed, some files left to the next restart
constexpr int32_t kExitDeclined = 1602;        // the user answered No

int ScaleForDpi(int size);  // a 96-DPI size for the screen's DPI
