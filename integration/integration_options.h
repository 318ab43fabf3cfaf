#pragma once
// The user's integration choices and the fixed table of the 18 archive types.
#include <cstddef>

constexpr int kArchiveTypeCount = 18;

struct ArchiveType {
  const wchar_t* extensions;    // the group, one extension after the other: ".bz2.tbz2.bz.tbz"
  const wchar_t* keyExtension;  // the first of the group; names the row's settings key
  int checkBoxId;               // its box in the setup dialog
};

inline constexpr ArchiveType ArchiveTypeTable[] = {
    {L".kvx", L".kvx", 5101},           {L".zip", L".zip", 5102},
    {L".cab", L".cab", 5103},           {L".arj", L".arj", 5104},
    {L".lz.tlz", L".lz", 5116},         {L".lzh.lha", L".lzh", 5105},
    {L".ace", L".ace", 5106},           {L".7z", L".7z", 5107},
    {L".tar", L".tar", 5108},           {L".gz.tgz", L".gz", 5109},
    {L".uue.xxe.uu", L".uue", 5110},    {L".bz2.tbz2.bz.tbz", L".bz2", 5111},
    {L".jar", L".jar", 5112},           {L".iso", L".iso", 5113},
    {L".z.taz", L".z", 5115},           {L".xz.txz", L".xz", 5114},
    {L".zipx", L".zipx", 5117},         {L".001", L".001", 5118},
};
static_assert(sizeof(ArchiveTypeTable) / sizeof(ArchiveTypeTable[0]) == kArchiveTypeCount,
              "one row per archive type");

constexpr int kOwnFormatRow = 0;  // the product's own format: program id Kolvex, old volume names
constexpr int kZipRow = 1;        // ZIP: program id Kolvex.ZIP

// The own format's old volume names .k00, .k01, ...: while it is associated .k00 to .k29 point at
// the product; its release looks at .k00 to .k99.
constexpr unsigned kVolumesAssociated = 30;
constexpr unsigned kVolumesReleased = 100;
void VolumeName(unsigned n, wchar_t* name /* 8 units */);

struct IntegrationOptions {
  bool associate[kArchiveTypeCount];
  bool desktopLink;
  bool startMenuLink;
  bool programGroup;
  bool shellExtension;
  bool cascadedMenu;
  bool menuIcons;
};

// Setup\<extension>, relative to the product key of HKEY_CURRENT_USER: the row's choice, under
// its key extension. False when it does not fit.
[[nodiscard]] bool ExtensionSettingKey(const wchar_t* extension, wchar_t* key, int capacity);

void LoadIntegrationOptions(IntegrationOptions& options);
void SaveIntegrationOptions(const IntegrationOptions& options);
void ApplyInitText(const wchar_t* initText, IntegrationOptions& options);
// True when HKEY_CLASSES_ROOT\<extension> names Kolvex or Kolvex.ZIP (case ignored).
bool IsOwnAssociation(const wchar_t* extension);

// Calls action(extension) for each extension of the row's group, in the order written.
template <typename Action>
void ForEachArchiveExtension(int row, Action action) {
  const wchar_t* group = ArchiveTypeTable[row].extensions;
  while (*group) {
    wchar_t extension[32];
    size_t length = 0;
    do {
      if (length + 1 < sizeof(extension) / sizeof(extension[0])) extension[length++] = *group;
      ++group;
    } while (*group && *group != L'.');
    extension[length] = 0;
    action(static_cast<const wchar_t*>(extension));
  }
}
