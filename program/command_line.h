#pragma once
// The switches of "sfxcmd" and of the real command line.

// The position after the next token, or null when only blanks remain. The destination
// (may be null) receives the token without its quotes, cut to capacity - 1 units.
const wchar_t* NextToken(const wchar_t* position, wchar_t* destination, int capacity);

// Where switches come from: the installer's variable "sfxcmd" can only make a run silent.
enum class SwitchSource { Installer, CommandLine };

// The main jobs the switches ask for. Uninstall is asked for by a command line without any
// switch that selects or stops a mode.
struct RequestedModes {
  bool setup;
  bool uninstall;
};

// Updates runOptions and the requested modes; -wait and -warning act at once.
void ParseSwitches(const wchar_t* text, SwitchSource source, RequestedModes& modes);
