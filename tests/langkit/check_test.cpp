// kvxlang check against the real Uninstall.exe: the German example is clean, and each small
// defect put into it gives its own report line and exit code.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/langkit/json_reader.h"
#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

// The byte forms in which a case's text can be written to disk. Utf16WithAnsiMarker is the
// deliberate contradiction: a UTF-16 byte-order mark followed by single-byte text.
enum class Save { Utf16, Ansi, Utf8, Utf8WithMark, Utf16WithAnsiMarker, Utf16BigEndian };

// Builds the file's bytes from one wide text, so a case can change the words and the encoding
// independently. The byte-order mark is put in front here; the edited text itself carries none.
std::string Encoded(const std::wstring& text, Save save) {
  auto narrow = [&](UINT codePage) {
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminating null is counted and none ends up in the file.
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
  };
  // A wchar_t is two bytes on Windows, low byte first, so the text's own memory already is UTF-16
  // little-endian and only needs a mark.
  std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  switch (save) {
    // CP_ACP is the code page of the machine that runs the test. The ANSI case expects the report
    // to say 1252, so it needs a system set to that page.
    case Save::Ansi: return narrow(CP_ACP);
    case Save::Utf8: return narrow(CP_UTF8);
    case Save::Utf8WithMark: return "\xEF\xBB\xBF" + narrow(CP_UTF8);
    case Save::Utf16WithAnsiMarker: return "\xFF\xFE" + narrow(CP_ACP);
    case Save::Utf16BigEndian:
      // Swaps the two bytes of each unit: the letter A, stored as 41 00, becomes 00 41.
      for (size_t i = 0; i + 1 < wide.size(); i += 2) std::swap(wide[i], wide[i + 1]);
      return "\xFE\xFF" + wide;
    default: return "\xFF\xFE" + wide;
  }
}

// One row of the table: an edit of the German text, the encoding it is saved in, and what the
// report must then say. The exit codes in the rows are 0 for a clean file, 1 when there are only
// warnings and 2 when there is an error.
struct Case {
  const char* name;
  std::function<std::wstring(const std::wstring&)> edit;  // of the German example's text
  Save save;
  DWORD exitCode;
  const wchar_t* lineOf;  // the report names the line that holds this text; null: no line
  const wchar_t* phrase;  // in the report
};

// The break in front keeps the new line apart from a last line that has no break of its own. If
// the text already ends in one, a blank line results, which LineOf counts like any other line.
std::wstring Append(const std::wstring& text, const std::wstring& line) { return text + L"\r\n" + line + L"\r\n"; }

const std::wstring kCancelKey = L"3dbaad00";  // SETUPDLG, button 2: "Cancel"


