// Uninstall mode of the real program in a sandbox prefix: the question, the removal of the
// integration, the passes over Uninstall.lst and the batch file that removes the rest.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scenarios/uninstall/uninstall_support.h"

using namespace scenario;

namespace {

// Everything setup wove in goes: the state before the product came equals the state after
// its removal, apart from the allowances above. The question is answered with Yes.
TEST(UninstallScenario, ConfirmedRemovalLeavesTheSystemAsBeforeSetup) {
  SeedForeignAssociations();
  std::wstring before = SnapshotAll();
  LayOutInstallation();
  RunSilentSetup(kInstallFolder);
  ASSERT_NE(L"", kvxtest::DiffSnapshots(before, SnapshotAll())) << "setup changed nothing to take back";

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, kInstallFolder));
  Answer(ProgramString(5109), IDYES, process.ProcessId());
  // no restart notice and no warning: the job ends on its own
  EXPECT_TRUE(process.Wait(kTimeoutMs)) << "a box is still waiting, or the batch file did not end";
  EXPECT_EQ(0u, process.ExitCode()) << "everything removed";

  EXPECT_EQ(L"", Unexplained(before, SnapshotAll()));
  EXPECT_FALSE(FileExists(kInstallFolder));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_32KEY)) << "the 32-bit App Paths copy stays";
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
}

// A refused question and a missing list change nothing at all.
TEST(UninstallScenario, RefusalAndMissingListChangeNothing) {
  LayOutInstallation();
  RunSilentSetup(kInstallFolder);
  const std::wstring installed = SnapshotAll();
  const std::wstring list = std::wstring(kInstallFolder) + L"\\Uninstall.lst";
  const std::wstring hidden = list + L".away";

  {
    SCOPED_TRACE("answered No");
    kvxtest::JobProcess process;
    ASSERT_TRUE(StartUninstall(process, kInstallFolder));
    Answer(ProgramString(5109), IDNO, process.ProcessId());
    EXPECT_TRUE(process.Wait(kTimeoutMs));
    EXPECT_EQ(1602u, process.ExitCode());
    EXPECT_EQ(L"", kvxtest::DiffSnapshots(installed, SnapshotAll()));
  }

  ASSERT_TRUE(MoveFileW(list.c_str(), hidden.c_str()));
  for (const wchar_t* arguments : {L"", L"-s"}) {
    SCOPED_TRACE(std::wstring(L"list missing, switches: ") + arguments);
    kvxtest::JobProcess process;
    ASSERT_TRUE(StartUninstall(process, kInstallFolder, arguments));
    if (!*arguments) {
      Answer(ProgramString(5109), IDYES, process.ProcessId());
      Answer(MissingListText(), IDOK, process.ProcessId());  // a silent run shows nothing
    }
    EXPECT_TRUE(process.Wait(kTimeoutMs));
    EXPECT_EQ(2u, process.ExitCode());
    ASSERT_TRUE(MoveFileW(hidden.c_str(), list.c_str()));
    EXPECT_EQ(L"", kvxtest::DiffSnapshots(installed, SnapshotAll()));
    ASSERT_TRUE(MoveFileW(list.c_str(), hidden.c_str()));
  }
  ASSERT_TRUE(MoveFileW(hidden.c_str(), list.c_str()));
}

// Setup and a silent removal in a folder whose path holds what a batch file must write with
// care: "%" (doubled), blanks, a letter of the OEM code page and letters only the short form
// can give. Nothing is asked and nothing is left.
TEST(UninstallScenario, SilentRemovalOfAFolderWithPercentBlanksAndNonAsciiLetters) {
  CreateDirectoryW(L"C:\\kvxtest", nullptr);
  const std::wstring folder = L"C:\\kvxtest\\100% K\u00F6lvex \u4E2D\u6587";
  std::wstring before = SnapshotAll();
  LayOutInstallation(folder);
  RunSilentSetup(folder);

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder, L"-s"));
  EXPECT_TRUE(process.Wait(kTimeoutMs)) << "a silent run waited for something";
  EXPECT_FALSE(FileExists(folder));
  EXPECT_EQ(L"", Unexplained(before, SnapshotAll()));
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());
}

