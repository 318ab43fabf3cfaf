#include "program/command_line.h"

#include <windows.h>

#include <cwchar>

#include "core/path_string.h"
#include "removal/removal_batch.h"
#include "program/program_shell.h"

static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

const wchar_t* NextToken(const wchar_t* position, wchar_t* destination, int capacity) {
  int length = 0;
  const int room = (destination != nullptr && capacity > 0) ? capacity - 1 : 0;
  if (destination != nullptr && capacity > 0) destination[0] = L'\0';

  while (IsBlank(*position)) ++position;
  if (*position == L'\0') return nullptr;

  bool quoted = false;
  while (*position != L'\0' && (quoted || !IsBlank(*position))) {
    wchar_t c = *position++;
    if (c == L'"') {
      if (*position != L'"') {
        quoted = !quoted;
        continue;
      }
      ++position;  // a doubled quote is one literal quote; the quoted state stays
    }
    if (length < room) destination[length++] = c;
  }
  if (destination != nullptr && capacity > 0) destination[length] = L'\0';
  return position;
}

namespace {

enum class SwitchAction { Setup, Msi, Init, Wait, AfterRun, NoExplorer, Warning };

struct SwitchName {
  const wchar_t* name;
  int compared;  // how many leading characters decide
  SwitchAction action;
};

// Checked in this order; the first match decides, so "-setupnow" is -setup and
// "-noexplorer" is recognised by its first four letters alone.
constexpr SwitchName kSwitches[] = {
    {L"setup", 5, SwitchAction::Setup},     {L"msi", 3, SwitchAction::Msi},
    {L"init", 4, SwitchAction::Init},       {L"wait", 4, SwitchAction::Wait},
    {L"noexplorer", 4, SwitchAction::NoExplorer}, {L"warning", 7, SwitchAction::Warning},
    {kAfterRunSwitch, kAfterRunSwitchLength, SwitchAction::AfterRun},
};

constexpr int kTokenCapacity = 1024;

bool NameMatches(const wchar_t* name, const SwitchName& entry) {
  if (static_cast<int>(std::wcslen(name)) < entry.compared) return false;
  return CompareNoCaseN(name, entry.name, entry.compared) == 0;
}

// The log's full path, from the current folder at start, read from the switch's own place in
// the command text (start), so that a path longer than a switch is read whole. An empty path asks
// for no log, and a path that cannot be had whole for none either: cut, it would name another file.
void TakeLogPath(const wchar_t* start, RunOptions& options) {
  constexpr DWORD kCapacity = sizeof(options.logPath) / sizeof(options.logPath[0]);
  constexpr int kSwitchLength = 5;  // "-log="
  options.logPath[0] = 0;
  wchar_t token[kSwitchLength + kCapacity + 1];
  NextToken(start, token, kSwitchLength + kCapacity + 1);
  const wchar_t* path = token + kSwitchLength;
  if (!path[0] || std::wcslen(path) >= kCapacity) return;
  DWORD length = GetFullPathNameW(path, kCapacity, options.logPath, nullptr);
  if (length == 0 || length >= kCapacity) options.logPath[0] = 0;
}

// The decimal process id a switch ends with; 0 (no process) for anything else.
uint32_t ProcessIdOf(const wchar_t* digits) {
  uint64_t id = 0;
  for (const wchar_t* p = digits; *p; ++p) {
    if (*p < L'0' || *p > L'9' || p - digits >= 10) return 0;
    id = id * 10 + static_cast<uint64_t>(*p - L'0');
  }
  return id <= 0xFFFFFFFFu ? static_cast<uint32_t>(id) : 0;
}

void AddAct(SwitchAct act, RequestedModes& modes) {
  if (modes.actCount < kSwitchActCapacity) modes.acts[modes.actCount++] = act;
}

// Takes one switch of the command line (name without its "-" or "/") into the options and
// modes. True for a switch that, like -s, leaves the choice of mode to the others.
bool ApplySwitch(const wchar_t* name, RunOptions& options, RequestedModes& modes) {
  for (const SwitchName& entry : kSwitches) {
    if (!NameMatches(name, entry)) continue;
    switch (entry.action) {
      case SwitchAction::Setup:
        modes.setup = true;
        break;
      case SwitchAction::Msi:
        options.msi = true;
        return true;
      case SwitchAction::Init:
        // the presets are read as text, no name: what fits of them is kept
        CopyCutToFit(options.initText, name + entry.compared,
                     static_cast<int>(sizeof(options.initText) / sizeof(options.initText[0])));
        break;
      case SwitchAction::Wait:
        // the removal batch file waits here for the program to end before deleting it
        AddAct(SwitchAct::Wait, modes);
        break;
      case SwitchAction::AfterRun:
        // the removal batch file waits here for the uninstall to end before deleting it
        modes.waitedRun = ProcessIdOf(name + entry.compared);
        AddAct(SwitchAct::WaitForRun, modes);
        break;
      case SwitchAction::NoExplorer:
        options.noExplorer = true;
        break;
      case SwitchAction::Warning:
        AddAct(SwitchAct::Warning, modes);
        break;
    }
    return false;
  }
  return false;
}

}  // namespace

void ParseSwitches(const wchar_t* text, SwitchSource source, RunOptions& options, RequestedModes& modes) {
  wchar_t token[kTokenCapacity];
  int switchCount = 0;
  const wchar_t* position = text != nullptr ? text : L"";
  for (const wchar_t* start = position; (position = NextToken(position, token, kTokenCapacity)) != nullptr;
       start = position) {
    if (token[0] != L'-' && token[0] != L'/') continue;  // the program's path and other words

    // -s, /S, -s1, -s-: silent from either source, and it selects no mode.
    if (token[1] != L'\0' && UpperChar(token[1]) == L'S' && !IsAsciiLetter(token[2])) {
      options.silent = true;
      continue;
    }
    // -log=<path> asks for a log; it selects no mode and stops none
    if (CompareNoCaseN(token + 1, L"log=", 4) == 0) {
      if (source == SwitchSource::CommandLine) TakeLogPath(start, options);
      continue;
    }
    // the installer's variable can only make the run silent
    if (source == SwitchSource::Installer) {
      ++switchCount;
      continue;
    }
    // -msi is the MSI package's removal and the rollback of its setup: alone (or with -s and
    // -log=) it is the uninstall in MSI mode, and with -setup it is setup in MSI mode
    if (!ApplySwitch(token + 1, options, modes)) ++switchCount;
  }
  modes.uninstall = switchCount == 0 && source == SwitchSource::CommandLine;
}
