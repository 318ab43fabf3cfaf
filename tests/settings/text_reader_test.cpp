// The text reader on real files: encodings, line rules and read failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "settings/text_reader.h"
#include "tests/support/sandbox.h"

namespace {

// Feeds exact byte sequences to the text reader and compares the lines that come out. The tests of
// whole files write the bytes to a scratch file and call ReadTextLines; detection, validity and
// conversion are also tested directly in memory, where capacities and single malformed bytes are
// easier to set. Lines arrive in a StringList, which is read by moving a position forward until
// NextString gives null, so a list can be drained once and its start position has to be checked
// before that.
std::vector<std::wstring> Drain(StringList& list) {
  std::vector<std::wstring> lines;
  while (const wchar_t* s = NextString(list)) lines.push_back(s);
  return lines;
}

std::string Bytes(const char* text, size_t n) { return std::string(text, n); }
// sizeof keeps the zeros inside the literal and drops only the closing terminator. The argument
// has to be a literal: for a pointer, sizeof would give the pointer's size.
#define B(literal) Bytes(literal, sizeof(literal) - 1)

// Writes the mark FF FE, then each unit with its low byte first: L"a" becomes FF FE 61 00.
// Characters beyond the BMP are already two units in a Windows wchar_t string and pass through as
// such.
std::string Utf16Le(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

class TextReader : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = kvxtest::MakeScratchFolder(L"settings-reader"); }
  void TearDown() override { kvxtest::DeleteTree(folder_); }
  // Overwrites the same file on each call, so one test can run many cases. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value. Draining must leave
  // stringCount at the total, which is why it is compared afterwards.
  std::vector<std::wstring> Read(const std::string& bytes) {
    std::wstring path = folder_ + L"\\t.txt";
    EXPECT_TRUE(kvxtest::WriteFileBytes(path, bytes));
    StringList list;
    EXPECT_TRUE(ReadTextLines(path.c_str(), list));
    EXPECT_EQ(0u, list.readPos);
    std::vector<std::wstring> lines = Drain(list);
    EXPECT_EQ(lines.size(), list.stringCount);
    return lines;
  }
  std::wstring folder_;
};

