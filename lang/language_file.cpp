#include "lang/language_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/file_handle.h"
#include "core/path_string.h"
#include "core/product_paths.h"
#include "lang/crc32.h"

LanguageTable languageTable;

namespace {

constexpr wchar_t kLineBreak = 12;  // form feed: the line separator once the section is unescaped
constexpr uint32_t kBlockSize = 8192;
// Blocks overlap by this much, so that a marker in either form that begins near a block's end
// is examined whole in the next block.
constexpr uint32_t kBlockOverlap = 32;
constexpr uint32_t kSectionBytes = 524288;
constexpr uint64_t kSectionUnits = 262144;
constexpr int kAnsiCapacity = 4096;
constexpr int kKeyUnits = 8;

// "**" followed by the first 11 characters of "*messages***".
constexpr char kMarker[] = "***messages**";
constexpr int kMarkerLength = 13;
static_assert(sizeof kMarker == kMarkerLength + 1, "marker length");

bool IsSingleByteMarker(const unsigned char* p) { return std::memcmp(p, kMarker, kMarkerLength) == 0; }

bool IsUtf16Marker(const unsigned char* p) {
  for (int i = 0; i < kMarkerLength; ++i)
    if (p[2 * i] != static_cast<unsigned char>(kMarker[i]) || p[2 * i + 1] != 0) return false;
  return true;
}

// The file position of the marker and the section's encoding; None when the marker is not in
// the first blocks of the file or the file cannot be read.
SectionForm FindMarker(FileHandle& file, int64_t* position) {
  unsigned char block[kBlockSize];
  for (int64_t blockStart = 0; blockStart < kMarkerReach;) {
    file.Seek(blockStart);
    const int32_t n = file.Read(block, kBlockSize);
    if (n <= 0) return SectionForm::None;
    const uint32_t count = static_cast<uint32_t>(n);
    const int64_t left = kMarkerReach - blockStart;
    const uint32_t starts = left < static_cast<int64_t>(count) ? static_cast<uint32_t>(left) : count;
    for (uint32_t j = 0; j < starts && j + kMarkerLength <= count; ++j) {
      if (block[j] != '*') continue;
      if (IsSingleByteMarker(block + j)) {
        *position = blockStart + j;
        return SectionForm::SingleByte;
      }
      if (j + 2 * kMarkerLength <= count && IsUtf16Marker(block + j)) {
        *position = blockStart + j;
        return SectionForm::Utf16;
      }
    }
    if (count < kBlockSize) return SectionForm::None;  // the end of the file
    blockStart += count - kBlockOverlap;
  }
  return SectionForm::None;
}

// Reads until count bytes are in or the file ends; -1 when a read fails.
int64_t ReadFully(FileHandle& file, unsigned char* buffer, uint32_t count) {
  uint32_t total = 0;
  while (total < count) {
    const int32_t n = file.Read(buffer + total, count - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  return total;
}

// The section as UTF-16 text, terminated; null when it cannot be read or allocated.
wchar_t* ReadSection(FileHandle& file, int64_t position, SectionForm form) {
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(kSectionBytes + 2));
  if (!bytes) return nullptr;
  file.Seek(position);
  const int64_t read = ReadFully(file, bytes, kSectionBytes);
  if (read < 0) {
    std::free(bytes);
    return nullptr;
  }
  if (form == SectionForm::Utf16) {
    wchar_t* text = reinterpret_cast<wchar_t*>(bytes);
    text[read / 2] = 0;
    return text;
  }
  bytes[read] = 0;
  wchar_t* text = static_cast<wchar_t*>(std::malloc(2 * static_cast<size_t>(read) + 2));
  if (!text) {
    std::free(bytes);
    return nullptr;
  }
  const int units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes),
                                        static_cast<int>(read), text, static_cast<int>(read) + 1);
  text[units > 0 ? units : 0] = 0;
  std::free(bytes);
  return text;
}

