#include "tests/scenarios/uninstall/uninstall_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "core/dyn_array.h"
#include "removal/removal_batch.h"

namespace scenario {

namespace {

constexpr wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";

// What the removal leaves on purpose, each only where the world before allows it: the lines of
// the difference between the snapshot before setup and the one after the removal that no
// allowance explains.
class Allowances {
 public:
  Allowances(const std::wstring& before, const std::wstring& after)
      : before_(SnapshotLines(before)), after_(SnapshotLines(after)) {}

  std::wstring Unexplained() const {
    std::wstring left;
    for (const std::wstring& line : SnapshotLines(kvxtest::DiffSnapshots(Join(before_), Join(after_)))) {
      if (line.rfind(L"+ ", 0) != 0 || !Allowed(line.substr(2))) left += line + L"\n";
    }
    return left;
  }

 private:
  static bool Has(const std::vector<std::wstring>& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The value lines of a key in a snapshot.
  static std::vector<std::wstring> ValuesOf(const std::vector<std::wstring>& lines, const std::wstring& key) {
    std::vector<std::wstring> values;
    for (const std::wstring& line : lines) {
      if (line.rfind(key + L" > ", 0) == 0) values.push_back(line.substr(key.size() + 3));
    }
    return values;
  }

  bool Allowed(const std::wstring& line) const {
    static const std::wregex volume(LR"((HKLM\\Software\\Classes\\\.k\d\d)( > @ = REG_SZ ".*")?)");
    static const std::wregex emptyDefault(LR"((HKLM\\Software\\Classes\\\.[a-z0-9]+) > @ = REG_SZ "")");
    std::wsmatch match;
    // the old-style volume names .k00 to .k99 go to the program that had .kvx before setup, also
    // those that did not exist then: each as a key that holds nothing but that owner
    if (std::regex_match(line, match, volume)) {
      const std::vector<std::wstring> owner = ValuesOf(before_, L"HKLM\\Software\\Classes\\.kvx");
      return owner.size() == 1 && owner[0].rfind(L"@ = REG_SZ ", 0) == 0 &&
             ValuesOf(after_, match[1].str()) == owner && !Has(before_, match[1].str());
    }
    // a class key that existed without a default value gets its remembered type back as an
    // empty default
    if (std::regex_match(line, match, emptyDefault)) {
      const std::wstring key = match[1].str();
      const std::vector<std::wstring> values = ValuesOf(before_, key);
      return Has(before_, key) &&
             std::none_of(values.begin(), values.end(), [](const std::wstring& v) { return v.rfind(L"@ = ", 0) == 0; });
    }
    // the parent keys of the shell extension's handlers that the prefix lacks stay, empty, when
    // the handlers go; and so does the Default Programs list without the product's value
    static const wchar_t* const kEmptyParents[] = {
        L"HKLM\\Software\\Classes\\Drive",
        L"HKLM\\Software\\Classes\\Drive\\shellex",
        L"HKLM\\Software\\Classes\\Drive\\shellex\\DragDropHandlers",
        L"HKLM\\Software\\Classes\\folder\\shellex\\DragDropHandlers",
        L"HKLM\\Software\\Classes\\exefile\\shellex",
        L"HKLM\\Software\\Classes\\exefile\\shellex\\PropertySheetHandlers",
        L"HKLM\\Software\\RegisteredApplications",
    };
    for (const wchar_t* parent : kEmptyParents) {
      if (line == parent) return ValuesOf(after_, line).empty();
    }
    return false;
  }

  std::vector<std::wstring> before_, after_;
};

}  // namespace

std::wstring Caption() { return ProgramString(5106); }

// The message that a missing list gives: 5110 with the list's name for its "%s".
std::wstring MissingListText() {
  std::wstring format = ProgramString(5110);
  size_t at = format.find(L"%s");
  if (at == std::wstring::npos) at = format.find(L"%ls");
  if (at != std::wstring::npos) format.replace(at, format[at + 1] == L's' ? 2 : 3, L"Uninstall.lst");
  return format;
}

// Starts the installed program the way the list of installed programs does (no installer
// environment) with the given switches, from its folder.
bool StartUninstall(kvxtest::JobProcess& process, const std::wstring& folder, const std::wstring& arguments) {
  return kvxtest::StartProgramIn(process, folder, arguments, {{L"sfxcmd", L""}, {L"sfxname", L""}});
}

void RunSilentSetup(const std::wstring& folder) {
  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup", {{L"sfxcmd", L"-s"}}, folder));
  ASSERT_TRUE(process.Wait(kTimeoutMs)) << "setup did not end on its own";
  ASSERT_EQ(0u, process.ExitCode());
}

// Waits for a message box of the program (any process: the batch file starts a new one),
// checks its text and presses the button.
void Answer(const std::wstring& expectedText, int button, DWORD processId) {
  kvxtest::FoundWindow box;
  ASSERT_TRUE(kvxtest::WaitForDialog(Caption(), kTimeoutMs, box, processId)) << "no box for: " << expectedText;
  EXPECT_EQ(expectedText, box.text);
  ASSERT_TRUE(kvxtest::PressButton(box.window, button));
  // the box goes before the next one is looked for
  for (int i = 0; i < 250 && IsWindow(box.window); ++i) Sleep(20);
}

// The paths waiting for deletion at the next restart.
std::vector<std::wstring> PendingDeletions() {
  std::vector<std::wstring> paths;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  if (!kvxtest::ReadValue(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", type, bytes) ||
      type != REG_MULTI_SZ) {
    return paths;
  }
  // Read by byte count, with room for the terminators a value may lack.
  const size_t units = bytes.size() / sizeof(wchar_t);
  std::vector<wchar_t> data(units + 2, 0);
  memcpy(data.data(), bytes.data(), units * sizeof(wchar_t));
  // pairs of source and target; an empty target is a deletion
  std::vector<std::wstring> strings;
  for (size_t i = 0; i < units;) {
    std::wstring s(data.data() + i);
    strings.push_back(s);
    i += s.size() + 1;
  }
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i + 1].empty() && !strings[i].empty()) paths.push_back(strings[i]);
  }
  return paths;
}

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

