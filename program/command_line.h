#pragma once
// The switches of "sfxcmd" and of the real command line. Parsing only parses: what -wait and
// -warning ask for is carried out by the run (run_modes.h), in the order they were written.
#include <cstdint>

struct RunOptions;

// The position after the next token, or null when only blanks remain. The destination
// (may be null) receives the token without its quotes, cut to capacity - 1 units.
const wchar_t* NextToken(const wchar_t* position, wchar_t* destination, int capacity);

// Where switches come from: the installer's variable "sfxcmd" can only make a run silent.
enum class SwitchSource { Installer, CommandLine };

// What a switch asks the run to do besides choosing a mode: -wait's fixed wait, the wait of
// -after=<id> for the uninstall of that process id to end, -warning's message.
enum class SwitchAct : uint8_t { Wait, WaitForRun, Warning };
constexpr int kSwitchActCapacity = 16;  // more than any caller writes; later ones are not kept

// The main jobs the switches ask for, and the acts of -wait and -warning. Uninstall is asked
// for by a command line without any switch that selects or stops a mode.
struct RequestedModes {
  bool setup;
  bool uninstall;
  SwitchAct acts[kSwitchActCapacity];
  int actCount;
  uint32_t waitedRun;  // the process id that -after=<id> names (the last one written)
};

// Updates the run's options and the requested modes.
void ParseSwitches(const wchar_t* text, SwitchSource source, RunOptions& options, RequestedModes& modes);