// Rows are independent: each edit starts again from the unchanged German text. The marker row puts
// 1,100,000 blanks in front, which at two bytes each is 2,200,000 bytes and so past the 2,093,056
// that its phrase names. A new row should cause just one defect, or its exit code may come from
// another finding.
const Case kCases[] = {
    {"clean", [](const std::wstring& t) { return t; }, Save::Utf16, 0, nullptr, L"Result: 0 errors, 0 warnings."},
    {"same records in the ANSI code page", [](const std::wstring& t) { return t; }, Save::Ansi, 0, nullptr,
     L"single-byte (ANSI code page 1252)"},
    // errors
    {"no marker", [](const std::wstring& t) { return Replaced(t, L"***messages***", L"**messages**"); }, Save::Utf16,
     2, nullptr, L"has no marker"},
    {"marker beyond the search",
     [](const std::wstring& t) { return std::wstring(1100000, L' ') + L"\r\n" + t; }, Save::Utf16, 2,
     L"***messages***", L"and the program looks for it only where it begins within the first 2,093,056 bytes"},
    {"UTF-16 mark before a single-byte file", [](const std::wstring& t) { return t; }, Save::Utf16WithAnsiMarker, 2,
     L"***messages***", L"written in single bytes although the file begins with the UTF-16 byte-order mark"},
    {"UTF-8 file", [](const std::wstring& t) { return t; }, Save::Utf8WithMark, 2, L"***messages***",
     L"the program never reads UTF-8"},
    {"big-endian file", [](const std::wstring& t) { return t; }, Save::Utf16BigEndian, 2, nullptr,
     L"UTF-16 big-endian"},
    {"stale key", [](const std::wstring& t) { return Append(t, L"0badf00d=\"Veraltet\""); }, Save::Utf16, 2,
     L"0badf00d", L"the key 0badf00d matches no text of the program"},
    {"capital letters in a key", [](const std::wstring& t) { return Replaced(t, L"a8604cfa=", L"A8604CFA="); },
     Save::Utf16, 2, L"A8604CFA", L"write it a8604cfa"},
    {"one key, two texts", [](const std::wstring& t) { return Append(t, kCancelKey + L"=\"Abbruch\""); },
     Save::Utf16, 2, L"\"Abbruch\"", L"stands on line"},
    {"placeholder missing",
     [](const std::wstring& t) { return Replaced(t, L"Die Dateiliste %s fehlt", L"Die Dateiliste fehlt"); },
     Save::Utf16, 2, L"Die Dateiliste fehlt", L"(%s) in the same order; it holds none"},
    {"placeholder added",
     [](const std::wstring& t) { return Replaced(t, L"Das Programm %s konnte", L"Das Programm %s (%s) konnte"); },
     Save::Utf16, 2, L"(%s) konnte", L"it holds %s, %s"},
    {"size record not two percentages",
     [](const std::wstring& t) { return Replaced(t, L"9b889d24=\"100*100\"", L"9b889d24=\"120x100\""); }, Save::Utf16,
     2, L"9b889d24", L"the size record of SETUPDLG says \"120x100\""},
    {"size record out of range",
     [](const std::wstring& t) { return Replaced(t, L"9b889d24=\"100*100\"", L"9b889d24=\"100*40\""); }, Save::Utf16,
     2, L"9b889d24", L"from 50 to 300"},
    {"direction in small letters",
     [](const std::wstring& t) { return Replaced(t, L"50a17ae8=\"LTR\"", L"50a17ae8=\"rtl\""); }, Save::Utf16, 2,
     L"50a17ae8", L"must say LTR or RTL"},
    // warnings
    {"untranslated text",
     [](const std::wstring& t) { return Replaced(t, kCancelKey + L"=\"Abbrechen\"", kCancelKey + L"=\"Cancel\""); },
     Save::Utf16, 1, nullptr, L"SETUPDLG, button 2, \"Cancel\""},
    {"text longer than its buffer",
     [](const std::wstring& t) {
       // The 180 letters alone would fit into 199. It is the rest of the record, with its %s
       // filled in, that takes the message over the limit, so the case also tests that the
       // placeholder's length is counted.
       return Replaced(t, L"Kolvex kann nicht entfernt werden.", std::wstring(180, L'x'));
     },
     Save::Utf16, 1, L"xxxxxxxx", L"once %s is filled in; the program has room for 199"},
    {"UTF-8 without a mark", [](const std::wstring& t) { return t; }, Save::Utf8, 1, L"&Alle ausw\u00e4hlen",
     L"the line is written in UTF-8"},
    {"unknown escape", [](const std::wstring& t) { return Replaced(t, L"\"Hier entpacken\"", L"\"Hier\\x entpacken\""); },
     Save::Utf16, 1, L"Hier\\x", L"\"\\x\" is no escape the program knows"},
    {"stray line", [](const std::wstring& t) { return Append(t, L"Name=Deutsch"); }, Save::Utf16, 1, L"Name=Deutsch",
     L"neither a record nor a comment"},
    // access keys, as msgfmt --check-accelerators checks them
    {"access key lost",
     [](const std::wstring& t) { return Replaced(t, L"\"In den Explorer &einbinden\"", L"\"In den Explorer einbinden\""); },
     Save::Utf16, 1, L"\"In den Explorer einbinden\"",
     L"SETUPDLG, check box 5122 \"In den Explorer einbinden\" has lost its access key: the English text marks I"},
    {"access key added",
     [](const std::wstring& t) { return Replaced(t, L"\"Verkn\u00fcpfungen\"", L"\"Verkn\u00fcpfungen & Links\""); },
     Save::Utf16, 1, L"Verkn\u00fcpfungen & Links", L"has an access key that the English text does not have"},
    {"two access keys",
     [](const std::wstring& t) { return Replaced(t, L"\"&Alle ausw\u00e4hlen\"", L"\"&Alle &ausw\u00e4hlen\""); },
     Save::Utf16, 1, L"&Alle &ausw", L"marks 2 access keys, and the control answers only to the first"},
    {"one access key for two controls",
     [](const std::wstring& t) { return Replaced(t, L"\"S&ymbole im Kontextmen\u00fc\"", L"\"&Symbole im Kontextmen\u00fc\""); },
     Save::Utf16, 1, L"\"&Symbole im Kontextmen\u00fc\"",
     L"SETUPDLG: the access key S stands twice, in SETUPDLG, check box 5120 \"Ins &Startmen\u00fc\" and in SETUPDLG, "
     L"check box 5124 \"&Symbole im Kontextmen\u00fc\""},
    {"access key the font cannot show",
     [](const std::wstring& t) {
       // The letter depends on the fonts of the machine, so it is asked for when the edit runs,
       // and lineOf stops just before it. A result of 0 would put a null character into the
       // record; the test rules that out before its loop.
       return Replaced(t, L"\"Auf den &Desktop\"", L"\"Auf den &" + std::wstring(1, GlyphlessLetter()) + L"esktop\"");
     },
     Save::Utf16, 1, L"=\"Auf den &", L"a character the dialog's font"},
};

