// The sandbox helpers, each proven against the real registry, processes and windows of the
// test prefix. The program doubles as its own child process (see main) so that the tests
// need nothing beside it.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/handles.h"
#include "tests/support/sandbox.h"

using namespace kvxtest;

namespace {

// A null module means this program's own file. The returned length leaves out the terminator, so
// the string is built from exactly that many units.
std::wstring SelfPath() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
  return std::wstring(path, length);
}

// Just the program path is quoted here. Callers quote each argument that may hold blanks or quotes
// themselves.
std::wstring SelfCommand(const std::wstring& arguments) { return QuoteArgument(SelfPath()) + L" " + arguments; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }


// Gives the status of asking for write access, which the lock tests compare. RegCreateKeyExW also
// makes a missing key, so a successful call can leave a new one behind for the test to delete.
LONG OpenForWrite(HKEY root, const wchar_t* path, REGSAM view = 0) {
  UniqueHkey key;
  return RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE | view, nullptr, key.put(), nullptr);
}

// The size is in bytes and includes a text's terminator, e.g. 16 for "default": 8 units of 2
// bytes. Passing less on purpose is how the tests store unterminated or short values. A failed
// assertion in here ends just this helper; the calling test goes on, marked as failed.
void SetValue(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size,
              REGSAM view = 0) {
  ASSERT_TRUE(WriteRegistryValue(root, path, name, type, data, size, view));
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

}  // namespace

// --- prefix.h, files.h ------------------------------------------------------------------

TEST(Paths, PointIntoTheSourceAndBuildFolders) {
  // tests/CMakeLists.txt sits beside the fixtures folder; the sleeper is built with the tests.
  EXPECT_TRUE(Exists(FixturePath(L"..\\CMakeLists.txt"))) << FixturePath().c_str();
  EXPECT_TRUE(Exists(BinaryPath(L"tests\\support\\sleeper.exe"))) << BinaryPath().c_str();
  // The forward slash of the argument has to come back as a backslash.
  EXPECT_EQ(FixturePath(L"a/b.lng"), FixturePath() + L"\\a\\b.lng");
  EXPECT_EQ(ProgramUnderTest(), BinaryPath() + L"\\program\\Uninstall.exe");
}