// A silent run neither tells of files left for the restart nor warns that the program, held
// open here, stayed: the job ends without a box. The settings file of INI mode, which setup
// takes over unlisted, goes too and is not written back when the run ends.
TEST(UninstallScenario, SilentRunWithFilesInUseInIniModeShowsNothing) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"silent-held");
  const std::wstring program = folder + L"\\Uninstall.exe";
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\held.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolvex.ini", "Global\\SaveSettings=1\r\nSetup\\ShellExt=1\r\n"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", "held.txt\r\nUninstall.exe\r\nUninstall.lst\r\n"));
  HANDLE held = CreateFileW((folder + L"\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  HANDLE heldProgram = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  ASSERT_NE(INVALID_HANDLE_VALUE, heldProgram);

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder, L"-s"));
  EXPECT_TRUE(process.Wait(kTimeoutMs)) << "a box waits in a silent run";
  CloseHandle(heldProgram);
  CloseHandle(held);

  EXPECT_TRUE(HasPath(PendingDeletions(), folder + L"\\held.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\Kolvex.ini"));
  EXPECT_TRUE(FileExists(program));
  EXPECT_TRUE(FileExists(folder + L"\\Uninstall.lst")) << "the list stays while the program does";
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());
}

// One interactive run over a list that holds every kind of entry, with files in use. The
// restart notice comes once, after all passes, and the batch file warns that the program,
// held open here, could not be deleted.
// The installer carries its settings file ("sfxname"): the setup that takes it over and the
// uninstall after it use the same store, so every file type gets its earlier owner back and
// no product key is left in the registry.
TEST(UninstallScenario, InstallerSettingsFileRoundTrips) {
  SeedForeignAssociations();
  const std::wstring installer = kvxtest::MakeScratchFolder(L"installer");
  ASSERT_TRUE(kvxtest::WriteFileBytes(installer + L"\\kolvex.ini", "[Global]\r\nSaveSettings=1\r\n"));
  std::wstring before = SnapshotAll();
  LayOutInstallation();
  kvxtest::JobProcess setup;
  ASSERT_TRUE(StartSetup(setup, L"-setup", {{L"sfxcmd", L"-s"}, {L"sfxname", installer + L"\\kolvex-setup.exe"}}));
  ASSERT_TRUE(setup.Wait(kTimeoutMs));
  ASSERT_EQ(0u, setup.ExitCode());
  ASSERT_TRUE(FileExists(std::wstring(kInstallFolder) + L"\\Kolvex.ini"));
  ASSERT_EQ(L"Kolvex", ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.7z", L""));

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, kInstallFolder, L"-s"));
  EXPECT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(0u, process.ExitCode());
  EXPECT_EQ(L"", Unexplained(before, SnapshotAll()));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
  EXPECT_FALSE(FileExists(kInstallFolder));
}

// An entry whose plain form names another file ("name." is "name" to the system) reaches only
// the name it writes: the unlisted twins keep their attributes, their names and their place,
// and nothing is left to the next restart.
TEST(UninstallScenario, DotAndBlankTwinsOfEntriesAreNeverTouched) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"twins");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  const std::wstring longFolder = L"\\\\?\\" + folder;
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\name", "unlisted"));
  ASSERT_TRUE(SetFileAttributesW((folder + L"\\name").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\folder").c_str(), nullptr));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\sub\\x.txt", "unlisted"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(longFolder + L"\\listed.", "listed"));  // only the long form makes it
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst",
                                      "name.\r\n"
                                      "folder.\r\n"
                                      "sub.\\x.txt\r\n"
                                      "listed.\r\n"
                                      "Uninstall.lst\r\n"));

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder, L"-s"));
  ASSERT_TRUE(process.Wait(kTimeoutMs));

  DWORD attributes = GetFileAttributesW((folder + L"\\name").c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes) << "the unlisted twin stays";
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "and stays read-only";
  EXPECT_TRUE(FileExists(folder + L"\\folder"));
  EXPECT_TRUE(FileExists(folder + L"\\sub\\x.txt"));
  EXPECT_FALSE(FileExists(longFolder + L"\\listed.")) << "the listed name itself goes";
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
  SetFileAttributesW((folder + L"\\name").c_str(), 0);
}