// For each row: edit, encode, write, run the kit, then compare. The exit code and phrase are
// checked with EXPECT, so a wrong report does not keep the later rows from running; a failed
// ASSERT ends the whole test.
TEST(Check, EachDefectGivesItsReportLineAndExitCode) {
  ASSERT_NE(0, GlyphlessLetter()) << "no letter without a glyph in the dialog font";
  const std::wstring german = ReadLanguageText(GermanExample());
  // The edits presuppose the German text. Without this check an unreadable example would show up
  // as a long list of misleading failures in the rows.
  ASSERT_NE(std::wstring::npos, german.find(L"***messages***"));
  const std::wstring folder = kvxtest::MakeScratchFolder(L"check");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring text = c.edit(german);
    const std::wstring file = folder + L"\\case.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(file, Encoded(text, c.save)));
    const KitRun run = RunKit(L"check " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
    EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    EXPECT_NE(std::wstring::npos, run.output.find(c.phrase)) << run.output;
    // Rows without a line are about the whole file or a summary, so for them the phrase may stand
    // anywhere in the output.
    if (c.lineOf) {
      // the report line that names the line holds the phrase
      const std::wstring named = L"line " + std::to_wstring(LineOf(text, c.lineOf)) + L": ";
      const size_t at = run.output.find(named);
      ASSERT_NE(std::wstring::npos, at) << run.output;
      // If the last report line has no break, find gives npos and the count becomes huge; substr
      // then simply stops at the end of the output.
      const std::wstring reportLine = run.output.substr(at, run.output.find(L'\n', at) - at);
      EXPECT_NE(std::wstring::npos, reportLine.find(c.phrase)) << run.output;
    }
  }
}

