/*
 * Checks a language file against the texts of the program and writes what it finds into a report.
 * CheckLanguageFile takes one CheckState through the steps in a fixed order: the marker and
 * encoding first, then the lines, which become records, then their keys, and last the texts, for
 * which the keys must already be sorted out. What the program would show is not worked out here
 * but asked of its own reader and lookup, through the table in the state. ReadFileRecords reads
 * the same records without judging them.
 */
#include "langkit/language_check.h"

#include <windows.h>

#include <map>

#include "lang/language_file.h"
#include "langkit/language_file_view.h"
#include "langkit/layout_check.h"
#include "langkit/pseudo_translation.h"
#include "langkit/text_checks.h"

namespace {

// The state of one check. texts is only referred to and must outlive it. records and commentBefore
// have the same length and order, and firstRecord holds indexes into both, so records may be added
// only at the end and never removed.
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

// False ends the check, because without a loaded table nothing can be said about the texts. On
// success s.table stays filled for Shown and RunLayout.
bool CheckMarker(const std::wstring& path, CheckState& s, Report& report) {
  if (s.view.form == MarkerForm::None) {
    report.Error(0, L"The file has no marker: the program reads a language file only from a line that begins "
                    L"with ***messages***, and this file has none, so the program shows every text in English.");
    return false;
  }
  // The program's own reader decides whether the file loads.
  ReadMessagesSection(s.table, path.c_str());
  // The view has found a marker by now, so a table that is still empty means that the program's
  // reader did not get that far.
  if (IsLanguageFileLoaded(s.table)) return true;
  report.Error(s.view.markerLine, L"the marker stands beyond the part of the file that the program searches "
                                  L"(about its first 2 MB), so the program does not load the file: shorten what "
                                  L"stands before the marker.");
  return false;
}

// A wrong byte-order mark does not stop the check: the errors explain why the lines that follow
// may look garbled.
void CheckByteOrderMark(const CheckState& s, Report& report) {
  const int line = s.view.markerLine;
  const bool utf16 = s.view.form == MarkerForm::Utf16;
  switch (s.view.bom) {
    case ByteOrderMark::Utf16Be:
      report.Error(0, L"The file is saved as UTF-16 big-endian, which the program reads garbled (every letter "
                      L"beyond plain ASCII comes out wrong): save it as UTF-16 little-endian (\"Unicode\").");
      break;
    case ByteOrderMark::Utf8:
      report.Error(line, L"the file begins with the UTF-8 byte-order mark, but the program never reads UTF-8: it "
                         L"reads a single-byte file in the ANSI code page of the user's Windows. Save the file as "
                         L"UTF-16 (\"Unicode\").");
      break;
    case ByteOrderMark::Utf16Le:
      // Behind the two bytes of the mark each UTF-16 unit starts at an even offset: a marker at
      // offset 2 fits, one at offset 3 has slipped by a byte.
      if (!utf16)
        report.Error(line, L"the marker is written in single bytes although the file begins with the UTF-16 "
                           L"byte-order mark, so the program reads the texts as ANSI text: save the whole file in "
                           L"one encoding.");
      else if (s.view.markerOffset % 2 != 0)
        report.Error(line, L"the marker is shifted by one byte against the UTF-16 text before it, so the program "
                           L"reads the texts garbled: save the whole file in one encoding.");
      break;
    default:
      break;
  }
}

// Characters the program would not read as written.
void CheckLineEncoding(CheckState& s, const FileLine& line, Report& report) {
  // A UTF-16 line can only carry damage done before it was saved, so its characters are examined.
  // A single-byte line is judged by its raw bytes, because its text has already been decoded.
  if (s.view.form == MarkerForm::Utf16) {
    if (HasBrokenSurrogate(line.text))
      report.Warning(line.number, L"the line holds half of a UTF-16 surrogate pair, a character that cannot be "
                                  L"shown: retype the character.");
    else if (line.text.find(L'\uFFFD') != std::wstring::npos)
      report.Warning(line.number, L"the line holds the replacement character \uFFFD: a character was lost when the "
                                  L"file was saved in another encoding.");
    return;
  }
  std::wstring problem;
  if (!SingleByteEncodingProblem(line.bytes, problem)) return;
  // The count goes up for each misread line, but only the first one leaves its number and
  // sentence: a file in the wrong encoding would otherwise fill the report with the same warning.
  if (s.misreadCount++ == 0) {
    s.misreadLine = line.number;
    s.misreadProblem = problem;
  }
}

// Runs after the last line, when the count is final. With three misread lines the sentence of the
// first is followed by "2 more lines".
void ReportMisreadLines(const CheckState& s, Report& report) {
  // a UTF-8 mark has been reported as an error already
  if (s.misreadCount == 0 || s.view.bom == ByteOrderMark::Utf8) return;
  std::wstring sentence = s.misreadProblem;
  if (s.misreadCount > 1)
    sentence += L" " + std::to_wstring(s.misreadCount - 1) + L" more lines after it are written the same way.";
  report.Warning(s.misreadLine, sentence);
}

// Sorts one line into record, comment, blank or mistake. Only a line that parses as a record is
// stored; a key in capitals or without a text is reported and dropped, so its text later counts as
// having no record.
void ReadLine(CheckState& s, const FileLine& line, const std::wstring& previous, Report& report) {
  std::vector<size_t> unknown;
  UnescapeLine(line.text, &unknown);
  for (size_t at : unknown) {
    const std::wstring escape = line.text.substr(at, 2);
    report.Warning(line.number, L"\"" + escape + L"\" is no escape the program knows: it shows the backslash as it "
                                L"stands. Write \\\\ for a backslash.");
  }
  CheckLineEncoding(s, line, report);
  // An empty line is no problem for the index: element 0 of an empty string is the null character.
  // The encoding check stands before this return so that comments are covered as well.
  if (line.text[0] == L';' || IsBlank(line.text)) return;
  bool upper = false;
  RecordLine record;
  // The order of the tests matters: each later branch relies on the earlier ones having taken the
  // keys in capitals and the keys without a text. A usable record has at least 9 units, the 8 of
  // the key and something after them.
  if (LooksLikeKey(line.text, &upper) && upper) {
    report.Error(line.number, L"the key " + line.text.substr(0, 8) + L" is written with capital letters, and the "
                              L"program finds keys only in small letters: write it " + LowerKey(line.text) + L".");
  } else if (LooksLikeKey(line.text, nullptr) && line.text.size() < 9) {
    report.Warning(line.number, L"the record has a key but no text, and the program ignores it.");
  } else if (ParseRecordLine(line, record)) {
    // These two must be added together, since CheckKeys reads both with one index.
    s.records.push_back(record);
    s.commentBefore.push_back(previous);
  } else {
    report.Warning(line.number, L"the line is neither a record nor a comment, and the program ignores it; begin "
                                L"a comment with a semicolon.");
  }
}

void CheckKeys(CheckState& s, Report& report) {
  for (size_t i = 0; i < s.records.size(); ++i) {
    const RecordLine& record = s.records[i];
    if (!FindText(s.texts, record.key)) {
      std::wstring sentence = L"the key " + record.key + L" matches no text of the program: the record is stale (its "
                              L"English text has changed or is gone) or its key is mistyped";
      // The comment above a stale record may still tell which text it was made for; if it does
      // not, the sentence ends without that hint.
      std::wstring english;
      const std::wstring place = PlaceOfComment(s.commentBefore[i], &english);
      if (!place.empty()) sentence += L"; it was made for " + place + L", " + Quoted(english);
      report.Error(record.line, sentence + L".");
      continue;
    }
    const auto first = s.firstRecord.find(record.key);
    if (first == s.firstRecord.end()) {
      s.firstRecord[record.key] = i;
      continue;
    }
    const RecordLine& earlier = s.records[first->second];
    if (earlier.value != record.value)
      report.Error(record.line, L"the key " + record.key + L" stands on line " + std::to_wstring(earlier.line) +
                                L" as well, with another text: the program may show either. Keep one record.");
    else
      report.Warning(record.line, L"the record repeats the one on line " + std::to_wstring(earlier.line) + L".");
  }
}

// Null when the file has no record for the text. The pointer leads into s.records and holds only
// while that vector does not grow, which is so once ReadLines is done.
const RecordLine* RecordOf(const CheckState& s, const ProgramText& text) {
  const auto found = s.firstRecord.find(text.key);
  return found == s.firstRecord.end() ? nullptr : &s.records[found->second];
}

// What the program shows for the text, by its own lookup.
std::wstring Shown(const CheckState& s, const ProgramText& text) {
  // The buffer has the size the kind of text gets in the program, so a translation is cut here at
  // the same place. Without a translation the lookup gives back the English text, which CheckTexts
  // relies on.
  const bool message = text.kind == RecordKind::Message;
  const int capacity = message ? kMessageCapacity : kDialogTextCapacity;
  std::vector<wchar_t> buffer(static_cast<size_t>(capacity));
  Translate(s.table, text.english.c_str(), buffer.data(), capacity, message ? MessageKind : DialogKind,
            message ? nullptr : text.dialog.c_str());
  return buffer.data();
}

// Only direction and size records have a fixed form; for any other kind this does nothing.
void CheckRecordValue(const ProgramText& text, const RecordLine& record, Report& report) {
  if (text.kind == RecordKind::Direction && record.value != L"LTR" && record.value != L"RTL")
    report.Error(record.line, L"the direction record says " + Quoted(record.value) + L", and it must say LTR or RTL "
                              L"in capitals: the program takes anything else for LTR.");
  if (text.kind == RecordKind::Size && !IsValidSize(record.value))
    report.Error(record.line, L"the size record of " + text.dialog + L" says " + Quoted(record.value) +
                              L"; it must be two whole percentages from 50 to 300 joined by *, width first, "
                              L"such as 120*100.");
}

// Reports two independent things, placeholders that differ and a text that is too long, so one
// record can get both.
void CheckTextRecord(const ProgramText& text, const RecordLine& record, Report& report) {
  const bool isFormat = text.use && text.use->formatArgument;
  // A text used as a format is compared even when its English holds no placeholder, because one
  // added by the translation would have no argument. In other texts without placeholders a percent
  // sign is ordinary text and is let pass.
  if ((isFormat || !Placeholders(text.english).empty()) &&
      Placeholders(record.value) != Placeholders(text.english)) {
    report.Error(record.line, L"the text of " + text.places + L" must hold the placeholders of the English text (" +
                              PlaceholderList(text.english) + L") in the same order; it holds " +
                              PlaceholderList(record.value) + L".");
  }
  // A format is measured with its argument filled in, since the buffer must hold the finished
  // text.
  const size_t length = isFormat ? FormattedLength(record.value, text.use->formatArgument) : record.value.size();
  // One unit is kept for the terminating null: a capacity of 512 leaves room for 511. A text of
  // 300 units then fits, but as the last record of the section without a line break it has only
  // 255 and gets the warning.
  size_t room = static_cast<size_t>(text.capacity - 1);
  // the program reads at most 255 units of a record that no line break ends
  if (record.lastOfSection && room > 255) room = 255;
  if (length > room)
    report.Warning(record.line, L"the text of " + text.places + L" is " + std::to_wstring(length) +
                                L" characters long" + (isFormat ? L" once %s is filled in" : L"") +
                                L"; the program has room for " + std::to_wstring(room) + L" and cuts the rest.");
}

struct Coverage {
  int total = 0;
  int translated = 0;
};

// Looks at each text of the program, not at each record, so that texts without a record are found
// too. Every text that counts ends up either in untranslated or in translated, and the two add up
// to the total.
void CheckTexts(const CheckState& s, Report& report) {
  std::wstring untranslated;
  int untranslatedCount = 0;
  std::map<std::wstring, Coverage> coverage;
  for (const ProgramText& text : s.texts.texts) {
    const RecordLine* record = RecordOf(s, text);
    if (record) CheckRecordValue(text, *record, report);
    // Size and direction have had their value checked and are no texts to translate. Verbatim
    // texts leave two lines further on: their record is still checked, but they would distort the
    // coverage.
    if (text.kind != RecordKind::DialogText && text.kind != RecordKind::Message) continue;
    if (record) CheckTextRecord(text, *record, report);
    if (text.nature == TextNature::Verbatim) continue;
    Coverage& c = coverage[text.kind == RecordKind::Message ? L"messages" : text.dialog];
    ++c.total;
    // Compares what the program shows, not what the record says, so a record that the lookup does
    // not find counts as no translation.
    const bool same = Shown(s, text) == text.english;
    // Text equal to the English is held against the file only if it is prose and its record is not
    // marked as the same on purpose. Other texts may well be equal in both languages and count as
    // translated.
    if (same && text.nature == TextNature::Prose && !(record && IsMarkedSame(record->afterQuote))) {
      ++untranslatedCount;
      untranslated += L"  " + (record ? L"line " + std::to_wstring(record->line) : std::wstring(L"no record")) +
                      L": " + text.places + L", " + Quoted(text.english) + L"\r\n";
    } else {
      ++c.translated;
    }
  }
  // The warning carries the number and affects the result of the check, while the texts themselves
  // follow in a section of their own.
  if (untranslatedCount > 0) {
    report.Warning(0, std::to_wstring(untranslatedCount) +
                          (untranslatedCount == 1 ? L" text is left in English" : L" texts are left in English") +
                          L" (listed below); mark a text "
                      L"that is right as it stands with \"; same\" after its closing quotation mark.");
    report.Section(L"Untranslated texts:\r\n" + untranslated);
  }
  std::wstring line = L"Coverage:";
  // Goes by the program's table of dialogs and not by the map, which gives a fixed order. A dialog
  // that had no countable text gets a fresh entry from the map and shows as 0 of 0.
  for (size_t i = 0; i < kDialogUseCount; ++i) {
    const Coverage& c = coverage[kDialogUses[i].name];
    line += std::wstring(L" ") + kDialogUses[i].name + L" " + std::to_wstring(c.translated) + L" of " +
            std::to_wstring(c.total) + L",";
  }
  const Coverage& m = coverage[L"messages"];
  report.Section(line + L" messages " + std::to_wstring(m.translated) + L" of " + std::to_wstring(m.total) + L".\r\n");
}

void CheckReach(const CheckState& s, Report& report) {
  if (s.view.nullLine > 0)
    report.Warning(s.view.nullLine, L"the line holds a null character, and the program reads nothing after it.");
  if (s.view.firstUnreadLine > 0)
    report.Warning(s.view.firstUnreadLine, L"the program reads at most 512 KB after the marker: this line is cut "
                                           L"and nothing after it is read.");
}

// previous takes on every line, blank ones included, so a comment belongs to a record only when it
// stands directly above it.
void ReadLines(CheckState& s, Report& report) {
  std::wstring previous;
  for (const FileLine& line : s.view.lines) {
    ReadLine(s, line, previous, report);
    previous = line.text;
  }
  ReportMisreadLines(s, report);
}

// Names the code page of this computer for a single-byte file, because the same bytes read
// differently under another one.
std::wstring Heading(const std::wstring& path, const KitModules& modules, const LanguageFileView& view) {
  std::wstring form = view.form == MarkerForm::Utf16 ? L"UTF-16" : view.form == MarkerForm::SingleByte
                                                                        ? L"single-byte (ANSI code page " +
                                                                              std::to_wstring(GetACP()) + L")"
                                                                        : L"no marker";
  return L"Checking " + path + L" against " + modules.dialogPath +
         (modules.library ? L" with the messages of " + modules.stringPath : L"") + L"\r\n" + L"Encoding: " + form +
         (view.markerLine > 0 ? L", marker on line " + std::to_wstring(view.markerLine) : L"") + L".\r\n";
}

// Repeats the start-up decision on direction, with the library's mark taken from the collected
// texts. It must be made before CheckLayout, whose dialogs are mirrored according to the table.
// The default layout applies to the whole process, one more reason for this step to come last.
void RunLayout(const KitModules& modules, CheckState& s, Report& report) {
  wchar_t direction[kDialogTextCapacity];
  Translate(s.table, L"LTR", direction, kDialogTextCapacity, DialogKind, L"LTR");
  s.table.rightToLeft = s.texts.libraryRtl || std::wstring(direction) == L"RTL";
  // as the program does at start-up: every window made from now on is mirrored
  if (s.table.rightToLeft) SetProcessDefaultLayout(LAYOUT_RTL);
  // The layout check gets the line of the first record of each key, so that it can point into the
  // file.
  std::map<std::wstring, int> lines;
  for (const auto& entry : s.firstRecord) lines[entry.first] = s.records[entry.second].line;
  CheckLayout(modules, s.table, lines, report);
}

}  // namespace