// Goes through the life of a scratch folder: made, filled, listed and deleted. The stale file
// shows that asking for the same name a second time empties the folder instead of reusing its
// contents.
TEST(Files, ScratchFolderWriteListAndDelete) {
  std::wstring folder = MakeScratchFolder(L"files");
  ASSERT_TRUE(WriteFileBytes(folder + L"\\old.txt", "stale"));
  folder = MakeScratchFolder(L"files");  // starts empty again
  EXPECT_TRUE(ListTree(folder).empty());

  // The explicit length is needed because the text holds a zero, at which the literal would
  // otherwise end. The zero, the line end and 0xff show whether reading or writing treats the file
  // as text.
  const std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(WriteFileBytes(folder + L"\\sub\\deep\\data.bin", bytes));  // parents are made
  std::string back;
  ASSERT_TRUE(ReadFileBytes(folder + L"\\sub\\deep\\data.bin", back));
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(CopyFileTo(folder + L"\\sub\\deep\\data.bin", folder + L"\\copy\\Data.bin"));
  ASSERT_TRUE(WriteFileBytes(folder + L"\\B.txt", ""));
  // Windows refuses to delete a read-only file until the attribute is cleared, so this makes the
  // deletion below prove more.
  SetFileAttributesW((folder + L"\\B.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  // The listing has a fixed order, marks folders with a trailing backslash and puts a folder
  // before its contents, so it can be compared as a whole.
  EXPECT_EQ(ListTree(folder), (std::vector<std::wstring>{L"B.txt", L"copy\\", L"copy\\Data.bin", L"sub\\",
                                                          L"sub\\deep\\", L"sub\\deep\\data.bin"}));
  EXPECT_FALSE(ReadFileBytes(folder + L"\\missing", back));

  EXPECT_TRUE(DeleteTree(folder));  // read-only files included
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(DeleteTree(folder));  // nothing there is no failure
}

// --- snapshot.h -------------------------------------------------------------------------

TEST(Snapshot, ShowsEveryValueTypeAndTheDiffNamesWhatChanged) {
  const wchar_t* kKey = L"Software\\KvxHarness\\Types";
  // Removes what an aborted earlier run may have left; otherwise the snapshot below would not be
  // empty.
  DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\KvxHarness");
  std::wstring before = SnapshotRegistry({L"HKCU\\Software\\KvxHarness"});
  EXPECT_EQ(before, L"");  // a missing root gives no lines

  DWORD dword = 10;
  unsigned long long qword = 0x100000000ull;
  // The literal ends in a written zero and the compiler's own. The first closes the second text,
  // the other closes the list, and sizeof passes both on.
  const wchar_t multi[] = L"one\0two words\0";
  const BYTE binary[] = {0x00, 0x7f, 0xff};
  // Stored without a terminator, as the registry allows. The snapshot must still show exactly
  // these two letters.
  const wchar_t unterminated[] = {L'a', L'b'};
  // One row per registry type: the raw data with its size in bytes, and the text the snapshot
  // shows after the key's name. Quotes and backslashes inside a text are shown escaped.
  struct Case {
    const wchar_t* name;
    DWORD type;
    const void* data;
    DWORD size;
    const wchar_t* shown;
  } cases[] = {
      {L"", REG_SZ, L"default", 16, L"@ = REG_SZ \"default\""},
      {L"Text", REG_SZ, L"say \"hi\"\\", 20, L"\"Text\" = REG_SZ \"say \\\"hi\\\"\\\\\""},
      {L"Raw", REG_SZ, unterminated, 4, L"\"Raw\" = REG_SZ \"ab\""},
      {L"Path", REG_EXPAND_SZ, L"%TEMP%\\x", 18, L"\"Path\" = REG_EXPAND_SZ \"%TEMP%\\\\x\""},
      {L"Count", REG_DWORD, &dword, 4, L"\"Count\" = REG_DWORD 10 (0x0000000a)"},
      {L"Big", REG_QWORD, &qword, 8, L"\"Big\" = REG_QWORD 4294967296 (0x0000000100000000)"},
      {L"List", REG_MULTI_SZ, multi, sizeof(multi), L"\"List\" = REG_MULTI_SZ [\"one\", \"two words\"]"},
      {L"Blob", REG_BINARY, binary, 3, L"\"Blob\" = REG_BINARY 00 7f ff"},
      {L"Nothing", REG_NONE, nullptr, 0, L"\"Nothing\" = REG_NONE"},
  };
  for (const Case& c : cases) SetValue(HKEY_CURRENT_USER, kKey, c.name, c.type, c.data, c.size);
  // A key without values has nothing but its own line, so this shows that keys are listed and not
  // just values.
  UniqueHkey child;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KvxHarness\\Types\\Empty child", 0, nullptr, 0, KEY_WRITE,
                            nullptr, child.put(), nullptr),
            ERROR_SUCCESS);

  std::wstring after = SnapshotRegistry({L"HKCU\\Software\\KvxHarness"});
  // The first snapshot was empty, so everything now there must appear as an added line.
  std::wstring diff = DiffSnapshots(before, after);
  for (const Case& c : cases) {
    EXPECT_TRUE(Contains(diff, std::wstring(L"+ HKCU\\Software\\KvxHarness\\Types > ") + c.shown + L"\n"))
        << c.shown << L"\n" << diff.c_str();
  }
  EXPECT_TRUE(Contains(diff, L"+ HKCU\\Software\\KvxHarness\n"));
  EXPECT_TRUE(Contains(diff, L"+ HKCU\\Software\\KvxHarness\\Types\\Empty child\n"));
  EXPECT_EQ(SnapshotRegistry({L"HKEY_CURRENT_USER\\Software\\KvxHarness\\"}), after);  // long hive name, trailing '\'

  // Changing one value shows the old line going and the new one coming, nothing else.
  dword = 11;
  // Without an exact comparison an unrelated line could slip into the diff unseen, so the whole
  // text is compared here, unlike the searches above.
  SetValue(HKEY_CURRENT_USER, kKey, L"Count", REG_DWORD, &dword, 4);
  EXPECT_EQ(DiffSnapshots(after, SnapshotRegistry({L"HKCU\\Software\\KvxHarness"})),
            L"- HKCU\\Software\\KvxHarness\\Types > \"Count\" = REG_DWORD 10 (0x0000000a)\n"
            L"+ HKCU\\Software\\KvxHarness\\Types > \"Count\" = REG_DWORD 11 (0x0000000b)\n");
  DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\KvxHarness");
}

// Windows keeps two copies of the machine's Software key, one for 64-bit and one for 32-bit
// programs. One root must give the lines of both, with those of the 32-bit view marked [32].
TEST(Snapshot, SeesBothViewsOfTheMachineSoftwareKey) {
  const wchar_t* kKey = L"Software\\KvxHarness";
  // Each view is cleared on its own, because deleting in one leaves the other as it is.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
  std::wstring before = SnapshotRegistry({L"HKLM\\Software\\KvxHarness"});
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Only64", REG_SZ, L"x", 4, KEY_WOW64_64KEY);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Only32", REG_SZ, L"y", 4, KEY_WOW64_32KEY);

  std::wstring diff = DiffSnapshots(before, SnapshotRegistry({L"HKLM\\Software\\KvxHarness"}));
  // Each value may appear in its own view only. Were the second view read through the first, the
  // same value would show up twice.
  EXPECT_EQ(diff,
            L"+ HKLM\\Software\\KvxHarness\n"
            L"+ HKLM\\Software\\KvxHarness > \"Only64\" = REG_SZ \"x\"\n"
            L"+ [32] HKLM\\Software\\KvxHarness\n"
            L"+ [32] HKLM\\Software\\KvxHarness > \"Only32\" = REG_SZ \"y\"\n");
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
  EXPECT_EQ(SnapshotRegistry({L"HKLM\\Software\\KvxHarness"}), before);
}

