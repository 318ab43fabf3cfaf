/*
 * Checks a language file against the texts of the program and collects errors, warnings and
 * coverage in a Report. The file is read in two ways: as a view of numbered lines, from which the
 * records are parsed and judged, and through ReadMessagesSection into the table that Translate
 * searches, which tells what the program would show. Both end up in one CheckState that the steps
 * pass along. Their order matters: the table must be loaded before texts are looked up, the lines
 * parsed before keys are matched, and the keys matched before texts, access keys and layout ask
 * for records.
 */
#include "langkit/language_check.h"

#include <windows.h>

#include <map>

#include "lang/language_file.h"
#include "langkit/access_keys.h"
#include "langkit/language_file_view.h"
#include "langkit/layout_check.h"
#include "langkit/pseudo_translation.h"
#include "langkit/text_checks.h"

namespace {

// Holds what one run gathers. It refers to the caller's ProgramTexts without copying them, so they
// must outlive it, and firstRecord holds indexes into records, whose order must not change once
// keys are matched.
struct CheckState {
  explicit CheckState(const ProgramTexts& t) : texts(t) {}
  const ProgramTexts& texts;
  LanguageFileView view;
  std::vector<RecordLine> records;
  std::vector<std::wstring> commentBefore;  // per record: the comment line just above it
  std::map<std::wstring, size_t> firstRecord;  // key: index of its first record
  LanguageTable table;
  // single-byte lines the ANSI code page misreads: reported once, at the first of them
  int misreadLine = 0;
  int misreadCount = 0;
  std::wstring misreadProblem;
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + EscapeText(text) + L"\""; }

// Groups the digits in threes from the right: 1234567 becomes 1234,567 and then 1,234,567. It
// expects no negative number, since a minus sign would be counted as a digit.
std::wstring Number(int64_t n) {
  std::wstring digits = std::to_wstring(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

// The program's own search (the same code, the same reach) says where the marker stands.
bool CheckMarker(const std::wstring& path, CheckState& s, Report& report) {
  if (s.view.form == SectionForm::None && s.view.markerBeyondLine > 0) {
    report.Error(s.view.markerBeyondLine, L"marker-beyond-search",
                 L"the marker begins at byte " + Number(s.view.markerBeyondOffset) +
                     L", and the program looks for it only where it begins within the first " + Number(kMarkerReach) +
                     L" bytes of the file, so the program does not load the file: shorten what stands before the "
                     L"marker.");
    return false;
  }
  if (s.view.form == SectionForm::None) {
    report.Error(0, L"no-marker",
                 L"The file has no marker: the program reads a language file only from a line that begins with "
                 L"***messages***, and this file has none where the program looks (its first " +
                     Number(kMarkerReach) + L" bytes), so the program shows every text in English.");
    return false;
  }
  // This fills the table that the later lookups through Translate depend on; returning false below
  // keeps the remaining checks from running without it.
  ReadMessagesSection(s.table, path.c_str());
  if (IsLanguageFileLoaded(s.table)) return true;
  report.Error(s.view.markerLine, L"section-unreadable",
               L"the program finds the marker but cannot read what follows it, and shows every text in English.");
  return false;
}

// Runs before the marker check, so a wrong mark is reported even when no marker is found.
void CheckByteOrderMark(const CheckState& s, Report& report) {
  const int line = s.view.markerLine;
  const bool utf16 = s.view.form == SectionForm::Utf16;
  switch (s.view.bom) {
    case ByteOrderMark::Utf16Be:
      report.Error(0, L"utf16-big-endian", L"The file is saved as UTF-16 big-endian, which the program reads garbled (every letter "
                      L"beyond plain ASCII comes out wrong): save it as UTF-16 little-endian (\"Unicode\").");
      break;
    case ByteOrderMark::Utf8:
      report.Error(line, L"utf8-mark", L"the file begins with the UTF-8 byte-order mark, but the program never reads UTF-8: it "
                         L"reads a single-byte file in the ANSI code page of the user's Windows. Save the file as "
                         L"UTF-16 (\"Unicode\").");
      break;
    case ByteOrderMark::Utf16Le:
      // without a marker where the program looks, there is no form for the mark to contradict
      if (s.view.form == SectionForm::None) break;
      // After the two-byte mark, UTF-16 units begin at even offsets, so a marker at byte 101 sits
      // half a unit off while one at byte 100 fits.
      if (!utf16)
        report.Error(line, L"marker-contradicts-mark", L"the marker is written in single bytes although the file begins with the UTF-16 "
                           L"byte-order mark, so the program reads the texts as ANSI text: save the whole file in "
                           L"one encoding.");
      else if (s.view.markerOffset % 2 != 0)
        report.Error(line, L"marker-shifted", L"the marker is shifted by one byte against the UTF-16 text before it, so the program "
                           L"reads the texts garbled: save the whole file in one encoding.");
      break;
    default:
      break;
  }
}

// Characters the program would not read as written.
void CheckLineEncoding(CheckState& s, const FileLine& line, Report& report) {
  if (s.view.form == SectionForm::Utf16) {
    if (HasBrokenSurrogate(line.text))
      report.Warning(line.number, L"broken-surrogate", L"the line holds half of a UTF-16 surrogate pair, a character that cannot be "
                                  L"shown: retype the character.");
    else if (line.text.find(L'\uFFFD') != std::wstring::npos)
      report.Warning(line.number, L"replacement-character", L"the line holds the replacement character \uFFFD: a character was lost when the "
                                  L"file was saved in another encoding.");
    return;
  }
  std::wstring problem;
  if (!SingleByteEncodingProblem(line.bytes, problem)) return;
  // The count goes up for each such line, but only the first leaves its number and problem behind
  // for ReportMisreadLines.
  if (s.misreadCount++ == 0) {
    s.misreadLine = line.number;
    s.misreadProblem = problem;
  }
}

void ReportMisreadLines(const CheckState& s, Report& report) {
  // a UTF-8 mark has been reported as an error already
  if (s.misreadCount == 0 || s.view.bom == ByteOrderMark::Utf8) return;
  std::wstring sentence = s.misreadProblem;
  if (s.misreadCount > 1)
    sentence += L" " + std::to_wstring(s.misreadCount - 1) + L" more lines after it are written the same way.";
  report.Warning(s.misreadLine, L"misread-encoding", sentence);
}

// Escapes and encoding are checked before comments are dropped, so a bad escape in a comment is
// reported too. A key with capitals or a record without text is not kept, so the later steps treat
// its text as having no record.
void ReadLine(CheckState& s, const FileLine& line, const std::wstring& previous, Report& report) {
  std::vector<size_t> unknown;
  UnescapeLine(line.text, &unknown);
  for (size_t at : unknown) {
    const std::wstring escape = line.text.substr(at, 2);
    report.Warning(line.number, L"unknown-escape", L"\"" + escape + L"\" is no escape the program knows: it shows the backslash as it "
                                L"stands. Write \\\\ for a backslash.");
  }
  CheckLineEncoding(s, line, report);
  if (line.text[0] == L';' || IsBlank(line.text)) return;
  bool upper = false;
  RecordLine record;
  // The test for capitals comes first, so the next branch sees only keys in small letters. A key
  // takes eight characters, so a line shorter than nine ends right after it.
  if (LooksLikeKey(line.text, &upper) && upper) {
    report.Error(line.number, L"upper-case-key", L"the key " + line.text.substr(0, 8) + L" is written with capital letters, and the "
                              L"program finds keys only in small letters: write it " + LowerKey(line.text) + L".");
  } else if (LooksLikeKey(line.text, nullptr) && line.text.size() < 9) {
    report.Warning(line.number, L"empty-record", L"the record has a key but no text, and the program ignores it.");
  } else if (ParseRecordLine(line, record)) {
    s.records.push_back(record);
    // Pushed together with the record so that both vectors share one index. It is whatever line
    // stood directly above, comment or not.
    s.commentBefore.push_back(previous);
  } else {
    report.Warning(line.number, L"not-a-record", L"the line is neither a record nor a comment, and the program ignores it; begin "
                                L"a comment with a semicolon.");
  }
}

void CheckKeys(CheckState& s, Report& report) {
  for (size_t i = 0; i < s.records.size(); ++i) {
    const RecordLine& record = s.records[i];
    // A stale record is reported and goes no further: it does not enter firstRecord, so it is not
    // compared with its repeats.
    if (!FindText(s.texts, record.key)) {
      std::wstring sentence = L"the key " + record.key + L" matches no text of the program: the record is stale (its "
                              L"English text has changed or is gone) or its key is mistyped";
      std::wstring english;
      // The line above may still name the place and the English text the record was made for,
      // which helps to find the new key; an empty place means it does not.
      const std::wstring place = PlaceOfComment(s.commentBefore[i], &english);
      if (!place.empty()) sentence += L"; it was made for " + place + L", " + Quoted(english);
      report.Error(record.line, L"stale-key", sentence + L".");
      continue;
    }
    const auto first = s.firstRecord.find(record.key);
    if (first == s.firstRecord.end()) {
      s.firstRecord[record.key] = i;
      continue;
    }
    const RecordLine& earlier = s.records[first->second];
    if (earlier.value != record.value)
      report.Error(record.line, L"duplicate-key", L"the key " + record.key + L" stands on line " + std::to_wstring(earlier.line) +
                                L" as well, with another text: the program may show either. Keep one record.");
    else
      report.Warning(record.line, L"repeated-record", L"the record repeats the one on line " + std::to_wstring(earlier.line) + L".");
  }
}

// Null when the file has no usable record for the text. The pointer leads into s.records, so it
// holds only while that vector is not changed.
const RecordLine* RecordOf(const CheckState& s, const ProgramText& text) {
  const auto found = s.firstRecord.find(text.key);
  return found == s.firstRecord.end() ? nullptr : &s.records[found->second];
}

// What the program shows for the text, by its own lookup.
std::wstring Shown(const CheckState& s, const ProgramText& text) {
  const bool message = text.kind == RecordKind::Message;
  const int capacity = message ? kMessageCapacity : kDialogTextCapacity;
  std::vector<wchar_t> buffer(static_cast<size_t>(capacity));
  Translate(s.table, text.english.c_str(), buffer.data(), capacity, message ? MessageKind : DialogKind,
            message ? nullptr : text.dialog.c_str());
  return buffer.data();
}

void CheckRecordValue(const ProgramText& text, const RecordLine& record, Report& report) {
  if (text.kind == RecordKind::Direction && record.value != L"LTR" && record.value != L"RTL")
    report.Error(record.line, L"direction-value", L"the direction record says " + Quoted(record.value) + L", and it must say LTR or RTL "
                              L"in capitals: the program takes anything else for LTR.");
  if (text.kind == RecordKind::Size && !IsValidSize(record.value))
    report.Error(record.line, L"size-value", L"the size record of " + text.dialog + L" says " + Quoted(record.value) +
                              L"; it must be two whole percentages from 50 to 300 joined by *, width first, "
                              L"such as 120*100.");
}

void CheckTextRecord(const ProgramText& text, const RecordLine& record, Report& report) {
  // Placeholders are compared when the text is used as a format or its English holds some;
  // otherwise a percent sign in the translation is not questioned here.
  const bool isFormat = text.use && text.use->formatArgument;
  if ((isFormat || !Placeholders(text.english).empty()) &&
      Placeholders(record.value) != Placeholders(text.english)) {
    report.Error(record.line, L"placeholders", L"the text of " + text.places + L" must hold the placeholders of the English text (" +
                              PlaceholderList(text.english) + L") in the same order; it holds " +
                              PlaceholderList(record.value) + L".");
  }
  const size_t length = isFormat ? FormattedLength(record.value, text.use->formatArgument) : record.value.size();
  // One unit is kept for the terminating null: a capacity of 300 leaves room for 299, lowered to
  // 255 when the limit below applies.
  size_t room = static_cast<size_t>(text.capacity - 1);
  // the program reads at most 255 units of a record that no line break ends
  if (record.lastOfSection && room > 255) room = 255;
  if (length > room)
    report.Warning(record.line, L"too-long", L"the text of " + text.places + L" is " + std::to_wstring(length) +
                                L" characters long" + (isFormat ? L" once %s is filled in" : L"") +
                                L"; the program has room for " + std::to_wstring(room) + L" and cuts the rest.");
}

void CheckTexts(const CheckState& s, Report& report) {
  std::map<std::wstring, Coverage> coverage;
  for (const ProgramText& text : s.texts.texts) {
    const RecordLine* record = RecordOf(s, text);
    if (record) CheckRecordValue(text, *record, report);
    if (text.kind != RecordKind::DialogText && text.kind != RecordKind::Message) continue;
    if (record) CheckTextRecord(text, *record, report);
    // Each text that gets past this point adds one to total and one to exactly one of translated,
    // same and english, so those three always sum to total.
    if (text.nature == TextNature::Verbatim) continue;
    Coverage& c = coverage[text.kind == RecordKind::Message ? L"messages" : text.dialog];
    ++c.total;
    // What counts is the outcome of the program's lookup, not whether a record exists: a record
    // that repeats the English text is still listed as untranslated unless it is marked as same or
    // the text is a name.
    if (Shown(s, text) != text.english) {
      ++c.translated;
    } else if (text.nature == TextNature::Name || (record && IsMarkedSame(record->afterQuote))) {
      ++c.same;
    } else {
      ++c.english;
      report.untranslated.push_back({record ? record->line : 0, text.places, text.english});
    }
  }
  const size_t left = report.untranslated.size();
  if (left > 0)
    report.Warning(0, L"untranslated",
                   std::to_wstring(left) + (left == 1 ? L" text is left in English" : L" texts are left in English") +
                       L" (listed below); mark a text that is right as it stands with \"; same\" after its closing "
                       L"quotation mark.");
  // The report follows the order of kDialogUses rather than that of the map, with the messages
  // last; a dialog without counted texts still gets an entry, which operator[] creates.
  for (size_t i = 0; i < kDialogUseCount; ++i) {
    report.coverage.push_back(coverage[kDialogUses[i].name]);
    report.coverage.back().dialog = kDialogUses[i].name;
  }
  report.coverage.push_back(coverage[L"messages"]);
  report.coverage.back().dialog = L"messages";
}

void CheckReach(const CheckState& s, Report& report) {
  if (s.view.nullLine > 0)
    report.Warning(s.view.nullLine, L"null-character", L"the line holds a null character, and the program reads nothing after it.");
  if (s.view.firstUnreadLine > 0)
    report.Warning(s.view.firstUnreadLine, L"beyond-section", L"the program reads at most 512 KB after the marker: this line is cut "
                                           L"and nothing after it is read.");
}

void ReadLines(CheckState& s, Report& report) {
  std::wstring previous;
  for (const FileLine& line : s.view.lines) {
    ReadLine(s, line, previous, report);
    previous = line.text;
  }
  ReportMisreadLines(s, report);
}

std::wstring EncodingName(SectionForm form) {
  if (form == SectionForm::Utf16) return L"UTF-16";
  if (form == SectionForm::SingleByte) return L"single-byte (ANSI code page " + std::to_wstring(GetACP()) + L")";
  return L"no marker";
}

// Gives the access-key and layout checks the line to report for a key; stale keys are absent, and
// a repeated key leads to its first record.
std::map<std::wstring, int> RecordLines(const CheckState& s) {
  std::map<std::wstring, int> lines;
  for (const auto& entry : s.firstRecord) lines[entry.first] = s.records[entry.second].line;
  return lines;
}

void RunLayout(const KitModules& modules, CheckState& s, Report& report) {
  wchar_t direction[kDialogTextCapacity];
  // The direction is itself a record, looked up with LTR as both the text and the dialog. Only the
  // exact value RTL mirrors the windows, unless the library already marks the language right to
  // left.
  Translate(s.table, L"LTR", direction, kDialogTextCapacity, DialogKind, L"LTR");
  s.table.rightToLeft = s.texts.libraryRtl || std::wstring(direction) == L"RTL";
  // as the program does at start-up: every window made from now on is mirrored
  if (s.table.rightToLeft) SetProcessDefaultLayout(LAYOUT_RTL);
  CheckLayout(modules, s.table, RecordLines(s), report);
}

}  // namespace

bool CheckLanguageFile(const KitModules& modules, const ProgramTexts& texts, const std::wstring& path, bool layout,
                       Report& report, std::wstring& error) {
  CheckState s(texts);
  const std::wstring full = FullPath(path);
  if (!ReadLanguageFileView(full, s.view, error)) return false;
  report.file = full;
  report.program = modules.dialogPath;
  if (modules.library) report.messagesFrom = modules.stringPath;
  report.encoding = EncodingName(s.view.form);
  report.markerLine = s.view.markerLine;
  CheckByteOrderMark(s, report);
  // A file the program cannot load is still a finished check: its errors are in the report and the
  // result is true. False is kept for a file that could not be read at all.
  if (!CheckMarker(full, s, report)) return true;
  ReadLines(s, report);
  CheckReach(s, report);
  CheckKeys(s, report);
  CheckTexts(s, report);
  CheckAccessKeys(texts, s.table, RecordLines(s), report);
  // Comes last because it may switch the default layout of the whole process, which is not set
  // back here.
  if (layout) RunLayout(modules, s, report);
  return true;
}
