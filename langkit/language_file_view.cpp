#include "langkit/language_file_view.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/file_handle.h"

namespace {

constexpr size_t kSectionBytes = 524288;
// What the program reads: a marker that begins within kMarkerReach, and at most 512 KB
// (256 K units) of the section after it.
constexpr uint64_t kReadLimit = kMarkerReach + kSectionBytes + 64;
constexpr size_t kSectionUnits = 262144;
// One asterisk shorter than the line the writer puts out; the last asterisk stays in the marker's
// line, which CutLines drops.
constexpr char kMarker[] = "***messages**";
constexpr size_t kMarkerLength = 13;

// A whole file for update: what the translator wrote beyond the program's reach is kept too.
constexpr uint64_t kWholeFileLimit = 64ull << 20;

bool ReadFileStart(const std::wstring& path, std::string& bytes, uint64_t limit) {
  FileHandle file;
  if (!file.Open(path.c_str(), FileHandle::ShareWrite)) return false;
  char block[65536];
  while (bytes.size() < limit) {
    const int32_t n = file.Read(block, sizeof block);
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  return true;
}

ByteOrderMark MarkOf(const std::string& b) {
  if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') return ByteOrderMark::Utf16Le;
  if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') return ByteOrderMark::Utf16Be;
  if (b.size() >= 3 && b[0] == '\xEF' && b[1] == '\xBB' && b[2] == '\xBF') return ByteOrderMark::Utf8;
  return ByteOrderMark::None;
}

// Needs 26 readable bytes from j, which FindMarker tests first. The low byte must come first in
// each unit, but j may be odd.
bool Utf16MarkerAt(const std::string& b, size_t j) {
  for (size_t i = 0; i < kMarkerLength; ++i)
    if (b[j + 2 * i] != kMarker[i] || b[j + 2 * i + 1] != 0) return false;
  return true;
}

// Where the program looks for the marker, it looks itself (FindMessagesMarker); beyond that,
// the kit only looks to tell the translator that the marker stands too far into the file.
SectionForm MarkerBeyondReach(const std::string& b, int64_t& offset) {
  for (size_t j = static_cast<size_t>(kMarkerReach); j + kMarkerLength <= b.size(); ++j) {
    if (b[j] != '*') continue;
    if (std::memcmp(b.data() + j, kMarker, kMarkerLength) == 0) {
      offset = static_cast<int64_t>(j);
      return SectionForm::SingleByte;
    }
    if (j + 2 * kMarkerLength <= b.size() && Utf16MarkerAt(b, j)) {
      offset = static_cast<int64_t>(j);
      return SectionForm::Utf16;
    }
  }
  return SectionForm::None;
}

// Line breaks before the marker: CR LF, CR and LF each end one line.
int LineOfOffset(const std::string& b, size_t end, bool utf16) {
  int line = 1;
  const size_t step = utf16 ? 2 : 1;
  // Units are counted in step with the marker, not with the file: for a marker at offset 301 the
  // walk starts at byte 1.
  const size_t start = utf16 ? (end % 2) : 0;
  for (size_t i = start; i + step <= end; i += step) {
    const bool high = utf16 && b[i + 1] != 0;
    if (high) continue;
    if (b[i] == '\n') ++line;
    if (b[i] == '\r') {
      // A CR before an LF is left for the LF to count, so the pair adds one line.
      if (!(i + 2 * step <= end && b[i + step] == '\n' && (!utf16 || b[i + step + 1] == 0))) ++line;
    }
  }
  return line;
}

std::wstring DecodeAnsi(const std::string& bytes) {
  if (bytes.empty()) return L"";
  // One unit per byte is room enough; the resize drops what a multibyte code page leaves over, and
  // a failed conversion gives an empty text.
  std::wstring text(bytes.size(), L'\0');
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                        static_cast<int>(text.size()));
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

// The section as the program reads it: at most 512 KB from the marker, decoded, cut at a null
// character and at 256 K units.
std::wstring SectionText(const std::string& b, LanguageFileView& view, std::string& sectionBytes) {
  const size_t start = static_cast<size_t>(view.markerOffset);
  const size_t count = b.size() - start < kSectionBytes ? b.size() - start : kSectionBytes;
  bool cut = b.size() - start > kSectionBytes;
  std::wstring text;
  if (view.form == SectionForm::Utf16) {
    text.resize(count / 2);
    if (count >= 2) std::memcpy(&text[0], b.data() + start, (count / 2) * 2);
  } else {
    sectionBytes.assign(b.data() + start, count);
    text = DecodeAnsi(sectionBytes);
  }
  const size_t null = text.find(L'\0');
  if (null != std::wstring::npos) {
    text.erase(null);
    view.nullLine = -1;  // its line is known once the lines are cut
    cut = false;
  }
  if (text.size() > kSectionUnits) {
    text.erase(kSectionUnits);
    cut = true;
  }
  if (cut) view.firstUnreadLine = -1;
  return text;
}

// The pieces between line breaks (every CR and every LF ends one for the program), each with
// its line number in the file, where a CR LF pair ends one line.
template <typename Text, typename Emit>
int SplitLines(const Text& text, int firstNumber, Emit emit) {
  int number = firstNumber;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != 10 && text[i] != 13) continue;
    emit(number, text.substr(begin, i - begin), i == text.size());
    if (i < text.size() && text[i] == 13 && i + 1 < text.size() && text[i + 1] == 10) ++i;
    ++number;
    begin = i + 1;
  }
  return number - 1;
}

