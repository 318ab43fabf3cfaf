// What a path is: final paths of opened handles, the comparisons made on them, and the
// deletions that act only on the entry a path names itself.
#include "core/path_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_system.h"
#include "tests/scenarios/uninstall/host_link.h"
#include "tests/support/sandbox.h"

namespace {

std::wstring FinalOf(const std::wstring& path) {
  wchar_t finalPath[kFinalPathCapacity];
  return FinalPathOf(path.c_str(), finalPath, kFinalPathCapacity) ? finalPath : L"<none>";
}

std::wstring ShortPath(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? shortPath : L"";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Content(const std::wstring& path) {
  std::string bytes;
  return kvxtest::ReadFileBytes(path, bytes) ? bytes : "<gone>";
}

TEST(PathIdentity, WithinAFolderAWholeNameAtATime) {
  struct Case {
    const wchar_t* finalPath;
    const wchar_t* folder;
    bool within;
  } cases[] = {
      {L"\\\\?\\C:\\Kolvex", L"\\\\?\\C:\\Kolvex", true},
      {L"\\\\?\\C:\\Kolvex\\docs\\a.txt", L"\\\\?\\C:\\Kolvex", true},
      {L"\\\\?\\C:\\KOLVEX\\a.txt", L"\\\\?\\C:\\Kolvex", true},
      {L"\\\\?\\C:\\Kolvex2", L"\\\\?\\C:\\Kolvex", false},
      {L"\\\\?\\C:\\Kolvex Logs\\kvx.log", L"\\\\?\\C:\\Kolvex", false},
      {L"\\\\?\\C:\\Kol", L"\\\\?\\C:\\Kolvex", false},
      {L"\\\\?\\D:\\Kolvex\\a.txt", L"\\\\?\\C:\\Kolvex", false},
      {L"\\\\?\\C:\\a.txt", L"\\\\?\\C:\\", true},
      {L"\\\\?\\UNC\\server\\share\\Kolvex\\a", L"\\\\?\\UNC\\server\\share\\Kolvex", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.within, IsWithinFolder(c.finalPath, c.folder)) << c.finalPath << " in " << c.folder;
}

TEST(PathIdentity, WrittenNamesLeadToTheFinalPathNameByName) {
  const wchar_t* folder = L"\\\\?\\C:\\Kolvex";
  struct Case {
    const wchar_t* relative;
    const wchar_t* finalPath;
    bool spells;
  } cases[] = {
      {L"docs\\a.txt", L"\\\\?\\C:\\Kolvex\\Docs\\A.txt", true},
      {L"docs/a.txt", L"\\\\?\\C:\\Kolvex\\docs\\a.txt", true},
      {L".\\docs\\\\a.txt\\", L"\\\\?\\C:\\Kolvex\\docs\\a.txt", true},
      {L"", L"\\\\?\\C:\\Kolvex", true},
      {L"name.", L"\\\\?\\C:\\Kolvex\\name", true},  // a final path without the dots some systems drop
      {L"docs\\a.txt", L"\\\\?\\C:\\Kolvex\\other\\a.txt", false},  // a link on the way
      {L"a.txt", L"\\\\?\\C:\\Outside\\a.txt", false},
      {L"a.txt", L"\\\\?\\C:\\Kolvex\\b.txt", false},               // a link to another file inside
      {L"docs", L"\\\\?\\C:\\Kolvex\\docs\\a.txt", false},
      {L"docs\\a.txt", L"\\\\?\\C:\\Kolvex\\docs", false},
      {L"DOCS~1\\a.txt", L"\\\\?\\C:\\Kolvex\\docs\\a.txt", false},  // no such short name here
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.spells, SpellsFinalPath(folder, c.relative, c.finalPath)) << c.relative << " -> " << c.finalPath;
}

TEST(PathIdentity, PlainFormOfAFinalPath) {
  wchar_t plain[64];
  ASSERT_TRUE(PlainFinalPath(L"\\\\?\\C:\\Program Files\\Kolvex", plain, 64));
  EXPECT_STREQ(L"C:\\Program Files\\Kolvex", plain);
  ASSERT_TRUE(PlainFinalPath(L"\\\\?\\UNC\\server\\share\\x", plain, 64));
  EXPECT_STREQ(L"\\\\server\\share\\x", plain);
  EXPECT_FALSE(PlainFinalPath(L"\\\\?\\C:\\Kolvex.\\x", plain, 64)) << "cmd would read C:\\Kolvex\\x";
  EXPECT_FALSE(PlainFinalPath(L"\\\\?\\C:\\Program Files\\Kolvex", plain, 10));
}

// Every spelling of one file gives one final path: its case, its short names, the long and the
// device form, a ".." on the way; and so does a path beyond MAX_PATH units.
TEST(PathIdentity, EverySpellingOfAFileGivesOneFinalPath) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"identity") + L"\\Long Folder Name";
  const std::wstring file = folder + L"\\Long File Name.txt";
  ASSERT_TRUE(kvxtest::WriteFileBytes(file, "x"));
  const std::wstring expected = L"\\\\?\\" + file;
  std::wstring upper = file;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  for (const std::wstring& spelling : {file, upper, ShortPath(file), L"\\\\?\\" + file, L"\\\\.\\" + file,
                                       folder + L"\\..\\Long Folder Name\\Long File Name.txt"}) {
    EXPECT_EQ(expected, FinalOf(spelling)) << spelling;
  }
  const std::wstring shortFile = ShortPath(file);
  const std::wstring relative = shortFile.substr(shortFile.rfind(L'\\', shortFile.rfind(L'\\') - 1) + 1);
  EXPECT_TRUE(SpellsFinalPath(FinalOf(folder + L"\\..").c_str(), relative.c_str(), expected.c_str())) << relative;

  std::wstring deep = kvxtest::MakeScratchFolder(L"identity-deep");
  for (int i = 0; i < 3; ++i) deep += L"\\" + std::wstring(200, static_cast<wchar_t>(L'a' + i));
  ASSERT_TRUE(kvxtest::WriteFileBytes(deep + L"\\x.txt", "x"));
  EXPECT_EQ(L"\\\\?\\" + deep + L"\\x.txt", FinalOf(deep + L"\\x.txt")) << "beyond MAX_PATH";
}

// The file deletions of core act on the entry a path names itself: a link to a file or a
// folder is never a way to what it points to, and a folder that is a link is left whole.
TEST(PathIdentity, DeletionsNeverReachWhatALinkPointsTo) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"identity-links");
  const std::wstring outside = kvxtest::MakeScratchFolder(L"identity-outside");
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\victim.txt", "victim"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\inner\\kept.txt", "victim"));
  ASSERT_TRUE(kvxtest::MakeFolder(outside + L"\\empty"));
  if (!scenario::MakeHostLink(folder, L"file link.txt", outside + L"\\victim.txt")) GTEST_SKIP() << "no host links here";
  ASSERT_TRUE(scenario::MakeHostLink(folder, L"folder link", outside + L"\\empty"));
  ASSERT_TRUE(scenario::MakeHostLink(folder, L"tree link", outside + L"\\inner"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\own.txt", "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\sub\\read-only.txt", "x"));
  ASSERT_TRUE(SetFileAttributesW((folder + L"\\sub\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(FinalOf(outside + L"\\victim.txt"), FinalOf(folder + L"\\file link.txt"));
  EXPECT_FALSE(DeleteFileLong((folder + L"\\file link.txt").c_str()));
  EXPECT_FALSE(RemoveFolderLong((folder + L"\\folder link").c_str()));
  EXPECT_FALSE(DeleteTreeLong((folder + L"\\tree link").c_str()));
  EXPECT_FALSE(DeleteTreeLong(folder.c_str())) << "the links stay, and the folder with them";

  EXPECT_EQ("victim", Content(outside + L"\\victim.txt"));
  EXPECT_EQ("victim", Content(outside + L"\\inner\\kept.txt"));
  EXPECT_TRUE(kvxtest::MakeFolder(outside + L"\\empty")) << "the empty folder stays";
  EXPECT_FALSE(Exists(folder + L"\\own.txt"));
  EXPECT_FALSE(Exists(folder + L"\\sub"));
  for (const wchar_t* link : {L"file link.txt", L"folder link", L"tree link"})
    EXPECT_TRUE(Exists(folder + L"\\" + link)) << link;
}

}  // namespace
