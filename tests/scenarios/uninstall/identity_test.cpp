// The uninstall decides by the file a path reaches, never by how the path is spelled: short
// names, links and hard links in the list, the private folders of ended runs in the temporary
// folder, and runs that meet another run of the same installation.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/scenarios/uninstall/host_link.h"
#include "tests/scenarios/uninstall/uninstall_support.h"

using namespace scenario;

namespace {

std::wstring ShortName(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"";
  const wchar_t* name = wcsrchr(shortPath, L'\\');
  return name ? name + 1 : shortPath;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Content(const std::wstring& path) {
  std::string bytes;
  return kvxtest::ReadFileBytes(path, bytes) ? bytes : "<gone>";
}

// The program held so that its batch file cannot delete it: what the passes did to the
// program and the list is still to be seen after the run.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

void RunSilentUninstall(const std::wstring& folder, const kvxtest::Environment& extra = {}) {
  kvxtest::Environment environment = {{L"sfxcmd", L""}, {L"sfxname", L""}};
  environment.insert(environment.end(), extra.begin(), extra.end());
  kvxtest::JobProcess process;
  ASSERT_TRUE(kvxtest::StartProgramIn(process, folder, L"-s", environment));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
}

// A list may name the program and the list by their short names, as an installer that writes
// 8.3 names does: they stay for the batch file, neither renamed nor left to the restart nor
// deleted early. Short names of other files and folders are entries like any other; one that
// leads through a link inside the folder, or out of it with "..", reaches nothing.
TEST(Identity, ShortNamesOfTheProgramAndTheListAreTheirs) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"short-names");
  const std::wstring outside = kvxtest::MakeScratchFolder(L"short-names-outside");
  const std::wstring program = folder + L"\\Uninstall.exe", list = folder + L"\\Uninstall.lst";
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Readme for users.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Documentation Folder\\Guide chapter one.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\victim.txt", "victim"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(list, "placeholder"));
  const bool linked = MakeHostLink(folder, L"Linked folder name", outside);
  const std::wstring docs = ShortName(folder + L"\\Documentation Folder");
  const std::wstring names[] = {ShortName(program), ShortName(list), ShortName(folder + L"\\Readme for users.txt"),
                                docs, ShortName(folder + L"\\Documentation Folder\\Guide chapter one.txt")};
  for (const std::wstring& name : names) ASSERT_NE(std::wstring::npos, name.find(L'~')) << "no short name: " << name;
  std::string text = Narrow(docs + L"\\" + names[4]) + "\r\n" + Narrow(docs) + "\r\n" + Narrow(names[2]) + "\r\n" +
                     Narrow(docs) + "\\..\\..\\short-names-outside\\victim.txt\r\n" + Narrow(names[0]) + "\r\n" +
                     Narrow(names[1]) + "\r\n";
  if (linked) text += Narrow(ShortName(folder + L"\\Linked folder name")) + "\\victim.txt\r\n";
  ASSERT_TRUE(kvxtest::WriteFileBytes(list, text));

  HeldFile held(program);
  ASSERT_TRUE(held.held());
  RunSilentUninstall(folder);

  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions()) << "the program is left to the batch file";
  EXPECT_TRUE(FileExists(program)) << "under its own name";
  EXPECT_FALSE(FileExists(program + L".0.tmp"));
  EXPECT_TRUE(FileExists(list)) << "the list stays as long as the program";
  EXPECT_FALSE(FileExists(folder + L"\\Readme for users.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\Documentation Folder"));
  EXPECT_EQ("victim", Content(outside + L"\\victim.txt"));
  if (!linked) GTEST_SKIP() << "no host link could be made: the link's case is not tried";
  EXPECT_TRUE(FileExists(folder + L"\\Linked folder name")) << "the link stays";
}

