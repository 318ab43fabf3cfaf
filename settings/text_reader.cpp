#include "settings/text_reader.h"

#include <windows.h>

#include <climits>
#include <cwchar>

#include "core/file_handle.h"

namespace {

constexpr uint32_t kBlockSize = 4096;

bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

// Adds the non-empty lines of a terminated text, each without its line end and trailing
// blanks; the text is cut into lines in place. Anything after a NUL unit is ignored.
void SplitLines(wchar_t* text, StringList& list) {
  wchar_t* p = text;
  while (*p) {
    wchar_t* start = p;
    while (*p && !IsLineEnd(*p)) ++p;
    wchar_t ended = *p;
    *p = 0;
    for (wchar_t* e = p; e > start && (e[-1] == L' ' || e[-1] == L'\t');) *--e = 0;
    if (*start) AddString(list, start);
    if (!ended) return;
    ++p;
    while (IsLineEnd(*p)) ++p;
  }
}

}  // namespace

void AddString(StringList& list, const wchar_t* text) {
  if (!text) text = L"";
  size_t length = wcslen(text);
  uint64_t end = list.units.count;
  list.units.Grow(length + 1);
  wmemcpy(list.units.data + end, text, length + 1);
  ++list.stringCount;
}

const wchar_t* NextString(StringList& list) {
  if (list.readPos >= list.units.count) return nullptr;
  const wchar_t* text = list.units.data + list.readPos;
  list.readPos += wcslen(text) + 1;
  return text;
}

namespace {

// The whole file into bytes; false when it cannot be opened or a read fails midway.
bool ReadAllBytes(const wchar_t* fileName, DynArray<uint8_t>& bytes) {
  FileHandle file;
  if (!file.Open(fileName, 0)) return false;
  // Keep room for one block after the bytes read so far.
  bytes.Grow(kBlockSize);
  uint32_t total = 0;
  for (;;) {
    int32_t n = file.Read(bytes.data + total, kBlockSize);
    if (n < 0) return false;  // a half-read file is never taken for the whole
    if (n == 0) break;
    if (static_cast<uint64_t>(total) + static_cast<uint32_t>(n) > UINT32_MAX - 2 * kBlockSize)
      return false;  // far beyond any text file this reader is meant for
    total += static_cast<uint32_t>(n);
    bytes.Grow(static_cast<uint32_t>(n));
  }
  file.Close();
  bytes.count = total;
  return true;
}

// The UTF-16 text after the mark; UTF-16 is little-endian unless the mark says FE FF.
void Utf16ToUnits(const uint8_t* b, uint32_t total, DynArray<wchar_t>& units) {
  const bool littleEndian = b[0] == 0xFF && b[1] == 0xFE;
  uint32_t unitCount = (total - 2) / 2;  // a last odd byte is ignored
  units.Grow(total / 2 + 1);
  for (uint32_t i = 0; i < unitCount; ++i) {
    uint8_t first = b[2 + 2 * i];
    uint8_t second = b[3 + 2 * i];
    units.data[i] = littleEndian ? static_cast<wchar_t>(first | (second << 8)) : static_cast<wchar_t>((first << 8) | second);
  }
  units.data[unitCount] = 0;
}

}  // namespace

bool ReadTextLines(const wchar_t* fileName, StringList& list) {
  DynArray<uint8_t> bytes;
  if (!ReadAllBytes(fileName, bytes)) return false;
  const uint32_t total = static_cast<uint32_t>(bytes.count);
  DynArray<wchar_t> units;
  switch (DetectTextEncoding(bytes.data, total)) {
    case TextEncoding::Ansi:
      bytes.Push(0);
      units.Grow(static_cast<uint64_t>(total) + 1);
      AnsiToWide(bytes.data, units.data, static_cast<uint64_t>(total) + 1);
      break;
    case TextEncoding::Utf16:
      Utf16ToUnits(bytes.data, total, units);
      break;
    case TextEncoding::Utf8:
      bytes.Push(0);
      units.Grow(static_cast<uint64_t>(total) + 1);
      // a bad sequence simply ends the text there
      Utf8ToWide(bytes.data + 3, units.data, static_cast<uint64_t>(total) + 1);
      break;
  }
  SplitLines(units.data, list);
  return true;
}

TextEncoding DetectTextEncoding(const uint8_t* bytes, uint32_t count) {
  if (count >= 4 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF && IsValidUtf8(bytes + 3, count - 3))
    return TextEncoding::Utf8;
  if (count >= 3) {
    bool littleEndian = bytes[0] == 0xFF && bytes[1] == 0xFE;
    bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (littleEndian || bigEndian) {
      // Text in UTF-16 has control-range high bytes (0 for Latin letters); a file that only
      // looks like it starts with a mark has none.
      for (uint32_t i = littleEndian ? 3 : 2; i < count; i += 2) {
        uint8_t high = bytes[i];
        if (high <= 0x1F && high != 0x0A && high != 0x0D) return TextEncoding::Utf16;
      }
    }
  }
  return TextEncoding::Ansi;
}

bool IsValidUtf8(const uint8_t* bytes, uint64_t count) {
  uint64_t i = 0;
  while (i < count) {
    uint8_t lead = bytes[i];
    int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones))) ++ones;
    if (ones == 0) {
      ++i;
      continue;
    }
    if (ones == 1 || ones > 6) return false;
    if (count - i < static_cast<uint64_t>(ones)) return false;
    for (int k = 1; k < ones; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += ones;
  }
  return true;
}

namespace {

// The number of continuation bytes that a lead byte announces and its bits of the code point;
// -1 for a byte that cannot lead.
int DecodeLead(uint8_t lead, uint32_t& codePoint) {
  if (lead < 0x80) {
    codePoint = lead;
    return 0;
  }
  if (lead >= 0xC0 && lead <= 0xDF) {
    codePoint = lead & 0x1F;
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    codePoint = lead & 0x0F;
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF7) {
    codePoint = lead & 0x07;
    return 3;
  }
  return -1;
}

}  // namespace

bool Utf8ToWide(const uint8_t* source, wchar_t* destination, uint64_t capacity) {
  if (capacity == 0) return false;
  uint64_t room = capacity - 1;
  uint64_t out = 0;
  bool result = true;
  while (*source != 0) {
    uint32_t codePoint = 0;
    const int continuation = DecodeLead(*source, codePoint);
    bool wellFormed = continuation >= 0;
    for (int k = 1; wellFormed && k <= continuation; ++k) {
      uint8_t next = source[k];  // the terminator is no continuation byte, so this stays inside
      wellFormed = (next & 0xC0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (!wellFormed) {
      destination[out] = 0;
      return false;
    }
    source += continuation + 1;
    if (codePoint <= 0xFFFF) {
      if (room < 1) break;
      destination[out++] = static_cast<wchar_t>(codePoint);
      room -= 1;
    } else if (codePoint <= 0x10FFFF) {
      if (room < 2) break;
      codePoint -= 0x10000;
      destination[out++] = static_cast<wchar_t>(0xD800 + (codePoint >> 10));
      destination[out++] = static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
      room -= 2;
    } else {
      result = false;  // beyond UTF-16: dropped
    }
  }
  destination[out] = 0;
  return result;
}

bool AnsiToWide(const uint8_t* source, wchar_t* destination, uint64_t capacity) {
  if (capacity == 0) return false;  // a zero size would only ask for the needed size
  destination[0] = 0;
  int size = capacity > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  int converted = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(source), -1, destination, size);
  destination[capacity - 1] = 0;
  return converted != 0;
}
