#include "integration/new_archive_templates.h"

#include <cstdio>
#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "settings/registry_settings.h"
#include "integration/installation_memory.h"
#include "integration/integration_options.h"
#include "core/product_paths.h"

namespace {

// Empty archives for the shell's New menu. The first byte of each is zero in the image and
// set just before a template is written, so the program's image holds neither signature whole.
unsigned char kvxTemplate[24] = {
    0x00, 'v',  'x',  '!',  0x1A, 0x07, 0x01, 0x00,  // signature
    0xC1, 0xDF, 0x5F, 0x56, 0x03, 0x01, 0x04, 0x00,  // main archive header
    0x1D, 0x77, 0x56, 0x51, 0x03, 0x05, 0x04, 0x00,  // end of archive
};
// End of central directory of an empty ZIP archive.
unsigned char zipTemplate[22] = {0x00, 'K', 0x05, 0x06};

constexpr int kKeyCapacity = 512;
constexpr int kNullFileCapacity = 10;

// What setup remembers of an entry: the short form that earlier versions save and read, whether
// the ShellNew key existed (its absence marks a setup by an earlier version), and the key's
// values whole (installation_memory.h).
constexpr wchar_t kFileNameValue[] = L"FileName";
constexpr wchar_t kNullFileValue[] = L"NullFile";

// HKEY_CLASSES_ROOT\<extension>\ShellNew
[[nodiscard]] bool ShellNewKey(const wchar_t* extension, wchar_t* key) {
  return CopyBounded(key, extension, kKeyCapacity) && AppendBounded(key, L"\\ShellNew", kKeyCapacity);
}

bool NamesProductTemplate(const wchar_t* fileName) {
  for (const wchar_t* name : {kKvxTemplateFileName, kZipTemplateFileName}) {
    wchar_t path[kPathCapacity];
    if (GetProductFilePath(name, path, kPathCapacity) && CompareNoCase(path, fileName) == 0) return true;
  }
  return false;
}

// A FileName value that names one of the product's templates: nobody's earlier entry.
bool IsProductTemplateValue(const wchar_t* name, const SettingValue& value) {
  if (CompareNoCase(name, kFileNameValue) != 0 || (value.type != REG_SZ && value.type != REG_EXPAND_SZ)) return false;
  wchar_t text[kPathCapacity];
  size_t units = static_cast<size_t>(value.bytes.count) / sizeof(wchar_t);
  if (units >= static_cast<size_t>(kPathCapacity)) return false;
  wmemcpy(text, reinterpret_cast<const wchar_t*>(value.bytes.data), units);
  text[units] = 0;
  return NamesProductTemplate(text);
}

void SetText(SettingValue& value, const wchar_t* text) {
  const size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
  value.type = REG_SZ;
  value.bytes.Clear();
  value.bytes.Grow(size);
  wmemcpy(reinterpret_cast<wchar_t*>(value.bytes.data), text, size / sizeof(wchar_t));
}

// The short form of the entry in the ShellNew key: its FileName, else "*" for a NullFile (of at
// most nine characters), else empty.
void ShortForm(const wchar_t* shellNew, wchar_t* saved) {
  ReadSettingText(HKEY_CLASSES_ROOT, shellNew, kFileNameValue, saved, L"", kPathCapacity);
  if (NamesProductTemplate(saved)) saved[0] = 0;
  wchar_t nullFile[kNullFileCapacity];
  bool hasNullFile = ReadSettingText(HKEY_CLASSES_ROOT, shellNew, kNullFileValue, nullFile, L"", kNullFileCapacity);
  if (saved[0] == 0 && hasNullFile) wcscpy(saved, L"*");
}

// Calls give(name, value) for each value of the earlier entry: the values saved whole or, after
// a setup by an earlier version, the FileName or the empty NullFile that the short form names.
template <typename Give>
void ForEachEarlierValue(const wchar_t* extension, Give give) {
  SettingValue value;
  if (RecallNumber(extension, kMemoryNewFileExisted, -1) >= 0) {
    StringList names;
    RecallNames(extension, kMemoryNewFileValues, names);
    while (const wchar_t* name = NextString(names)) {
      if (RecallValue(extension, kMemoryNewFileValues, name, value)) give(name, value);
    }
    return;
  }
  DynArray<wchar_t> saved;
  RecallText(extension, kMemoryNewFileShort, saved);
  if (saved.data[0] == 0) return;
  const bool nullFile = saved.data[0] == L'*';
  SetText(value, nullFile ? L"" : saved.data);
  give(nullFile ? kNullFileValue : kFileNameValue, value);
}

LONG WriteValue(const wchar_t* shellNew, const wchar_t* name, const SettingValue& value) {
  return WriteSettingValue(HKEY_CLASSES_ROOT, shellNew, name, value.type, value.bytes.data,
                           static_cast<DWORD>(value.bytes.count));
}

bool HoldsNoValue(const wchar_t* shellNew) {
  StringList names;
  return ListSettingValues(HKEY_CLASSES_ROOT, shellNew, names) && names.stringCount == 0;
}

// A ShellNew key that the product made (the extension had none) goes once it holds nothing;
// one with subkeys of its own stays. After a setup by an earlier version only a class key that
// did not exist tells.
void DeleteIfMadeAndEmpty(const wchar_t* extension, const wchar_t* shellNew, bool classKeyExisted) {
  int existed = RecallNumber(extension, kMemoryNewFileExisted, classKeyExisted ? -1 : 0);
  if (existed == 0 && HoldsNoValue(shellNew)) DeleteSettingKey(HKEY_CLASSES_ROOT, shellNew);
}

}  // namespace

