#pragma once
// Libraries come from the system folder only: a planted copy in the current folder or beside
// the program is never loaded.
#include <windows.h>

HMODULE LoadSystemDll(const wchar_t* fileName);  // only ever from the system folder
void HardenDllSearchPath();                      // the current folder leaves the search path
