// The release's two packages driven through the real engines, as administrators deploy them:
// the MSI with msiexec (install, repair, major upgrade, removal, a forced rollback) and the
// reference installer (silent, into a folder with blanks, "&" and "%", with a settings file
// beside it, cancelled). Each compares the whole world before and after, as the round trip
// does, and removes the product the way the installed-programs entry says.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/scenarios/installation.h"
#include "tests/scenarios/roundtrip/judge.h"
#include "tests/support/sandbox.h"

namespace {

constexpr wchar_t kProgramFolder[] = L"C:\\Program Files\\Kolvex";
constexpr wchar_t kInstalledPrograms[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr DWORD kTimedOut = 0xDEADu;

// The one file in folder whose name matches pattern, empty when there is none or more.
std::wstring OnlyFile(const std::wstring& folder, const std::wstring& pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::wstring name = found.cFileName;
  bool more = FindNextFileW(search, &found) != FALSE;
  FindClose(search);
  return more ? L"" : folder + L"\\" + name;
}

std::wstring Msi() { return OnlyFile(kvxtest::BinaryPath(L"packaging"), L"Kolvex-*-x64.msi"); }
std::wstring Installer() { return OnlyFile(kvxtest::BinaryPath(L"packaging"), L"Kolvex-*-x64-setup.exe"); }
// Made from the release by make-fixtures: the same product as a newer version ("newer"), and
// the release's MSI with an action after setup that fails ("failing").
std::wstring Fixture(const std::wstring& folder, const std::wstring& pattern) {
  return OnlyFile(kvxtest::BinaryPath(L"tests\\scenarios\\packaging\\fixtures\\" + folder), pattern);
}

// The process started from a program of that name, 0 when none runs.
DWORD ProcessNamed(const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// Runs a command line to its end (the whole process tree) and gives its exit code.
DWORD RunToEnd(const std::wstring& commandLine, const std::wstring& folder = L"C:\\",
          const kvxtest::Environment& environment = {}, DWORD timeoutMs = 120000) {
  kvxtest::JobProcess process;
  if (!process.Start(commandLine, folder, environment)) return kTimedOut;
  if (!process.Wait(timeoutMs)) return kTimedOut;
  return process.ExitCode();
}

// The other programs that own the archive types before the product comes, with their New-menu
// entries: they must own them again afterwards.
void PlantEarlierOwners() {
  struct Owner {
    const wchar_t* extension;
    const wchar_t* program;
  };
  for (const Owner& owner : {Owner{L".zip", L"WinZip.File"}, Owner{L".7z", L"SevenZip.7z"}}) {
    const std::wstring classes = L"Software\\Classes\\";
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, classes + owner.extension, L"", owner.program));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, classes + owner.extension + L"\\ShellNew", L"NullFile", L""));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, classes + owner.program + L"\\shell\\open\\command", L"",
                                           std::wstring(L"\"C:\\Tools\\") + owner.program + L".exe\" \"%1\""));
  }
}

struct ProgramEntry {
  std::wstring key;
  std::wstring quietUninstall;
};

// The installed-programs entries of the product (their display name starts with "Kolvex").
std::vector<ProgramEntry> ProductEntries() {
  std::vector<ProgramEntry> entries;
  HKEY list;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstalledPrograms, 0, KEY_READ, &list) != ERROR_SUCCESS) return entries;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring key = std::wstring(kInstalledPrograms) + L"\\" + name;
    if (kvxtest::ReadText(HKEY_LOCAL_MACHINE, key, L"DisplayName").rfind(L"Kolvex", 0) != 0) continue;
    entries.push_back({name, kvxtest::ReadText(HKEY_LOCAL_MACHINE, key, L"QuietUninstallString")});
  }
  RegCloseKey(list);
  return entries;
}

bool OwnedByProduct(const wchar_t* extension) {
  return kvxtest::ReadText(HKEY_CLASSES_ROOT, extension, L"").rfind(L"Kolvex", 0) == 0;
}

