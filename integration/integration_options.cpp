#include "integration/integration_options.h"

#include <cwchar>
#include <initializer_list>

#include "core/path_string.h"
#include "core/product_names.h"
#include "settings/registry_settings.h"

namespace {

constexpr int kJarRow = 12;
constexpr int kIsoRow = 13;
constexpr int kInitDigitLimit = 20;  // digits an A of the init text takes at most
constexpr int kOwnerCapacity = 80;   // longer class-key values read as empty

constexpr wchar_t kSetupKey[] = L"Setup";
constexpr wchar_t kLinksKey[] = L"Setup\\Links";

}  // namespace

void VolumeName(unsigned n, wchar_t* name) { swprintf(name, 8, L".k%02u", n % 100); }

bool ExtensionSettingKey(const wchar_t* extension, wchar_t* key, int capacity) {
  return CopyBounded(key, L"Setup\\", capacity) && AppendBounded(key, extension, capacity);
}

void LoadIntegrationOptions(IntegrationOptions& options) {
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    wchar_t key[64];
    if (!ExtensionSettingKey(ArchiveTypeTable[row].keyExtension, key, 64)) continue;
    options.associate[row] = ReadSettingInt(key, L"Set", 1) != 0;
  }
  // .jar is offered only while the product already owns it, and .iso not while another
  // program owns it, whatever was stored
  for (int row : {kJarRow, kIsoRow}) {
    const wchar_t* extension = ArchiveTypeTable[row].keyExtension;
    if (IsOwnAssociation(extension)) continue;
    // read whole: an owner too long for the ownership test is another program's all the same
    DynArray<wchar_t> owner;
    ReadSettingTextWhole(HKEY_CLASSES_ROOT, extension, L"", owner);
    if (owner.data[0] != 0 || row == kJarRow) options.associate[row] = false;
  }
  options.desktopLink = ReadSettingInt(kLinksKey, L"Desktop", 0) != 0;
  options.startMenuLink = ReadSettingInt(kLinksKey, L"StartMenu", 0) != 0;
  options.programGroup = ReadSettingInt(kLinksKey, L"Programs", 1) != 0;
  options.shellExtension = ReadSettingInt(kSetupKey, L"ShellExt", 1) != 0;
  options.cascadedMenu = ReadSettingInt(kSetupKey, L"CascadedMenu", 0) != 0;
  options.menuIcons = ReadSettingInt(kSetupKey, L"MenuIcons", 1) != 0;
}

void SaveIntegrationOptions(const IntegrationOptions& options) {
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    wchar_t key[64];
    if (!ExtensionSettingKey(ArchiveTypeTable[row].keyExtension, key, 64)) continue;
    WriteSettingInt(key, L"Set", options.associate[row] ? 1 : 0);
  }
  WriteSettingInt(kLinksKey, L"Desktop", options.desktopLink ? 1 : 0);
  WriteSettingInt(kLinksKey, L"StartMenu", options.startMenuLink ? 1 : 0);
  WriteSettingInt(kLinksKey, L"Programs", options.programGroup ? 1 : 0);
  WriteSettingInt(kSetupKey, L"ShellExt", options.shellExtension ? 1 : 0);
  WriteSettingInt(kSetupKey, L"CascadedMenu", options.cascadedMenu ? 1 : 0);
  WriteSettingInt(kSetupKey, L"MenuIcons", options.menuIcons ? 1 : 0);
}

void ApplyInitText(const wchar_t* initText, IntegrationOptions& options) {
  if (initText == nullptr) return;
  const wchar_t* p = initText;
  // pairs of a letter and its character; a letter with nothing after it ends the text
  while (p[0] != 0 && p[1] != 0) {
    wchar_t letter = UpperChar(p[0]);
    if (letter == L'A') {
      ++p;
      for (int digit = 0; digit < kInitDigitLimit && IsAsciiDigit(*p); ++digit, ++p) {
        if (digit < kArchiveTypeCount) options.associate[digit] = *p == L'1';
      }
      continue;
    }
    bool on = p[1] == L'1';
    switch (letter) {
      case L'C': options.cascadedMenu = on; break;
      case L'D': options.desktopLink = on; break;
      case L'I': options.menuIcons = on; break;
      case L'M': options.startMenuLink = on; break;
      case L'P': options.programGroup = on; break;
      case L'S': options.shellExtension = on; break;
      default: break;
    }
    p += 2;
  }
}

bool IsOwnAssociation(const wchar_t* extension) {
  wchar_t owner[kOwnerCapacity];
  ReadSettingText(HKEY_CLASSES_ROOT, extension, L"", owner, L"", kOwnerCapacity);
  return CompareNoCase(owner, kArchiveProgramId) == 0 || CompareNoCase(owner, kZipProgramId) == 0;
}