// Links in the list never reach what they point to: a link to a file (absolute or relative, in
// the folder and in a listed subfolder) and a link to a folder stay with their targets whole,
// also a folder listed through the link that is first tried in a later pass (its listed file is
// missing, so the folder would be empty). A hard link is a name like any other: it goes, and the
// file's other name keeps its content.
TEST(Identity, ListedLinksNeverReachTheirTargets) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"links-in");
  const std::wstring outside = kvxtest::MakeScratchFolder(L"links-out");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  for (const wchar_t* name : {L"abs.txt", L"rel.txt", L"sub.txt", L"hard.txt"})
    ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\" + name, "victim"));
  ASSERT_TRUE(kvxtest::MakeFolder(outside + L"\\empty folder\\inner"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\own.txt", "x"));
  ASSERT_TRUE(kvxtest::MakeFolder(folder + L"\\sub"));
  if (!MakeHostLink(folder, L"abs.txt", outside + L"\\abs.txt")) GTEST_SKIP() << "no host links here";
  ASSERT_TRUE(MakeHostLink(folder, L"rel.txt", L"..\\links-out\\rel.txt"));
  ASSERT_TRUE(MakeHostLink(folder + L"\\sub", L"inner.txt", L"..\\..\\links-out\\sub.txt"));
  ASSERT_TRUE(MakeHostLink(folder, L"folder link", outside + L"\\empty folder"));
  ASSERT_TRUE(CreateHardLinkW((folder + L"\\hard.txt").c_str(), (outside + L"\\hard.txt").c_str(), nullptr));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst",
                                      "abs.txt\r\nrel.txt\r\nsub\\inner.txt\r\nsub\r\nfolder link\\inner\\gone.txt\r\n"
                                      "folder link\\inner\r\nfolder link\r\nhard.txt\r\n"
                                      "own.txt\r\nUninstall.exe\r\nUninstall.lst\r\n"));

  RunSilentUninstall(folder);

  for (const wchar_t* name : {L"abs.txt", L"rel.txt", L"sub.txt", L"hard.txt"})
    EXPECT_EQ("victim", Content(outside + L"\\" + name)) << std::wstring(name);
  EXPECT_TRUE(FileExists(outside + L"\\empty folder\\inner"));
  for (const wchar_t* name : {L"abs.txt", L"rel.txt", L"sub\\inner.txt", L"folder link"})
    EXPECT_TRUE(FileExists(folder + L"\\" + name)) << "the link stays: " << name;
  EXPECT_FALSE(FileExists(folder + L"\\hard.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\own.txt"));
  EXPECT_FALSE(FileExists(folder + L"\\Uninstall.exe"));
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
}

// The next uninstall takes away what an earlier unstarted run of this installation left in the
// temporary folder, decided on what it opened: a private folder that is a link, or a batch file
// that is a link to a file or a folder outside, stays with what it reaches; so does the folder
// of a run that started its interpreter. A batch file of this installation is known whatever
// name started the run: here the run is started through the program's short path.
TEST(Identity, SweepOfEndedRunsFollowsNoLink) {
  const std::wstring temp = kvxtest::MakeScratchFolder(L"temp-sweep");
  const std::wstring outside = kvxtest::MakeScratchFolder(L"sweep-outside");
  const std::wstring folder = kvxtest::MakeScratchFolder(L"sweep-product");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", "Uninstall.exe\r\nUninstall.lst\r\n"));
  // an unstarted run's batch file as this installation writes it, and the start of one
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000B006", folder, false, ""));
  const std::string whole = Content(temp + L"\\Kvx0000B006\\Uninstall_Kvx.Bat");
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\empty.txt", ""));
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\start.txt", whole.substr(0, 20)));
  ASSERT_TRUE(kvxtest::MakeFolder(outside + L"\\empty folder"));
  if (!MakeHostLink(temp, L"Kvx0000B001", outside + L"\\empty folder")) GTEST_SKIP() << "no host links here";
  for (const wchar_t* batchFolder : {L"Kvx0000B002", L"Kvx0000B003", L"Kvx0000B004"})
    ASSERT_TRUE(kvxtest::MakeFolder(temp + L"\\" + batchFolder));
  ASSERT_TRUE(MakeHostLink(temp + L"\\Kvx0000B002", L"Uninstall_Kvx.Bat", outside + L"\\empty.txt"));
  ASSERT_TRUE(MakeHostLink(temp + L"\\Kvx0000B003", L"Uninstall_Kvx.Bat", outside + L"\\start.txt"));
  ASSERT_TRUE(MakeHostLink(temp + L"\\Kvx0000B004", L"Uninstall_Kvx.Bat", outside + L"\\empty folder"));
  // a run that started its interpreter marks its folder first
  ASSERT_NO_FATAL_FAILURE(PlantBatchFile(temp + L"\\Kvx0000B005", folder, false, ""));
  ASSERT_TRUE(kvxtest::WriteFileBytes(temp + L"\\Kvx0000B005\\Uninstall_Kvx.Run", ""));

  const std::wstring shortFolder = folder.substr(0, folder.rfind(L'\\') + 1) + ShortName(folder);
  ASSERT_NE(shortFolder, folder) << "the scratch folder has a short name of its own";
  RunSilentUninstall(shortFolder, {{L"TEMP", temp}, {L"TMP", temp}});

  EXPECT_FALSE(FileExists(folder));
  EXPECT_EQ("", Content(outside + L"\\empty.txt"));
  EXPECT_EQ(whole.substr(0, 20), Content(outside + L"\\start.txt"));
  EXPECT_TRUE(FileExists(outside + L"\\empty folder"));
  EXPECT_TRUE(FileExists(temp + L"\\Kvx0000B001")) << "the link stays";
  // (the link to an empty folder looks like an empty private folder, which TempLeftovers allows)
  const std::vector<std::wstring> kept = {
      L"Kvx0000B002\\", L"Kvx0000B002\\Uninstall_Kvx.Bat", L"Kvx0000B003\\", L"Kvx0000B003\\Uninstall_Kvx.Bat",
      L"Kvx0000B004\\", L"Kvx0000B004\\Uninstall_Kvx.Bat\\", L"Kvx0000B005\\", L"Kvx0000B005\\Uninstall_Kvx.Bat",
      L"Kvx0000B005\\Uninstall_Kvx.Run"};
  EXPECT_EQ(kept, TempLeftovers(temp));
}

