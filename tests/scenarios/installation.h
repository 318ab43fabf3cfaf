#pragma once
// The real Uninstall.exe in a demo installation folder of the sandbox prefix, started in setup
// mode and driven from outside, with the registry and file listings around it.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"

namespace scenario {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\Kolvex";

// Lays out the product's placeholder files, the real program and Uninstall.lst in folder.
void LayOutInstallation(const std::wstring& folder = kInstallFolder);

// The registry roots and folders that an account of setup compares (tools/sandbox-roots.txt).
std::wstring SnapshotAll();

// Starts "<folder>\Uninstall.exe <arguments>" with the installation folder as current directory.
bool StartSetup(kvxtest::JobProcess& process, const std::wstring& arguments, const Environment& environment,
                const std::wstring& folder = kInstallFolder);

// A dialog of the process that holds a control with markerId (and is not except).
HWND WaitForDialogWith(DWORD processId, int markerId, DWORD timeoutMs, HWND except = nullptr);
// Presses the setup dialog's context menu items button and waits for that dialog; null when
// the press or the wait fails.
HWND OpenContextItems(HWND setupDialog, DWORD processId, DWORD timeoutMs);
// True when no top-level window of the process is visible any more.
bool NoWindowOf(DWORD processId);

// Registry reads; an empty text (or -1) when the value is missing.
std::wstring ReadText(HKEY root, const std::wstring& key, const wchar_t* value, REGSAM view = 0);
long ReadDword(HKEY root, const std::wstring& key, const wchar_t* value);
bool KeyExists(HKEY root, const std::wstring& key, REGSAM view = 0);

std::wstring SpecialFolder(int csidl);
bool FileExists(const std::wstring& path);

}  // namespace scenario