bool RememberNewFileEntry(const wchar_t* extension) {
  wchar_t shellNew[kKeyCapacity];
  if (!CanRemember() || !ShellNewKey(extension, shellNew)) return false;

  // The mark goes first and comes last, so that a half-saved copy is never taken for the whole.
  ForgetValue(extension, kMemoryNewFileExisted);
  ForgetGroup(extension, kMemoryNewFileValues);
  wchar_t shortForm[kPathCapacity];
  ShortForm(shellNew, shortForm);
  bool saved = RememberText(extension, kMemoryNewFileShort, shortForm) == ERROR_SUCCESS;

  StringList names;
  const bool existed = ListSettingValues(HKEY_CLASSES_ROOT, shellNew, names);
  SettingValue value;
  while (const wchar_t* name = NextString(names)) {
    if (!ReadSettingValue(HKEY_CLASSES_ROOT, shellNew, name, value) || IsProductTemplateValue(name, value)) continue;
    saved = RememberValue(extension, kMemoryNewFileValues, name, value) == ERROR_SUCCESS && saved;
  }
  return RememberNumber(extension, kMemoryNewFileExisted, existed ? 1 : 0) == ERROR_SUCCESS && saved;
}

void InstallNewArchiveTemplate(const wchar_t* extension, bool ownFormat) {
  kvxTemplate[0] = 'K';
  zipTemplate[0] = 'P';

  wchar_t shellNew[kKeyCapacity];
  if (!ShellNewKey(extension, shellNew)) return;
  // The earlier entry, saved, makes way for the template; its release gives it back. A value
  // that was not there before the product came is not the product's to take.
  DeleteSettingValue(HKEY_CLASSES_ROOT, shellNew, kFileNameValue);
  ForEachEarlierValue(extension, [&](const wchar_t* name, const SettingValue&) {
    DeleteSettingValue(HKEY_CLASSES_ROOT, shellNew, name);
  });

  const unsigned char* bytes = ownFormat ? kvxTemplate : zipTemplate;
  size_t size = ownFormat ? sizeof(kvxTemplate) : sizeof(zipTemplate);
  wchar_t path[kPathCapacity];
  if (!GetProductFilePath(ownFormat ? kKvxTemplateFileName : kZipTemplateFileName, path, kPathCapacity)) return;

  // a file of the right size is taken as the template, whatever it holds
  DirEntry found;
  if (!FindSingle(path, found) || found.size != static_cast<int64_t>(size)) {
    UniqueStream file(OpenStreamShared(path, L"wb"));
    if (file) fwrite(bytes, 1, size, file.get());
  }
  WriteSettingText(HKEY_CLASSES_ROOT, shellNew, kFileNameValue, path);
}

void RestoreNewFileEntry(const wchar_t* extension, bool classKeyExisted) {
  wchar_t shellNew[kKeyCapacity];
  if (!ShellNewKey(extension, shellNew)) return;
  if (!classKeyExisted) {
    DeleteSettingKey(HKEY_CLASSES_ROOT, shellNew);
    return;
  }
  DeleteSettingValue(HKEY_CLASSES_ROOT, shellNew, kFileNameValue);
  ForEachEarlierValue(extension, [&](const wchar_t* name, const SettingValue& value) { WriteValue(shellNew, name, value); });
  DeleteIfMadeAndEmpty(extension, shellNew, true);
}

void ReleaseTemplateLeftover(const wchar_t* extension, bool classKeyExisted) {
  wchar_t shellNew[kKeyCapacity];
  if (!ShellNewKey(extension, shellNew)) return;
  wchar_t fileName[kPathCapacity];
  if (!ReadSettingText(HKEY_CLASSES_ROOT, shellNew, kFileNameValue, fileName, L"", kPathCapacity) ||
      !NamesProductTemplate(fileName))
    return;
  DeleteSettingValue(HKEY_CLASSES_ROOT, shellNew, kFileNameValue);
  if (!HoldsNoValue(shellNew)) return;  // an entry of the new owner's
  ForEachEarlierValue(extension, [&](const wchar_t* name, const SettingValue& value) { WriteValue(shellNew, name, value); });
  DeleteIfMadeAndEmpty(extension, shellNew, classKeyExisted);
}
