#pragma once
// Writes language files: the translator's header before the marker, then for every text the
// comment line that names where it appears and its record, in UTF-16 with a byte-order mark.
#include <functional>
#include <string>
#include <vector>

#include "langkit/program_texts.h"

struct RecordValue {
  std::wstring text;        // unescaped; written escaped, in quotation marks
  std::wstring afterQuote;  // unescaped, kept after the closing quotation mark ("; same")
};

// The value each text gets in the file being written.
using ValueFor = std::function<RecordValue(const ProgramText&)>;

// What an update carries beside the values: the translator's own lines, kept where they stood.
struct CarriedLines {
  std::vector<std::wstring> header;  // before the marker, after the kit's instructions
  std::function<std::vector<std::wstring>(const ProgramText&)> above;  // above a text's comment line
  std::vector<std::wstring> closing;  // after the last record
  std::wstring trailer;  // the old records the file no longer uses, as comments
};

// recordsEnd: where the last record's line ends, in units from the marker.
std::wstring BuildLanguageFile(const ProgramTexts& texts, const std::wstring& madeBy, const ValueFor& valueFor,
                               const CarriedLines* carried = nullptr, size_t* recordsEnd = nullptr);

// Writes the text as UTF-16 little-endian with its mark: first whole under a name of the kit's
// own beside the file, then moved to the file's name in one step. An existing file is replaced
// only when replace is set. False with a sentence in error; every file is then as it was.
bool WriteLanguageFile(const std::wstring& path, const std::wstring& text, bool replace, std::wstring& error);

// A line of the instructions the kit writes before the marker.
bool IsKitHeaderLine(const std::wstring& line);

// The English value of a text as the template writes it.
RecordValue EnglishValue(const ProgramText& text);