// Applies the file's escapes in place and turns the file's own line breaks into form feeds;
// returns the new length.
uint64_t Unescape(wchar_t* text) {
  wchar_t* out = text;
  const wchar_t* in = text;
  while (*in) {
    wchar_t c = *in++;
    if (c == L'\\') {
      switch (*in) {
        case L'"': c = L'"'; ++in; break;
        case L'\\': c = L'\\'; ++in; break;
        case L'n': c = 10; ++in; break;
        case L'r': c = 13; ++in; break;
        case L't': c = 9; ++in; break;
        default: break;  // a lone backslash stays; what follows is read normally
      }
    } else if (c == 13 || c == 10) {
      c = kLineBreak;
    }
    *out++ = c;
  }
  *out = 0;
  return static_cast<uint64_t>(out - text);
}

// wcsncmp over the 8 key units, written out: the sort and the search must agree on the order,
// and the lookup runs for every text shown.
inline int CompareKeys(const wchar_t* a, const wchar_t* b) {
  for (int i = 0; i < kKeyUnits; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

void BuildLineIndex(LanguageTable& table) {
  const wchar_t* text = table.text;
  // a line needs its key and at least one unit after it; the first line is the marker's
  for (uint64_t l = 1; l + kKeyUnits < table.length; ++l)
    if (text[l - 1] == kLineBreak && text[l] != kLineBreak) table.lineIndex.Push(l);
  std::sort(table.lineIndex.data, table.lineIndex.data + table.lineIndex.count,
            [text](uint64_t a, uint64_t b) { return CompareKeys(text + a, text + b) < 0; });
}

// Continues the CRC over the ANSI form of text; false when it does not fit 4095 bytes.
bool CrcOverAnsi(uint32_t* crc, const wchar_t* text) {
  if (!text[0]) return true;
  char ansi[kAnsiCapacity];
  // Every ANSI code page keeps ASCII as it is: most texts need no conversion call.
  int length = 0;
  while (length < kAnsiCapacity - 1 && text[length] != 0 && text[length] < 0x80) {
    ansi[length] = static_cast<char>(text[length]);
    ++length;
  }
  if (text[length] == 0) {
    *crc = Crc32Update(*crc, ansi, static_cast<size_t>(length));
    return true;
  }
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, kAnsiCapacity - 1, nullptr, nullptr);
  // a text too long for the buffer would hash as some other, shorter text
  if (bytes <= 0) return false;
  ansi[kAnsiCapacity - 1] = 0;
  *crc = Crc32Update(*crc, ansi, static_cast<size_t>(bytes - 1));
  return true;
}

bool ComputeKey(TextKind kind, const wchar_t* context, const wchar_t* text, wchar_t* key) {
  const unsigned char kindByte = kind == DialogKind ? '$' : 's';
  uint32_t crc = Crc32Update(0xFFFFFFFFu, &kindByte, 1);
  if (context && !CrcOverAnsi(&crc, context)) return false;
  if (!CrcOverAnsi(&crc, text)) return false;
  crc = ~crc;
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (int i = kKeyUnits - 1; i >= 0; --i) {
    key[i] = kHex[crc & 0xF];
    crc >>= 4;
  }
  key[kKeyUnits] = 0;
  return true;
}

// Copies at most capacity - 1 units; source and destination may be the same buffer.
void CopySource(const wchar_t* source, wchar_t* destination, int capacity) {
  if (source == destination) return;
  size_t length = std::wcslen(source);
  if (length > static_cast<size_t>(capacity - 1)) length = static_cast<size_t>(capacity - 1);
  std::memmove(destination, source, length * sizeof(wchar_t));
  destination[length] = 0;
}

}  // namespace

SectionForm FindMessagesMarker(FileHandle& file, int64_t* position) { return FindMarker(file, position); }

LanguageTable::~LanguageTable() { std::free(text); }

bool IsLanguageFileLoaded(const LanguageTable& table) { return table.text != nullptr; }

