// Bounded path and string functions and the safe formatter: pure functions over the
// caller's buffers, checked as tables of cases.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/path_string.h"
#include "core/safe_format.h"

namespace {

// A buffer poisoned with 'x' so that every unit a function writes (or fails to write) shows.
struct Poisoned {
  // Large enough for the table cases that use this buffer: the longest long-form path below is 24
  // units, 25 with its terminator.
  wchar_t units[32];
  // No terminator is written, so the buffer cannot be read as a string until wcscpy or the
  // function under test has put one in.
  Poisoned() {
    for (wchar_t& u : units) u = L'x';
  }
};

TEST(CopyBounded, CopiesWholeTextsAndZeroFills) {
  struct Case {
    const wchar_t* source;
    int capacity;
  } cases[] = {{L"abc", 8}, {L"abc", 4}, {L"", 5}, {L"", 1}};
  for (const Case& c : cases) {
    Poisoned buffer;
    EXPECT_TRUE(CopyBounded(buffer.units, c.source, c.capacity)) << c.source << " capacity " << c.capacity;
    EXPECT_STREQ(c.source, buffer.units);
    // like wcsncpy: every unit up to the capacity is written, none beyond
    for (int i = static_cast<int>(wcslen(c.source)); i < c.capacity; ++i) EXPECT_EQ(0, buffer.units[i]) << "unit " << i;
    EXPECT_EQ(L'x', buffer.units[c.capacity]);
  }
}

// Texts that are only read may be cut; every unit up to the capacity is written, none beyond.
TEST(CutToFit, KeepsWhatFitsAndAlwaysTerminates) {
  struct Case {
    const wchar_t* start;  // null: a copy, else an append onto this text
    const wchar_t* source;
    int capacity;
    const wchar_t* expected;
  } cases[] = {
      {nullptr, L"abc", 8, L"abc"},  {nullptr, L"abcdef", 4, L"abc"}, {nullptr, L"abc", 1, L""},
      {L"ab", L"cd", 8, L"abcd"},    {L"ab", L"cdefgh", 5, L"abcd"},  {L"abcd", L"e", 5, L"abcd"},
      {L"abcdef", L"g", 5, L"abcdef"},  // longer than the capacity already: room is negative
      {L"", L"abc", 2, L"a"},
  };
  for (const Case& c : cases) {
    Poisoned buffer;
    if (c.start) {
      wcscpy(buffer.units, c.start);
      AppendCutToFit(buffer.units, c.source, c.capacity);
    } else {
      CopyCutToFit(buffer.units, c.source, c.capacity);
      for (int i = static_cast<int>(wcslen(c.expected)); i < c.capacity; ++i) EXPECT_EQ(0, buffer.units[i]);
      EXPECT_EQ(L'x', buffer.units[c.capacity]);
    }
    EXPECT_STREQ(c.expected, buffer.units) << (c.start ? c.start : L"") << " + " << c.source;
  }
  Poisoned untouched;
  CopyCutToFit(untouched.units, L"abc", 0);
  EXPECT_EQ(L'x', untouched.units[0]);
}

TEST(AppendBounded, AppendsWholeTexts) {
  wchar_t buffer[8] = L"ab";
  EXPECT_TRUE(AppendBounded(buffer, L"cd", 8));
  EXPECT_STREQ(L"abcd", buffer);
  EXPECT_TRUE(AppendBounded(buffer, L"efg", 8));  // exactly capacity - 1 units
  EXPECT_STREQ(L"abcdefg", buffer);
  EXPECT_TRUE(AppendBounded(buffer, L"", 8));
}

TEST(EnsureTrailingBackslash, AddsOneBackslashWhenRoomAllows) {
  struct Case {
    const wchar_t* path;
    int capacity;
    const wchar_t* expected;
  } cases[] = {
      {L"", 8, L""},
      {L"C:\\dir\\", 16, L"C:\\dir\\"},
      {L"C:\\dir", 16, L"C:\\dir\\"},
      {L"C:/dir/", 16, L"C:/dir/\\"},  // only a backslash counts as present
      {L"abcd", 6, L"abcd\\"},         // length capacity - 2
  };
  for (const Case& c : cases) {
    Poisoned buffer;
    wcscpy(buffer.units, c.path);
    EXPECT_TRUE(EnsureTrailingBackslash(buffer.units, c.capacity)) << c.path;
    EXPECT_STREQ(c.expected, buffer.units) << c.path;
  }
}

TEST(JoinPath, JoinsWithOneBackslash) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\dir", L"a.txt", L"C:\\dir\\a.txt"},
      {L"C:\\dir\\", L"a.txt", L"C:\\dir\\a.txt"},
      {L"", L"a.txt", L"a.txt"},
      {L"C:\\dir", L"", L"C:\\dir\\"},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    EXPECT_TRUE(JoinPath(c.folder, c.name, out, 64));
    EXPECT_STREQ(c.expected, out);
  }
  // the destination may be the folder's buffer or the name's
  wchar_t same[64] = L"C:\\dir";
  EXPECT_TRUE(JoinPath(same, L"sub\\x", same, 64));
  EXPECT_STREQ(L"C:\\dir\\sub\\x", same);
  wchar_t name[64] = L"sub\\x";
  EXPECT_TRUE(JoinPath(L"C:\\dir", name, name, 64));
  EXPECT_STREQ(L"C:\\dir\\sub\\x", name);
  // a path of the longest length is joined whole
  const std::wstring folder(kPathCapacity - 12, L'f');
  std::wstring out(kPathCapacity, L'?');
  EXPECT_TRUE(JoinPath(folder.c_str(), L"0123456789", &out[0], kPathCapacity));
  EXPECT_EQ(folder + L"\\0123456789", std::wstring(out.c_str()));
}

