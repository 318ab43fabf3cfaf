#pragma once
// Every message box of the program: no owner unless one is given, right-to-left reading when
// the language asks for it.
#include <windows.h>

int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
