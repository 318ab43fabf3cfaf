// The run modes of the real program as the installer, the list of installed programs and
// the removal batch file start it: which mode a command line picks, what it shows, what it
// leaves behind and its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"
#include "lang/resource_ids.h"

namespace {

using kvxtest::Environment;

// The program's own English texts: this test program carries the same string table.
std::wstring ResourceString(UINT id) {
  const wchar_t* text = nullptr;
  int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return std::wstring(text, length > 0 ? length : 0);
}

std::wstring SnapshotProductState() {
  return kvxtest::SnapshotRegistry({L"HKCU\\Software\\Kolvex", L"HKLM\\Software\\Kolvex",
                                    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                                    L"HKLM\\Software\\Classes\\.kvx", L"HKLM\\Software\\Classes\\Kolvex"});
}

class ShellSwitches : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = kvxtest::MakeScratchFolder(L"e2e-shell");
    ASSERT_FALSE(folder_.empty());
    program_ = folder_ + L"\\Uninstall.exe";
    ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), program_));
    registryBefore_ = SnapshotProductState();
    filesBefore_ = kvxtest::ListTree(folder_);
  }

  bool Start(const std::wstring& arguments, const Environment& environment = {}) {
    process_ = std::make_unique<kvxtest::JobProcess>();  // one process per holder
    return kvxtest::StartProgramIn(*process_, folder_, arguments, environment);
  }

  // Waits for the program to end and returns its exit code (or a marker when it hangs).
  DWORD Finish(DWORD timeoutMs = 20000) {
    if (!process_->WaitProcess(timeoutMs)) return 0xDEADu;
    return process_->ExitCode();
  }

  void ExpectNothingChanged() {
    EXPECT_EQ(kvxtest::DiffSnapshots(registryBefore_, SnapshotProductState()), L"");
    EXPECT_EQ(kvxtest::ListTree(folder_), filesBefore_);
  }

  std::wstring folder_;
  std::wstring program_;
  std::wstring registryBefore_;
  std::vector<std::wstring> filesBefore_;
  std::unique_ptr<kvxtest::JobProcess> process_;
};

// /wait (the batch file's pause) takes about two seconds, shows nothing and changes nothing;
// any switch that starts with "wait" does the same.
TEST_F(ShellSwitches, WaitPausesTwoSecondsAndDoesNothingElse) {
  for (const wchar_t* arguments : {L"/wait", L"-WAITING"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(arguments).c_str());
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(Start(arguments));
    kvxtest::FoundWindow window;
    EXPECT_FALSE(kvxtest::WaitForDialog(L"", 1500, window, process_->ProcessId())) << window.title.c_str();
    EXPECT_EQ(Finish(), 0u);
    const ULONGLONG elapsed = GetTickCount64() - started;
    EXPECT_GE(elapsed, 1900u);
    EXPECT_LT(elapsed, 8000u);
    ExpectNothingChanged();
  }
}

// -after=<id> (the batch file's wait for the uninstall) ends as soon as that run of this program
// has ended, however long it runs, and at once for an id of no process or of another program's
// (the id taken again since the uninstall ended); it shows nothing and changes nothing.
TEST_F(ShellSwitches, AfterWaitsExactlyAsLongAsThatRunOfTheProgram) {
  kvxtest::JobProcess earlier;  // a run of the program that lasts two seconds
  ASSERT_TRUE(kvxtest::StartProgramIn(earlier, folder_, L"/wait"));
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(Start(L"-after=" + std::to_wstring(earlier.ProcessId())));
  EXPECT_FALSE(process_->WaitProcess(800)) << "waits while the run goes on";
  ASSERT_TRUE(earlier.WaitProcess(20000));
  const ULONGLONG earlierEnded = GetTickCount64();
  EXPECT_EQ(Finish(), 0u);
  EXPECT_GE(earlierEnded - started, 1500u) << "the earlier run was still running when the wait began";
  EXPECT_LT(GetTickCount64() - earlierEnded, 1500u) << "ended with the run it waited for";

  for (const std::wstring& id : {std::to_wstring(GetCurrentProcessId()), std::wstring(L"4000000123"), std::wstring(L"x")}) {
    SCOPED_TRACE(testing::Message() << id.c_str());
    const ULONGLONG begun = GetTickCount64();
    ASSERT_TRUE(Start(L"-after=" + id));
    EXPECT_EQ(Finish(), 0u);
    EXPECT_LT(GetTickCount64() - begun, 1800u) << "no wait for what is no run of this program";
  }
  ExpectNothingChanged();
}