// A builder whose result does not fit says so and leaves its destination as it was: a path cut
// to fit would name another file.
TEST(PathBuilders, RefuseWholeWhatDoesNotFit) {
  const std::wstring longFolder(kPathCapacity - 8, L'f');
  struct Case {
    const char* what;
    const wchar_t* start;  // what the destination holds before
    int capacity;
    bool (*build)(wchar_t* destination, int capacity, const std::wstring& folder);
  } cases[] = {
      {"join past the path capacity", L"keep", kPathCapacity,
       [](wchar_t* d, int capacity, const std::wstring& f) { return JoinPath(f.c_str(), L"0123456789", d, capacity); }},
      {"join by one unit", L"keep", 12,
       [](wchar_t* d, int capacity, const std::wstring&) { return JoinPath(L"C:\\dir", L"a.txt", d, capacity); }},
      {"join onto its own folder", L"C:\\dir", 12,
       [](wchar_t* d, int capacity, const std::wstring&) { return JoinPath(d, L"a.txt", d, capacity); }},
      {"copy", L"keep", 4,
       [](wchar_t* d, int capacity, const std::wstring&) { return CopyBounded(d, L"abcd", capacity); }},
      {"copy with no room", L"keep", 0,
       [](wchar_t* d, int capacity, const std::wstring&) { return CopyBounded(d, L"", capacity); }},
      {"append", L"ab", 5,
       [](wchar_t* d, int capacity, const std::wstring&) { return AppendBounded(d, L"cde", capacity); }},
      {"append onto a full text", L"abcd", 5,
       [](wchar_t* d, int capacity, const std::wstring&) { return AppendBounded(d, L"e", capacity); }},
      {"separator", L"abcde", 6,
       [](wchar_t* d, int capacity, const std::wstring&) { return EnsureTrailingBackslash(d, capacity); }},
      {"name", L"C:\\d\\x", 8,
       [](wchar_t* d, int capacity, const std::wstring&) { return ReplaceNamePart(d, L"abcdefgh", capacity); }},
  };
  for (const Case& c : cases) {
    std::wstring buffer(kPathCapacity + 1, L'x');
    wcscpy(&buffer[0], c.start);
    const std::wstring before = buffer;
    EXPECT_FALSE(c.build(&buffer[0], c.capacity, longFolder)) << c.what;
    EXPECT_EQ(before, buffer) << c.what << ": the destination is left as it was";
  }
}

