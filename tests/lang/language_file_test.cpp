#include "lang/language_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox.h"

namespace {

std::wstring Fixture(const wchar_t* name) { return kvxtest::FixturePath(std::wstring(L"lang\\") + name); }

std::wstring TranslateText(const LanguageTable& table, const wchar_t* source, TextKind kind = MessageKind,
                           const wchar_t* context = nullptr, int capacity = 1024) {
  wchar_t buffer[1024];
  Translate(table, source, buffer, capacity, kind, context);
  return buffer;
}

std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(TranslationKey, KnownKeys) {
  struct Case {
    TextKind kind;
    const wchar_t* context;
    const wchar_t* text;
    const wchar_t* key;
  } cases[] = {
      {MessageKind, nullptr, L"abc", L"92ab48be"},     // bytes "sabc"
      {DialogKind, L"LTR", L"LTR", L"50a17ae8"},       // bytes "$LTRLTR"
      {DialogKind, L"SETUPDLG", L"", L"9b889d24"},     // bytes "$SETUPDLG"
  };
  for (const Case& c : cases) {
    wchar_t key[10];
    TranslationKey(c.kind, c.context, c.text, key);
    EXPECT_STREQ(c.key, key) << c.text;
  }
}

// The single-byte and the UTF-16 file hold the same records behind different headers.
class TranslateFromFile : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override {
    ReadMessagesSection(table, Fixture(GetParam()).c_str());
    ASSERT_TRUE(IsLanguageFileLoaded(table));
  }
  LanguageTable table;
};

