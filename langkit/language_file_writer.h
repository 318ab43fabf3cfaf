#pragma once
// Writes language files: the translator's header before the marker, then for every text the
// comment line that names where it appears and its record, in UTF-16 with a byte-order mark.
#include <functional>
#include <string>

#include "langkit/program_texts.h"

struct RecordValue {
  std::wstring text;        // unescaped; written escaped, in quotation marks
  std::wstring afterQuote;  // kept after the closing quotation mark ("; same")
};

// The value each text gets in the file being written.
using ValueFor = std::function<RecordValue(const ProgramText&)>;

std::wstring BuildLanguageFile(const ProgramTexts& texts, const std::wstring& madeBy, const ValueFor& valueFor,
                               const std::wstring& trailer = L"");

// Writes the text as UTF-16 little-endian with its mark. An existing file is replaced only when
// replace is set, and then only once the new file is complete. False with a sentence in error.
bool WriteLanguageFile(const std::wstring& path, const std::wstring& text, bool replace, std::wstring& error);

// The English value of a text as the template writes it.
RecordValue EnglishValue(const ProgramText& text);
