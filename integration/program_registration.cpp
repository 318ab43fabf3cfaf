#include "integration/program_registration.h"

#include <windows.h>

#include <cwchar>

#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "lang/language_select.h"
#include "lang/resource_ids.h"
#include "settings/registry_settings.h"

namespace {

// The installed-programs entry's texts: a quoted program path and its switch, or the name.
constexpr int kEntryCapacity = kPathCapacity + 100;

// HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Kolvex.exe in the current view
void WriteAppPathsKey(const wchar_t* archiver, const wchar_t* folder) {
  WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"", archiver);
  WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"Path", folder);
}

// What the list of installed programs shows: name, version, publisher.
void WriteEntryIdentity() {
  wchar_t text[kEntryCapacity];
  CopyCutToFit(text, kProductDisplayName, kEntryCapacity);
  AppendVersionText(text, kEntryCapacity);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayName", text);
  swprintf(text, kEntryCapacity, L"%d.%02d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayVersion", text);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"VersionMajor", kVersionMajor);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"VersionMinor", kVersionMinor);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"Publisher", kPublisher);
}

// Where the product lives and how it is removed, by the list or by a deployment tool.
void WriteEntryLocation(const wchar_t* program) {
  wchar_t text[kEntryCapacity];
  // quoted: an unquoted path with blanks could start a planted program such as D:\My.exe
  swprintf(text, kEntryCapacity, L"\"%ls\"", program);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"UninstallString", text);
  swprintf(text, kEntryCapacity, L"\"%ls\" -s", program);
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"QuietUninstallString", text);

  if (CopyBounded(text, program, kEntryCapacity) && ReplaceNamePart(text, kArchiverFileName, kEntryCapacity))
    WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayIcon", text);

  wchar_t folder[kPathCapacity];
  if (GetProductFolder(folder, kPathCapacity) && EnsureTrailingBackslash(folder, kPathCapacity)) {
    WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"InstallLocation", folder);
  }
}

}  // namespace

bool RegisterAppPaths() {
  wchar_t archiver[kPathCapacity];
  wchar_t folder[kPathCapacity];
  if (!GetProductFilePath(kArchiverFileName, archiver, kPathCapacity) || !GetProductFolder(folder, kPathCapacity))
    return false;
  // the first write tells whether this machine lets us register at all
  if (WriteSettingText(HKEY_LOCAL_MACHINE, kAppPathsKey, L"", archiver) == ERROR_ACCESS_DENIED) return false;
  WriteSettingText(HKEY_LOCAL_MACHINE, L"", L"exe64", archiver);
  WriteAppPathsKey(archiver, folder);
  // 32-bit programs look the archiver up in their own view
  ScopedRegistryView view32(KEY_WOW64_32KEY);
  WriteAppPathsKey(archiver, folder);
  return true;
}

void AppendVersionText(wchar_t* buffer, int capacity) {
  if (buffer[0]) AppendCutToFit(buffer, L" ", capacity);
  wchar_t number[32];
  swprintf(number, 32, L"%d.%02d", kVersionMajor, kVersionMinor);
  AppendCutToFit(buffer, number, capacity);
  // the resource texts are appended, never used as formats
  AppendCutToFit(buffer, L" ", capacity);
  AppendCutToFit(buffer, MessageText(IDS_VERSION_WORD), capacity);
  swprintf(number, 32, L" %d", kVersionBuild);
  AppendCutToFit(buffer, number, capacity);
  AppendCutToFit(buffer, L" (", capacity);
  AppendCutToFit(buffer, MessageText(IDS_VERSION_NOTE), capacity);
  AppendCutToFit(buffer, L")", capacity);
}

void WriteUninstallEntry(int64_t estimatedKilobytes) {
  wchar_t program[kPathCapacity];
  if (!GetProgramPath(program, kPathCapacity)) return;
  WriteEntryIdentity();
  WriteEntryLocation(program);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"NoModify", 1);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"NoRepair", 1);
  WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"Language", 0);
  if (estimatedKilobytes >= 0) {
    WriteSettingInt(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"EstimatedSize", static_cast<int32_t>(estimatedKilobytes));
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[16];
  swprintf(date, 16, L"%04u%02u%02u", static_cast<unsigned>(now.wYear), static_cast<unsigned>(now.wMonth),
           static_cast<unsigned>(now.wDay));
  WriteSettingText(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"InstallDate", date);
}

void RemoveProgramRegistration() {
  DeleteSettingKey(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
  DeleteSettingKey(HKEY_LOCAL_MACHINE, kAppPathsKey);
  // the copy that 32-bit programs read; nothing of the product may stay behind
  DeleteSettingKeyInView(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_WOW64_32KEY);
}
