#pragma once
#include <windows.h>

// The whole run: start-up, the mode, and the release of what the run holds. Returns the exit code.
int RunProgram(HINSTANCE programModule);