// The report as JSON holds every finding of the text report with its line, severity and code,
// and the coverage per dialog; --stats counts the texts per dialog as msgfmt --statistics does.
TEST(Check, JsonAndStatisticsTellWhatTheReportTells) {
  // Three defects go into one file: an untranslated button and a clash of access keys, both
  // warnings, and a stale key, which is an error.
  std::wstring text = ReadLanguageText(GermanExample());
  text = Replaced(text, kCancelKey + L"=\"Abbrechen\"", kCancelKey + L"=\"Cancel\"");
  text = Replaced(text, L"\"S&ymbole im Kontextmen\u00fc\"", L"\"&Symbole im Kontextmen\u00fc\"");
  // The stale text holds escaped quotes, characters that JSON must escape in its turn wherever a
  // finding quotes the record.
  text = Append(text, L"0badf00d=\"Veraltet \\\"alt\\\"\"");
  const std::wstring file = kvxtest::MakeScratchFolder(L"json") + L"\\case.lng";
  ASSERT_TRUE(WriteUtf16File(file, text));
  const std::wstring arguments = KitQuoted(ProgramPath()) + L" " + KitQuoted(file);
  const KitRun plain = RunKit(L"check " + arguments);
  const KitRun json = RunKit(L"check --json " + arguments);
  const KitRun stats = RunKit(L"check --stats " + arguments);
  // One error outweighs the two warnings, and neither option may change the exit code.
  EXPECT_EQ(2u, plain.exitCode);
  EXPECT_EQ(plain.exitCode, json.exitCode);
  EXPECT_EQ(plain.exitCode, stats.exitCode);

  JsonValue report;
  ASSERT_TRUE(ParseJson(json.output, report)) << json.output;
  EXPECT_EQ(2, report[L"exitCode"].Int());
  // Compares from the drive letter on, the character before the first colon, so a prefix in front
  // of the drive makes no difference. Both paths must have a drive: without a colon, substr would
  // throw.
  EXPECT_EQ(file.substr(file.find(L':') - 1), report[L"file"].text.substr(report[L"file"].text.find(L':') - 1));
  const std::vector<JsonValue>& findings = report[L"findings"].items;
  ASSERT_EQ(3u, findings.size()) << json.output;
  // With exactly three findings and three different codes expected below, the set also proves that
  // no code comes twice.
  std::set<std::wstring> codes;
  for (const JsonValue& f : findings) {
    codes.insert(f[L"code"].text);
    EXPECT_EQ(report[L"file"].text, f[L"file"].text);
    // the same finding, word for word, in the text report
    const std::wstring line = f[L"severity"].text + L": " +
                              (f[L"line"].Int() > 0 ? L"line " + std::to_wstring(f[L"line"].Int()) + L": " : L"") +
                              f[L"message"].text + L"\r\n";
    // The text form is rebuilt from the JSON fields. A finding whose line is 0 belongs to no line,
    // so its text has no "line N: " part.
    EXPECT_NE(std::wstring::npos, plain.output.find(line)) << plain.output;
  }
  // The extra parentheses keep the macro from taking the commas between the braces as separators
  // of its arguments.
  EXPECT_EQ((std::set<std::wstring>{L"stale-key", L"untranslated", L"access-key-clash"}), codes);
  const std::vector<JsonValue>& coverage = report[L"coverage"].items;
  ASSERT_EQ(4u, coverage.size());
  EXPECT_EQ(L"SETUPDLG", coverage[0][L"dialog"].text);
  // This total has to agree with the statistics further down: 13 translated, 1 left in English and
  // 19 right as in English make 33.
  EXPECT_EQ(33, coverage[0][L"total"].Int());
  EXPECT_EQ(1, coverage[0][L"english"].Int());
  EXPECT_EQ(L"messages", coverage[3][L"dialog"].text);
  ASSERT_EQ(1u, report[L"untranslated"].items.size());
  // The line is worked out from the edited text, so the test still holds when the German example
  // gains or loses lines.
  EXPECT_EQ(LineOf(text, kCancelKey + L"=\"Cancel\""), report[L"untranslated"].items[0][L"line"].Int());

  EXPECT_NE(std::wstring::npos, stats.output.find(L"Statistics:\r\n  SETUPDLG: 13 texts translated, 1 left in English, "
                                                  L"19 right as in English (marked \"; same\", or a name).\r\n"))
      << stats.output;
  EXPECT_NE(std::wstring::npos, stats.output.find(L"  all: 64 texts translated, 1 left in English, 21 right as in English"))
      << stats.output;
  // The statistics are printed on request only; the plain report must not contain them.
  EXPECT_EQ(std::wstring::npos, plain.output.find(L"Statistics:"));
}

}  // namespace
