// What setup remembers, kept where the uninstall reads it: when a later setup moves the
// installation into its settings file, when that file is never written back, when another
// account removes the product, and when an installation remembered it the old way, in the
// account that set it up. The real program, driven from outside; each scenario in a prefix of
// its own. The AccountSwap phases run only from the another-account script, which swaps the
// prefix's HKCU hive between them as another account's logon would.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/scenarios/installation.h"

using namespace scenario;

namespace {

constexpr DWORD kTimeoutMs = 30000;
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr wchar_t kInstallerFolder[] = L"C:\\kvxtest\\installer";

// What other programs hold before the product comes: two archive types with new-file entries,
// and .rev.
void SeedEarlierOwners() {
  struct Value {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* data;
  } values[] = {
      {L".zip", L"", L"OtherApp.zip"},
      {L".zip\\ShellNew", L"FileName", L"C:\\Other\\empty.zip"},
      {L".zip\\ShellNew", L"ItemName", L"@other.dll,-1"},
      {L".7z", L"", L"OtherApp.7z"},
      {L".7z\\ShellNew", L"NullFile", L""},
      {L".rev", L"", L"OtherApp.rev"},
  };
  for (const Value& v : values) {
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + v.key, v.name, v.data));
  }
}

// The keys that the earlier owners and the product share, and the product's own: after the
// uninstall they are exactly as before setup.
std::wstring WatchedKeys() {
  return kvxtest::SnapshotRegistry({
      L"HKCR\\.zip", L"HKCR\\.7z", L"HKCR\\.kvx", L"HKCR\\.k00", L"HKCR\\.k29", L"HKCR\\.rev", L"HKCR\\Kolvex",
      L"HKCR\\Kolvex.ZIP", L"HKCR\\Kolvex.REV", L"HKCU\\Software\\Kolvex", L"HKLM\\Software\\Kolvex",
      L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe",
      L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver",
  });
}

std::wstring Owner(const std::wstring& extension) {
  return kvxtest::ReadText(HKEY_LOCAL_MACHINE, kClasses + extension);
}

std::wstring SettingsFile() { return std::wstring(kInstallFolder) + L"\\Kolvex.ini"; }

// A silent setup as the installer starts it; with a settings file beside the installer when
// settingsFile holds one ("sfxname").
void RunSetup(const std::string& settingsFile = "") {
  Environment environment = {{L"sfxcmd", L"-s"}, {L"sfxname", L""}};
  if (!settingsFile.empty()) {
    kvxtest::DeleteTree(kInstallerFolder);
    ASSERT_TRUE(kvxtest::WriteFileBytes(std::wstring(kInstallerFolder) + L"\\kolvex.ini", settingsFile));
    environment = {{L"sfxcmd", L"-s"}, {L"sfxname", std::wstring(kInstallerFolder) + L"\\Kolvex-setup.exe"}};
  }
  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup", environment));
  ASSERT_TRUE(process.Wait(kTimeoutMs)) << "setup did not end on its own";
  ASSERT_EQ(0u, process.ExitCode());
}

// The silent uninstall, as a deployment tool starts it; waits for its batch file as well.
void RunUninstall() {
  kvxtest::JobProcess process;
  ASSERT_TRUE(kvxtest::StartProgramIn(process, kInstallFolder, L"-s", {{L"sfxcmd", L""}, {L"sfxname", L""}}));
  ASSERT_TRUE(process.Wait(kTimeoutMs)) << "the uninstall or its batch file did not end";
  EXPECT_EQ(0u, process.ExitCode());
}