// The result points into the given path. For "dir\" it is the path's terminator, an empty name,
// and for "C:file" it is the unit after the colon.
TEST(NamePart, FindsTheNameAfterTheLastSeparatorOrDrive) {
  struct Case {
    const wchar_t* path;
    int offset;
  } cases[] = {
      {L"C:\\dir\\file.txt", 7}, {L"C:/dir/file", 7}, {L"C:file", 2}, {L"C:", 2},
      {L"name", 0},              {L"dir\\", 4},       {L"", 0},      {L"a\\b/c", 4},
  };
  // Both sides are wide character pointers, so this compares addresses and would fail for an equal
  // text in other memory.
  for (const Case& c : cases) EXPECT_EQ(c.path + c.offset, NamePart(c.path)) << c.path;
}

// The separator goes along with the name unless it belongs to a root: "C:\dir" keeps its
// backslash, because "C:" alone would mean the current folder of that drive. A bare name leaves an
// empty string.
TEST(RemoveNamePart, KeepsRootsAndDrives) {
  struct Case {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\dir\\file", L"C:\\dir"},
      {L"C:\\dir", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"C:", L"C:"},
      {L"\\\\server\\share\\file", L"\\\\server\\share"},
      {L"\\file", L"\\"},
      {L"dir\\", L"dir"},
      {L"name", L""},
      {L"a\\b", L"a"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[64];
    // The path is shortened in place, so each literal is first copied to writable memory.
    wcscpy(buffer, c.path);
    wchar_t* end = RemoveNamePart(buffer);
    EXPECT_STREQ(c.expected, buffer) << c.path;
    // The returned pointer is the new terminator, which lets a caller append without measuring the
    // path again.
    EXPECT_EQ(buffer + wcslen(buffer), end) << c.path;
  }
}

TEST(ReplaceNamePart, ReplacesWithinTheBuffer) {
  wchar_t path[32] = L"C:\\dir\\old.txt";
  EXPECT_TRUE(ReplaceNamePart(path, L"new.lnk", 32));
  EXPECT_STREQ(L"C:\\dir\\new.lnk", path);
  wchar_t bare[32] = L"old.txt";
  EXPECT_TRUE(ReplaceNamePart(bare, L"new.lnk", 32));
  EXPECT_STREQ(L"new.lnk", bare);
  // the capacity counts from the buffer's start, not from the name
  Poisoned small;
  wcscpy(small.units, L"C:\\d\\x");
  EXPECT_TRUE(ReplaceNamePart(small.units, L"abc", 9));
  EXPECT_STREQ(L"C:\\d\\abc", small.units);
}

TEST(PathClasses, DriveLettersAbsolutePathsAndWildcards) {
  EXPECT_TRUE(HasDriveLetter(L"c:"));
  EXPECT_TRUE(HasDriveLetter(L"C:\\x"));
  EXPECT_FALSE(HasDriveLetter(L"1:"));
  EXPECT_FALSE(HasDriveLetter(L""));
  // A drive letter counts as absolute only with a separator behind the colon, and either kind of
  // slash will do.
  for (const wchar_t* path : {L"\\\\server\\share", L"\\\\?\\C:\\x", L"C:\\x", L"C:/x"})
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  // These depend on the current folder or current drive: "C:x" lacks the separator, "\x" the
  // drive.
  for (const wchar_t* path : {L"C:x", L"\\x", L"name", L"", L"/x"})
    EXPECT_FALSE(IsAbsolutePath(path)) << path;
  // Null is a valid argument here and means a path without wildcards.
  EXPECT_FALSE(HasWildcards(nullptr));
  EXPECT_FALSE(HasWildcards(L"C:\\dir\\a.lnk"));
  EXPECT_TRUE(HasWildcards(L"*.lnk"));
  EXPECT_TRUE(HasWildcards(L"a?c"));
  const wchar_t* one = L"a";
  EXPECT_EQ(one, LastCharPtr(one));
  // An empty string has no last character. The result must then be the start of the string, not
  // the unit before it.
  const wchar_t* empty = L"";
  EXPECT_EQ(empty, LastCharPtr(empty));
  EXPECT_EQ(L'c', *LastCharPtr(L"abc"));
}

// Runs the cases with the current directory set to a known folder, restoring it afterwards.
class MakeLongPathTest : public ::testing::Test {
 protected:
  // The relative cases have fixed expected texts, which hold only while this folder is current.
  // The folders may be left from an earlier run, so the results of creating them are ignored and
  // the assertion on entering the folder decides.
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, saved_);
    CreateDirectoryW(L"C:\\kvxcore", nullptr);
    CreateDirectoryW(L"C:\\kvxcore\\work", nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\kvxcore\\work"));
  }
  // The current directory belongs to the whole process, so without this the following tests would
  // run in the folder set above.
  void TearDown() override { SetCurrentDirectoryW(saved_); }
  wchar_t saved_[MAX_PATH];
};