class Deployment : public testing::Test {
 protected:
  void SetUp() override {
    msi_ = Msi();
    installer_ = Installer();
    ASSERT_FALSE(msi_.empty() || installer_.empty()) << "the packages are not built: run tools/package";
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    logs_ = kvxtest::BinaryPath(L"tests\\scenarios\\packaging\\logs\\") + std::wstring(name.begin(), name.end());
    kvxtest::DeleteTree(logs_);
    ASSERT_TRUE(kvxtest::MakeFolder(logs_));
    PlantEarlierOwners();
    before_ = roundtrip::SnapshotWorld();
  }

  // The logs of msiexec and of the program stay for a test that failed.
  void TearDown() override {
    if (!HasFailure()) {
      kvxtest::DeleteTree(logs_);
    } else {
      std::wcerr << L"logs kept in " << logs_ << L"\n";
    }
  }

  // msiexec, quiet, with a verbose log named after the step.
  DWORD Msiexec(const std::wstring& arguments, const std::wstring& step) {
    return RunToEnd(L"msiexec " + arguments + L" /qn /l*v " + kvxtest::QuoteArgument(logs_ + L"\\" + step + L".log"));
  }

  // Exactly one installed-programs entry of the product, which carries a quiet removal.
  ProgramEntry OneEntry() {
    std::vector<ProgramEntry> entries = ProductEntries();
    EXPECT_EQ(entries.size(), 1u);
    if (entries.size() != 1) return {};
    EXPECT_FALSE(entries[0].quietUninstall.empty()) << entries[0].key.c_str();
    return entries[0];
  }

  // What a deployment tool does with the entry: runs its QuietUninstallString and waits for
  // everything it starts (the removal batch file too).
  void RemoveAsTheEntrySays() {
    ProgramEntry entry = OneEntry();
    ASSERT_FALSE(entry.quietUninstall.empty());
    EXPECT_EQ(RunToEnd(entry.quietUninstall), 0u) << entry.quietUninstall.c_str();
    EXPECT_TRUE(ProductEntries().empty());
  }

  // As the round trip judges it, and apart from Windows Installer's own bookkeeping keys, which
  // it leaves without a value once the product is gone (on Windows they are there on every
  // machine that ever installed a package; Wine also leaves the empty keys of the components of
  // a package it rolled back).
  void ExpectWorldAsBefore() {
    roundtrip::Judgement judgement = roundtrip::Judge(before_, roundtrip::SnapshotWorld());
    std::wstring unexplained;
    for (const std::wstring& line : kvxtest::SnapshotLines(judgement.unexplained)) {
      if (!IsEmptyInstallerKey(line)) unexplained += line + L"\n";
    }
    EXPECT_EQ(unexplained, L"") << roundtrip::Causes(unexplained).c_str();
  }

  static bool IsEmptyInstallerKey(const std::wstring& line) {
    if (line.rfind(L"+ ", 0) != 0 || line.find(L" > ") != std::wstring::npos) return false;
    for (const wchar_t* root : {L"+ HKLM\\Software\\Classes\\Installer",
                                L"+ HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer"}) {
      const size_t length = wcslen(root);
      if (line.compare(0, length, root) == 0 && (line.size() == length || line[length] == L'\\')) return true;
    }
    return false;
  }