// SectionText must have run before, since its -1 marks become line numbers here. The stored bytes
// are matched to the decoded lines by line number.
void CutLines(LanguageFileView& view, const std::wstring& text, const std::string& bytes) {
  bool first = true;
  const int last = SplitLines(text, view.markerLine, [&](int number, const std::wstring& piece, bool end) {
    // The first piece is the rest of the marker's line. Empty pieces are skipped but still
    // counted, so the numbers stay those of the file.
    if (!first && !piece.empty()) {
      FileLine line;
      line.number = number;
      line.text = piece;
      line.lastOfSection = end;
      view.lines.push_back(line);
    }
    first = false;
  });
  if (view.nullLine != 0) view.nullLine = last;
  if (view.firstUnreadLine != 0) view.firstUnreadLine = last;
  if (bytes.empty()) return;
  size_t next = 0;
  SplitLines(bytes, view.markerLine, [&](int number, const std::string& piece, bool) {
    if (next < view.lines.size() && view.lines[next].number == number && !piece.empty())
      view.lines[next++].bytes = piece;
  });
}

// Every line from the one where the program stops reading (a null character, or the end of
// what it reads) to the end of the file, whole and without null characters.
void CutUnreadLines(LanguageFileView& view, const std::string& b, size_t readUnits) {
  const int first = view.nullLine > 0 ? view.nullLine : view.firstUnreadLine;
  if (first <= 0) return;
  const size_t start = static_cast<size_t>(view.markerOffset);
  std::wstring full;
  if (view.form == SectionForm::Utf16) {
    full.resize((b.size() - start) / 2);
    if (!full.empty()) std::memcpy(&full[0], b.data() + start, full.size() * 2);
  } else {
    full = DecodeAnsi(b.substr(start));
  }
  size_t lineStart = readUnits < full.size() ? readUnits : full.size();
  while (lineStart > 0 && full[lineStart - 1] != 10 && full[lineStart - 1] != 13) --lineStart;
  std::wstring rest = full.substr(lineStart);
  rest.erase(std::remove(rest.begin(), rest.end(), L'\0'), rest.end());
  SplitLines(rest, first, [&](int number, const std::wstring& piece, bool end) {
    if (piece.empty()) return;
    FileLine line;
    line.number = number;
    line.text = piece;
    line.lastOfSection = end;
    view.unreadLines.push_back(line);
  });
}

// The lines before the marker, decoded as the section is and without null characters; the
// program never reads them.
void CutHeader(LanguageFileView& view, const std::string& b) {
  const size_t end = static_cast<size_t>(view.markerOffset);
  std::wstring text;
  if (view.form == SectionForm::Utf16) {
    size_t start = end % 2;
    if (start == 0 && view.bom == ByteOrderMark::Utf16Le) start = 2;
    if (start < end) {
      text.resize((end - start) / 2);
      std::memcpy(&text[0], b.data() + start, text.size() * 2);
    }
  } else {
    text = DecodeAnsi(b.substr(0, end));
  }
  // a null character there is no text of the translator's; kept, it would end the section
  // wherever the line goes
  text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
  SplitLines(text, 1, [&](int, const std::wstring& piece, bool) {
    if (!piece.empty()) view.headerLines.push_back(piece);
  });
}

}  // namespace

