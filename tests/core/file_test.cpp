// The file handle and the file-system operations on real files of the sandbox. Names that
// end in a dot or a space stand in for the names only the long form reaches: the plain form
// silently drops that last unit and would name another file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_log.h"
#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/handles.h"
#include "core/long_path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"

namespace {

// The `\\?\` prefix makes Windows take the path literally, so it must be absolute and use
// backslashes: forward slashes, "." and ".." are not resolved behind it.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// Works depth first: the contents go before the folder, because RemoveDirectoryW takes only an
// empty one. Failures on entries are not reported one by one; whatever stays behind makes the last
// call, and so the result, false. A missing folder also gives false.
bool RemoveScratchTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(Long(folder + L"\\*").c_str(), &found));
  if (find) {
    do {
      std::wstring name = found.cFileName;
      // In a do-while, continue jumps to the FindNextFileW condition, so the scan still advances
      // past the skipped entry.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveScratchTree(path);
      else
        DeleteFileW(Long(path).c_str());
    } while (FindNextFileW(find.get(), &found));
  }
  return RemoveDirectoryW(Long(folder).c_str()) != 0;
}

// A new, empty folder C:\kvxcore\<name>.
std::wstring Scratch(const std::wstring& name) {
  // The result is ignored because the root usually exists already. If it really cannot be made,
  // creating the subfolder below fails and is reported there.
  CreateDirectoryW(L"C:\\kvxcore", nullptr);
  std::wstring folder = L"C:\\kvxcore\\" + name;
  RemoveScratchTree(folder);
  // CreateDirectoryW fails on a folder that exists, so success here also proves that the leftovers
  // of an earlier run are gone.
  EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  return folder;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others out until the handle is
  // released on return.
  UniqueFile file(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // A failed ASSERT leaves only this helper. The calling test goes on and fails later, when it
  // looks at the content.
  ASSERT_TRUE(file) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// The bytes of the file exactly so named, "<missing>" when there is none.
std::string ReadBytes(const std::wstring& path) {
  // Sharing both reading and writing lets a file be read while another handle still writes to it;
  // NotedFailures reads the run log this way before EndRunLog is called.
  UniqueFile file(CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  std::string bytes;
  char buffer[4096];
  // The loop below ends on a successful read of 0 bytes, the end of the file, or on a failed read.
  // After a failure the bytes gathered so far are returned, not "<missing>".
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Any failure of the lookup counts as absence, not just a missing name.
bool ExistsExactly(const std::wstring& path) {
  return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file handle's tests keep a run log: what the handle notes of its failures goes there.
class FileHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scratch empties its folder, so each test starts without notes. A test must not ask for
    // Scratch(L"notes") itself, as that would remove the folder of the running log.
    log_ = Scratch(L"notes") + L"\\run.log";
    DeleteFileW(log_.c_str());
    ASSERT_TRUE(StartRunLog(log_.c_str()));
  }
  // GoogleTest calls TearDown even after a failed ASSERT in the test body, so a log does not stay
  // open into the next test.
  void TearDown() override { EndRunLog(); }
  // The failures noted so far, one "refused: ..." line each.
  std::string NotedFailures() const {
    std::string text = ReadBytes(log_), noted;
    // Each note is cut from "refused: " up to the carriage return, dropping whatever precedes it
    // on its line. If no '\r' follows, npos - at exceeds what is left and substr takes the rest of
    // the text. Searching from at + 1 steps past the current hit.
    for (size_t at = text.find("refused: "); at != std::string::npos; at = text.find("refused: ", at + 1))
      noted += text.substr(at, text.find('\r', at) - at) + "\n";
    return noted;
  }
  std::wstring log_;
};

TEST_F(FileHandleTest, CreateWriteThenOpenReadSeekAndPosition) {
  std::wstring path = Scratch(L"rw") + L"\\data.bin";
  {
    FileHandle file;
    ASSERT_TRUE(file.Create(path.c_str(), FileHandle::ShareRead));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.CreatedHere());
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(10, file.Position());
    // Only a successful Close makes the created file permanent; leaving the block without it would
    // delete the file before the check below.
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ("0123456789", ReadBytes(path));

  FileHandle file;
  ASSERT_TRUE(file.Open(path.c_str(), FileHandle::ShareWrite));
  EXPECT_FALSE(file.CreatedHere());
  EXPECT_STREQ(path.c_str(), file.Name());
  char buffer[16] = {};
  // Of the ten bytes, those at offsets 6 to 9 remain, so a request for 16 returns 4.
  file.Seek(6);
  EXPECT_EQ(6, file.Position());
  EXPECT_EQ(4, file.Read(buffer, sizeof(buffer)));
  EXPECT_EQ("6789", std::string(buffer, 4));
  // The end of the file gives 0, which a caller can tell from the -1 of a failed read.
  EXPECT_EQ(0, file.Read(buffer, sizeof(buffer)));  // the end
  // the pointer's high half travels too
  const int64_t beyond4G = 0x100000005LL;
  // If the upper 32 bits were lost, the position would come back as 5. Seeking past the end is
  // allowed and does not lengthen the file by itself.
  file.Seek(beyond4G);
  EXPECT_EQ(beyond4G, file.Position());
}

TEST_F(FileHandleTest, UnclosedCreatedFileIsDeletedOpenedFileIsKept) {
  std::wstring folder = Scratch(L"unclosed");
  std::wstring created = folder + L"\\created.ini";
  std::wstring opened = folder + L"\\opened.ini";
  WriteBytes(opened, "keep");
  {
    FileHandle file;
    ASSERT_TRUE(file.Create(created.c_str(), 0));
    // The block ends without Close, so the destructor meets a created file that was never
    // finished.
    ASSERT_TRUE(file.Write("half", 4));
  }
  EXPECT_FALSE(ExistsExactly(created));  // an abandoned write leaves nothing behind
  {
    FileHandle file;
    ASSERT_TRUE(file.Open(opened.c_str(), 0));
  }
  EXPECT_EQ("keep", ReadBytes(opened));
  // closed in time, a created file stays
  {
    FileHandle file;
    ASSERT_TRUE(file.Create(created.c_str(), 0));
    ASSERT_TRUE(file.Close());
  }
  EXPECT_TRUE(ExistsExactly(created));
  // so it does when the exception of exhausted memory unwinds past it
  std::wstring unwound = folder + L"\\unwound.ini";
  try {
    FileHandle file;
    ASSERT_TRUE(file.Create(unwound.c_str(), 0));
    // This throws KVX_EXIT while the file is still open, so the destructor runs during unwinding.
    errorReporter.RaiseOutOfMemory();
  } catch (KVX_EXIT) {
  }
  // Unwinding past an unclosed created file removes it, just like leaving the block normally did
  // for created.ini above.
  EXPECT_FALSE(ExistsExactly(unwound));
}

TEST_F(FileHandleTest, EmptyObjectAndRepeatedClose) {
  FileHandle empty;
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_TRUE(empty.Close());
  // Asking an empty object for its position is a failure and leaves a note, whereas closing it
  // above succeeds.
  EXPECT_EQ(-1, empty.Position());
  empty.Seek(10);  // nothing held: nothing happens
  EXPECT_NE(NotedFailures().find("refused: reading the file "), std::string::npos) << "the position of nothing";

  // Taken after the note about the empty object's position, so the comparison at the end sees only
  // what the two closes add.
  const std::string noted = NotedFailures();
  std::wstring path = Scratch(L"close") + L"\\a.txt";
  FileHandle file;
  ASSERT_TRUE(file.Create(path.c_str(), 0));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(NotedFailures(), noted) << "a second close is no failure";
}

TEST_F(FileHandleTest, WriteOfNothingMakesNoCall) {
  std::wstring path = Scratch(L"write0") + L"\\a.txt";
  WriteBytes(path, "abc");
  FileHandle file;
  ASSERT_TRUE(file.Open(path.c_str(), 0));  // read access only: any real write fails
  EXPECT_TRUE(file.Write("x", 0));
  // The counterpart of the line above: one byte does reach the system and is refused, which shows
  // that the empty write succeeded without trying.
  EXPECT_FALSE(file.Write("x", 1));
  // The refused write does not carry over: Close still reports success.
  ASSERT_TRUE(file.Close());
  EXPECT_EQ("abc", ReadBytes(path));
}

TEST_F(FileHandleTest, MissingFileOpensNothingAndNotesNothing) {
  std::wstring folder = Scratch(L"missing");
  FileHandle file;
  EXPECT_FALSE(file.Open((folder + L"\\none.txt").c_str(), 0));
  EXPECT_FALSE(file.Open((folder + L"\\none.").c_str(), 0));
  EXPECT_FALSE(file.Open(L"", 0));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(NotedFailures(), "") << "a missing file is no failure of the handle";
  // a failed Create leaves nothing that CloseAndDelete could remove
  std::wstring locked = folder + L"\\locked.txt";
  WriteBytes(locked, "theirs");
  // Share mode 0 makes the Create below fail with a sharing violation, although the file itself
  // exists.
  UniqueFile other(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(other);
  EXPECT_FALSE(file.Create(locked.c_str(), 0));
  // The other handle must go first. While it is open, a deletion would be refused anyway and the
  // check below would prove nothing.
  other.reset();
  EXPECT_FALSE(file.CloseAndDelete());
  EXPECT_EQ("theirs", ReadBytes(locked));
}

TEST_F(FileHandleTest, NamesEndingInDotOrSpaceReachOnlyTheirOwnFile) {
  std::wstring folder = Scratch(L"dots");
  for (const wchar_t* name : {L"a.", L"b ", L"c. ."}) {
    std::wstring written = folder + L"\\" + name;
    // Windows strips all dots and spaces at the end of a plain name: "a." becomes "a", "b "
    // becomes "b" and "c. ." becomes "c". The first letter alone is thus the file that a plain
    // call would hit.
    std::wstring stripped = folder + L"\\" + std::wstring(name).substr(0, 1);
    WriteBytes(stripped, "plain");
    {
      FileHandle file;
      ASSERT_TRUE(file.Create(written.c_str(), 0)) << name;
      ASSERT_TRUE(file.Write("long", 4));
      ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ("long", ReadBytes(written)) << name;
    EXPECT_EQ("plain", ReadBytes(stripped)) << name;  // no plain attempt truncated it

    FileHandle file;
    ASSERT_TRUE(file.Open(written.c_str(), 0)) << name;
    char buffer[8];
    EXPECT_EQ(4, file.Read(buffer, sizeof(buffer))) << name;
    EXPECT_EQ("long", std::string(buffer, 4));
    // CloseAndDelete also removes a file that was merely opened; the destructor, by contrast,
    // leaves such a file in place.
    EXPECT_TRUE(file.CloseAndDelete()) << name;
    EXPECT_FALSE(ExistsExactly(written)) << name;
    EXPECT_EQ("plain", ReadBytes(stripped)) << name;
  }
  // and a created file in a folder whose name ends in a dot
  std::wstring dotted = folder + L"\\sub.";
  // The folder is made through the long form, since a plain call would create "sub". No "sub"
  // exists here, so a plain attempt at the inner file would find no folder.
  ASSERT_TRUE(CreateDirectoryW(Long(dotted).c_str(), nullptr));
  std::wstring inner = dotted + L"\\inner.txt";
  FileHandle file;
  ASSERT_TRUE(file.Create(inner.c_str(), 0));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(ExistsExactly(inner));
}

TEST_F(FileHandleTest, CreateFailsWhenOnlyAnUnbuildableLongFormCouldReachTheName) {
  // a name too long for a path has no long form; its plain form, "." names dropped, would reach
  // deep\f
  std::wstring deep = Scratch(L"toolong");
  std::wstring dotted = deep;
  while (dotted.size() < static_cast<size_t>(kPathCapacity)) dotted += L"\\.";
  // The final dot matters: it makes the name one that Create may reach only through the long form,
  // which cannot be built at this length.
  dotted += L"\\f.";
  FileHandle file;
  EXPECT_FALSE(file.Create(dotted.c_str(), 0));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(ExistsExactly(deep + L"\\f"));  // no plain attempt made "f" instead
  // the same folder takes a plain name
  FileHandle plain;
  // Shows that the failure above came from the name and not from the folder.
  EXPECT_TRUE(plain.Create((deep + L"\\f").c_str(), 0));
  EXPECT_TRUE(plain.Close());
}

TEST_F(FileHandleTest, ReadOfALockedRegionIsRetriedWithHalfTheBlock) {
  std::wstring path = Scratch(L"lock") + L"\\big.bin";
  WriteBytes(path, std::string(70000, 'k'));
  UniqueFile locker(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locker);
  // Locks bytes 40000 to 40999. They lie above 32768, so the first half of a 65536-byte block is
  // free while the whole block is not.
  ASSERT_TRUE(LockFile(locker.get(), 40000, 0, 1000, 0));

  // Static, so that 64 KB do not land on the stack.
  static char buffer[65536];
  {
    // Tries first whether the system enforces byte-range locks against another handle. Where it
    // does not, the retry never happens and the test has nothing to show.
    UniqueFile probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    DWORD got = 0;
    if (ReadFile(probe.get(), buffer, 65536, &got, nullptr))
      GTEST_SKIP() << "reads are not stopped by another handle's lock here (Wine does not enforce them)";
    ASSERT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
  }
  FileHandle file;
  // The locker's handle has write access, so this open has to share writing or it would end in a
  // sharing violation.
  ASSERT_TRUE(file.Open(path.c_str(), FileHandle::ShareWrite));
  EXPECT_EQ(32768, file.Read(buffer, 65536));  // 0..65535 meets the lock, 0..32767 does not
  EXPECT_EQ(NotedFailures(), "");
  EXPECT_EQ(-1, file.Read(buffer, 65536));  // 32768..65535 and 32768..65535 both meet it
  // Copying the units one by one into a narrow string keeps the path intact only because it is
  // plain ASCII.
  EXPECT_NE(NotedFailures().find("refused: reading the file " + std::string(path.begin(), path.end())), std::string::npos);
  UnlockFile(locker.get(), 40000, 0, 1000, 0);
  EXPECT_EQ(65536, file.Read(buffer, 65536));
}

TEST(FileSystem, AttributesExistenceAndDeletion) {
  std::wstring folder = Scratch(L"fs");
  std::wstring file = folder + L"\\f.txt";
  WriteBytes(file, "x");
  WriteBytes(folder + L"\\g.", "dot");
  EXPECT_FALSE(PathExists(L""));
  EXPECT_TRUE(PathExists(folder.c_str()));
  EXPECT_TRUE(IsFolderAttr(GetAttributesLong(folder.c_str())));
  EXPECT_TRUE(PathExists(file.c_str()));
  EXPECT_FALSE(IsFolderAttr(GetAttributesLong(file.c_str())));
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so testing that bit
  // alone would take a missing path for a folder.
  EXPECT_FALSE(IsFolderAttr(INVALID_FILE_ATTRIBUTES));
  EXPECT_TRUE(PathExists((folder + L"\\g.").c_str()));
  // Only "g." was written. Its plain name must not be answered by the dotted file.
  EXPECT_FALSE(PathExists((folder + L"\\g").c_str()));
  // a lookup of a name as a user writes it finds what the system reads: "f.txt." is f.txt...
  EXPECT_TRUE(PathExists((folder + L"\\f.txt.").c_str()));
  // ...while the attributes of exactly that name, which a change acts on, are not f.txt's
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetAttributesLong((folder + L"\\f.txt.").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetAttributesLong((folder + L"\\none").c_str()));

  // PathExists finds this name, yet deleting it must fail: a deletion that followed the lookup's
  // plain form would remove f.txt.
  EXPECT_FALSE(DeleteFileLong((folder + L"\\f.txt.").c_str()));
  EXPECT_TRUE(ExistsExactly(file));
  EXPECT_TRUE(DeleteFileLong(file.c_str()));
  EXPECT_FALSE(ExistsExactly(file));
  EXPECT_FALSE(DeleteFileLong(file.c_str()));  // both attempts fail
  EXPECT_TRUE(DeleteFileLong((folder + L"\\g.").c_str()));
  EXPECT_FALSE(ExistsExactly(folder + L"\\g."));
}

// Every change of a name ending in a dot acts on that name, never on its plain twin (which the
// INI save's move, the shortcuts' folders and the removal would otherwise reach).
TEST(FileSystem, ChangesOfANameEndingInADotNeverReachItsTwin) {
  std::wstring folder = Scratch(L"twins");
  auto at = [&](const wchar_t* name) { return folder + L"\\" + name; };
  // Each dotted name used below gets a plain neighbour with different content or kind, so a call
  // that loses the dot leaves a visible trace.
  for (const wchar_t* twin : {L"f", L"a", L"m", L"c", L"n"}) WriteBytes(at(twin), "twin");
  for (const wchar_t* twin : {L"d", L"t"}) ASSERT_TRUE(CreateDirectoryW(at(twin).c_str(), nullptr));
  WriteBytes(at(L"t\\keep.txt"), "twin");
  WriteBytes(at(L"f."), "dot");
  WriteBytes(at(L"a."), "dot");
  WriteBytes(at(L"m."), "dot");
  ASSERT_TRUE(CreateDirectoryW(Long(at(L"d.")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Long(at(L"t.")).c_str(), nullptr));
  WriteBytes(at(L"t.\\inner.txt"), "dot");
  // DeleteFileW refuses a read-only file, so DeleteTreeLong has to clear the attribute to succeed
  // below.
  SetFileAttributesW(Long(at(L"t.\\inner.txt")).c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(DeleteFileLong(at(L"f.").c_str()));
  EXPECT_TRUE(SetAttributesLong(at(L"a.").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(RemoveFolderLong(at(L"d.").c_str()));
  // "n" exists as a file, so creating the folder by its plain form would fail on the name already
  // taken.
  EXPECT_TRUE(CreateFolderLong(at(L"n.").c_str()));
  EXPECT_TRUE(MovePathLong(at(L"m.").c_str(), at(L"moved.").c_str(), MOVEFILE_REPLACE_EXISTING));
  // Depends on the move above, which produces "moved.".
  EXPECT_TRUE(CopyFileLong(at(L"moved.").c_str(), at(L"c.").c_str(), true));
  EXPECT_TRUE(DeleteTreeLong(at(L"t.").c_str()));

  EXPECT_FALSE(ExistsExactly(at(L"f.")));
  EXPECT_TRUE(GetFileAttributesW(Long(at(L"a.")).c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(GetFileAttributesW(at(L"a").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(ExistsExactly(at(L"d.")));
  EXPECT_TRUE(IsFolderAttr(GetFileAttributesW(Long(at(L"n.")).c_str())));
  EXPECT_FALSE(ExistsExactly(at(L"m.")));
  EXPECT_EQ("dot", ReadBytes(at(L"moved.")));
  // "moved" had no twin beforehand, so its appearance would mean that the move wrote to the plain
  // name.
  EXPECT_FALSE(ExistsExactly(at(L"moved")));
  EXPECT_EQ("dot", ReadBytes(at(L"c.")));
  EXPECT_FALSE(ExistsExactly(at(L"t.")));
  for (const wchar_t* twin : {L"f", L"a", L"m", L"c", L"n"}) EXPECT_EQ("twin", ReadBytes(at(twin))) << twin;
  EXPECT_TRUE(IsFolderAttr(GetFileAttributesW(at(L"d").c_str())));
  EXPECT_EQ("twin", ReadBytes(at(L"t\\keep.txt")));
  // Clears the read-only attribute so that RemoveScratchTree, which does not do so itself, can
  // delete "a." on the next run.
  SetFileAttributesW(Long(at(L"a.")).c_str(), 0);
}

// A refusal or a file in use is not a name the plain form missed: no second call follows.
TEST(LongForm, RetriesOnlyWhenThePlainCallDidNotReachTheName) {
  std::wstring folder = Scratch(L"retry");
  struct Case {
    DWORD error;
    bool retried;
  } cases[] = {{ERROR_FILE_NOT_FOUND, true},  {ERROR_PATH_NOT_FOUND, true}, {ERROR_FILENAME_EXCED_RANGE, true},
               {ERROR_ACCESS_DENIED, false},  {ERROR_SHARING_VIOLATION, false}, {ERROR_DIR_NOT_EMPTY, false}};
  for (const Case& c : cases) {
    std::vector<std::wstring> calls;
    bool done = WithLongForm((folder + L"\\x").c_str(), [&](const wchar_t* p) {
      calls.push_back(p);
      // The callback reports failure through its result and the thread's last error; the error
      // decides whether a second attempt follows.
      SetLastError(c.error);
      return false;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(c.retried ? 2u : 1u, calls.size()) << c.error;
    // Guards the index: for the errors without a retry there is no second call to look at.
    if (calls.size() == 2) {
      EXPECT_EQ(Long(folder + L"\\x"), calls[1]);
    }
  }
  // a name the plain form would misname goes to the long form alone; a lookup tries both
  std::vector<std::wstring> calls;
  auto record = [&](const wchar_t* p) {
    calls.push_back(p);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  };
  // Without a third argument the dotted name counts as one to be changed, and the plain form is
  // never tried.
  WithLongForm((folder + L"\\x.").c_str(), record);
  EXPECT_EQ(std::vector<std::wstring>{Long(folder + L"\\x.")}, calls);
  calls.clear();
  // For a lookup the plain form comes first, and the long form follows because the callback
  // reports that the file was not found.
  WithLongForm((folder + L"\\x.").c_str(), record, PathUse::Lookup);
  EXPECT_EQ((std::vector<std::wstring>{folder + L"\\x.", Long(folder + L"\\x.")}), calls);
}

// Collects full names in a set, so tests need not depend on the order of the scan; an entry
// reported twice would not show. Folders also go into the second set when one is given.
std::set<std::wstring> ScanAll(const std::wstring& mask, std::set<std::wstring>* folders = nullptr) {
  std::set<std::wstring> names;
  DirScanner scanner;
  EXPECT_TRUE(scanner.SetMask(mask.c_str()));
  DirEntry entry;
  while (scanner.NextEntry(entry)) {
    names.insert(entry.fullName);
    if (folders && entry.isDir) folders->insert(entry.fullName);
  }
  // a finished scan stays finished
  EXPECT_FALSE(scanner.NextEntry(entry));
  return names;
}

TEST(DirScanner, ReportsEntriesUnderTheMaskFolderWithoutDotEntries) {
  std::wstring folder = Scratch(L"scan");
  WriteBytes(folder + L"\\one.lnk", "1");
  WriteBytes(folder + L"\\two.lnk", "22");
  WriteBytes(folder + L"\\notes.txt", "3");
  WriteBytes(folder + L"\\odd.", "4");
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((folder + L"\\empty").c_str(), nullptr);

  std::set<std::wstring> folders;
  EXPECT_EQ((std::set<std::wstring>{folder + L"\\empty", folder + L"\\notes.txt", folder + L"\\odd.",
                                    folder + L"\\one.lnk", folder + L"\\sub", folder + L"\\two.lnk"}),
            ScanAll(folder + L"\\*", &folders));
  EXPECT_EQ((std::set<std::wstring>{folder + L"\\empty", folder + L"\\sub"}), folders);
  EXPECT_EQ((std::set<std::wstring>{folder + L"\\one.lnk", folder + L"\\two.lnk"}),
            ScanAll(folder + L"\\*.lnk"));
  // the mask's folder as written: forward slashes and all
  EXPECT_EQ((std::set<std::wstring>{L"C:/kvxcore/scan/one.lnk", L"C:/kvxcore/scan/two.lnk"}),
            ScanAll(L"C:/kvxcore/scan/*.lnk"));
  // An empty folder and a missing one look the same to the caller: SetMask succeeds, as ScanAll
  // checks, and no entry follows.
  EXPECT_TRUE(ScanAll(folder + L"\\empty\\*").empty());
  EXPECT_TRUE(ScanAll(folder + L"\\missing\\*").empty());

  // Without SetMask there is nothing to scan, and NextEntry simply returns false.
  DirScanner unset;
  DirEntry entry;
  EXPECT_FALSE(unset.NextEntry(entry));
}

TEST(DirScanner, FindsInAFolderThatOnlyTheLongFormReaches) {
  std::wstring folder = Scratch(L"scanlong");
  std::wstring dotted = folder + L"\\dir.";
  ASSERT_TRUE(CreateDirectoryW(Long(dotted).c_str(), nullptr));
  WriteBytes(dotted + L"\\a.lnk", "1");
  // The plain twin exists and holds a file, so a scanner that tried the plain form first would
  // succeed in the wrong folder and report decoy.lnk.
  CreateDirectoryW((folder + L"\\dir").c_str(), nullptr);
  WriteBytes(folder + L"\\dir\\decoy.lnk", "2");
  EXPECT_EQ((std::set<std::wstring>{dotted + L"\\a.lnk"}), ScanAll(dotted + L"\\*"));
}

// Entries whose full paths pass 2,047 units are scanned, found and deleted by their whole names.
TEST(DirScanner, NamesEntriesWholeUnderADeepFolder) {
  const std::wstring folder = kvxtest::MakeDeepFolder(L"deep-scan", 2030);
  ASSERT_FALSE(folder.empty());
  // With a folder path of 2,030 units, this file comes to 2030 + 1 + 40 + 4 = 2,075 units and the
  // subfolder below to 2030 + 1 + 30 = 2,061, both past 2,047.
  const std::wstring file = folder + L"\\" + std::wstring(40, L'f') + L".txt";
  const std::wstring sub = folder + L"\\" + std::wstring(30, L's');
  WriteBytes(file, "1");
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  WriteBytes(sub + L"\\inner.txt", "2");
  EXPECT_EQ((std::set<std::wstring>{file, sub}), ScanAll(folder + L"\\*"));
  DirEntry entry;
  ASSERT_TRUE(FindSingle(file.c_str(), entry));
  EXPECT_EQ(file, entry.fullName);
  EXPECT_TRUE(DeleteTreeLong(folder.c_str()));
  EXPECT_FALSE(PathExists(folder.c_str()));
}

TEST(FindSingle, DescribesOneNamedEntry) {
  std::wstring folder = Scratch(L"single");
  WriteBytes(folder + L"\\kvxnew.dat", std::string(1234, 'z'));
  WriteBytes(folder + L"\\dot.", "12");
  DirEntry entry;
  ASSERT_TRUE(FindSingle((folder + L"\\kvxnew.dat").c_str(), entry));
  EXPECT_EQ(folder + L"\\kvxnew.dat", entry.fullName);
  EXPECT_EQ(1234, entry.size);
  EXPECT_FALSE(entry.isDir);
  ASSERT_TRUE(FindSingle(folder.c_str(), entry));
  EXPECT_TRUE(entry.isDir);
  ASSERT_TRUE(FindSingle((folder + L"\\dot.").c_str(), entry));
  // The size equals the two bytes written to "dot.", so the entry found is really that file.
  EXPECT_EQ(2, entry.size);
  EXPECT_FALSE(FindSingle((folder + L"\\none.dat").c_str(), entry));
  // Both patterns would match kvxnew.dat in a directory search, so FindSingle must refuse
  // wildcards instead of returning the first hit.
  EXPECT_FALSE(FindSingle((folder + L"\\kvx*.dat").c_str(), entry));
  EXPECT_FALSE(FindSingle((folder + L"\\kvxnew.da?").c_str(), entry));
}

TEST(OpenStreamShared, OthersMayReadAndWriteMeanwhile) {
  std::wstring path = Scratch(L"stream") + L"\\Uninstall.lst";
  UniqueStream stream(OpenStreamShared(path.c_str(), L"wb"));
  ASSERT_TRUE(stream);
  fputs("line\n", stream.get());
  // Pushes the buffered line out to the file while the stream stays open.
  fflush(stream.get());
  // Sharing is checked both ways: the stream's open must allow reading and writing by others, and
  // this open must allow the write access that the stream already holds.
  UniqueFile other(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(other) << GetLastError();
  stream.reset();
  EXPECT_EQ("line\n", ReadBytes(path));
  EXPECT_EQ(nullptr, OpenStreamShared((path + L"-missing\\x").c_str(), L"rb"));
}

// ---------------------------------------------------------------------------------------
// Windows version

bool UnderWine() {
  // Wine's ntdll.dll exports this function and the Windows one does not. The library is loaded in
  // every process, so GetModuleHandleW is enough.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

uint32_t SystemVersion() {
  OSVERSIONINFOW info = {};
  // GetVersionExW needs the size set beforehand to know which structure it is given.
  info.dwOSVersionInfoSize = sizeof(info);
  GetVersionExW(&info);
  // Puts the major version in the high byte: 6.1 gives 6 * 256 + 1 = 0x601, and 5.1 gives 0x501.
  return info.dwMajorVersion * 256 + info.dwMinorVersion;
}

TEST(OsVersion, ReportsTheNtVersionAndKeepsIt) {
  uint32_t version = OsVersion();
  EXPECT_EQ(SystemVersion(), version);
  EXPECT_EQ(version, OsVersion());
  if (UnderWine()) {
    EXPECT_EQ(0x601u, version);  // a fresh prefix plays Windows 7
  }
}

// Run only as the child of the next test: writes what OsVersion gives into the named file.
TEST(OsVersionChild, Report) {
  wchar_t out[MAX_PATH];
  // In an ordinary run the variable is absent, the call returns 0 and the case is skipped.
  if (!GetEnvironmentVariableW(L"KVX_OSVERSION_OUT", out, MAX_PATH)) GTEST_SKIP() << "child case only";
  FILE* file = _wfopen(out, L"w");
  ASSERT_NE(nullptr, file);
  // Written in hexadecimal, so 0x501 becomes the text "501" that the parent compares.
  fprintf(file, "%x", OsVersion());
  fclose(file);
}

TEST(OsVersion, WindowsXpIsReportedAs501) {
  if (!UnderWine()) GTEST_SKIP() << "the version of one program is set through Wine's application defaults";
  std::wstring folder = Scratch(L"xp");
  const std::wstring appDefaults = L"Software\\Wine\\AppDefaults\\core_xp_child.exe";
  // Has to be in place before the copy starts, since the child is to see the version from its very
  // beginning.
  ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, appDefaults, L"Version", L"winxp"));
  std::wstring out = folder + L"\\version.txt";
  const std::wstring copy = folder + L"\\core_xp_child.exe";  // the name the defaults are for
  // Checks only that the copy ran. It is an EXPECT, so the registry key is removed even when this
  // fails; a failure inside the child shows up in the file's content below.
  EXPECT_NE(kvxtest::kCopyDidNotRun,
            kvxtest::RunCopy(copy, L"--gtest_filter=OsVersionChild.Report", {{L"KVX_OSVERSION_OUT", out}}, 60000));
  kvxtest::DeleteKeyTree(HKEY_CURRENT_USER, appDefaults);
  EXPECT_EQ("501", ReadBytes(out));
}

}  // namespace
