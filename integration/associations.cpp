#include "integration/associations.h"

#include <shlobj.h>

#include <cstdint>
#include <cwchar>
#include <initializer_list>

#include "core/path_string.h"
#include "core/product_names.h"
#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "integration/installation_memory.h"
#include "integration/new_archive_templates.h"
#include "integration/shell_notify.h"
#include "core/product_paths.h"
#include "lang/resource_ids.h"

namespace {

constexpr int kCommandCapacity = kPathCapacity + 32;  // the archiver's quoted path and what follows it
constexpr int kKeyCapacity = 512;
constexpr int kOwnerCapacity = 80;

constexpr int CountArchiveExtensions() {
  int count = 0;
  for (const ArchiveType& type : ArchiveTypeTable) {
    for (const wchar_t* p = type.extensions; *p; ++p) count += *p == L'.' ? 1 : 0;
  }
  return count;
}
constexpr int kArchiveExtensionCount = CountArchiveExtensions();

// <id>\<sub> in HKEY_CLASSES_ROOT
void WriteIdValue(const wchar_t* id, const wchar_t* sub, const wchar_t* text) {
  wchar_t key[kKeyCapacity];
  if (!CopyBounded(key, id, kKeyCapacity) || !AppendBounded(key, sub, kKeyCapacity)) return;
  WriteSettingText(HKEY_CLASSES_ROOT, key, L"", text);
}

// <id>\DefaultIcon, only when it is empty: an icon set by the user or a theme stays
void WriteIconIfEmpty(const wchar_t* id, const wchar_t* icon) {
  wchar_t key[kKeyCapacity];
  if (!CopyBounded(key, id, kKeyCapacity) || !AppendBounded(key, L"\\DefaultIcon", kKeyCapacity)) return;
  wchar_t present[kPathCapacity];
  ReadSettingText(HKEY_CLASSES_ROOT, key, L"", present, L"", kPathCapacity);
  if (present[0] == 0) WriteSettingText(HKEY_CLASSES_ROOT, key, L"", icon);
}

bool IsProductId(const wchar_t* id) {
  return CompareNoCase(id, kArchiveProgramId) == 0 || CompareNoCase(id, kZipProgramId) == 0 ||
         CompareNoCase(id, kRevProgramId) == 0;
}

bool HasTemplates(ArchiveFormat format) { return format == ArchiveFormat::Own || format == ArchiveFormat::Zip; }

bool NamesRevProgramId() {
  wchar_t owner[kOwnerCapacity];
  ReadSettingText(HKEY_CLASSES_ROOT, kRevExtension, L"", owner, L"", kOwnerCapacity);
  return CompareNoCase(owner, kRevProgramId) == 0;
}

// What was remembered of a class key: existed is `missing` when nothing was.
struct EarlierOwner {
  int existed = 0;
  DynArray<wchar_t> type;
};

void ReadEarlierOwner(const wchar_t* classKey, int missing, EarlierOwner& owner) {
  owner.existed = RecallNumber(classKey, kMemoryExisted, missing);
  RecallText(classKey, kMemoryOwner, owner.type);
  if (IsProductId(owner.type.data)) owner.type.data[0] = 0;  // the product is never its own predecessor
}

bool HoldsNoValue(const wchar_t* classKey) {
  StringList names;
  return ListSettingValues(HKEY_CLASSES_ROOT, classKey, names) && names.stringCount == 0;
}

// A class key back as it was: its earlier default when it existed; else it goes, and only
// when subkeys of others keep it does it stay, with an empty default.
void GiveClassKeyBack(const wchar_t* classKey, bool existed, const wchar_t* type) {
  if (existed) {
    WriteSettingText(HKEY_CLASSES_ROOT, classKey, L"", type);
    return;
  }
  DeleteSettingKey(HKEY_CLASSES_ROOT, classKey);
  if (SettingKeyExists(HKEY_CLASSES_ROOT, classKey)) WriteSettingText(HKEY_CLASSES_ROOT, classKey, L"", L"");
}

// A class key that did not exist when the product remembered it and now holds no value: the
// product made it and was ended before it wrote the value that names the product.
bool MadeButNeverNamed(const wchar_t* classKey) {
  EarlierOwner earlier;
  ReadEarlierOwner(classKey, -1, earlier);
  return earlier.existed == 0 && HoldsNoValue(classKey);
}

// Such a key goes again: nothing of anybody else is in it.
void DeleteIfMadeButNeverNamed(const wchar_t* classKey) {
  if (MadeButNeverNamed(classKey)) DeleteSettingKey(HKEY_CLASSES_ROOT, classKey);
}

// Whether the class key exists and its default value, read whole so that an earlier owner of
// any length comes back as it was. False when a write was refused, or when nothing remembered
// now would last until the uninstall. A class key that a run of the product made and was ended
// before naming keeps what that run remembered: remembered again, it would pass for another
// program's key.
bool RememberClassKey(const wchar_t* classKey) {
  if (!CanRemember()) return false;
  if (MadeButNeverNamed(classKey)) return true;
  DynArray<wchar_t> present;
  ReadSettingTextWhole(HKEY_CLASSES_ROOT, classKey, L"", present);
  bool saved = RememberNumber(classKey, kMemoryExisted, SettingKeyExists(HKEY_CLASSES_ROOT, classKey) ? 1 : 0) ==
               ERROR_SUCCESS;
  return RememberText(classKey, kMemoryOwner, present.data) == ERROR_SUCCESS && saved;
}

// The own format's old volume names .k00 to .k29: each that is not the product's yet is
// remembered before it may be taken. Bit n of the result: .k<n> may be taken.
uint32_t PlanVolumes() {
  uint32_t mayTake = 0;
  for (unsigned n = 0; n < kVolumesAssociated; ++n) {
    wchar_t volume[8];
    VolumeName(n, volume);
    if (!IsOwnAssociation(volume) && !RememberClassKey(volume)) continue;
    mayTake |= 1u << n;
  }
  return mayTake;
}

void TakeVolumes(uint32_t mayTake) {
  for (unsigned n = 0; n < kVolumesAssociated; ++n) {
    wchar_t volume[8];
    VolumeName(n, volume);
    if (mayTake & (1u << n)) WriteSettingText(HKEY_CLASSES_ROOT, volume, L"", kArchiveProgramId);
  }
}

// .k00 to .k99 as the own format is released. A volume name that names the product gets back
// what it held before the product took it; one that did not exist then, or that an earlier
// version took without remembering, goes to owner, or goes itself when owner is null. With an
// owner, a volume name that does not exist or holds no value (one that a run ended before it
// wrote the value) is given to it too; without one, a volume name that the product made
// without its value goes. Other programs' are left alone.
void ReleaseVolumes(const wchar_t* owner) {
  for (unsigned n = 0; n < kVolumesReleased; ++n) {
    wchar_t volume[8];
    VolumeName(n, volume);
    if (IsOwnAssociation(volume)) {
      EarlierOwner earlier;
      ReadEarlierOwner(volume, -1, earlier);
      if (earlier.existed > 0) {
        GiveClassKeyBack(volume, true, earlier.type.data);
      } else if (owner) {
        WriteSettingText(HKEY_CLASSES_ROOT, volume, L"", owner);
      } else {
        GiveClassKeyBack(volume, false, L"");
      }
    } else if (owner && (!SettingKeyExists(HKEY_CLASSES_ROOT, volume) || HoldsNoValue(volume))) {
      WriteSettingText(HKEY_CLASSES_ROOT, volume, L"", owner);
    } else if (!owner) {
      DeleteIfMadeButNeverNamed(volume);
    }
  }
}

// What setup may do to an extension it takes over, decided before anything of it changes.
struct TakeoverPlan {
  bool allowed = false;  // the earlier owner is remembered, or the extension is the product's already
  uint32_t volumes = 0;  // the own format's volume names that may be taken (bit n: .k<n>)
};

TakeoverPlan PlanTakeover(const wchar_t* extension, const ExtensionChoice& choice) {
  TakeoverPlan plan;
  plan.allowed = true;
  // remembered only when the product takes the extension over, so that what was saved the
  // first time survives any number of setups
  if (!IsOwnAssociation(extension)) {
    // a template that an earlier setup left is nobody's earlier entry
    if (HasTemplates(choice.format)) {
      EarlierOwner earlier;
      ReadEarlierOwner(extension, 1, earlier);
      ReleaseTemplateLeftover(extension, earlier.existed != 0);
    }
    // an earlier owner that cannot be remembered could never be given back: the type stays its owner's
    plan.allowed = RememberClassKey(extension) && RememberNewFileEntry(extension);
  }
  if (plan.allowed && choice.format == ArchiveFormat::Own) plan.volumes = PlanVolumes();
  return plan;
}

void TakeOver(const wchar_t* extension, const ExtensionChoice& choice, const TakeoverPlan& plan) {
  if (!plan.allowed) return;
  const bool zip = choice.format == ArchiveFormat::Zip;
  // a refused class key leaves the extension alone: no volume names, no template
  if (WriteSettingText(HKEY_CLASSES_ROOT, extension, L"", zip ? kZipProgramId : kArchiveProgramId) != ERROR_SUCCESS)
    return;
  TakeVolumes(plan.volumes);
  if (choice.shellExtension && HasTemplates(choice.format))
    InstallNewArchiveTemplate(extension, choice.format == ArchiveFormat::Own);
}

// The class key goes back last: while it names the product, the next run sees that work
// remains and finishes it.
void ReleaseType(const wchar_t* extension, ArchiveFormat format) {
  const bool ownFormat = format == ArchiveFormat::Own;
  EarlierOwner earlier;
  ReadEarlierOwner(extension, 1, earlier);
  if (!IsOwnAssociation(extension)) {
    // another program owns the extension now: only what still names the product goes
    if (HasTemplates(format)) ReleaseTemplateLeftover(extension, earlier.existed != 0);
    if (ownFormat) ReleaseVolumes(nullptr);
    DeleteIfMadeButNeverNamed(extension);
    return;
  }
  const wchar_t* type = earlier.type.data;
  if (earlier.existed != 0) {
    if (ownFormat) ReleaseVolumes(type[0] ? type : nullptr);
    RestoreNewFileEntry(extension, true);
    GiveClassKeyBack(extension, true, type);
  } else {
    RestoreNewFileEntry(extension, false);
    if (ownFormat) ReleaseVolumes(nullptr);
    GiveClassKeyBack(extension, false, L"");
  }
}

ExtensionChoice ChoiceFor(int row, const IntegrationOptions& options) {
  const ArchiveFormat format = row == kOwnFormatRow ? ArchiveFormat::Own : row == kZipRow ? ArchiveFormat::Zip
                                                                                          : ArchiveFormat::Other;
  return ExtensionChoice{options.associate[row], options.shellExtension, format};
}

// Calls action(index, extension, choice) for every extension of every row, in order.
template <typename Action>
void ForEachChoice(const IntegrationOptions& options, Action action) {
  int index = 0;
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    const ExtensionChoice choice = ChoiceFor(row, options);
    ForEachArchiveExtension(row, [&](const wchar_t* extension) { action(index++, extension, choice); });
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

  // .rev's earlier owner is remembered like an archive type's before .rev is taken; one that
  // cannot be remembered keeps .rev
  bool takeRev = !IsRegistryIntegrationOn() || NamesRevProgramId();
  if (!takeRev) takeRev = RememberClassKey(kRevExtension);
  if (takeRev) WriteSettingText(HKEY_CLASSES_ROOT, kRevExtension, L"", kRevProgramId);
  WriteSettingText(HKEY_CLASSES_ROOT, kRevProgramId, L"", MessageText(IDS_TYPE_REV));
  WriteIdValue(kRevProgramId, L"\\shell\\open\\command", command);
  WriteIconIfEmpty(kRevProgramId, revIcon);

  NotifyAssociationsChanged(SHCNF_IDLIST);
  return true;
}

void ApplyArchiveTypes(const IntegrationOptions& options) {
  if (!IsRegistryIntegrationOn()) return;
  // Every earlier owner is remembered before any class key changes (in INI mode the store saves
  // the file before the registry changes): a run ended at any moment cannot lose one.
  TakeoverPlan plans[kArchiveExtensionCount];
  ForEachChoice(options, [&](int index, const wchar_t* extension, const ExtensionChoice& choice) {
    if (choice.associate) plans[index] = PlanTakeover(extension, choice);
  });
  ForEachChoice(options, [&](int index, const wchar_t* extension, const ExtensionChoice& choice) {
    if (choice.associate) {
      TakeOver(extension, choice, plans[index]);
    } else {
      ReleaseType(extension, choice.format);
    }
  });
}

void ApplyExtension(const wchar_t* extension, const ExtensionChoice& choice) {
  // With the registry switched off no class key changes, and what the class root seems to
  // hold then (nothing) must not overwrite the earlier owner remembered by a real setup.
  if (!IsRegistryIntegrationOn()) return;
  if (!choice.associate) {
    ReleaseType(extension, choice.format);
    return;
  }
  TakeOver(extension, choice, PlanTakeover(extension, choice));
}

void RemoveProgramIds() {
  for (const wchar_t* key : {kArchiveProgramId, kZipProgramId, kRevProgramId}) DeleteSettingTree(HKEY_CLASSES_ROOT, key);
  // .rev goes back to its earlier owner only while it is the product's; without a remembered
  // one (a setup by an earlier version) it goes, as far as nothing of others keeps it
  if (!NamesRevProgramId()) {
    DeleteIfMadeButNeverNamed(kRevExtension);
    return;
  }
  EarlierOwner earlier;
  ReadEarlierOwner(kRevExtension, 0, earlier);
  GiveClassKeyBack(kRevExtension, earlier.existed != 0, earlier.type.data);
}