void ExpectNothingOfTheProductLeft(const std::wstring& before) {
  EXPECT_EQ(L"", kvxtest::DiffSnapshots(before, WatchedKeys()));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
  EXPECT_FALSE(FileExists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(FileExists(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(FileExists(kInstallFolder));
}

// A registry-mode installation, then a later setup whose installer carries a settings file:
// the installation moves into the file, and the uninstall, which reads only the file, still
// gives every type back and leaves no product key, whether the file lets the program touch the
// registry or not.
TEST(MemoryScenario, LaterSettingsFileKeepsEveryEarlierOwner) {
  for (int integration : {1, 0}) {
    SCOPED_TRACE("Global\\Integration=" + std::to_string(integration));
    SeedEarlierOwners();
    const std::wstring before = WatchedKeys();
    LayOutInstallation();
    RunSetup();
    ASSERT_EQ(L"Kolvex", Owner(L".7z"));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, L"Software\\Kolvex\\Viewer", L"Font", L"Consolas"));

    RunSetup("Global\\Integration=" + std::to_string(integration) + "\r\n");
    ASSERT_TRUE(FileExists(SettingsFile()));
    // the registry's product keys moved into the file, this account's settings with them
    EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
    EXPECT_FALSE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
    std::string file;
    ASSERT_TRUE(kvxtest::ReadFileBytes(SettingsFile(), file));
    EXPECT_NE(std::string::npos, file.find(std::string("C\0o\0n\0s\0o\0l\0a\0s", 15)));
    EXPECT_EQ(integration ? L"Kolvex" : L"OtherApp.7z", Owner(L".7z"));

    RunUninstall();
    ExpectNothingOfTheProductLeft(before);
  }
}

// The other order: the installation lives in its settings file from the first setup on, and a
// setup without one keeps it there.
TEST(MemoryScenario, SettingsFileFirstThenASetupWithoutOne) {
  SeedEarlierOwners();
  const std::wstring before = WatchedKeys();
  LayOutInstallation();
  RunSetup("Global\\Integration=1\r\n");
  RunSetup();
  EXPECT_EQ(L"Kolvex", Owner(L".7z"));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
  RunUninstall();
  ExpectNothingOfTheProductLeft(before);
}

// A settings file that is never written back (Global\SaveSettings=0) cannot keep what setup
// would remember, and nothing moves into the registry's product key instead: the types keep
// their owners, the file stays byte for byte, and the uninstall leaves the world as it was.
TEST(MemoryScenario, SettingsNeverWrittenBackTakeNoTypeOver) {
  SeedEarlierOwners();
  const std::wstring before = WatchedKeys();
  LayOutInstallation();
  const std::string settings = "Global\\Integration=1\r\nGlobal\\SaveSettings=0\r\nHKCU\\Setup\\ShellExt=1\r\n";
  ASSERT_TRUE(kvxtest::WriteFileBytes(SettingsFile(), settings));
  RunSetup();
  for (const wchar_t* extension : {L".zip", L".7z", L".kvx", L".rev"}) EXPECT_NE(L"Kolvex", Owner(extension));
  EXPECT_EQ(L"C:\\Other\\empty.zip", kvxtest::ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.zip\\ShellNew", L"FileName"));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
  EXPECT_TRUE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex")) << "the rest is set up";
  std::string file;
  ASSERT_TRUE(kvxtest::ReadFileBytes(SettingsFile(), file));
  EXPECT_EQ(settings, file);
  RunUninstall();
  ExpectNothingOfTheProductLeft(before);
}

// Another account removes the product (a deployment tool as the system account, a second
// administrator): it sees nothing of the installing account's own key, and still gives every
// type back. What stays is the installing account's own settings key, which no other account
// can reach.
TEST(MemoryScenario, AnotherAccountsUninstallGivesEveryOwnerBack) {
  SeedEarlierOwners();
  const std::wstring before = WatchedKeys();
  LayOutInstallation();
  RunSetup();
  // the other account's HKCU holds nothing of the product: the installing account's key is set aside
  const std::wstring installingAccount = kvxtest::SnapshotRegistry({L"HKCU\\Software\\Kolvex"});
  ASSERT_NE(L"", installingAccount);
  kvxtest::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Kolvex");
  RunUninstall();
  ExpectNothingOfTheProductLeft(before);
}

// An installation made before the memory moved to the machine: its earlier owners are
// remembered in the installing account's key, as such a setup left them. The uninstall of this
// version still gives them back, and the machine's key is never asked for more.
TEST(MemoryScenario, InstallationRememberedInTheAccountStillRoundTrips) {
  SeedEarlierOwners();
  const std::wstring before = WatchedKeys();
  LayOutInstallation();
  const std::wstring setupKey = L"Software\\Kolvex\\Setup\\";
  struct Remembered {
    const wchar_t* classKey;
    DWORD existed;
    const wchar_t* type;
    const wchar_t* shellNew;
  } remembered[] = {{L".zip", 1, L"OtherApp.zip", L"C:\\Other\\empty.zip"}, {L".7z", 1, L"OtherApp.7z", L"*"},
                    {L".rev", 1, L"OtherApp.rev", L""}};
  for (const Remembered& r : remembered) {
    ASSERT_TRUE(kvxtest::WriteRegistryDword(HKEY_CURRENT_USER, setupKey + r.classKey, L"Exist", r.existed));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, setupKey + r.classKey, L"Type", r.type));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, setupKey + r.classKey, L"ShellNew", r.shellNew));
  }
  const struct {
    const wchar_t* classKey;
    const wchar_t* owner;
  } taken[] = {{L".zip", L"Kolvex.ZIP"}, {L".7z", L"Kolvex"}, {L".rev", L"Kolvex.REV"}};
  for (const auto& t : taken)
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, kClasses + std::wstring(t.classKey), L"", t.owner));
  // such a setup replaced the earlier ShellNew entry of .zip with its template
  kvxtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.zip\\ShellNew");
  ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.zip\\ShellNew", L"FileName",
                                         std::wstring(kInstallFolder) + L"\\zipnew.dat"));
  kvxtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.7z\\ShellNew");
  RunUninstall();
  // the short form of the old layout holds the FileName only: the ItemName beside it was never kept
  std::wstring expected = before;
  const std::wstring itemName = L"HKLM\\Software\\Classes\\.zip\\ShellNew > \"ItemName\" = REG_SZ \"@other.dll,-1\"\n";
  ASSERT_NE(std::wstring::npos, expected.find(itemName));
  expected.erase(expected.find(itemName), itemName.size());
  EXPECT_EQ(L"", kvxtest::DiffSnapshots(expected, WatchedKeys()));
  EXPECT_FALSE(kvxtest::KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
}