// Device names and a line with a NUL byte name no file: nothing is deleted, renamed or left to
// the next restart for them, so an interactive run ends without a restart notice, and the
// line after the NUL byte is an entry like any other.
TEST(UninstallScenario, DeviceNamesAndANulLineReachNothing) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"devices");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  for (const wchar_t* name : {L"own.txt", L"after-nul.txt", L"sub\\kept.txt"})
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\" + name, "x"));
  static const char kList[] =
      "CON\r\nNUL\r\naux.txt\r\nCOM1\r\nLPT1.txt\r\nCONIN$\r\nprn.\r\ncom\xB9\r\nsub\\nul.txt\r\nsub\\CON\\kept.txt\r\n"
      "own.txt\r\nbad\0line.txt\r\nafter-nul.txt\r\nUninstall.lst\r\n";
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", std::string(kList, sizeof(kList) - 1)));

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder));
  Answer(ProgramString(5109), IDYES, process.ProcessId());
  EXPECT_TRUE(process.WaitProcess(kTimeoutMs)) << "the run waits for a click: a restart notice";
  EXPECT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
  EXPECT_FALSE(FileExists(folder + L"\\own.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\after-nul.txt"));
  EXPECT_TRUE(FileExists(folder + L"\\sub\\kept.txt"));
}

// A link inside the installation folder leads nowhere: no entry through it or naming it is
// touched, and what it points to stays whole. Under Wine a junction cannot be made; a host
// symbolic link into the prefix (made by the build, see CMakeLists.txt) is reported as
// FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, which is what Windows reports for a
// junction, and a path through it reaches its target as a path through a junction does.
TEST(UninstallScenario, LinksInsideTheFolderLeadNowhere) {
  const std::wstring root = kvxtest::BinaryPath(L"tests\\scenarios\\uninstall\\links");
  const std::wstring folder = root + L"\\install";
  const std::wstring target = root + L"\\target";
  DWORD link = GetFileAttributesW((folder + L"\\link").c_str());
  if (link == INVALID_FILE_ATTRIBUTES || !(link & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "no folder link was made in " << folder << " (attributes " << link << ")";
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  for (const std::wstring& path : {target + L"\\file.txt", target + L"\\dir\\inner.txt", folder + L"\\own.txt"})
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst",
                                      "link\\file.txt\r\nlink\\dir\\inner.txt\r\nlink\\dir\r\nlink\r\n"
                                      "own.txt\r\nUninstall.lst\r\n"));
  const std::vector<std::wstring> targetBefore = kvxtest::ListTree(target);

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder, L"-s"));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(targetBefore, kvxtest::ListTree(target));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\link").c_str())) << "the link stays";
  EXPECT_FALSE(FileExists(folder + L"\\own.txt"));
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
}

// The interpreter expands "%NAME%" on its command line, quoted or not: with a temporary folder
// whose path holds "%" signs and the interpreter's other special characters, the batch file
// still removes the program, the installation folder and itself.
TEST(UninstallScenario, TemporaryFolderWithPercentSignsAndSpecialCharacters) {
  const std::wstring temp = kvxtest::MakeScratchFolder(L"T %OS% %USERNAME% %% ! ^ & \u00DCbersicht (1)");
  const std::wstring folder = kvxtest::MakeScratchFolder(L"odd-temp-product");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", "Uninstall.exe\r\nUninstall.lst\r\n"));

  kvxtest::JobProcess process;
  ASSERT_TRUE(kvxtest::StartProgramIn(process, folder, L"-s",
                                      {{L"sfxcmd", L""}, {L"sfxname", L""}, {L"TEMP", temp}, {L"TMP", temp}}));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_FALSE(FileExists(folder)) << "the batch file did not remove the program and its folder";
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers(temp));
}

// Where the batch file's interpreter cannot be started, the program, its list and the folder are
// left to the next restart, in that order, and the run says so (3010): it never ends as a run
// that removed everything while they stay. No private folder is left in the temporary folder.
TEST(UninstallScenario, InterpreterThatCannotStartLeavesTheRestToTheRestart) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"no-interpreter-product");
  const std::wstring program = folder + L"\\Uninstall.exe", list = folder + L"\\Uninstall.lst";
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolvex.exe", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(list, "Kolvex.exe\r\nUninstall.exe\r\nUninstall.lst\r\n"));

  kvxtest::JobProcess process;
  ASSERT_TRUE(kvxtest::StartProgramIn(process, folder, L"-s",
                                      {{L"sfxcmd", L""}, {L"sfxname", L""}, {L"COMSPEC", L"C:\\no interpreter\\cmd.exe"}}));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(3010u, process.ExitCode());
  EXPECT_FALSE(FileExists(folder + L"\\Kolvex.exe"));
  EXPECT_TRUE(FileExists(list)) << "it goes with the program, at the restart";
  const std::vector<std::wstring> pending = PendingDeletions();
  const auto at = [&](const std::wstring& path) { return std::find(pending.begin(), pending.end(), L"\\??\\" + path); };
  ASSERT_TRUE(at(program) != pending.end() && at(list) != pending.end() && at(folder) != pending.end());
  EXPECT_TRUE(at(program) < at(folder) && at(list) < at(folder)) << "the folder is empty when its turn comes";
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());
}

