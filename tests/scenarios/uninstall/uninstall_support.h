#pragma once
// What the uninstall scenarios share: starting the installed program as the list of installed
// programs does, answering its boxes, reading what waits for the restart and what the runs
// left in the temporary folder, and the difference a removal may leave on purpose.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/scenarios/installation.h"

namespace scenario {

constexpr DWORD kTimeoutMs = 30000;
constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";

std::wstring Caption();
// The message that a missing list gives: 5110 with the list's name for its "%s".
std::wstring MissingListText();

// Starts the installed program the way the list of installed programs does (no installer
// environment) with the given switches, from its folder.
bool StartUninstall(kvxtest::JobProcess& process, const std::wstring& folder, const std::wstring& arguments = L"");
// A silent setup from folder, to its end (a fatal failure when it does not end with 0).
void RunSilentSetup(const std::wstring& folder);
// Waits for a message box of the program (any process when processId is 0: the batch file
// starts a new one), checks its text and presses the button.
void Answer(const std::wstring& expectedText, int button, DWORD processId = 0);

// The paths waiting for deletion at the next restart, as "\??\C:\..." (HasPath looks one up).
std::vector<std::wstring> PendingDeletions();
bool HasPath(const std::vector<std::wstring>& paths, const std::wstring& path);

std::wstring TempFolder();
// What the runs left in the temporary folder: every batch file and everything inside the
// program's private folders (Kvx...). An empty private folder is allowed under Wine only: its
// cmd keeps a running batch file open, so the batch's last line, which deletes the file and
// removes the folder, finds the folder not yet empty; cmd on Windows reads each line with the
// file closed.
std::vector<std::wstring> TempLeftovers(const std::wstring& temp = TempFolder());

// Seeds associations of other programs that setup takes over and uninstall gives back.
void SeedForeignAssociations();
// The lines of the difference between the snapshot before setup and the one after the removal
// that none of the removal's allowances explains.
std::wstring Unexplained(const std::wstring& before, const std::wstring& after);

// A batch file as the uninstall of the installation in `folder` writes it into `batchFolder`,
// followed by `extra`.
void PlantBatchFile(const std::wstring& batchFolder, const std::wstring& folder, bool warning, const char* extra);

}  // namespace scenario