// /warning names the program that the batch file could not delete, and ends with 0.
TEST_F(ShellSwitches, WarningShowsTheProgramsPath) {
  ASSERT_TRUE(Start(L"/warning"));
  kvxtest::FoundWindow box;
  ASSERT_TRUE(kvxtest::WaitForDialog(ResourceString(IDS_CAPTION), 15000, box, process_->ProcessId()));
  EXPECT_EQ(box.text.rfind(ResourceString(IDS_WARNING_TITLE) + L"\n", 0), 0u) << box.text.c_str();
  EXPECT_NE(box.text.find(program_), std::wstring::npos) << box.text.c_str();
  EXPECT_EQ(box.text.find(L"%s"), std::wstring::npos) << box.text.c_str();
  EXPECT_TRUE(kvxtest::PressButton(box.window, IDOK));
  EXPECT_EQ(Finish(), 0u);
  ExpectNothingChanged();
}

// Started with no switch (as the list of installed programs does) the program asks before
// removing anything; "No" leaves everything as it was. "-setup" in the installer's variable
// cannot turn that into a setup run, and a variable too long for its buffer is ignored
// whole, its -s included.
TEST_F(ShellSwitches, NoSwitchAsksBeforeUninstalling) {
  const Environment environments[] = {
      {}, {{L"sfxcmd", L"-setup"}}, {{L"sfxcmd", L"-s " + std::wstring(1100, L'x')}}};
  for (const Environment& environment : environments) {
    SCOPED_TRACE(testing::Message() << "sfxcmd [" << (environment.empty() ? L"" : environment[0].second.substr(0, 20)).c_str()
                                    << "]");
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder_ + L"\\Uninstall.lst", "Uninstall.exe\r\n"));
    filesBefore_ = kvxtest::ListTree(folder_);
    ASSERT_TRUE(Start(L"", environment));
    kvxtest::FoundWindow box;
    ASSERT_TRUE(kvxtest::WaitForDialog(ResourceString(IDS_CAPTION), 15000, box, process_->ProcessId()));
    EXPECT_EQ(box.text, ResourceString(IDS_UNINSTALL_QUESTION));
    EXPECT_TRUE(kvxtest::PressButton(box.window, IDNO));
    EXPECT_EQ(Finish(), 1602u) << "answered No";
    ExpectNothingChanged();
  }
}

// -s picks uninstall mode without the question. Without the file list nothing is removed and
// the run ends with 2; a silent run, which nobody may see, ends at once without a message
// (it would wait for a click that never comes), an interactive one shows it.
TEST_F(ShellSwitches, UninstallWithoutFileListEndsWithTwo) {
  for (const wchar_t* arguments : {L"-s", L"/S", L"-s -log=C:\\kvxtest\\no-list.log"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(arguments).c_str());
    ASSERT_TRUE(Start(arguments));
    EXPECT_EQ(Finish(10000), 2u) << "a silent run waited";
    EXPECT_TRUE(kvxtest::NoWindowOf(process_->ProcessId()));
    ExpectNothingChanged();
  }
  std::wstring log;
  ASSERT_TRUE(kvxtest::ReadTextFile(L"C:\\kvxtest\\no-list.log", log));
  EXPECT_NE(log.find(L"Uninstall.lst is missing"), std::wstring::npos) << log;
  EXPECT_NE(log.find(L"ended: exit code 2"), std::wstring::npos) << log;

  ASSERT_TRUE(Start(L""));
  kvxtest::FoundWindow box;
  ASSERT_TRUE(kvxtest::WaitForDialog(ResourceString(IDS_CAPTION), 15000, box, process_->ProcessId()));
  EXPECT_EQ(box.text, ResourceString(IDS_UNINSTALL_QUESTION));
  EXPECT_TRUE(kvxtest::PressButton(box.window, IDYES));
  for (int i = 0; i < 250 && IsWindow(box.window); ++i) Sleep(20);  // the question goes first
  ASSERT_TRUE(kvxtest::WaitForDialog(ResourceString(IDS_CAPTION), 15000, box, process_->ProcessId()));
  EXPECT_NE(box.text.find(L"Uninstall.lst"), std::wstring::npos) << box.text.c_str();
  EXPECT_TRUE(kvxtest::PressButton(box.window, IDOK));
  EXPECT_EQ(Finish(), 2u);
  ExpectNothingChanged();
}

