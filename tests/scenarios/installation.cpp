/*
 * Prepares a demo product folder, starts the program in it and writes the state of registry and
 * files as text that scenarios can compare. The folder has to be laid out before setup is started,
 * since the copy of the program placed there is the one that runs. Snapshots take their roots from
 * a text file that is read again on each call. Strings come from the program file itself, so
 * expectations follow its own table.
 */
#include "tests/scenarios/installation.h"

#include <shlobj.h>

#include <fstream>
#include <sstream>

namespace scenario {

namespace {

// UTF-8 never takes fewer bytes than UTF-16 takes units, so text.size() units are enough; the
// string is then cut to the count written, and to nothing if the conversion fails.
std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size()));
  wide.resize(units > 0 ? units : 0);
  return wide;
}

std::wstring Expand(const std::wstring& text) {
  wchar_t expanded[2048];
  DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, 2048);
  // The returned length includes the terminator, so 2048 still fits; on failure or a longer result
  // the text is returned unexpanded.
  return length > 0 && length <= 2048 ? std::wstring(expanded) : text;
}

struct Roots {
  std::vector<std::wstring> registry;
  std::vector<std::wstring> folders;
};

// An unreadable file gives empty roots, and lines with neither prefix are ignored. Only folder
// lines have their environment variables expanded.
Roots ReadRoots() {
  std::string bytes;
  Roots roots;
  if (!kvxtest::ReadFileBytes(kvxtest::FixturePath(L"..\\..\\tools\\sandbox-roots.txt"), bytes)) return roots;
  std::istringstream lines(bytes);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.rfind("registry ", 0) == 0) roots.registry.push_back(Widen(line.substr(9)));
    if (line.rfind("folder ", 0) == 0) roots.folders.push_back(Expand(Widen(line.substr(7))));
  }
  return roots;
}

// The name of the fourth program group item's target, as the program's own strings give it.
std::wstring GroupOrderFileName() {
  // Loaded as a data file, the program's resources can be read without running any of its code.
  HMODULE program = LoadLibraryExW(kvxtest::ProgramUnderTest().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  wchar_t name[260] = L"";
  if (program != nullptr) {
    LoadStringW(program, 5105, name, 260);
    FreeLibrary(program);
  }
  return name[0] ? name : L"Order.htm";
}

}  // namespace

void LayOutInstallation(const std::wstring& folder) {
  // Clears what an earlier scenario left, so the folder holds only what is written below.
  kvxtest::DeleteTree(folder);
  CreateDirectoryW(folder.c_str(), nullptr);
  kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe");
  const std::wstring placeholders[] = {L"Kolvex.exe", L"kvxext.dll",  L"kvxext32.dll",
                                       L"Kolvex.chm", L"Kvx.txt",     GroupOrderFileName(),
                                       L"license.txt"};
  std::string list;
  for (const std::wstring& name : placeholders) {
    kvxtest::WriteFileBytes(folder + L"\\" + name, "placeholder\r\n");
    // Each wide character is narrowed to one byte, which holds for ASCII names.
    list += std::string(name.begin(), name.end()) + "\r\n";
  }
  list += "Uninstall.exe\r\nUninstall.lst\r\n";
  kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", list);
}

std::wstring SnapshotAll() {
  Roots roots = ReadRoots();
  std::wstring snapshot = kvxtest::SnapshotRegistry(roots.registry);
  for (const std::wstring& folder : roots.folders) {
    for (const std::wstring& entry : kvxtest::ListTree(folder)) snapshot += L"file " + folder + L"\\" + entry + L"\n";
  }
  return snapshot;
}

bool StartSetup(kvxtest::JobProcess& process, const std::wstring& arguments, const Environment& environment,
                const std::wstring& folder) {
  // The two empty variables go in first, and the scenario's own entries follow them.
  Environment all = {{L"sfxcmd", L""}, {L"sfxname", L""}};
  all.insert(all.end(), environment.begin(), environment.end());
  return kvxtest::StartProgramIn(process, folder, arguments, all);
}

HWND OpenContextItems(HWND setupDialog, DWORD processId, DWORD timeoutMs) {
  if (!kvxtest::PressButton(setupDialog, 5127)) return nullptr;
  return WaitForDialogWith(processId, 118, timeoutMs);
}

// True for a folder as well, since only the existence of attributes is asked.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ProgramString(UINT id) {
  HMODULE program = LoadLibraryExW(kvxtest::ProgramUnderTest().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  wchar_t text[512] = L"";
  if (program != nullptr) {
    LoadStringW(program, id, text, 512);
    FreeLibrary(program);
  }
  return text;
}

std::wstring Join(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\n";
  return text;
}

}  // namespace scenario
