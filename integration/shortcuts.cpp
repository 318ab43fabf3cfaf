#include "integration/shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "core/account.h"
#include "core/file_system.h"
#include "core/handles.h"
#include "core/long_path.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/run_log.h"
#include "integration/installation_memory.h"
#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "core/product_paths.h"
#include "lang/resource_ids.h"

namespace {

constexpr int kGroupItemCount = 4;
constexpr int kNameCapacity = 512;

struct GroupItem {
  wchar_t target[kNameCapacity];  // a file in the product's folder
  wchar_t name[kNameCapacity];    // the shortcut's display name
};

// A translated name must stay one file name inside its folder: no separators, no drive or
// stream colon, no wildcards, and not "." or "..".
bool IsPlainFileName(const wchar_t* name) {
  if (name[0] == 0 || wcspbrk(name, L"\\/:*?\"<>|") != nullptr) return false;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p != L'.' && *p != L' ') return true;
  }
  return false;
}

bool FolderExists(const wchar_t* path) { return IsFolderAttr(GetAttributesLong(path)); }

bool CreateFolder(const wchar_t* path) { return CreateFolderLong(path) || GetLastError() == ERROR_ALREADY_EXISTS; }

// Files directly inside the folder go; subfolders stay.
void DeleteFilesIn(const wchar_t* folder) {
  wchar_t mask[kPathCapacity];
  DirScanner scanner;
  if (!JoinPath(folder, L"*", mask, kPathCapacity) || !scanner.SetMask(mask)) return;
  DirEntry entry;
  while (scanner.NextEntry(entry)) {
    if (!entry.isDir) DeleteFileLong(entry.fullName);
  }
}

// What the shortcuts of one update share. The texts are copies: they outlive the message ring.
struct ShortcutTexts {
  wchar_t archiver[kPathCapacity];
  wchar_t description[kNameCapacity];
  wchar_t workingFolder[kPathCapacity];  // the user's desktop folder, empty when it cannot be found
  const wchar_t* iconPath;               // null: no icon of its own
  GroupItem items[kGroupItemCount];
};

void FillTexts(ShortcutTexts& texts, const wchar_t* iconPath) {
  CopyCutToFit(texts.description, MessageText(IDS_SHORTCUT_DESCRIPTION), kNameCapacity);
  GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, texts.workingFolder);  // empty when not found
  texts.iconPath = iconPath;
  const struct {
    const wchar_t* target;
    const wchar_t* name;
  } items[kGroupItemCount] = {
      {kArchiverFileName, kArchiverShortcutName},
      {kHelpFileName, MessageText(IDS_GROUP_HELP)},
      {kReadmeFileName, MessageText(IDS_GROUP_README)},
      {MessageText(IDS_GROUP_ORDER_FILE), MessageText(IDS_GROUP_ORDER)},
  };
  for (int i = 0; i < kGroupItemCount; ++i) {
    // a name that does not fit is left empty, and its shortcut is not made
    if (!CopyBounded(texts.items[i].target, items[i].target, kNameCapacity)) texts.items[i].target[0] = 0;
    if (!CopyBounded(texts.items[i].name, items[i].name, kNameCapacity)) texts.items[i].name[0] = 0;
  }
}

// A shortcut or group that setup makes is remembered before it is made, and forgotten as it
// goes, so that the uninstall of any account removes exactly these, with no look at the shell's
// folders.
void RememberShortcutPath(const wchar_t* path, bool made, bool folder) {
  if (made) {
    RememberNumber(kMemoryShortcuts, path, folder ? 1 : 0);
  } else {
    ForgetValue(kMemoryShortcuts, path);
  }
}

// <folder>\Kolvex.lnk to the archiver, or no such shortcut. workingFolder null: the shortcut's
// own stays.
void UpdateArchiverLink(const wchar_t* folder, bool want, const wchar_t* workingFolder, const ShortcutTexts& texts) {
  wchar_t link[kPathCapacity];
  if (!JoinPath(folder, kShortcutFileName, link, kPathCapacity)) return;
  RememberShortcutPath(link, want, false);
  if (want) {
    CreateShortcut(texts.archiver, link, workingFolder, texts.description, texts.iconPath);
  } else {
    DeleteFileLong(link);
  }
}

