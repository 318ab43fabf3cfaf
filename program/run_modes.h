#pragma once
#include "program/command_line.h"

// The two main jobs: setup (the setup dialog, storing and applying the chosen integration, the
// installed-programs entry, the completion dialog) and uninstall.

// Runs setup or uninstall as the switches asked; with neither, the run consisted of the
// switches' own effects (-wait, -warning).
void RunMode(const RequestedModes& modes);