TEST_F(TextReader, EncodingsAndLineRules) {
  // Some literals are split, as in "\xFF\xFE" "abcd", because a hex escape would otherwise swallow
  // the letters a to f after it. In "\0001" the octal escape ends after three digits, leaving a
  // zero byte and the character 1. The ANSI results are those of code page 1252, where byte 80 is
  // the euro sign. Read also expects success, so text that ends early at a zero or a bad sequence
  // is not reported as a failure.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"UTF-16 little-endian", Utf16Le(L"a=1\r\n"), {L"a=1"}},
      {"UTF-16 big-endian", B("\xFE\xFF\0a\0=\0001\0\r\0\n"), {L"a=1"}},
      {"UTF-16 non-Latin text", Utf16Le(L"k=\u041A\u0457\u20AC\r\nz"), {L"k=\u041A\u0457\u20AC", L"z"}},
      {"UTF-16, last odd byte ignored", Utf16Le(L"a\r\nbc") + "Z", {L"a", L"bc"}},
      {"UTF-16 stops at a NUL unit", Utf16Le(std::wstring(L"a\r\nb\0c\r\nd", 9)), {L"a", L"b"}},
      {"mark FF FE without UTF-16 text is ANSI", B("\xFF\xFE" "abcd"), {L"\u00FF\u00FEabcd"}},
      {"UTF-8 mark alone is ANSI", B("\xEF\xBB\xBF"), {L"\u00EF\u00BB\u00BF"}},
      {"UTF-8 with a byte FF is ANSI", B("\xEF\xBB\xBF" "a\xFF"), {L"\u00EF\u00BB\u00BFa\u00FF"}},
      {"UTF-8 without mark is ANSI", B("\xC3\xB6"), {L"\u00C3\u00B6"}},
      {"UTF-8 with mark", B("\xEF\xBB\xBF" "K\xC3\xB6lvex \xE2\x82\xAC"), {L"K\u00F6lvex \u20AC"}},
      {"UTF-8 beyond the BMP", B("\xEF\xBB\xBF" "x\xF0\x9F\x98\x80"), {L"x\xD83D\xDE00"}},
      {"UTF-8 above U+10FFFF dropped", B("\xEF\xBB\xBF" "a\xF7\xBF\xBF\xBF" "b"), {L"ab"}},
      {"UTF-8 bad sequence ends the text", B("\xEF\xBB\xBF" "ok\r\nno\xF8\x80\x80\x80\x80rest"), {L"ok", L"no"}},
      {"ANSI code page", B("\xC4\xE9\x80"), {L"\u00C4\u00E9\u20AC"}},
      {"blank and empty lines vanish", B("a\r\n\r\n  \r\nb\r\n"), {L"a", L"b"}},
      {"trailing blanks go, leading stay", B("x\t \r\n  y"), {L"x", L"  y"}},
      {"CR, LF and CR LF", B("a\rb\nc\r\n\n\rd"), {L"a", L"b", L"c", L"d"}},
      {"NUL byte ends the text", B("a\0b\r\nc"), {L"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, Read(c.bytes)) << c.what;
}

// Lines and UTF-16 units that straddle the 4096-byte read blocks arrive whole.
TEST_F(TextReader, LinesAcrossReadBlocks) {
  std::wstring text;
  std::vector<std::wstring> expected;
  for (int i = 0; i < 3000; ++i) {
    // The repeat count i % 17 varies the line lengths, so line ends fall at many different places
    // relative to the block borders; the two kinds of line end alternate as well.
    expected.push_back(L"HKCU\\k" + std::to_wstring(i) + L"=\"" + std::wstring(i % 17, L'\u00E9') + L"\"");
    text += expected.back() + (i % 2 ? L"\r\n" : L"\n");
  }
  std::string bytes = Utf16Le(text);
  // Makes sure the text really spans more than ten blocks, without which the test would prove
  // little.
  ASSERT_GT(bytes.size(), 10 * 4096u);
  EXPECT_EQ(expected, Read(bytes));
  std::string big = B("\xFE\xFF");
  // Starts at 2 to skip the little-endian mark, since the new string already has its own, and
  // swaps the two bytes of each unit.
  for (size_t i = 2; i < bytes.size(); i += 2) {
    big.push_back(bytes[i + 1]);
    big.push_back(bytes[i]);
  }
  EXPECT_EQ(expected, Read(big));
}

// A file that cannot be opened gives false and neither clears the list nor moves its position, so
// what the caller had collected stays readable.
TEST_F(TextReader, MissingFileLeavesTheListAlone) {
  StringList list;
  AddString(list, L"kept");
  EXPECT_FALSE(ReadTextLines((folder_ + L"\\none.txt").c_str(), list));
  EXPECT_EQ(1u, list.stringCount);
  EXPECT_EQ(std::vector<std::wstring>{L"kept"}, Drain(list));
}

// A read that fails after some bytes arrived makes the whole read fail: a half-read settings
// file must never pass for the whole. A pipe whose writer goes away mid-stream fails that way.
TEST_F(TextReader, ReadFailureMidwayGivesFalseAndNoLines) {
  const wchar_t* name = L"\\\\.\\pipe\\kvx-settings-reader";
  // The pipe is created before the thread starts, so the name exists by the time the reader opens
  // it.
  HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
  std::thread writer([pipe] {
    // Waits for the reader to open the pipe. If ReadTextLines never opened it, this call would not
    // return and the join below would hang.
    ConnectNamedPipe(pipe, nullptr);
    const char data[] = "HKCU\\a=1\r\nHKCU\\b=2\r\n";
    DWORD written = 0;
    WriteFile(pipe, data, sizeof(data) - 1, &written, nullptr);
    Sleep(300);  // the reader has the first bytes and waits for more
    // Disconnecting discards data that has not been read yet, so the pause before it is what lets
    // the first lines arrive and makes this a failure midway.
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
  });
  StringList list;
  bool result = ReadTextLines(name, list);
  // The thread is joined before any check, because destroying a thread that is still joinable ends
  // the whole program.
  writer.join();
  EXPECT_FALSE(result);
  // Two complete lines had arrived before the failure, and even these must not be left in the
  // list.
  EXPECT_EQ(0u, list.stringCount);
  EXPECT_EQ(nullptr, NextString(list));
}

// A mark alone does not decide. After EF BB BF there must be more bytes and they must be valid
// UTF-8. In the cases that count as UTF-16, a byte below 20 hex follows the mark, 00 or 1F; where
// there is none, or just CR and LF, the text is taken as ANSI.
TEST(TextEncoding, Detection) {
  struct Case {
    std::string bytes;
    TextEncoding expected;
  } cases[] = {
      {B("\xEF\xBB\xBF" "a"), TextEncoding::Utf8},
      {B("\xEF\xBB\xBF"), TextEncoding::Ansi},  // a mark alone is too short
      {B("\xEF\xBB\xBF\xC3"), TextEncoding::Ansi},
      {B("\xFF\xFE" "a\0"), TextEncoding::Utf16},
      {B("\xFE\xFF\0a"), TextEncoding::Utf16},
      {B("\xFF\xFE" "a"), TextEncoding::Ansi},  // no high byte
      {B("\xFF\xFE" "a\n\rb"), TextEncoding::Ansi},  // line-end bytes do not count
      {B("\xFF\xFE" "a\x1F"), TextEncoding::Utf16},
      {B("\xFF\xFE"), TextEncoding::Ansi},
      {B("plain"), TextEncoding::Ansi},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, DetectTextEncoding(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                             static_cast<uint32_t>(c.bytes.size())))
        << testing::PrintToString(c.bytes);
}

// Checks the form of the sequences, not the code points: a 5-byte form passes although no
// character has one. This is why the file case with F8 80 80 80 80 is still read as UTF-8 and then
// ends at that sequence, instead of being read as ANSI.
TEST(TextEncoding, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {B("abc"), true},
      {B("\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80"), true},
      {B("\xF8\x88\x80\x80\x80"), true},  // 5-byte forms pass
      {B("\x80"), false},                 // continuation in lead position
      {B("\xC3"), false},                 // cut at the end
      {B("\xE2\x82"), false},
      {B("\xC3\x41"), false},
      {B("\xFE\x80\x80\x80\x80\x80\x80"), false},
      {B("\xFF"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, IsValidUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
        << testing::PrintToString(c.bytes);
}

// The capacity counts the terminator, so "abc" in 3 units becomes "ab", and Utf8ToWide still
// returns true for a cut text. A surrogate pair goes in whole or not at all: after "a", capacity 3
// leaves one unit besides the terminator, capacity 4 leaves two. False means bad input: a broken
// sequence ends the text, while a code point above U+10FFFF is skipped and the rest follows.
TEST(TextEncoding, ConversionsStayInsideTheirCapacity) {
  struct Case {
    std::string source;
    uint64_t capacity;
    std::wstring text;
    bool result;
  } cases[] = {
      {"abc", 4, L"abc", true},
      {"abc", 3, L"ab", true},
      {"abc", 1, L"", true},
      {B("a\xF0\x9F\x98\x80"), 3, L"a", true},  // the pair does not fit
      {B("a\xF0\x9F\x98\x80"), 4, L"a\xD83D\xDE00", true},
      {B("a\xC3" "b"), 8, L"a", false},
      {B("a\xF7\xBF\xBF\xBF" "b"), 8, L"ab", false},
  };
  for (const Case& c : cases) {
    wchar_t out[8];
    wmemset(out, L'#', 8);
    EXPECT_EQ(c.result, Utf8ToWide(reinterpret_cast<const uint8_t*>(c.source.c_str()), out, c.capacity))
        << c.source;
    EXPECT_EQ(c.text, out) << c.source;
    for (uint64_t k = c.capacity; k < 8; ++k) EXPECT_EQ(L'#', out[k]) << c.source;  // nothing past the capacity
  }
  wchar_t out[4];
  wmemset(out, L'#', 4);
  EXPECT_TRUE(AnsiToWide(reinterpret_cast<const uint8_t*>("\xC4" "b"), out, 4));
  EXPECT_STREQ(L"\u00C4b", out);
  wmemset(out, L'#', 4);
  // Unlike Utf8ToWide, AnsiToWide returns false when the text is cut. Two characters and the
  // terminator fill the 3 units, and the fourth must keep its filler.
  EXPECT_FALSE(AnsiToWide(reinterpret_cast<const uint8_t*>("abcdef"), out, 3));
  EXPECT_EQ(0, out[2]);
  EXPECT_EQ(L'#', out[3]);
}

TEST(StringListTest, AddAndReadBack) {
  StringList list;
  AddString(list, L"one");
  // A null pointer is stored as an empty string and counts as an entry, so callers cannot tell the
  // two apart afterwards. Empty entries do not end the draining; null comes after the last entry,
  // and again on a further call.
  AddString(list, nullptr);
  AddString(list, L"");
  AddString(list, L"four");
  EXPECT_EQ(4u, list.stringCount);
  EXPECT_EQ((std::vector<std::wstring>{L"one", L"", L"", L"four"}), Drain(list));
  EXPECT_EQ(nullptr, NextString(list));
}

}  // namespace
