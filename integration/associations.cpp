#include "integration/associations.h"

#include <shlobj.h>

#include <cwchar>
#include <initializer_list>

#include "core/path_string.h"
#include "core/product_names.h"
#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "integration/new_archive_templates.h"
#include "integration/shell_notify.h"
#include "core/product_paths.h"
#include "program/res/resource_ids.h"

namespace {

constexpr int kCommandCapacity = 2080;
constexpr int kKeyCapacity = 512;
constexpr unsigned kVolumesAssociated = 30;  // .k00 to .k29 point at the product
constexpr unsigned kVolumesReleased = 100;   // .k00 to .k99 are given back

// <id>\<sub> in HKEY_CLASSES_ROOT
void WriteIdValue(const wchar_t* id, const wchar_t* sub, const wchar_t* text) {
  wchar_t key[kKeyCapacity];
  CopyBounded(key, id, kKeyCapacity);
  AppendBounded(key, sub, kKeyCapacity);
  WriteSettingText(HKEY_CLASSES_ROOT, key, L"", text);
}

// <id>\DefaultIcon, only when it is empty: an icon set by the user or a theme stays
void WriteIconIfEmpty(const wchar_t* id, const wchar_t* icon) {
  wchar_t key[kKeyCapacity];
  CopyBounded(key, id, kKeyCapacity);
  AppendBounded(key, L"\\DefaultIcon", kKeyCapacity);
  wchar_t present[kPathCapacity];
  ReadSettingText(HKEY_CLASSES_ROOT, key, L"", present, L"", kPathCapacity);
  if (present[0] == 0) WriteSettingText(HKEY_CLASSES_ROOT, key, L"", icon);
}

bool IsProductId(const wchar_t* id) {
  return CompareNoCase(id, kArchiveProgramId) == 0 || CompareNoCase(id, kZipProgramId) == 0;
}

void Associate(const wchar_t* extension, const ExtensionChoice& choice) {
  const bool ownFormat = choice.format == ArchiveFormat::Own;
  const bool zip = choice.format == ArchiveFormat::Zip;
  // remembered only when the product takes the extension over, so that what was saved the
  // first time survives any number of setups
  if (!IsOwnAssociation(extension)) {
    // read and remembered whole: the earlier owner comes back as it was, however long
    DynArray<wchar_t> present;
    ReadSettingTextWhole(HKEY_CLASSES_ROOT, extension, L"", present);
    wchar_t remembered[kKeyCapacity];
    ExtensionSettingKey(extension, remembered, kKeyCapacity);
    WriteSettingInt(remembered, L"Exist", SettingKeyExists(HKEY_CLASSES_ROOT, extension) ? 1 : 0);
    WriteSettingText(remembered, L"Type", present.data);
    RememberNewFileEntry(extension);
  }
  WriteSettingText(HKEY_CLASSES_ROOT, extension, L"", zip ? kZipProgramId : kArchiveProgramId);
  if (ownFormat) {
    for (unsigned n = 0; n < kVolumesAssociated; ++n) {
      wchar_t volume[16];
      swprintf(volume, 16, L".k%02u", n);
      WriteSettingText(HKEY_CLASSES_ROOT, volume, L"", kArchiveProgramId);
    }
  }
  if (choice.shellExtension && (ownFormat || zip)) InstallNewArchiveTemplate(extension, ownFormat);
}

void Release(const wchar_t* extension, bool ownFormat) {
  // an extension that another program owns now is not touched, nor are the volume names
  if (!IsOwnAssociation(extension)) return;
  wchar_t remembered[kKeyCapacity];
  ExtensionSettingKey(extension, remembered, kKeyCapacity);
  bool existed = ReadSettingInt(remembered, L"Exist", 1) != 0;
  DynArray<wchar_t> rememberedType;
  ReadSettingTextWhole(remembered, L"Type", rememberedType);
  wchar_t* type = rememberedType.data;
  if (IsProductId(type)) type[0] = 0;  // the product is never its own predecessor

  if (existed) {
    WriteSettingText(HKEY_CLASSES_ROOT, extension, L"", type);
    RestoreNewFileEntry(extension, true);
  } else {
    RestoreNewFileEntry(extension, false);
    // the emptied value stays when other subkeys keep the class key
    WriteSettingText(HKEY_CLASSES_ROOT, extension, L"", L"");
    DeleteSettingKey(HKEY_CLASSES_ROOT, extension);
  }
  if (ownFormat) {
    for (int n = 0; n < static_cast<int>(kVolumesReleased); ++n) {
      wchar_t volume[16];
      swprintf(volume, 16, L".k%02d", n);
      if (existed && type[0] != 0) {
        WriteSettingText(HKEY_CLASSES_ROOT, volume, L"", type);
      } else {
        DeleteSettingKey(HKEY_CLASSES_ROOT, volume);
      }
    }
  }
}

}  // namespace