// --- the phases of the another-account script -----------------------------------------------
// Each phase is one run of this program; the script swaps the HKCU hive between them. The
// world before setup is kept in a file of the prefix.

constexpr wchar_t kBeforeFile[] = L"C:\\kvxtest\\accounts-before.txt";

bool InAccountScript() { return std::getenv("KVX_ACCOUNT_SCRIPT") != nullptr; }

#define ONLY_IN_ACCOUNT_SCRIPT() \
  if (!InAccountScript()) GTEST_SKIP() << "a phase of tests/scenarios/memory/another-account"

std::string Narrow(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::wstring Widen(const std::string& bytes) {
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return text;
}

TEST(AccountSwap, PlantTheWorld) {
  ONLY_IN_ACCOUNT_SCRIPT();
  SeedEarlierOwners();
  ASSERT_TRUE(kvxtest::WriteFileBytes(kBeforeFile, Narrow(WatchedKeys())));
  LayOutInstallation();
}

TEST(AccountSwap, PlantTheWorldInIniMode) {
  ONLY_IN_ACCOUNT_SCRIPT();
  SeedEarlierOwners();
  ASSERT_TRUE(kvxtest::WriteFileBytes(kBeforeFile, Narrow(WatchedKeys())));
  LayOutInstallation();
  ASSERT_TRUE(kvxtest::WriteFileBytes(SettingsFile(), "Global\\Integration=1\r\n"));
}

TEST(AccountSwap, SetUp) {
  ONLY_IN_ACCOUNT_SCRIPT();
  RunSetup();
  EXPECT_EQ(L"Kolvex.ZIP", Owner(L".zip"));
  EXPECT_EQ(L"Kolvex", Owner(L".7z"));
}

TEST(AccountSwap, UninstallLeavesTheWorldAsBefore) {
  ONLY_IN_ACCOUNT_SCRIPT();
  std::string before;
  ASSERT_TRUE(kvxtest::ReadFileBytes(kBeforeFile, before));
  RunUninstall();
  ExpectNothingOfTheProductLeft(Widen(before));
}

}  // namespace
