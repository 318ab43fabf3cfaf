#pragma once
// A language file as its translator wrote it: the byte-order mark, where the marker stands and
// in which form, and the lines of the messages section with their line numbers in the file,
// cut where the program stops reading. The program's own reader decides what is loaded; this
// view only tells which line of the file each record comes from.
#include <cstdint>
#include <string>
#include <vector>

#include "lang/language_file.h"

enum class ByteOrderMark { None, Utf16Le, Utf16Be, Utf8 };

struct FileLine {
  int number = 0;       // in the file, from 1; a CR LF pair ends one line
  std::wstring text;    // as written, escapes and all
  bool lastOfSection = false;  // no line break follows it
  std::string bytes;    // single-byte form: the line's bytes as stored
};

struct RecordLine {
  int line = 0;
  std::wstring key;          // the first 8 units
  std::wstring value;        // what the program reads: unescaped, cut at the last quotation mark
  bool quoted = false;       // the text stands in quotation marks
  std::wstring afterQuote;   // what follows the closing quotation mark (ignored by the program)
  bool lastOfSection = false;
};

struct LanguageFileView {
  ByteOrderMark bom = ByteOrderMark::None;
  SectionForm form = SectionForm::None;  // where the program finds the marker, by its own search
  int64_t markerOffset = -1;
  int markerLine = 0;
  // When the program finds none: a marker further into the file, beyond where it looks.
  int64_t markerBeyondOffset = -1;
  int markerBeyondLine = 0;
  std::vector<std::wstring> headerLines;  // the non-empty lines before the marker, null characters left out
  std::vector<FileLine> lines;  // the non-empty lines after the marker's line
  int firstUnreadLine = 0;      // the section goes on beyond what the program reads
  int nullLine = 0;             // a null character on this line ends what the program reads
  // With the whole file read: the lines from the one where the program stops to the end, whole.
  std::vector<FileLine> unreadLines;
};

// False with a sentence in error when the file cannot be read. wholeFile: read all of it (up to
// 64 MB) and keep the lines the program does not read in unreadLines.
bool ReadLanguageFileView(const std::wstring& path, LanguageFileView& view, std::wstring& error,
                          bool wholeFile = false);

// Applies the file's escapes; unknown escapes (a backslash and a character the reader does not
// know) stay as they are, and their positions in the line go to unknown.
std::wstring UnescapeLine(const std::wstring& line, std::vector<size_t>* unknown);

bool IsKeyUnit(wchar_t c);  // 0-9 and a-f
bool LooksLikeKey(const std::wstring& line, bool* upperCase);
// The record a line holds, as the program reads it; false for lines that are no record.
bool ParseRecordLine(const FileLine& line, RecordLine& record);