// HKEY_CLASSES_ROOT is a merged view, and a new key written through it lands in the machine's
// classes. The snapshot uses that name, so both spellings of the root must give the same text.
TEST(Snapshot, ClassesRootIsReadAsMachineClasses) {
  SetValue(HKEY_CLASSES_ROOT, L".kvxharness", L"", REG_SZ, L"Kvx.Harness", 24);
  std::wstring snapshot = SnapshotRegistry({L"HKCR\\.kvxharness"});
  EXPECT_EQ(snapshot, SnapshotRegistry({L"HKLM\\Software\\Classes\\.kvxharness"}));
  EXPECT_TRUE(Contains(snapshot, L"HKLM\\Software\\Classes\\.kvxharness > @ = REG_SZ \"Kvx.Harness\"\n")) << snapshot.c_str();
  DeleteKeyTree(HKEY_CLASSES_ROOT, L".kvxharness");
}

// The dumps are compared as sets of lines. A changed value therefore shows as one line removed and
// one added.
TEST(Snapshot, DiffOfTextDumps) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    const wchar_t* diff;
  } cases[] = {
      {L"", L"", L""},
      {L"K\nK > \"v\" = REG_SZ \"1\"\n", L"K\nK > \"v\" = REG_SZ \"1\"\n", L""},
      {L"A\nC\n", L"A\nB\nC\n", L"+ B\n"},
      {L"A\nB\r\nC\n", L"C\nA\n", L"- B\n"},  // order and line ends do not matter
      {L"K\nK > \"v\" = REG_SZ \"1\"\n", L"K\nK > \"v\" = REG_SZ \"2\"\n",
       L"- K > \"v\" = REG_SZ \"1\"\n+ K > \"v\" = REG_SZ \"2\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DiffSnapshots(c.a, c.b), c.diff) << c.a << L" / " << c.b;
}

// --- registry.h -------------------------------------------------------------------------

// Every test reads the registry through these: a missing key or value, or another type, reads
// as the marker, never as an empty text or 0.
TEST(RegistryRead, TextsNumbersAndKeysInEitherView) {
  const wchar_t* kRoot = L"Software\\KvxHarness";
  const wchar_t* kKey = L"Software\\KvxHarness\\Read";
  // Both views are emptied first, since the list of names below must match exactly.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) DeleteKeyTree(HKEY_LOCAL_MACHINE, kRoot, view);
  const wchar_t unterminated[] = {L'a', L'b'};
  const DWORD seven = 7;
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"", REG_SZ, L"default", 16);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Empty", REG_SZ, L"", 2);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Raw", REG_SZ, unterminated, 4);
  // The 16 bytes hold "one", a zero, "two" and the final terminator, so the stored value is longer
  // than the text that is read from it.
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Two", REG_SZ, L"one\0two", 16);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Path", REG_EXPAND_SZ, L"%TEMP%", 14);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Count", REG_DWORD, &seven, 4);
  // Two bytes under a type that should have four: the type alone must not be enough for a number
  // to be read.
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Short", REG_DWORD, &seven, 2);
  SetValue(HKEY_LOCAL_MACHINE, kKey, L"Only32", REG_SZ, L"y", 4, KEY_WOW64_32KEY);
  // Each row is read both as text and as number, so every value also shows that the reader for the
  // other type gives its marker.
  struct Case {
    const wchar_t* key;
    const wchar_t* name;
    REGSAM view;
    const wchar_t* text;
    DWORD number;
  } cases[] = {
      {kKey, L"", 0, L"default", kNoDword},
      {kKey, L"Empty", 0, L"", kNoDword},
      {kKey, L"Raw", 0, L"ab", kNoDword},             // terminated as read
      {kKey, L"Two", 0, L"one", kNoDword},            // up to the first terminator
      {kKey, L"Path", 0, kNoText, kNoDword},          // another type
      {kKey, L"Count", 0, kNoText, 7},
      {kKey, L"Short", 0, kNoText, kNoDword},         // not four bytes
      {kKey, L"Missing", 0, kNoText, kNoDword},
      {L"Software\\KvxHarness\\None", L"", 0, kNoText, kNoDword},
      {kKey, L"Only32", 0, kNoText, kNoDword},
      {kKey, L"Only32", KEY_WOW64_32KEY, L"y", kNoDword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " > " << c.name << (c.view ? " [32]" : ""));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, c.key, c.name, c.view), c.text);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, c.key, c.name, c.view), c.number);
  }
  EXPECT_EQ(ValueType(HKEY_LOCAL_MACHINE, kKey, L"Path"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kKey, L"Empty"));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kKey, L"Missing"));
  // Enumeration promises no order, hence the sort. The empty name is the key's default value, and
  // "Only32" is missing because it lives in the other view.
  std::vector<std::wstring> names = ValueNames(HKEY_LOCAL_MACHINE, kKey);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"Count", L"Empty", L"Path", L"Raw", L"Short", L"Two"}));
  DeleteRegistryValue(HKEY_LOCAL_MACHINE, kKey, L"Count");
  DeleteRegistryValue(HKEY_LOCAL_MACHINE, kKey, L"Count");  // already gone: nothing happens
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kKey, L"Count"));

  // A tree goes in the view it is deleted in, and only there.
  SetValue(HKEY_LOCAL_MACHINE, L"Software\\KvxHarness\\Read\\a\\b", L"v", REG_SZ, L"x", 4, KEY_WOW64_32KEY);
  // The key has a subkey two levels down by now, so this has to delete recursively. The checks
  // below show that the same path in the other view survives.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kRoot, KEY_WOW64_32KEY);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRoot, KEY_WOW64_32KEY));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kRoot);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRoot));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kRoot);  // missing: nothing happens
}