// An uninstall ended before its interpreter started leaves its private folder: empty, or with
// the batch file whole or in part. The next uninstall of the same installation takes those
// away, and nothing in the temporary folder that holds anything else.
TEST(UninstallScenario, BatchFileOfARunEndedBeforeItStartedGoesWithTheNext) {
  const std::wstring temp = kvxtest::MakeScratchFolder(L"temp-with-leftovers");
  const std::wstring folder = kvxtest::MakeScratchFolder(L"leftover-product");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", "Uninstall.exe\r\nUninstall.lst\r\n"));
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000A001", folder, false, ""));  // a silent run's
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000a002", folder, true, ""));   // an interactive run's
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000A003", L"C:\\Other", false, ""));  // another installation's
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000A004", folder, false, "rem more\r\n"));
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000A0051", folder, false, ""));  // not a name of ours
  ASSERT_TRUE(kvxtest::WriteFileBytes(temp + L"\\Kvx0000A006", "a file, not a folder"));
  ASSERT_TRUE(CreateDirectoryW((temp + L"\\Kvx0000A007").c_str(), nullptr));  // ended before its file
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000A008", folder, false, ""));
  std::string part;  // ended while writing it
  ASSERT_TRUE(kvxtest::ReadFileBytes(temp + L"\\Kvx0000A008\\Uninstall_Kvx.Bat", part));
  ASSERT_TRUE(kvxtest::WriteFileBytes(temp + L"\\Kvx0000A008\\Uninstall_Kvx.Bat", part.substr(0, part.size() / 2)));
  ASSERT_TRUE(CreateDirectoryW((temp + L"\\Kvx0000A009").c_str(), nullptr));
  ASSERT_TRUE(kvxtest::WriteFileBytes(temp + L"\\Kvx0000A009\\other.txt", "another file"));

  kvxtest::JobProcess process;
  ASSERT_TRUE(kvxtest::StartProgramIn(process, folder, L"-s",
                                      {{L"sfxcmd", L""}, {L"sfxname", L""}, {L"TEMP", temp}, {L"TMP", temp}}));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_FALSE(FileExists(folder));
  const std::vector<std::wstring> kept = {L"Kvx0000A003\\", L"Kvx0000A003\\Uninstall_Kvx.Bat",
                                          L"Kvx0000A004\\", L"Kvx0000A004\\Uninstall_Kvx.Bat",
                                          L"Kvx0000A0051\\", L"Kvx0000A0051\\Uninstall_Kvx.Bat",
                                          L"Kvx0000A006",
                                          L"Kvx0000A009\\", L"Kvx0000A009\\other.txt"};
  EXPECT_EQ(kept, TempLeftovers(temp));
  EXPECT_FALSE(FileExists(temp + L"\\Kvx0000A007")) << "under Wine the leftovers above pass over an empty folder";
}

