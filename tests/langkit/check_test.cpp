// kvxlang check against the real Uninstall.exe: the German example is clean, and each small
// defect put into it gives its own report line and exit code.
#include <gtest/gtest.h>

#include <functional>

#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

// Puts one defect at a time into the German example and checks what the kit's check command says
// about it. Each Case edits the text, Encoded turns the result into the bytes of a chosen
// encoding, and the single test writes them to a file, runs the kit and compares exit code and
// report. In the table, exit code 0 stands for a clean file, 1 for a warning and 2 for an error.
enum class Save { Utf16, Ansi, Utf8, Utf8WithMark, Utf16WithAnsiMarker, Utf16BigEndian };

std::string Encoded(const std::wstring& text, Save save) {
  // The first call only measures, the second converts. The length is passed explicitly, so no
  // terminator is counted or written.
  auto narrow = [&](UINT codePage) {
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
  };
  // Takes the memory as it is: wchar_t has two bytes on Windows, low byte first, so "A" becomes 41
  // 00.
  std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  switch (save) {
    case Save::Ansi: return narrow(CP_ACP);
    case Save::Utf8: return narrow(CP_UTF8);
    case Save::Utf8WithMark: return "\xEF\xBB\xBF" + narrow(CP_UTF8);
    // The mark promises UTF-16 but single bytes follow; this contradiction is the defect under
    // test.
    case Save::Utf16WithAnsiMarker: return "\xFF\xFE" + narrow(CP_ACP);
    case Save::Utf16BigEndian:
      // Turns 41 00 into 00 41. The mark is added afterwards, already in big-endian order, so it
      // must not pass through the swap.
      for (size_t i = 0; i + 1 < wide.size(); i += 2) std::swap(wide[i], wide[i + 1]);
      return "\xFE\xFF" + wide;
    default: return "\xFF\xFE" + wide;
  }
}

struct Case {
  const char* name;
  // Gets the unedited example each time, so defects never add up from one case to the next.
  std::function<std::wstring(const std::wstring&)> edit;  // of the German example's text
  Save save;
  DWORD exitCode;
  const wchar_t* lineOf;  // the report names the line that holds this text; null: no line
  const wchar_t* phrase;  // in the report
};

// The break in front puts the line on its own even when the text does not end in one. Nothing
// before it moves, so earlier line numbers stay valid.
std::wstring Append(const std::wstring& text, const std::wstring& line) { return text + L"\r\n" + line + L"\r\n"; }

const std::wstring kCancelKey = L"3dbaad00";  // SETUPDLG, button 2: "Cancel"

// Edits made with Replaced name exact wording or keys of the German example, so a change to the
// example may need a change here. The case with the marker beyond the search puts 1,100,000
// spaces, or 2,200,000 bytes in UTF-16, in front of it.
const Case kCases[] = {
    {"clean", [](const std::wstring& t) { return t; }, Save::Utf16, 0, nullptr, L"Result: 0 errors, 0 warnings."},
    {"same records in the ANSI code page", [](const std::wstring& t) { return t; }, Save::Ansi, 0, nullptr,
     L"single-byte (ANSI code page 1252)"},
    // errors
    {"no marker", [](const std::wstring& t) { return Replaced(t, L"***messages***", L"**messages**"); }, Save::Utf16,
     2, nullptr, L"has no marker"},
    {"marker beyond the search",
     [](const std::wstring& t) { return std::wstring(1100000, L' ') + L"\r\n" + t; }, Save::Utf16, 2,
     L"***messages***", L"beyond the part of the file that the program searches"},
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
       // The 180 letters alone stay below the room of 199; the rest of the message with its %s
       // filled in has to take it over.
       return Replaced(t, L"Kolvex kann nicht entfernt werden.", std::wstring(180, L'x'));
     },
     Save::Utf16, 1, L"xxxxxxxx", L"once %s is filled in; the program has room for 199"},
    {"UTF-8 without a mark", [](const std::wstring& t) { return t; }, Save::Utf8, 1, L"&Alle ausw\u00e4hlen",
     L"the line is written in UTF-8"},
    {"unknown escape", [](const std::wstring& t) { return Replaced(t, L"\"Hier entpacken\"", L"\"Hier\\x entpacken\""); },
     Save::Utf16, 1, L"Hier\\x", L"\"\\x\" is no escape the program knows"},
    {"stray line", [](const std::wstring& t) { return Append(t, L"Name=Deutsch"); }, Save::Utf16, 1, L"Name=Deutsch",
     L"neither a record nor a comment"},
};

TEST(Check, EachDefectGivesItsReportLineAndExitCode) {
  const std::wstring german = ReadLanguageText(GermanExample());
  // Stops at once if the example could not be read, since each case builds on its text.
  ASSERT_NE(std::wstring::npos, german.find(L"***messages***"));
  const std::wstring folder = kvxtest::MakeScratchFolder(L"check");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring text = c.edit(german);
    const std::wstring file = folder + L"\\case.lng";
    // Each case overwrites the same file, so a failed write must end the test, or the kit would
    // check the previous case's file.
    ASSERT_TRUE(kvxtest::WriteFileBytes(file, Encoded(text, c.save)));
    const KitRun run = RunKit(L"check " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
    EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    // Searches the whole report, which is the only check of the wording for cases without a line.
    EXPECT_NE(std::wstring::npos, run.output.find(c.phrase)) << run.output;
    if (c.lineOf) {
      // the report line that names the line holds the phrase
      const std::wstring named = L"line " + std::to_wstring(LineOf(text, c.lineOf)) + L": ";
      const size_t at = run.output.find(named);
      ASSERT_NE(std::wstring::npos, at) << run.output;
      // Without a further line break the count becomes huge, and substr stops at the end of the
      // report.
      const std::wstring reportLine = run.output.substr(at, run.output.find(L'\n', at) - at);
      EXPECT_NE(std::wstring::npos, reportLine.find(c.phrase)) << run.output;
    }
  }
}

}  // namespace