TEST_P(TranslateFromFile, Records) {
  const std::wstring lastLine(255, L'x');
  struct Case {
    const wchar_t* source;
    TextKind kind;
    const wchar_t* context;
    int capacity;
    std::wstring expected;
  } cases[] = {
      {L"abc", MessageKind, nullptr, 1024, L"Translated"},
      {L"Line break", MessageKind, nullptr, 1024, L"first\nsecond"},
      // escaped quotation marks stay; only the line's last one ends the text
      {L"Quotes", MessageKind, nullptr, 1024, L"He said \"hi\""},
      {L"No quotes", MessageKind, nullptr, 1024, L"plain text  "},
      {L"Escapes", MessageKind, nullptr, 1024, L"a\tb\\c\r\\x"},
      {L"Long", MessageKind, nullptr, 5, L"abcd"},
      {L"Long", MessageKind, nullptr, 1, L""},
      {L"Upper", MessageKind, nullptr, 1024, L"Upper"},  // upper-case keys are never found
      {L"Gr\u00f6\u00dfe", MessageKind, nullptr, 1024, L"\u00dcbersetzt"},
      {L"Empty", MessageKind, nullptr, 1024, L""},
      {L"Unknown text", MessageKind, nullptr, 1024, L"Unknown text"},
      {L"Unknown text", MessageKind, nullptr, 5, L"Unkn"},
      {L"Setup", DialogKind, L"SETUPDLG", 1024, L"Einrichtung"},
      {L"Setup", MessageKind, nullptr, 1024, L"Setup"},        // the kind is part of the key
      {L"Setup", DialogKind, L"DONEDLG", 1024, L"Setup"},      // so is the dialog
      {L"Last line", MessageKind, nullptr, 1024, lastLine},    // no line break after it: 255 units
      {L"Last line", MessageKind, nullptr, 100, std::wstring(99, L'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, TranslateText(table, c.source, c.kind, c.context, c.capacity))
        << c.source << " capacity " << c.capacity;
  }
}

TEST_P(TranslateFromFile, InPlace) {
  wchar_t buffer[64] = L"abc";
  Translate(table, buffer, buffer, 64, MessageKind, nullptr);
  EXPECT_STREQ(L"Translated", buffer);
  wcscpy(buffer, L"Unknown");
  Translate(table, buffer, buffer, 64, MessageKind, nullptr);
  EXPECT_STREQ(L"Unknown", buffer);
}

TEST_P(TranslateFromFile, DialogScale) {
  struct Case {
    const wchar_t* dialog;
    int width, height;
    bool scaled;
  } cases[] = {
      {L"NOSCALE", 100, 100, false},  // no size record
      {L"NOSTAR", 100, 100, false},   // a value without an asterisk
      {L"SETUPDLG", 120, 100, true},
      {L"STAR", 0, 0, true},          // a lone asterisk
      {L"WIDE", 150, 90, true},
  };
  for (const Case& c : cases) {
    int width = -1, height = -1;
    EXPECT_EQ(c.scaled, GetDialogScale(table, c.dialog, &width, &height)) << c.dialog;
    EXPECT_EQ(c.width, width) << c.dialog;
    EXPECT_EQ(c.height, height) << c.dialog;
  }
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, TranslateFromFile,
                         ::testing::Values(L"messages_ansi.lng", L"messages_utf16.lng"));

TEST(LanguageTable, UnloadedTranslatesNothing) {
  LanguageTable table;
  ReadMessagesSection(table, Fixture(L"missing.lng").c_str());
  EXPECT_FALSE(IsLanguageFileLoaded(table));
  EXPECT_EQ(L"abc", TranslateText(table, L"abc"));
  EXPECT_EQ(L"ab", TranslateText(table, L"abc", MessageKind, nullptr, 3));
  int width = 0, height = 0;
  EXPECT_FALSE(GetDialogScale(table, L"SETUPDLG", &width, &height));
  EXPECT_EQ(100, width);
  EXPECT_EQ(100, height);
  EXPECT_EQ(nullptr, FindKey(table, L"92ab48be"));
}

TEST(LanguageTable, FreeGoesBackToEmpty) {
  LanguageTable table;
  ReadMessagesSection(table, Fixture(L"messages_ansi.lng").c_str());
  ASSERT_TRUE(IsLanguageFileLoaded(table));
  table.rightToLeft = true;
  FreeLanguageTable(table);
  EXPECT_FALSE(IsLanguageFileLoaded(table));
  EXPECT_FALSE(table.rightToLeft);
  EXPECT_EQ(0u, table.lineIndex.count);
  EXPECT_EQ(L"abc", TranslateText(table, L"abc"));
}

// Sections that are not well formed load without harm and translate nothing they lack.
TEST(LanguageTable, OddSections) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"lang-odd");
  struct Case {
    const char* name;
    std::string bytes;
    bool loaded;
    const wchar_t* abc;  // what "abc" becomes
  } cases[] = {
      {"no marker", "[Language]\r\n92ab48be=\"Translated\"\r\n", false, L"abc"},
      {"empty file", "", false, L"abc"},
      {"marker only", "***messages***", true, L"abc"},
      {"shorter than a key", "***messages***\r\nab", true, L"abc"},
      // the marker's own line is never a record
      {"record on the marker line", "***messages**92ab48be=\"Translated\"", true, L"abc"},
      // a key alone on its line is no record: the next line is not taken for its text
      {"key without value", "***messages***\r\n92ab48be\r\nc2b1b448=\"abcdefgh\"\r\n", true, L"abc"},
      {"separator only", "***messages***\r\n92ab48be=\r\nc2b1b448=\"abcdefgh\"\r\n", true, L""},
      {"any separator", "***messages***\n\n92ab48be:Translated\n", true, L"Translated"},
      {"escaped line end", "***messages***\r\n92ab48be=\"one\\\r\ntwo\"\r\n", true, L"one\\"},
  };
  for (const Case& c : cases) {
    const std::wstring path = folder + L"\\odd.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, c.bytes));
    LanguageTable table;
    ReadMessagesSection(table, path.c_str());
    EXPECT_EQ(c.loaded, IsLanguageFileLoaded(table)) << c.name;
    EXPECT_EQ(c.abc, TranslateText(table, L"abc")) << c.name;
  }
}