// One copy of the program group: where it lives, and when its path is handed back.
struct GroupCopy {
  int csidl;
  bool pathAfterCreation;  // the path goes to the caller once the folder exists, else before it is made
  bool inAccountProfile;   // among the running account's own programs
};
constexpr GroupCopy kGroupCopies[] = {{CSIDL_PROGRAMS, false, true}, {CSIDL_COMMON_PROGRAMS, true, false}};

// The caller's buffer for the group's path; may be absent (null, capacity 0).
struct GroupPathOut {
  wchar_t* path;
  int capacity;
  void Set(const wchar_t* folder) const {
    // a path that does not fit is handed back empty, as one that is not known
    if (path != nullptr && capacity > 0 && !CopyBounded(path, folder, capacity)) path[0] = 0;
  }
};

// A group item leads only to a file of the installation folder itself, by the place it is: a
// link, a folder, a device or a file elsewhere of that name (a translation names one) gets none.
bool IsProductFile(const wchar_t* path, const wchar_t* name) {
  wchar_t folder[kPathCapacity];
  UniqueFile file;
  return GetProductFolder(folder, kPathCapacity) && OpenPath(path, PathReach::Entry, FILE_READ_ATTRIBUTES, file) &&
         IsFileOfFolder(file.get(), folder, name);
}

void FillGroup(const wchar_t* folder, const ShortcutTexts& texts) {
  for (int i = 0; i < kGroupItemCount; ++i) {
    const GroupItem& item = texts.items[i];
    if (!IsPlainFileName(item.name) || !IsPlainFileName(item.target)) continue;
    wchar_t target[kPathCapacity];
    if (!GetProductFilePath(item.target, target, kPathCapacity) || !IsProductFile(target, item.target)) continue;
    wchar_t link[kPathCapacity];
    if (!JoinPath(folder, item.name, link, kPathCapacity) || !AppendBounded(link, L".lnk", kPathCapacity)) continue;
    CreateShortcut(target, link, texts.workingFolder, texts.description, i == 0 ? texts.iconPath : nullptr);
  }
}

// Brings one copy of the program group in line: with want set it holds exactly the current
// shortcuts (plus any subfolders), otherwise it is gone.
void UpdateGroup(const GroupCopy& copy, bool want, const ShortcutTexts& texts, const GroupPathOut& out) {
  wchar_t programs[kPathCapacity];
  if (!GetSpecialFolder(copy.csidl, programs)) return;
  wchar_t folder[kPathCapacity];
  if (!JoinPath(programs, kProgramGroupName, folder, kPathCapacity)) return;
  RememberShortcutPath(folder, want, true);
  if (!want) {
    DeleteFolderTree(folder);
    return;
  }
  if (!copy.pathAfterCreation) out.Set(folder);
  if (FolderExists(folder)) DeleteFilesIn(folder);
  CreateFolder(folder);
  if (copy.pathAfterCreation && FolderExists(folder)) out.Set(folder);
  FillGroup(folder, texts);
}

}  // namespace

ShortcutOwner ShortcutOwnerOfThisRun() {
  return RunsAsLocalSystem() ? ShortcutOwner::EveryUser : ShortcutOwner::Account;
}

