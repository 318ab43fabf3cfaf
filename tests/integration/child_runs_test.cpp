// Runs that need a process of their own: an installation in a drive root, an older Windows
// version (Wine reports it per program name, from the start of a process), and INI mode with
// the registry switched off (decided once per process). Each parent test copies this program
// where the case needs it and runs its child test there; a child test is skipped in a normal run.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "core/file_system.h"
#include "integration_support.h"
#include "settings/ini_store.h"
#include "tests/support/sandbox.h"
#include "integration/associations.h"
#include "integration/program_registration.h"
#include "integration/shell_extension.h"
#include "integration/shortcuts.h"

namespace {

using namespace integ;

const std::wstring kAppPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
const std::wstring kEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver";

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before anything touches the registry. A skipped test still ends the program with code 0, so a
// parent asks for the child's mark too.
#define ONLY_AS_CHILD() \
  if (!IsChild()) GTEST_SKIP() << "runs as a child of another test"

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Everything(true) asks for the lot and Everything(false) takes it back. The empty initializer
// zeroes fields not named here, so those are equal in both.
IntegrationOptions Everything(bool on) {
  IntegrationOptions options = {};
  for (bool& row : options.associate) row = on;
  options.desktopLink = options.startMenuLink = options.programGroup = options.shellExtension = on;
  return options;
}

// --- drive root ---------------------------------------------------------------------------

TEST(ChildRun, DriveRootRegistration) {
  ONLY_AS_CHILD();
  ASSERT_TRUE(RegisterAppPaths());
  WriteUninstallEntry(-1);
  MarkChildDone(L"DriveRoot");
}

TEST(ChildRuns, InstallationInADriveRootKeepsTheRootSeparator) {
  ResetIntegration();
  ASSERT_EQ(RunChild(L"C:\\uninstall.exe", L"ChildRun.DriveRootRegistration"), 0u);
  EXPECT_TRUE(TakeChildMark(L"DriveRoot"));
  DeleteFileW(L"C:\\uninstall.exe");
  // The same values are expected in this process's default registry view and in the 32-bit view.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kAppPaths, L"", view), L"C:\\Kolvex.exe");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kAppPaths, L"Path", view), L"C:\\");
  }
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kEntry, L"InstallLocation"), L"C:\\");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kEntry, L"UninstallString"), L"\"C:\\uninstall.exe\"");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kEntry, L"DisplayIcon"), L"C:\\Kolvex.exe");
  ResetIntegration();
}

// --- Windows before 6.0 -------------------------------------------------------------------

TEST(ChildRun, OlderWindows) {
  ONLY_AS_CHILD();
  // 0x600 is 6.0 with the major number in the high byte, so Windows XP, a 5.x, falls below it.
  // Stopping here keeps the checks from running under a newer version's rules.
  ASSERT_LT(OsVersion(), 0x600u) << "the Wine version override did not take effect";
  ResetIntegration();
  // Planted so that either change shows: registering would overwrite this text and unregistering
  // would delete the value. The same text after both calls means neither touched it.
  WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex", L"left by someone");
  WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Kolvex", L"exe64", L"C:\\x\\Kolvex.exe");

  // no Default Programs before 6.0
  RegisterShellExtension(false, Everything(true));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Capabilities"));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"), L"left by someone");
  // Shows that the call did register the shell extension, so the missing Capabilities key does not
  // come from a call that did nothing.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\Kolvex"));
  RegisterShellExtension(true, Everything(false));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"), L"left by someone");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Capabilities"));

  // the user's own desktop and start menu
  LayOutProduct(ProductFile(L""));
  UpdateShortcuts(Everything(true), nullptr, 0, nullptr);
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_STARTMENU) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex\\Kolvex.lnk"));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex\\Kolvex.lnk"));
  UpdateShortcuts(Everything(false), nullptr, 0, nullptr);
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_STARTMENU) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex"));
  ResetIntegration();
  MarkChildDone(L"OlderWindows");
}