// The marker is found behind headers of any length within the first 256 blocks, in both
// forms, also where it straddles two blocks or begins just before a block's end; the header
// is never read as records.
TEST(LanguageTable, MarkerBehindHeaders) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"lang-marker");
  struct Case {
    bool utf16;
    size_t header;  // bytes before the marker
    bool loaded;
  } cases[] = {
      {false, 0, true},
      {false, 1, true},
      {false, 8176, true},
      {false, 8179, true},          // the marker ends exactly at the block's end
      {false, 8185, true},          // straddles the first block boundary
      {false, 8192, true},
      {false, 8192 + 8160 - 5, true},
      {true, 2, true},
      {true, 8166, true},           // ends exactly at the block's end
      {true, 8192 - 31, true},      // begins 31 bytes before the end
      {true, 8192 - 24, true},
      {true, 8192 - 17, true},
      {true, 8192 - 9, true},       // straddles
      {true, 8192 + 8160 - 20, true},
      {true, 8191, true},           // an odd offset
      {false, 255 * 8160 + 100, true},  // within the 256th block
      {true, 255 * 8160 + 100, true},
      // the reach of 256 blocks that step back 16 bytes each: markers that begin before
      // 2,093,056 are found, in either form
      {false, 2088979, true},
      {false, 2088990, true},
      {false, 2093055, true},
      {true, 2093054, true},
      {false, 2093056, false},
      {true, 2093056, false},
      {false, 256 * 8192, false},   // far beyond it
  };
  const std::string headerRecord = "\r\n92ab48be=\"Header\"\r\n";
  for (const Case& c : cases) {
    std::string header(c.header, 'h');
    for (size_t i = 60; i < header.size(); i += 61) header[i] = '\n';
    if (c.header >= headerRecord.size() + 1) header.replace(1, headerRecord.size(), headerRecord);
    const std::wstring section = L"***messages***\r\n92ab48be=\"Found\"\r\n";
    std::string bytes = header;
    if (c.utf16)
      bytes += Utf16Bytes(section);
    else
      bytes += std::string(section.begin(), section.end());
    const std::wstring path = folder + L"\\marker.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, bytes));
    LanguageTable table;
    ReadMessagesSection(table, path.c_str());
    EXPECT_EQ(c.loaded, IsLanguageFileLoaded(table)) << (c.utf16 ? "UTF-16 " : "ANSI ") << c.header;
    EXPECT_EQ(c.loaded ? L"Found" : L"abc", TranslateText(table, L"abc"))
        << (c.utf16 ? "UTF-16 " : "ANSI ") << c.header;
  }
}

// At most 262144 units of a section are used, in either encoding: records beyond are not seen.
TEST(LanguageTable, SectionIsCutAt262144Units) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"lang-cut");
  const std::wstring head = L"***messages***\r\nc2b1b448=\"abcdefgh\"\r\n";
  const std::wstring filler = L"; " + std::wstring(262144 - head.size() - 4, L'x') + L"\r\n";
  const std::wstring section = head + filler + L"92ab48be=\"Translated\"\r\n";
  for (bool utf16 : {false, true}) {
    const std::wstring path = folder + L"\\cut.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, utf16 ? "\xff\xfe" + Utf16Bytes(section)
                                                     : std::string(section.begin(), section.end())));
    LanguageTable table;
    ReadMessagesSection(table, path.c_str());
    ASSERT_TRUE(IsLanguageFileLoaded(table)) << utf16;
    EXPECT_LE(table.length, 262144u) << utf16;
    EXPECT_EQ(L"abcdefgh", TranslateText(table, L"Long")) << utf16;
    EXPECT_EQ(L"abc", TranslateText(table, L"abc")) << utf16;
  }
}

// Many records with keys in every order: each one is found.
TEST(LanguageTable, EveryRecordOfALargeFileIsFound) {
  std::string section = "***messages***\r\n";
  for (int i = 0; i < 3000; ++i) {
    wchar_t text[32], key[10];
    swprintf(text, 32, L"Text %d", i);
    TranslationKey(MessageKind, nullptr, text, key);
    char line[64];
    snprintf(line, sizeof line, "%ls=\"Value %d\"\n", key, i);
    section += line;
  }
  const std::wstring path = kvxtest::MakeScratchFolder(L"lang-large") + L"\\large.lng";
  ASSERT_TRUE(kvxtest::WriteFileBytes(path, section));
  LanguageTable table;
  ReadMessagesSection(table, path.c_str());
  ASSERT_TRUE(IsLanguageFileLoaded(table));
  EXPECT_EQ(3000u, table.lineIndex.count);
  for (int i = 0; i < 3000; ++i) {
    wchar_t text[32], expected[32];
    swprintf(text, 32, L"Text %d", i);
    swprintf(expected, 32, L"Value %d", i);
    ASSERT_EQ(expected, TranslateText(table, text)) << i;
  }
}

}  // namespace
