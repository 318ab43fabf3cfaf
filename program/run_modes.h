#pragma once
#include "program/command_line.h"
#include "program/program_shell.h"

// The two main jobs: setup (the setup dialog, storing and applying the chosen integration, the
// installed-programs entry, the completion dialog) and uninstall.

// Carries out what -wait and -warning asked for, in their order, then runs setup or uninstall
// as the switches asked; with neither, the run consisted of those acts.
void RunMode(RunState& state, const RequestedModes& modes);
