#pragma once
// The batch file Uninstall_Kvx.Bat that deletes the program and its folder after the program
// has ended, and the private folder in the temporary folder that holds it.
#include <cstdint>

#include "core/dyn_array.h"

// A new folder with a unique name inside the temporary folder, open to the running user
// (and to SYSTEM and the Administrators) only. Its path, without a trailing backslash, goes
// to folder. False when none could be made.
bool CreatePrivateTempFolder(wchar_t* folder, int capacity);

// A path as the batch file must write it: every "%" doubled, in the OEM code page that cmd
// reads batch files in; when that code page cannot hold the path, its short form if that
// fits. False when neither form can be written (a substitute character would name another
// file, and is a wildcard to del).
bool PathForBatch(const wchar_t* path, char* destination, int capacity);

struct RemovalBatchPaths {
  const wchar_t* program;      // this program's full path
  const wchar_t* list;         // the installation's Uninstall.lst, deleted once the program has ended
  const wchar_t* folder;       // the installation folder, no trailing backslash unless a root
  const wchar_t* batchFile;    // the batch file's own path
  const wchar_t* batchFolder;  // the private folder that holds it
  uint32_t endedRun;           // the uninstall's process id: the batch file waits for its end
};

// The switch of the program's second start that waits for the uninstall's end: "-after=<id>".
// (Not "-wait": a switch beginning so is the fixed wait that callers of /wait rely on.)
constexpr wchar_t kAfterRunSwitch[] = L"after=";
constexpr int kAfterRunSwitchLength = 6;

// Waits, for a minute at most, until the uninstall with that process id has ended; at once when
// no such process runs, or when the process of that id is not this program (the id was taken
// by another process since the uninstall ended), or is this very run.
void WaitForUninstallToEnd(uint32_t processId);

// The whole text of the batch file, in the OEM code page. A line naming a path that cannot
// be written is left out. The warning line only when showWarning is set.
void ComposeRemovalBatch(const RemovalBatchPaths& paths, bool showWarning, DynArray<char>& text);

// "<interpreter>" /c ""<batch>"": the outer quotes are what cmd removes, so the batch argument
// is read whole. The interpreter is COMSPEC, or cmd.exe in the system folder when COMSPEC is
// missing or empty. False when the line does not fit, and when the batch argument holds a "%",
// which the interpreter would expand.
bool BuildInterpreterCommandLine(const wchar_t* batchArgument, wchar_t* commandLine, int capacity);

// Writes the batch file into a private folder of its own in the temporary folder and starts
// the interpreter on it, hidden, in the temporary folder. installFolder: without a trailing
// backslash unless a drive root. Leaves nothing behind and gives false when that fails.
bool StartRemovalBatch(const wchar_t* programPath, const wchar_t* listPath, const wchar_t* installFolder,
                       bool showWarning);