TEST_F(MakeLongPathTest, BuildsTheLongFormOfEveryKindOfPath) {
  struct Case {
    const wchar_t* source;
    const wchar_t* expected;  // null: no long form
  } cases[] = {
      {L"C:\\dir\\f", L"\\\\?\\C:\\dir\\f"},
      {L"C:/dir/f", L"\\\\?\\C:\\dir\\f"},  // the long form takes no slashes
      {L"\\\\srv\\sh\\f", L"\\\\?\\UNC\\srv\\sh\\f"},
      {L"\\x", L"\\\\?\\C:\\x"},
      {L"a\\b", L"\\\\?\\C:\\kvxcore\\work\\a\\b"},
      {L".\\a\\b", L"\\\\?\\C:\\kvxcore\\work\\a\\b"},
      {L"..\\a", L"\\\\?\\C:\\kvxcore\\work\\..\\a"},  // not normalised
      {L"c:a.", L"\\\\?\\C:\\kvxcore\\work\\a."},      // drive-relative on the current drive
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},               // already long
      {L"Q:a", nullptr},                                // drive-relative elsewhere: unknown folder
      {L"\\\\.\\pipe\\x", nullptr},                     // devices have no long form
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    Poisoned out;
    wchar_t wide[64] = L"untouched";
    bool built = MakeLongPath(c.source, wide, 64);
    if (!c.expected) {
      EXPECT_FALSE(built) << c.source;
      // A refused path must leave the destination as it was, so a caller can go on with what the
      // buffer held before.
      EXPECT_STREQ(L"untouched", wide) << c.source;
      continue;
    }
    EXPECT_TRUE(built) << c.source;
    EXPECT_STREQ(c.expected, wide) << c.source;
    // exactly the result and its terminator fit; one unit less is refused untouched
    int needed = static_cast<int>(wcslen(c.expected)) + 1;
    // For "\\?\C:\x" the needed size is 8 units and a terminator, 9. This call gets exactly that
    // much, and the one below gets 8 and must refuse.
    EXPECT_TRUE(MakeLongPath(c.source, out.units, needed)) << c.source;
    Poisoned refused;
    EXPECT_FALSE(MakeLongPath(c.source, refused.units, needed - 1)) << c.source;
    EXPECT_EQ(L'x', refused.units[0]) << c.source;
  }
}

