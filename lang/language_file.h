#pragma once
// The language file uninstall.lng: its messages section in memory, looked up by a CRC-32 key
// of the English text, its kind and, for dialog texts, the dialog's name.
#include <cstdint>

#include "core/dyn_array.h"

enum TextKind { MessageKind = 0, DialogKind = 1 };

class FileHandle;

// The form the marker is found in decides how the messages section is read.
enum class SectionForm { None, SingleByte, Utf16 };

// A marker is looked for where it begins within the first 2,093,056 bytes: the reach of 256
// blocks of 8192 bytes that step back 16 bytes each, which language files have always had.
constexpr int64_t kMarkerReach = 256 * (8192 - 16);

// The file position of the marker, as the program finds it when it loads a language file (the
// translator's kit asks the same); None when it is not within kMarkerReach or the file cannot
// be read.
SectionForm FindMessagesMarker(FileHandle& file, int64_t* position);

struct LanguageTable {
  wchar_t* text = nullptr;  // the unescaped messages section; null while nothing is loaded
  uint64_t length = 0;
  DynArray<uint64_t> lineIndex;  // offsets of the record lines, sorted by their first 8 units
  bool rightToLeft = false;

  LanguageTable() = default;
  ~LanguageTable();
  LanguageTable(const LanguageTable&) = delete;
  LanguageTable& operator=(const LanguageTable&) = delete;
};

extern LanguageTable languageTable;  // the process-wide table

void ReadMessagesSection(LanguageTable& table, const wchar_t* fileName);
bool IsLanguageFileLoaded(const LanguageTable& table);
void FreeLanguageTable(LanguageTable& table);  // back to the empty table

// The destination receives the translation, or the source when there is none; source and
// destination may be the same buffer. context is a dialog name, or null.
void Translate(const LanguageTable& table, const wchar_t* source, wchar_t* destination, int capacity,
               TextKind kind, const wchar_t* context);
bool GetDialogScale(const LanguageTable& table, const wchar_t* dialogName, int* widthPercent,
                    int* heightPercent);
const wchar_t* FindKey(const LanguageTable& table, const wchar_t* key /* 8 units */);
void TranslationKey(TextKind kind, const wchar_t* context, const wchar_t* text, wchar_t* key /* 10 units */);