// False only when the file cannot be read. A missing or unreachable marker is a finding: the
// function returns true and the report carries the error.
bool CheckLanguageFile(const KitModules& modules, const ProgramTexts& texts, const std::wstring& path, bool layout,
                       Report& report, std::wstring& error) {
  CheckState s(texts);
  const std::wstring full = FullPath(path);
  if (!ReadLanguageFileView(full, s.view, error)) return false;
  report.Heading(Heading(full, modules, s.view));
  CheckByteOrderMark(s, report);
  if (!CheckMarker(full, s, report)) return true;
  ReadLines(s, report);
  CheckReach(s, report);
  // Must come after ReadLines, which collects the records, and before CheckTexts and RunLayout,
  // which find them through firstRecord.
  CheckKeys(s, report);
  CheckTexts(s, report);
  if (layout) RunLayout(modules, s, report);
  return true;
}

// Returns the records in file order and leaves stale and repeated keys in, for the caller to
// decide. Unlike in the check, a file without a marker is a failure here, since there are no
// records to hand over.
bool ReadFileRecords(const std::wstring& path, std::vector<FileRecord>& records, std::wstring& error) {
  LanguageFileView view;
  if (!ReadLanguageFileView(FullPath(path), view, error)) return false;
  if (view.form == MarkerForm::None) {
    error = L"The file " + path + L" has no marker line (***messages***).";
    return false;
  }
  std::wstring previous;
  for (const FileLine& line : view.lines) {
    RecordLine parsed;
    if (line.text[0] != L';' && ParseRecordLine(line, parsed)) {
      FileRecord record;
      record.line = parsed.line;
      record.key = parsed.key;
      record.value = parsed.value;
      record.afterQuote = parsed.afterQuote;
      // The line just above is kept with the record, because it may name the place and the English
      // text the record was made for, which the key alone cannot give back.
      record.commentPlace = PlaceOfComment(previous, &record.commentEnglish);
      records.push_back(record);
    }
    previous = line.text;
  }
  return true;
}
