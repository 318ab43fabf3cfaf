#pragma once
// Reads a whole text file in the ANSI code page, UTF-16 of either byte order or UTF-8 with its
// mark, and hands back its non-empty lines without line ends and trailing blanks.
#include <cstdint>

#include "core/dyn_array.h"

class StringList {
 public:
  DynArray<wchar_t> units;  // the strings and their terminators
  uint64_t readPos = 0;
  uint64_t stringCount = 0;
};

void AddString(StringList& list, const wchar_t* text);  // null counts as empty
const wchar_t* NextString(StringList& list);            // null at the end

enum class TextEncoding { Ansi, Utf16, Utf8 };

// False when the file cannot be opened (the list is untouched) or a read fails midway.
bool ReadTextLines(const wchar_t* fileName, StringList& list);
TextEncoding DetectTextEncoding(const uint8_t* bytes, uint32_t count);
bool IsValidUtf8(const uint8_t* bytes, uint64_t count);
bool Utf8ToWide(const uint8_t* source, wchar_t* destination, uint64_t capacity);
bool AnsiToWide(const uint8_t* source, wchar_t* destination, uint64_t capacity);