  void ExpectInstalled(const std::wstring& folder = kProgramFolder) {
    EXPECT_TRUE(scenario::FileExists(folder + L"\\Uninstall.exe"));
    EXPECT_TRUE(OwnedByProduct(L".zip"));
    EXPECT_TRUE(OwnedByProduct(L".7z"));
    EXPECT_EQ(kvxtest::ReadText(HKEY_LOCAL_MACHINE,
                                L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe", L""),
              folder + L"\\Kolvex.exe");
  }

  std::wstring msi_, installer_, logs_, before_;
};

// Install with presets, repair a damaged installation, and remove it as its entry says.
TEST_F(Deployment, MsiInstallRepairAndRemoval) {
  ASSERT_EQ(Msiexec(L"/i " + kvxtest::QuoteArgument(msi_) + L" KVX_INIT=A11000001", L"install"), 0u);
  ExpectInstalled();
  EXPECT_FALSE(OwnedByProduct(L".cab")) << "the presets of KVX_INIT";
  EXPECT_EQ(OneEntry().key.front(), L'{') << "Windows Installer's own entry, none of the program's";

  // a lost file and a type another program took: repair brings both back
  ASSERT_TRUE(DeleteFileW((std::wstring(kProgramFolder) + L"\\Kolvex.exe").c_str()));
  ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.7z", L"", L"SevenZip.7z"));
  ASSERT_EQ(Msiexec(L"/i " + kvxtest::QuoteArgument(msi_) + L" REINSTALL=ALL REINSTALLMODE=amus", L"repair"), 0u);
  ExpectInstalled();
  EXPECT_TRUE(scenario::FileExists(std::wstring(kProgramFolder) + L"\\Kolvex.exe"));
  OneEntry();

  RemoveAsTheEntrySays();
  ExpectWorldAsBefore();
}

// A newer package replaces the older one: one entry, the types still taken, and its removal
// gives every type back to the owner it had before the first installation.
TEST_F(Deployment, MsiMajorUpgrade) {
  const std::wstring newer = Fixture(L"newer", L"Kolvex-*-x64.msi");
  ASSERT_FALSE(newer.empty()) << "no newer package among the fixtures";
  ASSERT_EQ(Msiexec(L"/i " + kvxtest::QuoteArgument(msi_), L"install-older"), 0u);
  const std::wstring older = OneEntry().key;
  ASSERT_EQ(Msiexec(L"/i " + kvxtest::QuoteArgument(newer), L"upgrade"), 0u);
  ExpectInstalled();
  EXPECT_NE(OneEntry().key, older);
  RemoveAsTheEntrySays();
  ExpectWorldAsBefore();
}

// The target of a custom action row of a package, with [INSTALLDIR] put in.
std::wstring ActionCommand(const std::wstring& package, const std::wstring& action, const std::wstring& folder) {
  MSIHANDLE database = 0, view = 0, record = 0;
  std::wstring target;
  if (MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) == ERROR_SUCCESS &&
      MsiDatabaseOpenViewW(database, (L"SELECT `Target` FROM `CustomAction` WHERE `Action`='" + action + L"'").c_str(),
                           &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    wchar_t text[1024];
    DWORD length = 1024;
    if (MsiRecordGetStringW(record, 1, text, &length) == ERROR_SUCCESS) target = text;
  }
  for (MSIHANDLE handle : {record, view, database}) {
    if (handle) MsiCloseHandle(handle);
  }
  const std::wstring marker = L"[INSTALLDIR]";
  for (size_t at; (at = target.find(marker)) != std::wstring::npos;) target.replace(at, marker.size(), folder + L"\\");
  return target;
}

// An installation that fails after setup ran leaves the machine as before: the rollback
// action takes the integration back, Windows Installer the files.
TEST_F(Deployment, MsiRollbackAfterSetup) {
  const std::wstring failing = Fixture(L"failing", L"Kolvex-*-x64.msi");
  ASSERT_FALSE(failing.empty()) << "no failing package among the fixtures";
  const DWORD code = Msiexec(L"/i " + kvxtest::QuoteArgument(failing), L"install");
  // Windows documents 1603 for a failed installation; Wine's msiexec ends with 1627
  EXPECT_TRUE(code == ERROR_INSTALL_FAILURE || (roundtrip::UnderWine() && code == ERROR_FUNCTION_FAILED)) << code;
  EXPECT_TRUE(ProductEntries().empty());
  std::wstring log;
  ASSERT_TRUE(kvxtest::ReadTextFile(logs_ + L"\\install.log", log));
  EXPECT_NE(log.find(L"KvxSetupRollback"), std::wstring::npos) << "the rollback action did not run";

  if (roundtrip::UnderWine() && !scenario::FileExists(std::wstring(kProgramFolder) + L"\\Uninstall.exe")) {
    // Wine runs rollback actions only after it has taken the files back, so its rollback
    // action finds no program. Windows runs it first: run its command here where Windows
    // does, from the program as it was installed, then take the program back as Windows
    // Installer would.
    const std::wstring program = std::wstring(kProgramFolder) + L"\\Uninstall.exe";
    ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program));
    const std::wstring command = ActionCommand(failing, L"KvxSetupRollback", kProgramFolder);
    ASSERT_NE(command.find(L"-msi -s"), std::wstring::npos) << command.c_str();
    EXPECT_EQ(RunToEnd(command, kProgramFolder), 0u) << command.c_str();
    ASSERT_TRUE(DeleteFileW(program.c_str()));
    SetCurrentDirectoryW(L"C:\\");
    EXPECT_TRUE(RemoveDirectoryW(kProgramFolder)) << "something of setup's is left in the folder";
  }
  ExpectWorldAsBefore();
}