// --- registry.h: read-only keys ---------------------------------------------------------

TEST(ReadOnlyKey, RefusesWritingUntilUnlocked) {
  // The whole sequence runs once per view, since a lock set in one view says nothing about the
  // other.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
    SCOPED_TRACE(view == 0 ? "64-bit view" : "32-bit view");
    const wchar_t* kKey = L"Software\\KvxHarness\\Locked";
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, view);
    ASSERT_TRUE(CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kKey, view));
    // The key exists already, so RegCreateKeyExW merely tries to open it, and the key's access
    // rights refuse that.
    EXPECT_EQ(OpenForWrite(HKEY_LOCAL_MACHINE, kKey, view), ERROR_ACCESS_DENIED);
    UniqueHkey reader;
    // Reading must still work; otherwise the lock would hide the key instead of protecting it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, reader.put()), ERROR_SUCCESS);

    ASSERT_TRUE(UnlockKey(HKEY_LOCAL_MACHINE, kKey, view));
    EXPECT_EQ(OpenForWrite(HKEY_LOCAL_MACHINE, kKey, view), ERROR_SUCCESS);
    // Deletes the parent as well, so that neither view keeps anything for later tests.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\KvxHarness", view);
  }
  // Unlocking does not create the key: a missing one is a failure.
  EXPECT_FALSE(UnlockKey(HKEY_CURRENT_USER, L"Software\\KvxHarness\\Never created"));
}

// --- process.h: Job processes -----------------------------------------------------------

TEST(Job, WaitsForAGrandchildThatOutlivesItsParent) {
  std::wstring folder = MakeScratchFolder(L"job");
  std::wstring marker = folder + L"\\grandchild done";
  // The empty quotes in the command below are the window title for start. Without them cmd would
  // take the quoted program path as the title and not run it.
  JobProcess job;
  // cmd ends at once; the program it starts writes the marker 1.5 s later.
  ASSERT_TRUE(job.Start(L"C:\\windows\\system32\\cmd.exe /c start \"\" /b " +
                        SelfCommand(L"--sleep 1500 --touch " + QuoteArgument(marker))));
  EXPECT_NE(job.ProcessId(), 0u);
  // WaitProcess ends with the started process alone, while Wait further down ends when no process
  // of the job is left. The marker is absent after the first and present after the second.
  ASSERT_TRUE(job.WaitProcess(10000));
  EXPECT_FALSE(Exists(marker)) << "cmd should end before its child";
  ASSERT_TRUE(job.Wait(20000));
  EXPECT_TRUE(Exists(marker));
  EXPECT_EQ(job.ExitCode(), 0u);
  EXPECT_TRUE(job.Wait(0));  // stays ended
}

TEST(Job, TimesOutOnAProcessThatNeverEnds) {
  JobProcess job;
  ASSERT_TRUE(job.Start(SelfCommand(L"--sleep 600000")));
  ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(job.Wait(300));
  // Generous enough for a slow machine, but far below the child's ten minutes, so a wait that
  // ignored its timeout would show.
  EXPECT_LT(GetTickCount64() - start, 5000u);
  EXPECT_FALSE(job.WaitProcess(0));
  // While the process runs, Windows gives STILL_ACTIVE as its exit code.
  EXPECT_EQ(job.ExitCode(), static_cast<DWORD>(STILL_ACTIVE));
}  // the destructor ends it

TEST(Job, PassesExitCodeFolderAndEnvironment) {
  std::wstring folder = MakeScratchFolder(L"job env");
  // Set in this process, so the child would inherit it. The empty text passed to Start must take
  // it out of the child's environment.
  SetEnvironmentVariableW(L"KVX_HARNESS_GONE", L"present");
  JobProcess job;
  // Exit code 0 only when the child sees exactly the expected environment and folder.
  ASSERT_TRUE(job.Start(SelfCommand(L"--check-environment " + QuoteArgument(folder)), folder,
                        {{L"KVX_HARNESS_SET", L"v\u00e4lue with spaces"}, {L"KVX_HARNESS_GONE", L""}}));
  ASSERT_TRUE(job.Wait(20000));
  // A failure tells its cause: CheckEnvironment returns 1 to 4 depending on the check that did not
  // hold.
  EXPECT_EQ(job.ExitCode(), 0u);

  JobProcess exit;
  ASSERT_TRUE(exit.Start(SelfCommand(L"--exit 42")));
  ASSERT_TRUE(exit.Wait(20000));
  EXPECT_EQ(exit.ExitCode(), 42u);

  // A program that cannot be started is reported by Start itself, so no wait is needed.
  JobProcess missing;
  EXPECT_FALSE(missing.Start(L"C:\\no such folder\\nothing.exe"));
}