// Switches that select no mode end the run at once, silently, with exit code 0.
TEST_F(ShellSwitches, UnknownSwitchesDoNothing) {
  for (const wchar_t* arguments : {L"-foo", L"-", L"/", L"-sx", L"-noe", L"-msi -foo", L"-init1111"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(arguments).c_str());
    ASSERT_TRUE(Start(arguments));
    EXPECT_EQ(Finish(10000), 0u);
    ExpectNothingChanged();
  }
}

// What an MSI package starts: its setup action weaves the product in without an
// installed-programs entry, and its removal action (-msi alone or with -s, in either order)
// takes all of it back with the files setup made, though the MSI ships no Uninstall.lst.
// App Paths is the package's to remove.
TEST_F(ShellSwitches, MsiRemovalTakesBackWhatMsiSetupMade) {
  constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
  for (const wchar_t* removal : {L"-msi -s", L"-s -msi", L"/MSI /S -log=C:\\kvxtest\\msi.log"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(removal).c_str());
    ASSERT_TRUE(Start(L"-setup -msi -s -initA1"));
    ASSERT_EQ(Finish(), 0u);
    EXPECT_EQ(kvxtest::ReadText(HKEY_CLASSES_ROOT, L".kvx", L""), L"Kolvex");
    EXPECT_NE(GetFileAttributesW((folder_ + L"\\kvxnew.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE,
                                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver"));

    ASSERT_TRUE(Start(removal));
    EXPECT_EQ(Finish(), 0u);
    EXPECT_TRUE(kvxtest::KeyExists(HKEY_LOCAL_MACHINE, kAppPaths));
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAppPaths), ERROR_SUCCESS);
    ExpectNothingChanged();
  }
  std::wstring log;
  ASSERT_TRUE(kvxtest::ReadTextFile(L"C:\\kvxtest\\msi.log", log));
  EXPECT_NE(log.find(L"ended: exit code 0"), std::wstring::npos) << log;
}

// A cancelled setup is the one run that ends with exit code 1; it stores nothing.
TEST_F(ShellSwitches, CancelledSetupExitsWithOne) {
  ASSERT_TRUE(Start(L"-setup"));
  kvxtest::FoundWindow dialog;
  ASSERT_TRUE(kvxtest::WaitForDialog(L"", 15000, dialog, process_->ProcessId()));
  EXPECT_NE(GetDlgItem(dialog.window, IDC_NOTE), nullptr) << "the setup dialog";
  EXPECT_TRUE(kvxtest::PressButton(dialog.window, IDCANCEL));
  EXPECT_EQ(Finish(), 1u);
  ExpectNothingChanged();
}

// A language library without the setup dialog: setup cannot be shown, so the run must not
// pass for a finished setup (exit code 1, nothing copied or opened, no completion dialog).
TEST_F(ShellSwitches, SetupThatCannotShowItsDialogFails) {
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::BinaryPath(L"tests\\core\\planted.dll"), folder_ + L"\\kvxlng.dll"));
  filesBefore_ = kvxtest::ListTree(folder_);
  ASSERT_TRUE(Start(L"-setup"));
  kvxtest::FoundWindow window;
  EXPECT_FALSE(kvxtest::WaitForDialog(L"", 1000, window, process_->ProcessId())) << window.title.c_str();
  EXPECT_EQ(Finish(10000), 1u);
  ExpectNothingChanged();
}

// A LanguageFolder that is not an absolute path names no folder: started from a folder that
// holds a language file, the program still speaks its own texts.
TEST_F(ShellSwitches, RelativeLanguageFolderPlantsNothing) {
  const std::wstring plant = kvxtest::MakeScratchFolder(L"plant");
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::FixturePath(L"lang\\folder.lng"), plant + L"\\uninstall.lng"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder_ + L"\\Uninstall.lst", "Uninstall.exe\r\n"));
  filesBefore_ = kvxtest::ListTree(folder_);
  for (const wchar_t* relative : {L".", L"..\\plant", L"plant"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(relative)));
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, L"Software\\Kolvex\\General", L"LanguageFolder", relative));
    process_ = std::make_unique<kvxtest::JobProcess>();
    ASSERT_TRUE(process_->Start(L"\"" + program_ + L"\"", relative[0] == L'p' ? L"C:\\kvxtest" : plant));
    kvxtest::FoundWindow box;
    ASSERT_TRUE(kvxtest::WaitForDialog(L"", 15000, box, process_->ProcessId()));
    EXPECT_EQ(box.title, ResourceString(IDS_CAPTION)) << "the planted file supplied the texts";
    EXPECT_TRUE(kvxtest::PressButton(box.window, IDNO));
    EXPECT_EQ(Finish(), 1602u);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kolvex");
  ExpectNothingChanged();
}

}  // namespace