TEST(UninstallScenario, PassesOddEntriesFilesInUseAndTheWarning) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"passes");
  const std::wstring program = folder + L"\\Uninstall.exe";
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program));
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::BinaryPath(L"tests\\support\\sleeper.exe"), folder + L"\\Kolvex.exe"));
  const wchar_t* files[] = {L"docs\\a.txt", L"docs\\sub\\b.txt", L"keep\\unlisted.txt", L"trail.txt",
                            L"  lead.txt",  L"lead.txt",         L"relative.txt",       L"held.txt",
                            L"Kolvex.exe.0.tmp", L"read-only.txt", L"hidden\\in.txt"};
  for (const wchar_t* name : files) {
    std::wstring path = folder + L"\\" + name;
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, "x")) << name;
  }
  ASSERT_TRUE(SetFileAttributesW((folder + L"\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW((folder + L"\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(kvxtest::WriteFileBytes(L"C:\\kvxtest\\outside.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(L"C:\\kvxtest\\victim.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst",
                                      "docs\r\n"                 // a folder before its files
                                      "docs\\sub\r\n"
                                      "docs\\sub\\b.txt\r\n"
                                      "docs\\a.txt\r\n"
                                      "read-only.txt\r\n"
                                      "hidden\r\n"
                                      "hidden\\in.txt\r\n"
                                      "keep\r\n"                 // still holds an unlisted file
                                      "trail.txt \t\r\r\n"
                                      "  lead.txt\r\n"
                                      "missing.txt\r\n"          // names nothing: no word about it
                                      "..\\outside.txt\r\n"
                                      "C:\\kvxtest\\victim.txt\r\n"
                                      "C:\\Windows\\win.ini\r\n"
                                      "\\\\server\\share\\x\r\n"
                                      "C:relative.txt\r\n"
                                      "held.txt\r\n"
                                      "Kolvex.exe\r\n"
                                      "Uninstall.exe\r\n"
                                      "Uninstall.lst\r\n"));

  // a running program can be renamed but not deleted; a file held without share-delete neither
  auto running = std::make_unique<kvxtest::JobProcess>();
  ASSERT_TRUE(running->Start(L"\"" + folder + L"\\Kolvex.exe\"", folder));
  HANDLE held = CreateFileW((folder + L"\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  // the program itself, held the same way, outlasts the batch file's attempts
  HANDLE heldProgram = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, heldProgram);

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartUninstall(process, folder));
  Answer(ProgramString(5109), IDYES, process.ProcessId());
  Answer(ProgramString(5116), IDOK, process.ProcessId());
  ASSERT_TRUE(process.WaitProcess(kTimeoutMs));
  EXPECT_EQ(3010u, process.ExitCode()) << "removed, with files left to the next restart";
  // the next box is the batch file's warning, not a second restart notice
  kvxtest::FoundWindow warning;
  ASSERT_TRUE(kvxtest::WaitForDialog(Caption(), kTimeoutMs, warning));
  EXPECT_EQ(0u, warning.text.find(ProgramString(5107))) << warning.text;
  EXPECT_NE(std::wstring::npos, warning.text.find(program)) << warning.text;
  kvxtest::PressButton(warning.window, IDOK);
  EXPECT_TRUE(process.Wait(kTimeoutMs));
  CloseHandle(heldProgram);

  struct Expectation {
    std::wstring path;
    bool exists;
  } expectations[] = {
      {folder + L"\\docs", false},
      {folder + L"\\read-only.txt", false},
      {folder + L"\\hidden", false},
      {folder + L"\\keep\\unlisted.txt", true},
      {folder + L"\\trail.txt", false},
      {folder + L"\\  lead.txt", false},
      {folder + L"\\lead.txt", true},
      {L"C:\\kvxtest\\outside.txt", true},
      {L"C:\\kvxtest\\victim.txt", true},
      {L"C:\\Windows\\win.ini", true},
      {folder + L"\\relative.txt", true},
      {folder + L"\\held.txt", true},                // rename refused: scheduled under its name
      {folder + L"\\Kolvex.exe", false},            // renamed, past the spare name that exists
      {folder + L"\\Kolvex.exe.0.tmp", true},
      {folder + L"\\Kolvex.exe.1.tmp", true},
      {folder + L"\\Uninstall.lst", true},         // stays with the program, for the next uninstall
      {program, true},                              // left to the batch file, which was refused
  };
  for (const Expectation& e : expectations) EXPECT_EQ(e.exists, FileExists(e.path)) << e.path;

  std::vector<std::wstring> pending = PendingDeletions();
  EXPECT_TRUE(HasPath(pending, folder + L"\\held.txt"));
  EXPECT_TRUE(HasPath(pending, folder + L"\\Kolvex.exe.1.tmp"));
  EXPECT_FALSE(HasPath(pending, program));
  EXPECT_FALSE(HasPath(pending, folder + L"\\Uninstall.lst"));
  std::wstring all;
  for (const std::wstring& path : pending) all += path + L"\n";
  EXPECT_EQ(2u, pending.size()) << all;
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());

  // the restart deletes what was scheduled
  CloseHandle(held);
  running.reset();  // ends the running program
  kvxtest::JobProcess restart;
  ASSERT_TRUE(restart.Start(L"C:\\windows\\system32\\wineboot.exe -r"));
  ASSERT_TRUE(restart.WaitProcess(kTimeoutMs));
  EXPECT_FALSE(FileExists(folder + L"\\held.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\Kolvex.exe.1.tmp"));
  EXPECT_TRUE(FileExists(folder + L"\\Kolvex.exe.0.tmp"));
}

}  // namespace