// --- dialogs.h, and the command-line helpers of cli/ ------------------------------------

TEST(Dialogs, FindsAMessageBoxOfAnotherProcessAndPressesItsButton) {
  JobProcess child;
  // The child's exit code is the id of the button that closed its box.
  ASSERT_TRUE(child.Start(SelfCommand(L"--message-box \"Harness question\" \"Remove everything?\"")));
  FoundWindow box;
  ASSERT_TRUE(WaitForDialog(L"Harness question", 20000, box, child.ProcessId()));
  EXPECT_EQ(box.title, L"Harness question");
  EXPECT_EQ(box.text, L"Remove everything?");
  // A timeout of 0 looks once and returns. The title matches but the process does not, so nothing
  // may be found.
  EXPECT_FALSE(WaitForDialog(L"Harness question", 0, box, child.ProcessId() + 4));  // another process: none
  ASSERT_TRUE(WaitForDialog(L"", 0, box, child.ProcessId()));                        // any title
  // The failed press must leave the box open, because the next line still needs it.
  EXPECT_FALSE(PressButton(box.window, 12345));  // no such button
  ASSERT_TRUE(PressButton(box.window, IDNO));
  ASSERT_TRUE(child.Wait(20000));
  // MessageBoxW returns the id of the pressed button and the child hands it on as its exit code,
  // so this proves which button was really pressed.
  EXPECT_EQ(child.ExitCode(), static_cast<DWORD>(IDNO));
}

TEST(Dialogs, SetCheckedRunsTheDialogsOwnHandler) {
  JobProcess child;
  // Exit code: 100 * clicks seen by the dialog's handler + 10 * box state on OK + the edit's length.
  ASSERT_TRUE(child.Start(SelfCommand(L"--check-dialog")));
  FoundWindow dialog;
  ASSERT_TRUE(WaitForDialog(L"Harness options", 20000, dialog, child.ProcessId()));
  EXPECT_EQ(dialog.text, L"");
  // found by a control it holds, too
  EXPECT_EQ(WaitForDialogWith(child.ProcessId(), 102, 0), dialog.window);
  // The last argument names a window to pass over, which lets a caller wait for the next dialog of
  // the same process.
  EXPECT_EQ(WaitForDialogWith(child.ProcessId(), 102, 0, dialog.window), nullptr);  // passed over
  EXPECT_EQ(WaitForDialogWith(child.ProcessId(), 103, 0), nullptr);                 // no such control
  EXPECT_FALSE(NoWindowOf(child.ProcessId()));
  EXPECT_EQ(ControlText(dialog.window, 101), L"&Shell extension");
  EXPECT_EQ(ControlText(dialog.window, 102), L"four");
  EXPECT_FALSE(IsChecked(dialog.window, 101));
  // The box has to be changed by a click, not just by setting its state: a state set from outside
  // would not reach the dialog's own handler.
  SetChecked(dialog.window, 101, true);
  EXPECT_TRUE(IsChecked(dialog.window, 101));
  SetChecked(dialog.window, 101, true);  // already checked: no click
  ASSERT_TRUE(PressButton(dialog.window, IDOK));
  ASSERT_TRUE(child.Wait(20000));
  // 100 for one click, 10 for the checked box and 4 for "four". A second click would have cleared
  // the box and given 204, and a state set without a click would give 14.
  EXPECT_EQ(child.ExitCode(), 114u);
  EXPECT_TRUE(NoWindowOf(child.ProcessId()));
}

