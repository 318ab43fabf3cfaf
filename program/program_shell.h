#pragma once
// The process-wide run options and the small shared operations of the program shell.
#include <windows.h>
#include <cstdint>

struct RunOptions {
  wchar_t initText[40];  // the installer's presets, at most 39 units
  bool silent;
  bool msi;
  bool noExplorer;
};

extern RunOptions runOptions;
extern int32_t exitCode;                 // 1 after a cancelled setup, else 0
extern wchar_t programGroupPath[2048];   // the group folder that setup reports
extern HICON appIcon;
extern HFONT boldFont;

int ScaleForDpi(int size);  // a 96-DPI size for the screen's DPI