// What the runs left in the temporary folder: every batch file and everything inside the
// program's private folders (Kvx...). An empty private folder is allowed under Wine only:
// its cmd keeps a running batch file open, so the batch's last line, which deletes the file
// and removes the folder, finds the folder not yet empty; cmd on Windows reads each line with
// the file closed.
std::vector<std::wstring> TempLeftovers(const std::wstring& temp) {
  std::vector<std::wstring> left;
  for (const std::wstring& entry : kvxtest::ListTree(temp)) {
    bool ours = entry.rfind(L"Kvx", 0) == 0 || entry.find(L"Uninstall_Kvx.Bat") != std::wstring::npos;
    if (!ours) continue;
    bool emptyPrivateFolder = entry.back() == L'\\' && entry.find(L'\\') == entry.size() - 1 &&
                              kvxtest::ListTree(kvxtest::JoinPath(temp, entry)).empty();
    if (emptyPrivateFolder && GetModuleHandleW(L"ntdll.dll") &&
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
      continue;
    left.push_back(entry);
  }
  return left;
}

// Seeds associations of other programs that setup takes over and uninstall gives back.
void SeedForeignAssociations() {
  struct Value {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* data;
  } values[] = {
      {L"Software\\Classes\\.zip", nullptr, L"Foreign.Zip"},
      {L"Software\\Classes\\.zip", L"Content Type", L"application/zip"},
      {L"Software\\Classes\\.zip\\ShellNew", L"NullFile", L""},
      {L"Software\\Classes\\.7z", nullptr, L"Other.7z"},
      {L"Software\\Classes\\.kvx", nullptr, L"Older.Kvx"},
      {L"Software\\Classes\\Foreign.Zip\\shell\\open\\command", nullptr, L"\"C:\\Foreign\\foreign.exe\" \"%1\""},
  };
  for (const Value& v : values) {
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, v.key, v.name ? v.name : L"", v.data));
  }
}

std::wstring Unexplained(const std::wstring& before, const std::wstring& after) {
  return Allowances(before, after).Unexplained();
}

bool HasPath(const std::vector<std::wstring>& paths, const std::wstring& path) {
  return std::find(paths.begin(), paths.end(), L"\\??\\" + path) != paths.end();
}

// A batch file as an earlier uninstall (another process id than any here) of the installation in
// `folder` writes it into `batchFolder`, followed by `extra`.
void PlantBatchFile(const std::wstring& batchFolder, const std::wstring& folder, bool warning, const char* extra) {
  ASSERT_TRUE(CreateDirectoryW(batchFolder.c_str(), nullptr));
  const std::wstring program = folder + L"\\Uninstall.exe", list = folder + L"\\Uninstall.lst";
  const std::wstring batchFile = batchFolder + L"\\Uninstall_Kvx.Bat";
  const RemovalBatchPaths paths = {program.c_str(), list.c_str(), folder.c_str(), batchFile.c_str(), batchFolder.c_str(),
                                   4000000123u};
  DynArray<char> text;
  ComposeRemovalBatch(paths, warning, text);
  ASSERT_TRUE(kvxtest::WriteFileBytes(batchFile, std::string(text.data, static_cast<size_t>(text.count)) + extra));
}

}  // namespace scenario
