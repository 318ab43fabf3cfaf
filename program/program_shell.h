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

// Every message box of the program: right-to-left reading when the language asks for it.
int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
int ScaleForDpi(int size);                        // a 96-DPI size for the screen's DPI
HMODULE LoadSystemDll(const wchar_t* fileName);   // only ever from the system folder
void HardenDllSearchPath();                       // the current folder leaves the search path

// The product's folder is this program's folder.
// This program's full path; false, with an empty buffer, when the system cannot give it whole.
bool GetProgramPath(wchar_t* path, int capacity);
// A file in the product's folder: this program's path with its name part replaced by name.
bool GetProductFilePath(const wchar_t* name, wchar_t* path, int capacity);
