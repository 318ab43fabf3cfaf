/*
 * Hands the module handle to RunProgram, whose result becomes the process's exit code.
 */
#include <windows.h>

#include "program/entry_point.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return RunProgram(instance);
}
