#pragma once
// The real Uninstall.exe in a demo installation folder of the sandbox prefix, started in setup
// mode and driven from outside, with the registry and file listings around it.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace scenario {

// Support library helpers under the names the scenarios use.
using Environment = kvxtest::Environment;
using kvxtest::KeyExists;
using kvxtest::NoWindowOf;         // no visible window of the process any more
using kvxtest::ReadDword;          // kvxtest::kNoDword when missing
using kvxtest::ReadText;           // kvxtest::kNoText when missing
using kvxtest::SnapshotLines;      // the non-empty lines of a snapshot, in order
using kvxtest::SpecialFolder;      // a shell folder by its CSIDL
using kvxtest::WaitForDialogWith;  // a dialog of the process holding a marker control

constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\Kolvex";

// Lays out the product's placeholder files, the real program and Uninstall.lst in folder.
void LayOutInstallation(const std::wstring& folder = kInstallFolder);

// The registry roots and folders that an account of setup compares (tools/sandbox-roots.txt).
std::wstring SnapshotAll();

// Starts "<folder>\Uninstall.exe <arguments>" with the installation folder as current directory.
bool StartSetup(kvxtest::JobProcess& process, const std::wstring& arguments, const Environment& environment,
                const std::wstring& folder = kInstallFolder);

// Presses the setup dialog's context menu items button and waits for that dialog; null when
// the press or the wait fails.
HWND OpenContextItems(HWND setupDialog, DWORD processId, DWORD timeoutMs);

bool FileExists(const std::wstring& path);

// A string of the program's own table (the sandbox has no language library).
std::wstring ProgramString(UINT id);

// Lines as snapshot text again (SnapshotLines splits it).
std::wstring Join(const std::vector<std::wstring>& lines);

}  // namespace scenario