// Windows strips dots and spaces from the end of a component in a plain path, so "a." would reach
// "a" instead. Folders in the middle count too, hence "C:\dir.\*" is true. A last component with
// wildcards, "." and "..", and paths already in the long form do not count.
TEST(PlainFormMisnames, OnlyComponentsEndingInADotOrSpace) {
  struct Case {
    const wchar_t* path;
    bool misnamed;
  } cases[] = {
      {L"C:\\dir\\a.", true},      {L"C:\\dir\\a ", true},     {L"C:\\dir.\\a.txt", true},
      {L"C:/dir /a", true},          {L"C:\\dir.\\*", true},     {L"C:\\dir\\*.", false},
      {L"C:\\dir\\a?.", false},    {L"C:\\dir\\.", false},     {L"..\\a\\..", false},
      {L"\\\\?\\C:\\a.", false}, {L"C:\\dir\\a.txt", false}, {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.misnamed, PlainFormMisnames(c.path)) << c.path;
}

// The part before the first dot decides, without trailing spaces and in either case. COM and LPT
// need exactly one digit behind them, where the superscripts 1 to 3 count as digits but U+00B4
// does not.
TEST(IsReservedDeviceName, EverySpellingWindowsReserves) {
  struct Case {
    const wchar_t* name;
    bool reserved;
  } cases[] = {
      {L"CON", true},      {L"con", true},      {L"Prn", true},       {L"AUX", true},       {L"nul", true},
      {L"COM0", true},     {L"COM9", true},     {L"lpt5", true},      {L"COM\u00B9", true}, {L"LPT\u00B2", true},
      {L"com\u00B3", true}, {L"CONIN$", true},  {L"conout$", true},   {L"aux.txt", true},   {L"NUL.tar.gz", true},
      {L"CON.", true},     {L"CON..", true},    {L"CON ", true},      {L"con  .txt", true}, {L"LPT1.", true},
      {L"CONX", false},    {L"COM10", false},   {L"COM", false},      {L"LPT\u00B4", false}, {L"COMA", false},
      {L"xCON", false},    {L" CON", false},    {L"CONSOLE", false},  {L"", false},         {L"NULL", false},
      {L"co.n", false},    {L"CONIN", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reserved, IsReservedDeviceName(c.name, static_cast<int>(wcslen(c.name)))) << c.name;
  }
  // only the given units count: the name "CON" inside a longer path component
  EXPECT_TRUE(IsReservedDeviceName(L"CON\\rest", 3));
}

TEST(Characters, AsciiClassesAndUpperCase) {
  EXPECT_TRUE(IsAsciiLetter('a') && IsAsciiLetter('Z'));
  // '@' and '[' are the neighbours of the letter range. 0x141 cut to a byte would be 0x41, an 'A',
  // so it shows a function that narrows its argument.
  EXPECT_FALSE(IsAsciiLetter('@') || IsAsciiLetter('[') || IsAsciiLetter(0xE4) || IsAsciiLetter(0x141));
  EXPECT_TRUE(IsAsciiDigit('0') && IsAsciiDigit('9'));
  // The same for digits: '/' and ':' lie just outside the range, and 0x10030 cut to 16 bits would
  // be '0'.
  EXPECT_FALSE(IsAsciiDigit('/') || IsAsciiDigit(':') || IsAsciiDigit(0x10030));
  EXPECT_EQ(L'A', UpperChar(L'a'));
  EXPECT_EQ(L'\x00C4', UpperChar(L'\x00E4'));  // a-umlaut through the system
  EXPECT_EQ(L'1', UpperChar(L'1'));
  // Turkish casing turns i into a dotted capital; this function has to give the plain I.
  EXPECT_EQ(L'I', UpperCharFixedI(L'i'));
  EXPECT_EQ(L'Q', UpperCharFixedI(L'q'));
}

// The results are exactly -1, 0 and 1, not just a sign, so callers may compare with those values.
TEST(Compare, IgnoresCaseAndHonoursTheCount) {
  EXPECT_EQ(0, CompareNoCase(L"ABC", L"abc"));
  EXPECT_EQ(-1, CompareNoCase(L"abc", L"abd"));
  EXPECT_EQ(1, CompareNoCase(L"abd", L"ABC"));
  EXPECT_EQ(-1, CompareNoCase(L"ab", L"abc"));
  EXPECT_EQ(0, CompareNoCaseN(L"abcdef", L"ABCxyz", 3));
  EXPECT_NE(0, CompareNoCaseN(L"abcdef", L"ABCxyz", 4));
  // A count beyond both strings is allowed, since the comparison ends at the terminator.
  EXPECT_EQ(0, CompareNoCaseN(L"ab", L"AB", 10));
  EXPECT_EQ(-1, CompareNoCaseN(L"ab", L"ABC", 10));  // a string ending early compares its terminator
  EXPECT_EQ(0, CompareNoCaseN(L"x", L"y", 0));
}

// The capacity includes sign and terminator. INT64_MAX has 19 digits and needs 20 units, its
// negative 21. In a smaller buffer the sign and the last digits are kept: -678 in 4 units gives
// "-78".
TEST(Numbers, IntToDecimal) {
  struct Case {
    int64_t value;
    int capacity;
    const wchar_t* expected;
  } cases[] = {
      {0, 20, L"0"},
      {-42, 20, L"-42"},
      {INT64_MAX, 20, L"9223372036854775807"},
      {-INT64_MAX, 21, L"-9223372036854775807"},
      {678, 3, L"78"},  // the most significant digits are dropped
      {-678, 4, L"-78"},
      {7, 2, L"7"},
  };
  for (const Case& c : cases) {
    Poisoned out;
    IntToDecimal(c.value, out.units, c.capacity);
    EXPECT_STREQ(c.expected, out.units) << c.value;
  }
}

// Reading ends at the first unit that is not a digit, and just a minus is accepted in front.
// Blanks and a plus sign therefore end it at once and give 0.
TEST(Numbers, ParseDecimal) {
  struct Case {
    const wchar_t* text;
    int64_t expected;
  } cases[] = {
      {L"42abc", 42},
      {L"-7", -7},
      {L"", 0},
      {L"abc", 0},
      {L" 5", 0},
      {L"+5", 0},
      {L"-", 0},
      {L"007", 7},
      {L"9223372036854775807", INT64_MAX},
      {L"99999999999999999999999", INT64_MAX},  // beyond the range: saturates
      {L"-99999999999999999999999", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ParseDecimal(c.text)) << c.text;
}

// Texts are used up from left to right by %s and %ls. Once they run out, further conversions are
// copied as they stand, so a format asking for too much never reads an argument that was not
// passed.
TEST(FormatTextSafe, SubstitutesOnlyTheGivenTexts) {
  struct Case {
    const wchar_t* format;
    bool twoTexts;  // "A" and "B", else "A" alone
    const wchar_t* expected;
  } cases[] = {
      {L"File %s not found", false, L"File A not found"},
      {L"%ls|%s", true, L"A|B"},
      {L"100%% %s", false, L"100% A"},
      // stray conversions of a faulty translation are shown, never read
      {L"%d %x %n %s%s%s", false, L"%d %x %n A%s%s"},
      {L"%s%s%s", true, L"AB%s"},
      {L"%-20s %S %", false, L"%-20s %S %"},
      {L"", false, L""},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    // A braced list cannot be chosen by a conditional expression, so each number of texts has a
    // call of its own.
    if (c.twoTexts)
      FormatTextSafe(out, 64, c.format, {L"A", L"B"});
    else
      FormatTextSafe(out, 64, c.format, {L"A"});
    EXPECT_STREQ(c.expected, out) << c.format;
  }
  // A capacity of 6 leaves 5 units of text: "ab" and "XYZ" fill it, and the rest of the format is
  // dropped.
  Poisoned cut;
  FormatTextSafe(cut.units, 6, L"ab%scd", {L"XYZ"});
  EXPECT_STREQ(L"abXYZ", cut.units);
  EXPECT_EQ(L'x', cut.units[6]);
  wchar_t out[16];
  // A null text is put in as an empty one. It still uses up its conversion, so no %s remains.
  FormatTextSafe(out, 16, L"[%s]", {nullptr});
  EXPECT_STREQ(L"[]", out);
  FormatTextSafe(out, 16, L"%s %s", {});
  EXPECT_STREQ(L"%s %s", out);
}

}  // namespace