void FreeLanguageTable(LanguageTable& table) {
  std::free(table.text);
  table.text = nullptr;
  table.length = 0;
  table.lineIndex.Clear();
  table.rightToLeft = false;
}

void ReadMessagesSection(LanguageTable& table, const wchar_t* fileName) {
  FreeLanguageTable(table);
  wchar_t path[kPathCapacity];
  if (!std::wcschr(fileName, L'\\')) {
    // a bare name is a file beside the program
    if (!GetProductFilePath(fileName, path, kPathCapacity)) return;
  } else if (!CopyBounded(path, fileName, kPathCapacity)) {
    return;
  }

  FileHandle file;
  if (!file.Open(path, FileHandle::ShareWrite)) return;
  int64_t position = 0;
  const SectionForm form = FindMarker(file, &position);
  if (form == SectionForm::None) return;
  wchar_t* text = ReadSection(file, position, form);
  file.Close();
  if (!text) return;
  if (text[0] && std::wcslen(text) > kSectionUnits) text[kSectionUnits] = 0;

  table.text = text;
  table.length = Unescape(text);
  BuildLineIndex(table);
}

const wchar_t* FindKey(const LanguageTable& table, const wchar_t* key) {
  if (!table.text) return nullptr;
  const uint64_t* lines = table.lineIndex.data;
  uint64_t low = 0;
  uint64_t high = table.lineIndex.count;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    const wchar_t* line = table.text + lines[middle];
    const int order = CompareKeys(key, line);
    if (order == 0) return line;
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return nullptr;
}

void TranslationKey(TextKind kind, const wchar_t* context, const wchar_t* text, wchar_t* key) {
  if (!ComputeKey(kind, context, text, key)) key[0] = 0;
}

void Translate(const LanguageTable& table, const wchar_t* source, wchar_t* destination, int capacity,
               TextKind kind, const wchar_t* context) {
  if (capacity < 1) return;
  wchar_t key[kKeyUnits + 2];
  const wchar_t* line = nullptr;
  if (table.text && ComputeKey(kind, context, source, key)) line = FindKey(table, key);
  // a key with nothing after it on its line is no record: the English text stays
  if (!line || line[kKeyUnits] == kLineBreak || line[kKeyUnits] == 0) {
    CopySource(source, destination, capacity);
    return;
  }
  const wchar_t* value = line + kKeyUnits + 1;
  if (*value == L'"') ++value;

  const wchar_t* end = table.text + table.length;
  const wchar_t* lineEnd = std::wmemchr(value, kLineBreak, static_cast<size_t>(end - value));
  uint64_t amount = lineEnd ? static_cast<uint64_t>(lineEnd - value) : 255;
  if (amount > static_cast<uint64_t>(capacity - 1)) amount = static_cast<uint64_t>(capacity - 1);

  uint64_t copied = 0;
  while (copied < amount && value[copied]) {
    destination[copied] = value[copied];
    ++copied;
  }
  destination[copied] = 0;
  wchar_t* lastQuote = std::wcsrchr(destination, L'"');
  if (lastQuote) *lastQuote = 0;
}

namespace {

// A size record's number, held within the range of int: a translation may write any number,
// and one beyond it must not wrap into another (Scale keeps the products in window range).
int PercentOf(const wchar_t* text) {
  const int64_t number = ParseDecimal(text);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int>(number);
}

}  // namespace

bool GetDialogScale(const LanguageTable& table, const wchar_t* dialogName, int* widthPercent,
                    int* heightPercent) {
  wchar_t value[512];
  Translate(table, L"", value, 512, DialogKind, dialogName);
  int width = 100;
  int height = 100;
  wchar_t* star = std::wcschr(value, L'*');
  if (star) {
    *star = 0;
    width = PercentOf(value);
    height = PercentOf(star + 1);
  }
  if (widthPercent) *widthPercent = width;
  if (heightPercent) *heightPercent = height;
  return !(width == 100 && height == 100);
}