bool ReadLanguageFileView(const std::wstring& path, LanguageFileView& view, std::wstring& error, bool wholeFile) {
  std::string bytes;
  if (!ReadFileStart(path, bytes, wholeFile ? kWholeFileLimit + 1 : kReadLimit)) {
    error = L"The file " + path + L" cannot be read.";
    return false;
  }
  if (bytes.size() > kWholeFileLimit) {
    error = L"The file " + path + L" is larger than " + std::to_wstring(kWholeFileLimit >> 20) + L" MB.";
    return false;
  }
  view = LanguageFileView();
  view.bom = MarkOf(bytes);
  FileHandle file;
  if (file.Open(path.c_str(), FileHandle::ShareWrite)) view.form = FindMessagesMarker(file, &view.markerOffset);
  if (view.form == SectionForm::None) {
    const SectionForm beyond = MarkerBeyondReach(bytes, view.markerBeyondOffset);
    if (beyond != SectionForm::None)
      view.markerBeyondLine = LineOfOffset(bytes, static_cast<size_t>(view.markerBeyondOffset), beyond == SectionForm::Utf16);
    return true;
  }
  // the file may have changed since it was read: never cut it where it is no longer
  if (view.markerOffset < 0 || static_cast<uint64_t>(view.markerOffset) >= bytes.size()) {
    view.form = SectionForm::None;
    return true;
  }
  view.markerLine = LineOfOffset(bytes, static_cast<size_t>(view.markerOffset), view.form == SectionForm::Utf16);
  std::string sectionBytes;
  const std::wstring text = SectionText(bytes, view, sectionBytes);
  CutLines(view, text, sectionBytes);
  CutHeader(view, bytes);
  if (wholeFile) CutUnreadLines(view, bytes, text.size());
  return true;
}

std::wstring UnescapeLine(const std::wstring& line, std::vector<size_t>* unknown) {
  std::wstring text;
  for (size_t i = 0; i < line.size(); ++i) {
    wchar_t c = line[i];
    if (c == L'\\' && i + 1 < line.size()) {
      switch (line[i + 1]) {
        case L'"': c = L'"'; ++i; break;
        // Both backslashes are taken at once, so \\n gives a backslash and the letter n, not a
        // line break.
        case L'\\': c = L'\\'; ++i; break;
        case L'n': c = 10; ++i; break;
        case L'r': c = 13; ++i; break;
        case L't': c = 9; ++i; break;
        default:
          if (unknown) unknown->push_back(i);
          break;
      }
    } else if (c == L'\\' && unknown) {
      unknown->push_back(i);
    }
    text += c;
  }
  return text;
}

bool IsKeyUnit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// Capitals A to F pass as well, and upperCase tells of them; it may be null and is written only
// when the result is true.
bool LooksLikeKey(const std::wstring& line, bool* upperCase) {
  if (line.size() < 8) return false;
  bool upper = false;
  for (int i = 0; i < 8; ++i) {
    const wchar_t c = line[static_cast<size_t>(i)];
    if (c >= L'A' && c <= L'F') upper = true;
    else if (!IsKeyUnit(c)) return false;
  }
  if (upperCase) *upperCase = upper;
  return true;
}

bool ParseRecordLine(const FileLine& line, RecordLine& record) {
  const std::wstring text = UnescapeLine(line.text, nullptr);
  bool upper = false;
  if (!LooksLikeKey(text, &upper) || text.size() < 9) return false;
  record = RecordLine();
  record.line = line.number;
  record.key = text.substr(0, 8);
  record.lastOfSection = line.lastOfSection;
  size_t start = 9;
  if (start < text.size() && text[start] == L'"') ++start;
  std::wstring value = text.substr(start < text.size() ? start : text.size());
  // The last quotation mark closes the text, so inner ones survive: 0123abcd="Say \"hi\""; same
  // gives the value Say "hi" and the rest ; same. Escapes are already resolved, so a mark further
  // on would move the cut.
  const size_t lastQuote = value.rfind(L'"');
  if (lastQuote != std::wstring::npos) {
    record.quoted = true;
    record.afterQuote = value.substr(lastQuote + 1);
    value.erase(lastQuote);
  }
  record.value = value;
  return true;
}