TEST(Helpers, CommandLineToolsWork) {
  std::wstring folder = MakeScratchFolder(L"tools");
  // Runs a tool and gives its exit code. 1000 stands for a tool that did not start or did not end
  // in time and is used by none of the expected codes.
  auto run = [](const std::wstring& commandLine) {
    JobProcess job;
    if (!job.Start(commandLine) || !job.Wait(30000)) return 1000ul;
    return static_cast<unsigned long>(job.ExitCode());
  };
  auto tool = [](const wchar_t* name) { return QuoteArgument(BinaryPath(std::wstring(L"tests\\support\\") + name)); };

  // Quoted once here, so the command lines below can use both as they are.
  std::wstring before = QuoteArgument(folder + L"\\before.txt"), after = QuoteArgument(folder + L"\\after.txt");
  // This dump has to come first. The lock and write checks that follow leave the key behind, and
  // that is the difference the last diff reports.
  EXPECT_EQ(run(tool(L"regsnap.exe") + L" dump " + before + L" HKCU\\Software\\KvxHarnessTool"), 0ul);
  EXPECT_EQ(run(tool(L"lockkey.exe") + L" lock HKCU\\Software\\KvxHarnessTool"), 0ul);
  EXPECT_EQ(OpenForWrite(HKEY_CURRENT_USER, L"Software\\KvxHarnessTool"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(run(tool(L"lockkey.exe") + L" unlock HKCU\\Software\\KvxHarnessTool"), 0ul);
  EXPECT_EQ(OpenForWrite(HKEY_CURRENT_USER, L"Software\\KvxHarnessTool"), ERROR_SUCCESS);
  // An unknown hive name gives 2, a code of its own for arguments the tool cannot use.
  EXPECT_EQ(run(tool(L"lockkey.exe") + L" lock NOHIVE\\x"), 2ul);
  EXPECT_EQ(run(tool(L"regsnap.exe") + L" dump " + after + L" HKCU\\Software\\KvxHarnessTool"), 0ul);
  // As with the usual diff tools, 0 means equal and 1 means different.
  EXPECT_EQ(run(tool(L"regsnap.exe") + L" diff " + before + L" " + before), 0ul);
  EXPECT_EQ(run(tool(L"regsnap.exe") + L" diff " + before + L" " + after), 1ul);
  DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\KvxHarnessTool");

  // The launcher passes on the exit code of its program, and gives 124 when the time runs out
  // first.
  EXPECT_EQ(run(tool(L"joblaunch.exe") + L" -t 20000 " + SelfCommand(L"--exit 3")), 3ul);
  EXPECT_EQ(run(tool(L"joblaunch.exe") + L" -t 300 " + SelfCommand(L"--sleep 600000")), 124ul);

  JobProcess child;
  ASSERT_TRUE(child.Start(SelfCommand(L"--message-box \"Tool question\" \"Go on?\"")));
  // The button is given by its id: 6 is IDYES, as the child's exit code confirms.
  EXPECT_EQ(run(tool(L"clicker.exe") + L" -t 20000 \"Tool question\" 6"), 0ul);
  ASSERT_TRUE(child.Wait(20000));
  EXPECT_EQ(child.ExitCode(), static_cast<DWORD>(IDYES));
  EXPECT_EQ(run(tool(L"clicker.exe") + L" -t 100 \"No such box\""), 1ul);
}

// --- process.h: relaunch ----------------------------------------------------------------

TEST(Relaunch, RunsACopyFromTheFolderWithTheSameArguments) {
  // Three processes take part: this test, the child it starts with --relaunch, and the copy that
  // child runs from the product folder. The blank in the folder's name tests the quoting on the
  // way.
  std::wstring folder = MakeScratchFolder(L"relaunch") + L"\\Product folder";
  std::wstring report = folder + L"\\..\\report.txt";
  // Each of these breaks a simple way of quoting: a blank, a quote, a backslash before the closing
  // quote, backslashes before a quote, and an argument with nothing in it.
  const std::wstring tricky[] = {L"two words", L"quote\"inside", L"trailing\\", L"back\\\\\"slash", L""};
  std::wstring arguments;
  for (const std::wstring& a : tricky) arguments += L" " + QuoteArgument(a);

  JobProcess job;
  ASSERT_TRUE(job.Start(SelfCommand(L"--relaunch " + QuoteArgument(folder) + L" " + QuoteArgument(report) + arguments)));
  ASSERT_TRUE(job.Wait(30000));
  // 5 comes from the end of Relaunched, which only the copy reaches, and only once it has written
  // its report.
  EXPECT_EQ(job.ExitCode(), 5u);  // the copy's exit code comes back

  std::wstring text;
  ASSERT_TRUE(ReadTextFile(report, text));
  // The first line is the path the copy ran from: the product folder with this program's own file
  // name. The arguments follow in order, one to a line.
  std::wstring expected = folder + L"\\" + SelfPath().substr(SelfPath().find_last_of(L'\\') + 1) + L"\n";
  for (const std::wstring& a : tricky) expected += L"[" + a + L"]\n";
  // The child adds this one as a byte of code page 1252, so it shows that narrow arguments reach
  // the copy as the right character.
  expected += L"[added \u00e4]\n";
  EXPECT_EQ(text, expected);
}

// The one way a test runs a copy of itself elsewhere (RelaunchFrom and the child runs).
TEST(Relaunch, RunCopyGivesTheExitCodeOrGivesUp) {
  const std::wstring folder = MakeScratchFolder(L"run copy");
  EXPECT_EQ(RunCopy(folder + L"\\made\\copy.exe", L"--exit 42", {}, 20000), 42u);  // the folder is made
  const ULONGLONG start = GetTickCount64();
  // The copy would sleep for ten minutes. When the 300 ms are over the call must return its
  // failure value instead of an exit code.
  EXPECT_EQ(RunCopy(folder + L"\\sleeper copy.exe", L"--sleep 600000", {}, 300), kCopyDidNotRun);
  EXPECT_LT(GetTickCount64() - start, 10000u) << "the copy is ended, not waited for";
  // A bar is not allowed in a Windows file name, so the copying fails and nothing is started.
  EXPECT_EQ(RunCopy(folder + L"\\bad|name.exe", L"--exit 0", {}, 20000), kCopyDidNotRun);  // cannot be copied
}

// Callers go on with their own tests only on -1: a crashed copy must not give that.
TEST(Relaunch, TheCopysExitCodeComesBackUnlessItIsACrash) {
  const std::wstring folder = MakeScratchFolder(L"relaunch exit");
  // 7 is an ordinary exit code. 0xC0000005 is the status of an access violation, and 0xFFFFFFFF
  // read as an int is -1, the very value that means "not relaunched", so both have to come back as
  // 99.
  const std::pair<const wchar_t*, DWORD> cases[] = {{L"7", 7}, {L"0xC0000005", 99}, {L"0xFFFFFFFF", 99}};
  for (const auto& c : cases) {
    JobProcess job;
    ASSERT_TRUE(job.Start(SelfCommand(L"--relaunch-exit " + QuoteArgument(folder) + L" " + c.first)));
    ASSERT_TRUE(job.Wait(30000));
    EXPECT_EQ(job.ExitCode(), c.second) << c.first;
  }
}

// A round trip: what QuoteArgument writes, the system's own parser must read back as the same
// single argument.
TEST(Relaunch, QuotedArgumentsSurviveTheCommandLine) {
  const std::wstring cases[] = {L"plain",  L"two words", L"",          L"a\"b",      L"end\\",
                                L"x\\\\y", L"\\\"",      L"tab\there", L"\\\\server\\share\\"};
  for (const std::wstring& argument : cases) {
    int count = 0;
    // The parser treats the first word by other rules, as the program name, so the argument under
    // test has to be the second.
    std::wstring line = L"program " + QuoteArgument(argument);
    LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(count, 2) << line.c_str();
    // Keeps parsed[1] from being read when the argument got lost; the count check above does not
    // end the test.
    if (count == 2) {
      EXPECT_EQ(std::wstring(parsed[1]), argument) << line.c_str();
    }
    // The parser returns the pointers and texts in one block, so one call frees them all.
    LocalFree(parsed);
  }
}

// ---------------------------------------------------------------------------------------
// Child modes

static int CheckEnvironment(const std::wstring& folder) {
  // Each check has its own return value, which becomes the child's exit code; 0 means that all of
  // them held.
  wchar_t value[256];
  DWORD length = GetEnvironmentVariableW(L"KVX_HARNESS_SET", value, ARRAYSIZE(value));
  if (length == 0 || std::wstring(value, length) != L"v\u00e4lue with spaces") return 1;
  if (GetEnvironmentVariableW(L"KVX_HARNESS_GONE", value, ARRAYSIZE(value)) != 0) return 2;
  // The value may be longer than this buffer. The call then returns the size it needs, which is
  // not 0, so the variable still counts as present.
  if (GetEnvironmentVariableW(L"PATH", value, ARRAYSIZE(value)) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    return 3;  // the rest of the environment is kept
  }
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(ARRAYSIZE(current), current);
  // Windows paths ignore case, so the folder may come back in another spelling than the one that
  // was passed.
  return CompareStringOrdinal(current, -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL ? 0 : 4;
}

namespace {
// Lives on the stack of ShowCheckDialog and is reached through a pointer stored in the dialog.
// That works because the modal call returns only after the dialog has ended.
struct CheckDialogState {
  int clicks = 0;
};
}  // namespace

static INT_PTR CALLBACK CheckDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer. Some messages arrive earlier, so it may be
  // used only while handling a click.
  auto* state = reinterpret_cast<CheckDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, 102, L"four");
      return TRUE;
    case WM_COMMAND:
      // Counts real clicks: a state set from outside sends no BN_CLICKED and leaves the count
      // alone.
      if (LOWORD(wParam) == 101 && HIWORD(wParam) == BN_CLICKED) state->clicks++;
      if (LOWORD(wParam) == IDOK) {
        // Three results in one number: the clicks as hundreds, the box as tens and the text's
        // length as ones. The text must therefore stay below ten characters for the parts to be
        // told apart.
        EndDialog(dialog, 100 * state->clicks + 10 * (IsDlgButtonChecked(dialog, 101) == BST_CHECKED) +
                              GetWindowTextLengthW(GetDlgItem(dialog, 102)));
      }
      return TRUE;
  }
  return FALSE;
}

