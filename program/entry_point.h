#pragma once
#include <windows.h>

#include "program/command_line.h"
#include "program/program_shell.h"

// The whole run: start-up, the mode, and the release of what the run holds. Returns the exit code.
int RunProgram(HINSTANCE programModule);

// The same run with another body in place of the mode dispatch: start-up, the body, and the
// end that also follows exhausted memory (exit code 8, settings not written back).
using RunBody = void (*)(RunState& state, const RequestedModes& modes);
int RunProgramWith(HINSTANCE programModule, RunBody body);
