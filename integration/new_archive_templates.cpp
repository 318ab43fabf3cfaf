#include "integration/new_archive_templates.h"

#include <cstdio>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "settings/registry_settings.h"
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

// HKEY_CLASSES_ROOT\<extension>\ShellNew
void ShellNewKey(const wchar_t* extension, wchar_t* key) {
  CopyBounded(key, extension, kKeyCapacity);
  AppendBounded(key, L"\\ShellNew", kKeyCapacity);
}

}  // namespace

void RememberNewFileEntry(const wchar_t* extension) {
  wchar_t shellNew[kKeyCapacity];
  ShellNewKey(extension, shellNew);
  wchar_t fileName[kPathCapacity];
  ReadSettingText(HKEY_CLASSES_ROOT, shellNew, L"FileName", fileName, L"", kPathCapacity);
  wchar_t nullFile[kNullFileCapacity];
  bool hasNullFile = ReadSettingText(HKEY_CLASSES_ROOT, shellNew, L"NullFile", nullFile, L"", kNullFileCapacity);

  wchar_t saved[kKeyCapacity];
  ExtensionSettingKey(extension, saved, kKeyCapacity);
  WriteSettingText(saved, L"ShellNew", fileName[0] ? fileName : hasNullFile ? L"*" : L"");
}

void InstallNewArchiveTemplate(const wchar_t* extension, bool ownFormat) {
  kvxTemplate[0] = 'K';
  zipTemplate[0] = 'P';

  wchar_t shellNew[kKeyCapacity];
  ShellNewKey(extension, shellNew);
  DeleteSettingKey(HKEY_CLASSES_ROOT, shellNew);  // with every other value it held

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
  WriteSettingText(HKEY_CLASSES_ROOT, shellNew, L"FileName", path);
}

void RestoreNewFileEntry(const wchar_t* extension, bool classKeyExisted) {
  wchar_t shellNew[kKeyCapacity];
  ShellNewKey(extension, shellNew);
  if (!classKeyExisted) {
    DeleteSettingKey(HKEY_CLASSES_ROOT, shellNew);
    return;
  }
  wchar_t savedKey[kKeyCapacity];
  ExtensionSettingKey(extension, savedKey, kKeyCapacity);
  wchar_t saved[kPathCapacity];
  ReadSettingText(savedKey, L"ShellNew", saved, L"", kPathCapacity);
  DeleteSettingValue(HKEY_CLASSES_ROOT, shellNew, L"FileName");
  if (saved[0] == 0) return;
  if (saved[0] == L'*') {
    WriteSettingText(HKEY_CLASSES_ROOT, shellNew, L"NullFile", L"");
  } else {
    WriteSettingText(HKEY_CLASSES_ROOT, shellNew, L"FileName", saved);
  }
}
