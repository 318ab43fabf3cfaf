#include "langkit/access_keys.h"

#include <windows.h>

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + EscapeText(text) + L"\""; }

std::wstring Shown(const LanguageTable& table, const std::wstring& dialog, const std::wstring& english) {
  std::vector<wchar_t> buffer(static_cast<size_t>(kDialogTextCapacity));
  Translate(table, english.c_str(), buffer.data(), kDialogTextCapacity, DialogKind, dialog.c_str());
  return buffer.data();
}

int LineOf(const std::map<std::wstring, int>& lines, const std::wstring& key) {
  const auto found = lines.find(key);
  return found == lines.end() ? 0 : found->second;
}

wchar_t UpperCase(wchar_t c) {
  wchar_t one[2] = {c, 0};
  CharUpperBuffW(one, 1);
  return one[0];
}

std::wstring KeyName(wchar_t c) { return c == L' ' ? std::wstring(L"the space") : std::wstring(1, UpperCase(c)); }

// The record's own sentences: the access key kept, none added, only one.
void CheckKeptKey(const ProgramText& text, const std::wstring& shown, int line, Report& report) {
  const size_t english = AccessKeys(text.english).size();
  const size_t translated = AccessKeys(shown).size();
  const std::wstring subject = text.places + L" " + Quoted(shown);
  if (english > 0 && translated == 0)
    report.Warning(line, L"access-key-lost",
                   subject + L" has lost its access key: the English text marks " +
                       KeyName(text.english[AccessKeys(text.english)[0]]) +
                       L" with &, so that Alt and that key reach the control. Put an & before a letter of the "
                       L"translation.");
  else if (english == 0 && translated > 0)
    report.Warning(line, L"access-key-added",
                   subject + L" has an access key that the English text does not have: the & underlines " +
                       KeyName(shown[AccessKeys(shown)[0]]) + L". Write && for an ampersand that is meant as one.");
  else if (english > 0 && translated > 1)
    report.Warning(line, L"access-key-twice",
                   subject + L" marks " + std::to_wstring(translated) +
                       L" access keys, and the control answers only to the first: keep one &.");
}

// A font's glyph for c; a character it lacks shows as a box, or comes from another font.
class GlyphProbe {
 public:
  explicit GlyphProbe(const LOGFONTW* font)
      : dc_(CreateCompatibleDC(nullptr)), font_(font ? CreateFontIndirectW(font) : nullptr) {
    if (dc_ && font_) old_ = SelectObject(dc_, font_);
  }
  ~GlyphProbe() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
  }
  GlyphProbe(const GlyphProbe&) = delete;
  GlyphProbe& operator=(const GlyphProbe&) = delete;

  // True when the font shows c, or when there is no font to ask.
  bool Shows(wchar_t c) const {
    if (!dc_ || !font_) return true;
    if (c >= 0xD800 && c <= 0xDFFF) return false;  // half a character: never one key
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc_, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return true;
    return glyph != 0xFFFF;
  }
  std::wstring Face() const {
    wchar_t face[LF_FACESIZE] = L"";
    if (dc_ && font_) GetTextFaceW(dc_, LF_FACESIZE, face);
    return face;
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_ = nullptr;
};

struct Keyed {
  const DialogControl* control;
  std::wstring shown;
  wchar_t key;
  int line;
};

void CheckDialogKeys(const ProgramTexts& texts, const std::wstring& dialog, const LanguageTable& table,
                     const std::map<std::wstring, int>& lines, Report& report) {
  GlyphProbe probe(FontOf(texts, dialog));
  std::vector<Keyed> keyed;
  for (const DialogControl& control : texts.controls) {
    if (control.dialog != dialog || !control.accessKey) continue;
    const std::wstring shown = Shown(table, dialog, control.english);
    const std::vector<size_t> keys = AccessKeys(shown);
    if (keys.empty()) continue;
    const Keyed k = {&control, shown, shown[keys[0]], LineOf(lines, control.key)};
    if (shown != control.english && !probe.Shows(k.key))
      report.Warning(k.line, L"access-key-glyph",
                     control.place + L" " + Quoted(shown) + L" underlines " + std::wstring(1, k.key) +
                         L" as its access key, a character the dialog's font (" + probe.Face() +
                         L") has no glyph for: users see a box or another font's letter, and cannot tell which key "
                         L"to press. Put the & before another letter.");
    for (const Keyed& earlier : keyed) {
      // a clash the English dialog has already is the program's, not the translation's
      if (UpperCase(earlier.key) != UpperCase(k.key) ||
          (earlier.shown == earlier.control->english && shown == control.english))
        continue;
      const int line = k.line > 0 ? k.line : earlier.line;
      report.Warning(line, L"access-key-clash",
                     dialog + L": the access key " + KeyName(k.key) + L" stands twice, in " + earlier.control->place +
                         L" " + Quoted(earlier.shown) + L" and in " + control.place + L" " + Quoted(shown) +
                         L"; Alt+" + KeyName(k.key) + L" reaches only the first. Give one of them another letter.");
      break;
    }
    keyed.push_back(k);
  }
}

}  // namespace

std::vector<size_t> AccessKeys(const std::wstring& text) {
  std::vector<size_t> keys;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] != L'&') keys.push_back(i + 1);
    ++i;  // "&&" is one ampersand shown; the unit after a key is read normally
  }
  return keys;
}

void CheckAccessKeys(const ProgramTexts& texts, const LanguageTable& table,
                     const std::map<std::wstring, int>& recordLines, Report& report) {
  for (const ProgramText& text : texts.texts) {
    if (text.kind != RecordKind::DialogText || !text.accessKey) continue;
    const int line = LineOf(recordLines, text.key);
    if (line > 0) CheckKeptKey(text, Shown(table, text.dialog, text.english), line, report);
  }
  for (size_t i = 0; i < kDialogUseCount; ++i) CheckDialogKeys(texts, kDialogUses[i].name, table, recordLines, report);
}