TEST(ChildRuns, OlderWindowsLeaveDefaultProgramsAlone) {
  // Wine looks up the override by file name, so the copy gets a name of its own; under the
  // parent's name the setting would apply to the parent's later runs.
  const std::wstring name = L"kvxolder.exe";
  WriteRegistryText(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + name, L"Version", L"winxp");
  // EXPECT rather than ASSERT, so that after a failed child the lines below still remove the
  // override and the copy.
  EXPECT_EQ(RunChild(ProductFile(name), L"ChildRun.OlderWindows"), 0u);
  EXPECT_TRUE(TakeChildMark(L"OlderWindows"));
  DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + name);
  DeleteFileW(ProductFile(name).c_str());
}

// --- INI mode with the registry switched off ----------------------------------------------

const std::vector<std::wstring> kWatchedKeys = {
    L"HKCR\\.kvx", L"HKCR\\.zip", L"HKCR\\.k00", L"HKCR\\Kolvex", L"HKCR\\Kolvex.ZIP", L"HKCR\\.rev",
    L"HKCR\\CLSID\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"HKCR\\CLSID\\{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}",
    L"HKCR\\*\\shellex", L"HKCR\\Folder\\shellex", L"HKCR\\Drive\\shellex", L"HKCR\\exefile\\shellex",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
    L"HKLM\\Software\\RegisteredApplications", L"HKLM\\Software\\Kolvex", L"HKCU\\Software\\Kolvex",
};

TEST(ChildRun, RegistryOff) {
  ONLY_AS_CHILD();
  ResetIntegration();
  // One extension belongs to another program, the other already carries Kolvex's own id. A removal
  // that went by the registry would recognise that id on .zip and change a key this run never
  // wrote.
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"Kolvex.ZIP");  // left by a real setup
  // Plain text instead of a real shortcut: a link written over it would change the bytes and a
  // removal would lose the file, so reading the same text at the end rules out both.
  const std::wstring desktopLink = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk";
  ASSERT_TRUE(kvxtest::WriteFileBytes(desktopLink, "an older shortcut"));
  const std::wstring before = kvxtest::SnapshotRegistry(kWatchedKeys);

  ASSERT_TRUE(RegisterAppPaths());
  RegisterShellExtension(false, Everything(true));
  ApplyArchiveTypes(Everything(true));
  ASSERT_TRUE(RegisterProgramIds());
  UpdateShortcuts(Everything(true), nullptr, 0, nullptr);
  WriteUninstallEntry(-1);
  ASSERT_TRUE(IsIniMode());
  EXPECT_EQ(kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry(kWatchedKeys)), L"");
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"));
  // the product key lives in the INI store
  ASSERT_NE(IniFind(L"HKLM\\exe64"), nullptr);
  // Names in the store start with the hive and leave out Software\Kolvex, so exe64 of that machine
  // key is found as HKLM\exe64. The wstring makes this compare text, not pointers.
  EXPECT_EQ(std::wstring(IniFind(L"HKLM\\exe64")), ProductFile(L"Kolvex.exe"));
  // an owner that could not be seen is not remembered over the one a real setup saved
  EXPECT_EQ(IniFind(L"HKCU\\Setup\\.kvx\\Exist"), nullptr);
  EXPECT_EQ(IniFind(L"HKCU\\Setup\\.kvx\\Type"), nullptr);

  // Removal is held to the same snapshot as installation: the planted owners must outlast it,
  // since nothing above wrote to the registry.
  ApplyArchiveTypes(Everything(false));
  RegisterShellExtension(true, Everything(false));
  UpdateShortcuts(Everything(false), nullptr, 0, nullptr);
  RemoveProgramIds();
  RemoveProgramRegistration();
  EXPECT_EQ(kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry(kWatchedKeys)), L"");
  std::string bytes;
  EXPECT_TRUE(kvxtest::ReadFileBytes(desktopLink, bytes));
  EXPECT_EQ(bytes, "an older shortcut");
  DeleteFileW(desktopLink.c_str());
  ResetIntegration();
  MarkChildDone(L"RegistryOff");
}