// The reference installer, silent as a deployment tool starts it: into the default folder, and
// into one whose name holds blanks, "&" and "%".
TEST_F(Deployment, InstallerSilent) {
  for (const wchar_t* folder : {L"", L"C:\\Kvx Test & 100%\\Kolvex"}) {
    SCOPED_TRACE(testing::Message() << "folder [" << std::wstring(folder).c_str() << "]");
    std::wstring arguments = L" /S";
    if (folder[0]) arguments += std::wstring(L" /D=") + folder;  // unquoted and last, as NSIS takes it
    ASSERT_EQ(RunToEnd(kvxtest::QuoteArgument(installer_) + arguments), 0u);
    const std::wstring installed = folder[0] ? folder : kProgramFolder;
    ExpectInstalled(installed);
    EXPECT_EQ(OneEntry().quietUninstall, L"\"" + installed + L"\\Uninstall.exe\" -s");
    std::string list;
    ASSERT_TRUE(kvxtest::ReadFileBytes(installed + L"\\Uninstall.lst", list));
    EXPECT_NE(list.find("Uninstall.exe\r\nKolvex.exe\r\n"), std::string::npos) << list;
    RemoveAsTheEntrySays();
    ExpectWorldAsBefore();
  }
}

// A kolvex.ini shipped beside the installer ends up beside the program: the product runs in
// INI mode, and the removal still gives every type back.
TEST_F(Deployment, InstallerWithSettingsFileBesideIt) {
  const std::wstring shipped = L"C:\\kvxtest\\shipped";
  ASSERT_TRUE(kvxtest::MakeFolder(shipped));
  const std::wstring copy = shipped + L"\\Kolvex-setup.exe";
  ASSERT_TRUE(kvxtest::CopyFileTo(installer_, copy));
  ASSERT_TRUE(kvxtest::WriteTextFile(shipped + L"\\kolvex.ini", L"[Options]\r\n"));
  before_ = roundtrip::SnapshotWorld();

  ASSERT_EQ(RunToEnd(kvxtest::QuoteArgument(copy) + L" /S"), 0u);
  ExpectInstalled();
  EXPECT_TRUE(scenario::FileExists(std::wstring(kProgramFolder) + L"\\kolvex.ini"));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex")) << "INI mode keeps no product key";
  RemoveAsTheEntrySays();
  ExpectWorldAsBefore();
}

// Setup cancelled from the installer's own run: exit code 1, and the copied files and the
// folder go again.
TEST_F(Deployment, InstallerCancelledInSetup) {
  kvxtest::JobProcess process;
  ASSERT_TRUE(process.Start(kvxtest::QuoteArgument(installer_), L"C:\\"));
  kvxtest::FoundWindow page;
  ASSERT_TRUE(kvxtest::WaitForDialog(L"", 30000, page, process.ProcessId())) << "the installer's folder page";
  ASSERT_TRUE(kvxtest::PressButton(page.window, IDOK)) << "its Install button";
  DWORD setupProcess = 0;
  for (int i = 0; i < 1500 && setupProcess == 0; ++i, Sleep(20)) setupProcess = ProcessNamed(L"Uninstall.exe");
  ASSERT_NE(setupProcess, 0u) << "the installer started no setup";
  HWND setup = kvxtest::WaitForDialogWith(setupProcess, IDC_NOTE, 30000);
  ASSERT_NE(setup, nullptr) << "the setup dialog";
  ASSERT_TRUE(kvxtest::PressButton(setup, IDCANCEL));
  ASSERT_TRUE(process.Wait(60000));
  EXPECT_EQ(process.ExitCode(), 1u);
  ExpectWorldAsBefore();
}

}  // namespace
