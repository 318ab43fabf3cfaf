// Reading Uninstall.lst and keeping its entries inside the installation folder.
#include "removal/install_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

struct EntryCase {
  const wchar_t* entry;
  bool inside;
};

TEST(ListEntry, OnlyRelativePathsInsideTheFolderCount) {
  const EntryCase cases[] = {
      {L"Kolvex.exe", true},
      {L"lang\\de.lng", true},
      {L"lang/de.lng", true},
      {L"  lead.txt", true},          // leading blanks are part of the name
      {L"a..b.txt", true},            // dots inside a name are no step
      {L".hidden", true},
      {L"sub\\.\\x.txt", true},
      {L"..\\outside.txt", false},
      {L"../outside.txt", false},
      {L"sub\\..\\..\\outside.txt", false},
      {L"sub\\..", false},
      {L"sub\\...\\x", false},         // the system may shorten it to ".."
      {L"sub\\.. \\x", false},
      {L"C:\\Windows\\win.ini", false},
      {L"C:/Windows/win.ini", false},
      {L"C:relative", false},          // relative to drive C's current folder
      {L"\\\\server\\share\\x", false},
      {L"//server/share/x", false},
      {L"\\Windows\\win.ini", false},  // rooted on the current drive
      {L"/Windows/win.ini", false},
      {L"\\\\?\\C:\\Windows\\win.ini", false},
      {L"\\\\.\\C:", false},
      {L"file.txt:stream", false},
      {L"", false},
      // a reserved device name anywhere in the path reaches the device, not a file
      {L"CON", false},
      {L"sub\\nul", false},
      {L"aux.txt", false},
      {L"COM1", false},
      {L"LPT1.txt", false},
      {L"CONIN$", false},
      {L"conout$", false},
      {L"prn.", false},
      {L"Con .log", false},
      {L"com\u00B9", false},
      {L"lpt\u00B3.x\\y", false},
      {L"dir\\COM9\\file.txt", false},
      {L"CONSOLE.txt", true},         // longer names are names
      {L"COM10", true},
      {L"xcon", true},
      {L"CO", true},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(c.inside, IsEntryInsideFolder(c.entry)) << "entry [" << std::wstring(c.entry) << "]";
  }
}

std::vector<std::wstring> ReadAll(const std::string& bytes, int capacity = 4096) {
  wchar_t tempFolder[MAX_PATH];
  GetTempPathW(MAX_PATH, tempFolder);
  std::wstring path = std::wstring(tempFolder) + L"kvx_list_test.lst";
  FILE* out = _wfopen(path.c_str(), L"wb");
  EXPECT_NE(nullptr, out);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
  std::vector<std::wstring> entries;
  InstallList list;
  EXPECT_TRUE(list.Read(path.c_str()));
  std::vector<wchar_t> entry(capacity);
  while (list.NextEntry(entry.data(), capacity)) entries.push_back(entry.data());
  DeleteFileW(path.c_str());
  return entries;
}

TEST(ListEntry, TrailingBlanksGoLeadingBlanksStayEmptyLinesArePassedOver) {
  std::string bytes =
      "a.txt\r\n"
      "  lead.txt \t\r\n"
      "\r\n"
      "   \n"
      "trail.txt   \r\r\n"
      "sub\\\xDC" "bersicht.txt\n"  // code page 1252: U+00DC
      "last.txt";                   // no line feed at the end
  std::vector<std::wstring> expected = {L"a.txt", L"  lead.txt", L"trail.txt", L"sub\\\u00DCbersicht.txt",
                                        L"last.txt"};
  ASSERT_EQ(1252u, GetACP()) << "the fixture's non-ASCII byte is written for code page 1252";
  EXPECT_EQ(expected, ReadAll(bytes));
}

TEST(ListEntry, LineLongerThanOneReadIsPassedOverWhole) {
  // its second piece alone would name "victim.txt" in the folder
  std::string longLine = std::string(kListLineBytes - 1, 'x') + "victim.txt\r\n";
  std::vector<std::wstring> expected = {L"before.txt", L"after.txt"};
  EXPECT_EQ(expected, ReadAll("before.txt\r\n" + longLine + "after.txt\r\n"));
}