TEST(ChildRuns, RegistryOffInIniModeLeavesTheSystemAlone) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"ini install");
  LayOutProduct(folder);
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolvex.ini", "Global\\Integration=0\r\n"));
  EXPECT_EQ(RunChild(folder + L"\\kvxini.exe", L"ChildRun.RegistryOff"), 0u);
  EXPECT_TRUE(TakeChildMark(L"RegistryOff"));
  kvxtest::DeleteTree(folder);
}


// --- INI mode with the registry on --------------------------------------------------------

// Setup keeps what it remembers in the INI file before it takes anything over: a run ended
// then (here the store is dropped unsaved, as a kill drops it) leaves every earlier owner,
// volume name and new-file entry to the next run, which gives each back exactly.
TEST(ChildRun, IniWithRegistry) {
  ONLY_AS_CHILD();
  ResetIntegration();
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", L"OtherApp.7z");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"Packer.zip");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".k06", L"", L"OldSplit.Volume");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".rev", L"", L"OtherApp.rev");
  // Values that a text file could easily spoil: an unexpanded variable, quotes, a line break and
  // zero bytes. The number is given as raw bytes, low byte first, so 07 00 00 00 is 7; without the
  // explicit length 4 the string would end at the first zero.
  const RawValue entry[] = {
      {L"NullFile", REG_SZ, Utf16(L"x")},
      {L"FileName", REG_EXPAND_SZ, Utf16(L"%SystemRoot%\\ShellNew\\a.zip")},
      {L"Data", REG_BINARY, std::string("PK\x05\x06", 4)},
      {L"Config", REG_DWORD, std::string("\x07\0\0\0", 4)},
      {L"Command", REG_SZ, Utf16(L"other.exe /new \"%1\"")},
      {L"MenuText", REG_SZ, Utf16(L"two\r\nlines")},
  };
  for (const RawValue& v : entry) {
    ASSERT_TRUE(kvxtest::WriteRegistryValue(HKEY_CLASSES_ROOT, L".zip\\ShellNew", v.name, v.type, v.bytes.data(),
                                            static_cast<DWORD>(v.bytes.size())));
  }
  // .k00 is listed although the reset deleted it and nothing plants it: giving it back means
  // deleting it again. .k06, by contrast, has to return to OldSplit.Volume.
  const std::vector<std::wstring> roots = {L"HKCR\\.7z", L"HKCR\\.zip", L"HKCR\\.kvx", L"HKCR\\.k00",
                                           L"HKCR\\.k06", L"HKCR\\.rev"};
  const std::wstring before = kvxtest::SnapshotRegistry(roots);
  // A second record of the entry that holds each value's type and bytes, so that a REG_EXPAND_SZ
  // given back as REG_SZ can be told apart.
  const std::vector<RawValue> entryBefore = RawValues(L".zip\\ShellNew");

  ASSERT_TRUE(RegisterAppPaths());
  ApplyArchiveTypes(Everything(true));
  ASSERT_TRUE(RegisterProgramIds());
  ASSERT_TRUE(IsIniMode());
  // Without a takeover there would be nothing to give back, and the empty difference at the end
  // would prove little.
  for (const wchar_t* extension : {L".7z", L".kvx", L".k06"}) EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, extension), L"Kolvex");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".rev"), L"Kolvex.REV");
  // Had the owner of .7z been held in memory alone, OtherApp.7z would be lost here and the
  // snapshots below would differ.
  ReleaseIniSettings();  // ended here: nothing more is saved

  ApplyArchiveTypes(Everything(false));
  RemoveProgramIds();
  EXPECT_EQ(kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry(roots)), L"");
  EXPECT_TRUE(RawValues(L".zip\\ShellNew") == entryBefore);
  ResetIntegration();
  MarkChildDone(L"IniWithRegistry");
}

TEST(ChildRuns, IniModeWithTheRegistryKeepsWhatSetupRemembers) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"ini with registry");
  LayOutProduct(folder);
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolvex.ini", "Global\\Integration=1\r\n"));
  EXPECT_EQ(RunChild(folder + L"\\kvxini.exe", L"ChildRun.IniWithRegistry"), 0u);
  EXPECT_TRUE(TakeChildMark(L"IniWithRegistry"));
  kvxtest::DeleteTree(folder);
}

}  // namespace