// A dialog template built in memory: a check box, an edit field and OK.
static int ShowCheckDialog() {
  // The template is a run of 16-bit words in an order the system prescribes: header, menu, class,
  // title, font, then the items. The order of the calls below is therefore the format itself.
  std::vector<WORD> t;
  // Every item has to begin on a 4-byte boundary. An odd number of words is 2 bytes off, and one
  // zero word corrects that.
  auto align = [&t] {
    if (t.size() % 2) t.push_back(0);
  };
  auto text = [&t](const wchar_t* s) {
    for (; *s; ++s) t.push_back(*s);
    t.push_back(0);
  };
  // Appends one control: the fixed structure, its class, its title and the size of its creation
  // data. Alignment comes first, because the title before it may end at any word.
  auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* title) {
    align();
    DLGITEMTEMPLATE it = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    const WORD* raw = reinterpret_cast<const WORD*>(&it);
    t.insert(t.end(), raw, raw + sizeof(it) / sizeof(WORD));
    // 0xFFFF says that the class follows as a number instead of a name.
    t.push_back(0xFFFF);
    t.push_back(atom);
    text(title);
    // No creation data follows.
    t.push_back(0);
  };
  // The 3 is the number of controls and must match the item calls below, since the system reads
  // exactly that many.
  DLGTEMPLATE header = {DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 3, 10, 10, 200, 80};
  const WORD* raw = reinterpret_cast<const WORD*>(&header);
  t.insert(t.end(), raw, raw + sizeof(header) / sizeof(WORD));
  t.push_back(0);  // no menu
  t.push_back(0);  // standard class
  text(L"Harness options");
  // The font's size, followed by its name. Both are expected only because the style holds
  // DS_SETFONT; without that flag they would be read as the first item.
  t.push_back(8);
  text(L"MS Shell Dlg");
  item(BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 120, 12, 101, 0x0080, L"&Shell extension");
  item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 30, 120, 12, 102, 0x0081, L"");
  item(BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 55, 50, 14, IDOK, 0x0080, L"OK");
  CheckDialogState state;
  // Returns the value given to EndDialog, which ChildMode passes on as the exit code.
  return static_cast<int>(DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()),
                                                  nullptr, CheckDialogProc, reinterpret_cast<LPARAM>(&state)));
}

