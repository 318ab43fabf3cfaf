#pragma once
// The runs of the real Uninstall.exe that a round trip makes: setups (silent, or through the
// dialogs, confirmed or cancelled) and uninstalls (silent, or answered Yes), each optionally
// ended by TerminateProcess a given time after its work began.
#include <windows.h>

#include <string>

#include "tests/scenarios/roundtrip/world.h"

namespace roundtrip {

constexpr int kNoKill = -1;

struct RunResult {
  bool ok = true;            // the run went as the program promises (it ended, with its exit code)
  bool killed = false;       // TerminateProcess ended it
  bool listMissing = false;  // the uninstall said that Uninstall.lst is missing
  std::wstring trace;        // what happened, one line
};

// killAfterMs: from the start of a silent run, or from the press of OK (setup) or Yes
// (uninstall) in an interactive one.
RunResult RunSetup(const World& world, const SetupRun& run, int killAfterMs = kNoKill);
RunResult RunUninstall(const World& world, bool silent, const std::wstring& currentFolder,
                       int killAfterMs = kNoKill);

// The uninstall again after a killed run, silently from the installation folder, when the
// program is still there; waits for a batch file that the killed run may have started.
RunResult RunUninstallAgain(const World& world);

std::wstring ExpandFolder(const std::wstring& folder);  // "%TEMP%" is the temporary folder

}  // namespace roundtrip