bool RegisterProgramIds() {
  wchar_t archiver[kPathCapacity];
  if (!GetProductFilePath(kArchiverFileName, archiver, kPathCapacity)) return false;
  wchar_t command[kCommandCapacity];
  swprintf(command, kCommandCapacity, L"\"%ls\" \"%%1\"", archiver);
  wchar_t archiveIcon[kCommandCapacity];
  swprintf(archiveIcon, kCommandCapacity, L"%ls,0", archiver);
  wchar_t revIcon[kCommandCapacity];
  swprintf(revIcon, kCommandCapacity, L"%ls,1", archiver);

  // the first write tells whether the class root lets us register at all
  if (WriteSettingText(HKEY_CLASSES_ROOT, kArchiveProgramId, L"", MessageText(IDS_TYPE_ARCHIVE)) == ERROR_ACCESS_DENIED) {
    return false;
  }
  WriteIdValue(kArchiveProgramId, L"\\shell\\open\\command", command);
  WriteIconIfEmpty(kArchiveProgramId, archiveIcon);

  WriteSettingText(HKEY_CLASSES_ROOT, kZipProgramId, L"", MessageText(IDS_TYPE_ZIP));
  WriteIdValue(kZipProgramId, L"\\shell\\open\\command", command);
  WriteIconIfEmpty(kZipProgramId, archiveIcon);

  WriteSettingText(HKEY_CLASSES_ROOT, kRevExtension, L"", kRevProgramId);
  WriteSettingText(HKEY_CLASSES_ROOT, kRevProgramId, L"", MessageText(IDS_TYPE_REV));
  WriteIdValue(kRevProgramId, L"\\shell\\open\\command", command);
  WriteIconIfEmpty(kRevProgramId, revIcon);

  NotifyAssociationsChanged(SHCNF_IDLIST);
  return true;
}

void ApplyArchiveTypes(const IntegrationOptions& options) {
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    ForEachArchiveExtension(row, [&](const wchar_t* extension) {
      const ArchiveFormat format =
          row == kOwnFormatRow ? ArchiveFormat::Own : row == kZipRow ? ArchiveFormat::Zip : ArchiveFormat::Other;
      ApplyExtension(extension, ExtensionChoice{options.associate[row], options.shellExtension, format});
    });
  }
}

void ApplyExtension(const wchar_t* extension, const ExtensionChoice& choice) {
  // With the registry switched off no class key changes, and what the class root seems to
  // hold then (nothing) must not overwrite the earlier owner remembered by a real setup.
  if (!IsRegistryIntegrationOn()) return;
  if (choice.associate) {
    Associate(extension, choice);
  } else {
    Release(extension, choice.format == ArchiveFormat::Own);
  }
}

void RemoveProgramIds() {
  for (const wchar_t* key : {kArchiveProgramId, kZipProgramId, kRevProgramId, kRevExtension}) DeleteSettingTree(HKEY_CLASSES_ROOT, key);
}