// A line that holds a NUL byte names no file; it is passed over alone, and the next line is an
// entry like any other.
TEST(ListEntry, LineWithANulByteIsPassedOverAlone) {
  std::vector<std::wstring> expected = {L"before.txt", L"after.txt", L"last.txt"};
  static const char kBytes[] = "before.txt\r\nbad\0line.txt\r\nafter.txt\r\nlast.txt";
  EXPECT_EQ(expected, ReadAll(std::string(kBytes, sizeof(kBytes) - 1)));
}

// Up to 2047 bytes before the line feed make one entry, whether the line ends in CR LF, LF or
// the end of the file; one byte more and the line is passed over whole.
TEST(ListEntry, LinesThatFillOneReadExactlyAreEntries) {
  const std::string fits(2046, 'f');
  const std::string tooLong(2048, 'x');
  const std::wstring expectedFits(fits.begin(), fits.end());
  struct Case {
    std::string bytes;
    std::vector<std::wstring> expected;
  } cases[] = {
      {fits + "\r\nnext.txt\r\n", {expectedFits, L"next.txt"}},
      {fits + "g\nnext.txt\n", {expectedFits + L"g", L"next.txt"}},
      {"first.txt\r\n" + fits + "g", {L"first.txt", expectedFits + L"g"}},
      {tooLong + "\nnext.txt\n", {L"next.txt"}},
      {fits + "gh\r\nnext.txt\r\n", {L"next.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ReadAll(c.bytes)) << c.bytes.size() << " bytes";
}

TEST(ListEntry, EntryTooLongForTheBufferIsPassedOver) {
  std::vector<std::wstring> expected = {L"ok.txt"};
  EXPECT_EQ(expected, ReadAll("much-too-long-name.txt\r\nok.txt\r\n", 8));
}

// Only files inside the installation folder that the list names count, rounded up to kilobytes.
TEST(ListSizes, CountOnlyTheListedFilesInsideTheFolder) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"sized\\product");
  const std::wstring outside = kvxtest::MakeScratchFolder(L"outside");
  ASSERT_TRUE(kvxtest::WriteFileBytes(outside + L"\\big.bin", std::string(100000, 'o')));
  CreateDirectoryW((folder + L"\\docs").c_str(), nullptr);
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\docs\\a.bin", std::string(3000, 'a')));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\b.bin", std::string(1100, 'b')));
  const std::string list =
      "docs\\a.bin\r\n"
      "b.bin  \t\r\n"                  // trailing blanks dropped
      "docs\r\n"                        // a folder has no size of its own
      "missing.bin\r\n"
      "..\\..\\outside\\big.bin\r\n"
      "C:\\kvxtest\\outside\\big.bin\r\n"
      "\\kvxtest\\outside\\big.bin\r\n"
      "\r\n";
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", list));

  uint32_t kilobytes = 0;
  ASSERT_TRUE(SumListedFileSizes(folder.c_str(), kilobytes));
  EXPECT_EQ(kilobytes, (3000u + 1100u + 1023u) / 1024u);
  ASSERT_TRUE(DeleteFileW((folder + L"\\Uninstall.lst").c_str()));
  EXPECT_FALSE(SumListedFileSizes(folder.c_str(), kilobytes)) << "no list, no size";
}

// An entry whose whole path passes 2,047 units counts like any other: the removal deletes it.
TEST(ListSizes, CountEntriesOfLongPathsWhole) {
  const std::wstring folder = kvxtest::MakeDeepFolder(L"sized-deep", 2000);
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\" + std::wstring(100, L'n') + L".bin", std::string(2048, 'n')));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", std::string(100, 'n') + ".bin\r\n"));
  uint32_t kilobytes = 0;
  ASSERT_TRUE(SumListedFileSizes(folder.c_str(), kilobytes));
  EXPECT_EQ(2u, kilobytes);
}

}  // namespace