// An uninstall started while setup of the same installation still shows its dialog cannot
// delete the running program: the list stays with it, and once setup is confirmed a later
// uninstall removes the installation, folder and integration.
TEST(Identity, UninstallDuringSetupLeavesTheListForTheNext) {
  const std::wstring before = SnapshotAll();
  LayOutInstallation();
  kvxtest::JobProcess setup;
  ASSERT_TRUE(StartSetup(setup, L"-setup -noexplorer", {}));
  HWND dialog = WaitForDialogWith(setup.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog) << "no setup dialog";

  RunSilentUninstall(kInstallFolder);
  EXPECT_TRUE(FileExists(std::wstring(kInstallFolder) + L"\\Uninstall.exe"));
  EXPECT_TRUE(FileExists(std::wstring(kInstallFolder) + L"\\Uninstall.lst")) << "the list went before the program";

  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  HWND done = WaitForDialogWith(setup.ProcessId(), 5106, kTimeoutMs, dialog);
  ASSERT_NE(nullptr, done) << "no completion dialog";
  ASSERT_TRUE(kvxtest::PressButton(done, IDOK));
  ASSERT_TRUE(setup.Wait(kTimeoutMs));

  kvxtest::JobProcess again;
  ASSERT_TRUE(StartUninstall(again, kInstallFolder, L"-s"));
  ASSERT_TRUE(again.Wait(kTimeoutMs));
  EXPECT_EQ(0u, again.ExitCode()) << "2: the list was gone";
  EXPECT_FALSE(FileExists(kInstallFolder));
  EXPECT_EQ(L"", Unexplained(before, SnapshotAll()));
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
}

// Two uninstalls started together: between them the folder and the integration go, and
// nothing is left in the temporary folder or to the restart.
TEST(Identity, TwoUninstallsStartedTogether) {
  SeedForeignAssociations();
  const std::wstring before = SnapshotAll();
  LayOutInstallation();
  RunSilentSetup(kInstallFolder);
  kvxtest::JobProcess first, second;
  ASSERT_TRUE(StartUninstall(first, kInstallFolder, L"-s"));
  ASSERT_TRUE(StartUninstall(second, kInstallFolder, L"-s"));
  ASSERT_TRUE(first.Wait(kTimeoutMs));
  ASSERT_TRUE(second.Wait(kTimeoutMs));
  EXPECT_FALSE(FileExists(kInstallFolder));
  EXPECT_EQ(L"", Unexplained(before, SnapshotAll()));
  EXPECT_EQ(std::vector<std::wstring>(), TempLeftovers());
  EXPECT_EQ(std::vector<std::wstring>(), PendingDeletions());
}

// The program group's shortcuts lead only to files of the installation folder itself: a listed
// file that is a link to a file elsewhere gets no shortcut, the others do.
TEST(Identity, GroupShortcutsLeadOnlyToFilesOfTheFolder) {
  LayOutInstallation();
  const std::wstring outside = kvxtest::MakeScratchFolder(L"group-outside");
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\elsewhere.txt", "elsewhere"));
  const std::wstring readme = std::wstring(kInstallFolder) + L"\\Kvx.txt";
  ASSERT_TRUE(DeleteFileW(readme.c_str()));
  if (!MakeHostLink(kInstallFolder, L"Kvx.txt", outside + L"\\elsewhere.txt")) GTEST_SKIP() << "no host links here";
  RunSilentSetup(kInstallFolder);
  const std::wstring group = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex\\";
  EXPECT_TRUE(FileExists(group + L"Kolvex.lnk"));
  EXPECT_TRUE(FileExists(group + ProgramString(5102) + L".lnk")) << "the help file's";
  EXPECT_FALSE(FileExists(group + ProgramString(5103) + L".lnk")) << "one to the link";
  RunSilentUninstall(kInstallFolder);
  EXPECT_EQ("elsewhere", Content(outside + L"\\elsewhere.txt"));
}

}  // namespace