// Whether this program runs from folder, worked out here rather than by the code under test.
static bool RunsFrom(const std::wstring& folder) {
  std::wstring self = SelfPath();
  std::wstring own = self.substr(0, self.find_last_of(L'\\'));
  return CompareStringOrdinal(own.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Runs twice with the same mode. In the child, RelaunchFrom starts the copy and returns its exit
// code; in the copy it returns -1, and the report is written. The wide arguments serve for
// reading, the narrow argv is what gets passed on.
static int Relaunched(int argc, char** argv, int count, LPWSTR* arguments) {
  // --relaunch <folder> <report> arguments...: the copy in <folder> writes its path and its
  // arguments, which are these and one added the way a test adds a filter (in code page 1252).
  std::string added = "added \xe4";
  std::vector<char*> extended(argv, argv + argc);
  bool isCopy = RunsFrom(arguments[2]);
  // Added by the child alone. The copy already has it on its command line, and adding it again
  // would be wrong there.
  if (!isCopy) extended.push_back(&added[0]);
  // An argv ends in a null pointer that argc does not count, hence the size() - 1 in the call
  // below.
  extended.push_back(nullptr);
  int code = RelaunchFrom(arguments[2], static_cast<int>(extended.size() - 1), extended.data());
  if (code != -1) return code;
  // The copy may not copy itself on.
  if (RelaunchFrom(std::wstring(arguments[2]) + L"\\again", argc, argv) != 99) return 7;
  std::wstring text = SelfPath() + L"\n";
  // Starts behind the program, the mode, the folder and the report.
  for (int i = 4; i < count; ++i) text += L"[" + std::wstring(arguments[i]) + L"]\n";
  return WriteTextFile(arguments[3], text) ? 5 : 6;
}

// Each mode stands for one kind of child the tests need, and its result becomes the exit code. The
// number of arguments is checked too, so a call with missing ones falls through to -2.
static int ChildMode(int argc, char** argv, int count, LPWSTR* arguments) {
  std::wstring mode = arguments[1];
  if (mode == L"--exit" && count == 3) return _wtoi(arguments[2]);
  if (mode == L"--sleep" && count >= 3) {
    Sleep(static_cast<DWORD>(_wtoi(arguments[2])));
    // The marker is written after the sleep, so its existence proves that the process lived to the
    // end.
    if (count == 5 && std::wstring(arguments[3]) == L"--touch") return WriteFileBytes(arguments[4], "") ? 0 : 1;
    return 0;
  }
  if (mode == L"--check-environment" && count == 3) return CheckEnvironment(arguments[2]);
  if (mode == L"--message-box" && count == 4) {
    return MessageBoxW(nullptr, arguments[3], arguments[2], MB_YESNO | MB_SETFOREGROUND);
  }
  if (mode == L"--check-dialog") return ShowCheckDialog();
  if (mode == L"--relaunch" && count >= 4) return Relaunched(argc, argv, count, arguments);
  if (mode == L"--relaunch-exit" && count == 4) {
    // --relaunch-exit <folder> <code>: the copy in <folder> ends with <code>.
    int code = RelaunchFrom(arguments[2], argc, argv);
    // Reached with -1 in the copy alone. Base 0 accepts both "7" and "0xC0000005", and the
    // unsigned conversion is needed because the latter does not fit an int; the cast keeps its
    // bits.
    return code != -1 ? code : static_cast<int>(wcstoul(arguments[3], nullptr, 0));
  }
  return -2;  // not a child mode
}

int main(int argc, char** argv) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  // Arguments for the test framework also begin with two dashes and must not be taken for a child
  // mode.
  if (arguments != nullptr && count >= 2 && wcsncmp(arguments[1], L"--", 2) == 0 &&
      wcsncmp(arguments[1], L"--gtest", 7) != 0) {
    // Decided before the test framework starts, so a child never runs the tests itself. The
    // arguments point into the parsed block, which may therefore be freed only after the mode has
    // finished.
    int code = ChildMode(argc, argv, count, arguments);
    LocalFree(arguments);
    return code;
  }
  if (arguments != nullptr) LocalFree(arguments);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
