#include "integration/program_registration.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "lang/language_select.h"
#include "settings/registry_settings.h"
#include "core/product_paths.h"
#include "program/res/resource_ids.h"

namespace {

constexpr wchar_t kAppPathsKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
constexpr wchar_t kUninstallKey[] =
    L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver";
constexpr wchar_t kArchiverName[] = L"Kolvex.exe";
constexpr wchar_t kFileListName[] = L"Uninstall.lst";
constexpr wchar_t kPublisher[] = L"Orbelan GmbH";

constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 60;
constexpr int kVersionBuild = 4;

constexpr int kEntryCapacity = 2148;  // the installed-programs entry's text buffer

}  // namespace

bool RegisterAppPaths() {
  wchar_t archiver[kPathCapacity];
  if (!GetProductFilePath(kArchiverName, archiver, kPathCapacity)) return false;
  // the first write tells whether this machine lets us register at all
  if (WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"", archiver) == ERROR_ACCESS_DENIED) return false;
  WriteSettingText(HKEY_LOCAL_MACHINE, L"", L"exe64", archiver);

  wchar_t folder[kPathCapacity];
  CopyBounded(folder, archiver, kPathCapacity);
  RemoveNamePart(folder);  // a drive root keeps its backslash
  WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"Path", folder);

  // 32-bit programs look the archiver up in their own view
  SetRegistryView(KEY_WOW64_32KEY);
  WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"", archiver);
  WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"Path", folder);
  SetRegistryView(0);
  return true;
}

void AppendVersionText(wchar_t* buffer, int capacity) {
  if (buffer[0]) AppendBounded(buffer, L" ", capacity);
  wchar_t number[32];
  swprintf(number, 32, L"%d.%02d", kVersionMajor, kVersionMinor);
  AppendBounded(buffer, number, capacity);
  // the resource texts are appended, never used as formats
  AppendBounded(buffer, L" ", capacity);
  AppendBounded(buffer, MessageText(IDS_VERSION_WORD), capacity);
  swprintf(number, 32, L" %d", kVersionBuild);
  AppendBounded(buffer, number, capacity);
  AppendBounded(buffer, L" (", capacity);
  AppendBounded(buffer, MessageText(IDS_VERSION_NOTE), capacity);
  AppendBounded(buffer, L")", capacity);
}

void WriteUninstallEntry(int64_t estimatedKilobytes) {
  wchar_t program[kPathCapacity];
  if (!GetProgramPath(program, kPathCapacity)) return;

  wchar_t text[kEntryCapacity];
  CopyBounded(text, L"Kolvex", kEntryCapacity);
  AppendVersionText(text, kEntryCapacity);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", text);

  swprintf(text, kEntryCapacity, L"%d.%02d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", text);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"VersionMajor", kVersionMajor);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"VersionMinor", kVersionMinor);

  // quoted: an unquoted path with blanks could start a planted program such as D:\My.exe
  swprintf(text, kEntryCapacity, L"\"%ls\"", program);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", text);

  CopyBounded(text, program, kEntryCapacity);
  ReplaceNamePart(text, kArchiverName, kEntryCapacity);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon", text);

  wchar_t folder[kPathCapacity];
  CopyBounded(folder, program, kPathCapacity);
  *NamePart(folder) = 0;  // keeps the separator
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", folder);

  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"NoModify", 1);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"NoRepair", 1);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"Language", 0);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher", kPublisher);

  // what the system's list and deployment tools expect besides
  swprintf(text, kEntryCapacity, L"\"%ls\" -s", program);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString", text);
  if (estimatedKilobytes >= 0) {
    WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize", static_cast<int32_t>(estimatedKilobytes));
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  swprintf(text, kEntryCapacity, L"%04u%02u%02u", static_cast<unsigned>(now.wYear),
           static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallDate", text);
}

void RemoveProgramRegistration() {
  DeleteSettingKey(HKEY_LOCAL_MACHINE, kUninstallKey);
  DeleteSettingKey(HKEY_LOCAL_MACHINE, kAppPathsKey);
  // the copy that 32-bit programs read; nothing of the product may stay behind
  DeleteSettingKeyInView(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_WOW64_32KEY);
}
