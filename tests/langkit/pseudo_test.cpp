// The pseudo-translation as the program's dialogs draw it: every letter is one the dialog font
// (and the message font) has a glyph for, and with --rtl every text reads from right to left.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

// The text of every record of a file the kit wrote, unescaped.
std::vector<std::wstring> RecordValues(const std::wstring& file) {
  std::vector<std::wstring> values;
  const std::wstring text = ReadLanguageText(file);
  for (size_t begin = text.find(L"***messages***"); begin < text.size();) {
    size_t end = text.find(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(begin, end - begin);
    begin = end + 2;
    if (line.size() < 11 || line[0] == L';' || line.compare(8, 2, L"=\"") != 0) continue;
    std::wstring value;
    const size_t last = line.rfind(L'"');
    for (size_t i = 10; i < last; ++i) {
      if (line[i] == L'\\' && i + 1 < last) {
        ++i;
        value += line[i] == L'n' ? L'\n' : line[i] == L't' ? L'\t' : line[i] == L'r' ? L'\r' : line[i];
      } else {
        value += line[i];
      }
    }
    values.push_back(value);
  }
  return values;
}

std::wstring Pseudo(const std::wstring& options, const wchar_t* name) {
  const std::wstring file = kvxtest::MakeScratchFolder(name) + L"\\uninstall.lng";
  const KitRun run = RunKit(L"pseudo " + KitQuoted(ProgramPath()) + L" " + options + L" -o " + KitQuoted(file));
  EXPECT_EQ(0u, run.exitCode) << run.output;
  return file;
}

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The fonts the program draws its texts in: the dialogs' (from the program's own template) and
// the message boxes'.
std::vector<LOGFONTW> ProgramFonts() {
  std::vector<LOGFONTW> fonts;
  LoadLibraryW(L"riched20.dll");
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HWND dialog = program ? CreateDialogParamW(program, L"SETUPDLG", nullptr, QuietProc, 0) : nullptr;
  LOGFONTW font = {};
  if (dialog && GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font))
    fonts.push_back(font);
  if (dialog) DestroyWindow(dialog);
  if (program) FreeLibrary(program);
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) fonts.push_back(metrics.lfMessageFont);
  return fonts;
}

// The characters of text that the font has no glyph for.
std::wstring Missing(HDC dc, const std::wstring& text) {
  std::wstring missing;
  for (wchar_t c : text) {
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF) missing += c;
  }
  return missing;
}

// Where each character of text is drawn, from the left: the order of the letters as they read.
std::vector<UINT> VisualOrder(HDC dc, const std::wstring& text) {
  std::vector<UINT> order(text.size());
  GCP_RESULTSW results = {};
  results.lStructSize = sizeof results;
  results.lpOrder = order.data();
  results.nGlyphs = static_cast<UINT>(text.size());
  if (GetCharacterPlacementW(dc, text.c_str(), static_cast<int>(text.size()), 0, &results, GCP_REORDER) == 0)
    order.clear();
  return order;
}

TEST(Pseudo, EveryLetterHasAGlyphAndRightToLeftTextsReadRightToLeft) {
  const std::vector<std::wstring> ltr = RecordValues(Pseudo(L"", L"pseudo"));
  const std::vector<std::wstring> rtl = RecordValues(Pseudo(L"--rtl", L"pseudo-rtl"));
  ASSERT_GT(ltr.size(), 80u);
  ASSERT_EQ(ltr.size(), rtl.size());
  std::set<wchar_t> drawn;
  for (const std::vector<std::wstring>* values : {&ltr, &rtl})
    for (const std::wstring& value : *values)
      for (wchar_t c : value)
        // line breaks and tabs are never drawn, nor the marks that steer the direction
        if (c >= L' ' && c != L'\u202e' && c != L'\u202c') drawn.insert(c);

  const std::vector<LOGFONTW> fonts = ProgramFonts();
  ASSERT_EQ(2u, fonts.size());
  HDC dc = CreateCompatibleDC(nullptr);
  for (const LOGFONTW& logFont : fonts) {
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring missing = Missing(dc, std::wstring(drawn.begin(), drawn.end()));
    std::string codes;
    for (wchar_t c : missing) codes += " U+" + std::to_string(static_cast<unsigned>(c));
    EXPECT_TRUE(missing.empty()) << "glyphs missing in the font of height " << logFont.lfHeight << ":" << codes;
    SelectObject(dc, old);
    DeleteObject(font);
  }

  // "[Çåñçéļ··]" reads from left to right; its right-to-left form from right to left
  const std::wstring cancel = L"Cancel";
  size_t at = 0;
  while (at < ltr.size() && ltr[at].find(L"\u00c7\u00e5\u00f1\u00e7\u00e9\u013c") == std::wstring::npos) ++at;
  ASSERT_LT(at, ltr.size());
  HFONT font = CreateFontIndirectW(&fonts[0]);
  HGDIOBJ old = SelectObject(dc, font);
  for (bool rightToLeft : {false, true}) {
    const std::wstring text = rightToLeft ? rtl[at] : ltr[at];
    const std::vector<UINT> order = VisualOrder(dc, text);
    ASSERT_EQ(text.size(), order.size());
    const size_t first = text.find(L'\u00c7');
    for (size_t i = first; i + 1 < first + cancel.size(); ++i)
      EXPECT_EQ(rightToLeft, order[i] > order[i + 1]) << "letter " << i << " of the text, right to left: " << rightToLeft;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

}  // namespace