void UpdateShortcuts(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity,
                     const wchar_t* iconPath, ShortcutOwner owner) {
  // with the registry switched off by the INI file, the shortcuts are left alone as well
  if (!IsRegistryIntegrationOn()) return;
  // from this setup on every shortcut it makes is remembered by its path
  RememberNumber(kMemoryShortcuts, kMemoryShortcutsComplete, 1);
  ShortcutTexts texts;
  if (!GetProductFilePath(kArchiverFileName, texts.archiver, kPathCapacity)) return;
  FillTexts(texts, iconPath);

  // A folder that cannot be found skips its shortcuts: a bare name would land in the
  // current folder.
  wchar_t folder[kPathCapacity];
  const bool everyUser = owner == ShortcutOwner::EveryUser;
  // before Windows 6.0 the desktop and start menu shortcuts are the account's own
  const bool sharedFolders = OsVersion() >= 0x600 || everyUser;
  if (sharedFolders) {
    // an older setup put the desktop shortcut in the user's own folder
    if (GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) UpdateArchiverLink(folder, false, nullptr, texts);
    if (GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY, folder))
      UpdateArchiverLink(folder, options.desktopLink, nullptr, texts);
  } else {
    if (!GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) return;
    UpdateArchiverLink(folder, options.desktopLink, nullptr, texts);
  }
  if (GetSpecialFolder(sharedFolders ? CSIDL_COMMON_STARTMENU : CSIDL_STARTMENU, folder))
    UpdateArchiverLink(folder, options.startMenuLink, texts.workingFolder, texts);

  const GroupPathOut out = {groupPath, groupPathCapacity};
  for (const GroupCopy& copy : kGroupCopies) {
    // the system account's own programs are nobody's: its group goes, and is never made
    UpdateGroup(copy, options.programGroup && !(everyUser && copy.inAccountProfile), texts, out);
  }
}

bool RemoveRememberedShortcuts() {
  if (!IsRegistryIntegrationOn()) return true;  // made nowhere: nothing to walk through either
  const bool complete = RecallNumber(kMemoryShortcuts, kMemoryShortcutsComplete, 0) == 1;
  StringList paths;
  RecallNames(kMemoryShortcuts, nullptr, paths);
  while (const wchar_t* path = NextString(paths)) {
    if (CompareNoCase(path, kMemoryShortcutsComplete) == 0) continue;
    const bool folder = RecallNumber(kMemoryShortcuts, path, 0) != 0;
    // a remembered path is the product's only while it is named as the product names it and is
    // no link: what a link points to is never touched
    const DWORD attributes = GetAttributesLong(path);
    const bool named = CompareNoCase(NamePart(path), folder ? kProgramGroupName : kShortcutFileName) == 0;
    if (named && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        IsFolderAttr(attributes) == folder) {
      if (folder) {
        DeleteFolderTree(path);
      } else {
        DeleteFileLong(path);
      }
    }
    ForgetValue(kMemoryShortcuts, path);
  }
  ForgetValue(kMemoryShortcuts, kMemoryShortcutsComplete);
  return complete;
}

bool CreateShortcut(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                    const wchar_t* description, const wchar_t* iconPath) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;
  // the shell link takes one form of the path only: the one that names exactly this file
  wchar_t longPath[kLongPathCapacity];
  const wchar_t* path = FormForSystem(linkPath, longPath);
  if (!path) return false;

  // an existing shortcut keeps what is not set below (its hot key, its window state)
  file->Load(path, STGM_READWRITE);
  link->SetPath(target);
  if (description) link->SetDescription(description);
  link->SetIconLocation(iconPath ? iconPath : L"", 0);
  // an empty working folder is set as well: a vanished desktop leaves no stale folder behind
  if (workingFolder) link->SetWorkingDirectory(workingFolder);
  const bool existed = ExistsBeforeLogging(linkPath);
  const HRESULT saved = file->Save(path, TRUE);
  if (SUCCEEDED(saved)) {
    LogFileChange(existed ? FileChange::Replaced : FileChange::Created, false, linkPath);
  } else {
    LogRefusal(L"saving the shortcut", linkPath, static_cast<DWORD>(saved));
  }
  return SUCCEEDED(saved);
}

bool GetSpecialFolder(int csidl, wchar_t* path) {
  // the folder's path straight away: an item list would cost a look-up more for the same folder
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK && path[0]) return true;
  path[0] = 0;  // S_FALSE too: the folder is known but does not exist
  return false;
}

bool DeleteFolderTree(const wchar_t* path) {
  if (path == nullptr || path[0] == 0 || !FolderExists(path)) return false;
  return DeleteTreeLong(path);
}
