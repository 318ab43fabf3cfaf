#include "integration/shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/long_path.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "core/product_paths.h"
#include "program/res/resource_ids.h"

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
  JoinPath(folder, L"*", mask, kPathCapacity);
  DirScanner scanner;
  scanner.SetMask(mask);
  DirEntry entry;
  while (scanner.NextEntry(entry)) {
    if (!entry.isDir) DeleteFileLong(entry.fullName);
  }
}

// Brings one copy of the program group in line: with want set it holds exactly the current
// shortcuts (plus any subfolders), otherwise it is gone. The group's path goes into the
// caller's buffer before the folder is made (first copy) or once it exists (second copy).
void UpdateGroup(const wchar_t* programsFolder, bool want, bool pathAfterCreation, const GroupItem* items,
                 const wchar_t* workingFolder, const wchar_t* description, const wchar_t* iconPath,
                 wchar_t* groupPath, int groupPathCapacity) {
  wchar_t folder[kPathCapacity];
  JoinPath(programsFolder, kProgramGroupName, folder, kPathCapacity);
  if (!want) {
    DeleteFolderTree(folder);
    return;
  }
  bool giveBack = groupPath != nullptr && groupPathCapacity > 0;
  if (giveBack && !pathAfterCreation) CopyBounded(groupPath, folder, groupPathCapacity);
  if (FolderExists(folder)) DeleteFilesIn(folder);
  CreateFolder(folder);
  if (giveBack && pathAfterCreation && FolderExists(folder)) CopyBounded(groupPath, folder, groupPathCapacity);

  for (int i = 0; i < kGroupItemCount; ++i) {
    const GroupItem& item = items[i];
    if (!IsPlainFileName(item.name) || !IsPlainFileName(item.target)) continue;
    wchar_t target[kPathCapacity];
    if (!GetProductFilePath(item.target, target, kPathCapacity) || !PathExists(target)) continue;
    wchar_t link[kPathCapacity];
    JoinPath(folder, item.name, link, kPathCapacity);
    AppendBounded(link, L".lnk", kPathCapacity);
    CreateShortcut(target, link, workingFolder, description, i == 0 ? iconPath : nullptr);
  }
}

}  // namespace

void UpdateShortcuts(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity,
                     const wchar_t* iconPath) {
  // with the registry switched off by the INI file, the shortcuts are left alone as well
  if (!IsRegistryIntegrationOn()) return;

  wchar_t archiver[kPathCapacity];
  if (!GetProductFilePath(kArchiverFileName, archiver, kPathCapacity)) return;
  bool sharedFolders = OsVersion() >= 0x600;

  // The copied texts outlive the message ring.
  wchar_t description[kNameCapacity];
  CopyBounded(description, MessageText(IDS_SHORTCUT_DESCRIPTION), kNameCapacity);

  // A folder that cannot be found skips its shortcuts: a bare name would land in the
  // current folder.
  wchar_t folder[kPathCapacity];
  wchar_t link[kPathCapacity];
  bool desktopFound;
  if (sharedFolders) {
    // an older setup put the desktop shortcut in the user's own folder
    if (GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) {
      JoinPath(folder, kShortcutFileName, link, kPathCapacity);
      DeleteFileLong(link);
    }
    desktopFound = GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY, folder);
  } else {
    if (!GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) return;
    desktopFound = true;
  }

  wchar_t workingFolder[kPathCapacity];
  GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, workingFolder);  // empty when not found

  if (desktopFound) {
    JoinPath(folder, kShortcutFileName, link, kPathCapacity);
    if (options.desktopLink) {
      CreateShortcut(archiver, link, nullptr, description, iconPath);
    } else {
      DeleteFileLong(link);
    }
  }

  if (GetSpecialFolder(sharedFolders ? CSIDL_COMMON_STARTMENU : CSIDL_STARTMENU, folder)) {
    JoinPath(folder, kShortcutFileName, link, kPathCapacity);
    if (options.startMenuLink) {
      CreateShortcut(archiver, link, workingFolder, description, iconPath);
    } else {
      DeleteFileLong(link);
    }
  }

  GroupItem items[kGroupItemCount];
  CopyBounded(items[0].target, kArchiverFileName, kNameCapacity);
  CopyBounded(items[0].name, kArchiverShortcutName, kNameCapacity);
  CopyBounded(items[1].target, kHelpFileName, kNameCapacity);
  CopyBounded(items[1].name, MessageText(IDS_GROUP_HELP), kNameCapacity);
  CopyBounded(items[2].target, kReadmeFileName, kNameCapacity);
  CopyBounded(items[2].name, MessageText(IDS_GROUP_README), kNameCapacity);
  CopyBounded(items[3].target, MessageText(IDS_GROUP_ORDER_FILE), kNameCapacity);
  CopyBounded(items[3].name, MessageText(IDS_GROUP_ORDER), kNameCapacity);

  if (GetSpecialFolder(CSIDL_PROGRAMS, folder)) {
    UpdateGroup(folder, options.programGroup, false, items, workingFolder, description, iconPath, groupPath,
                groupPathCapacity);
  }
  if (GetSpecialFolder(CSIDL_COMMON_PROGRAMS, folder)) {
    UpdateGroup(folder, options.programGroup, true, items, workingFolder, description, iconPath, groupPath,
                groupPathCapacity);
  }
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
  wchar_t longPath[kPathCapacity];
  const wchar_t* path = FormForSystem(linkPath, longPath);
  if (!path) return false;

  // an existing shortcut keeps what is not set below (its hot key, its window state)
  file->Load(path, STGM_READWRITE);
  link->SetPath(target);
  if (description) link->SetDescription(description);
  link->SetIconLocation(iconPath ? iconPath : L"", 0);
  if (workingFolder && workingFolder[0]) link->SetWorkingDirectory(workingFolder);
  return SUCCEEDED(file->Save(path, TRUE));
}

bool GetSpecialFolder(int csidl, wchar_t* path) {
  path[0] = 0;
  UniquePidl items;
  if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, items.put())) || !items) return false;
  if (!SHGetPathFromIDListW(items.get(), path)) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool DeleteFolderTree(const wchar_t* path) {
  if (path == nullptr || path[0] == 0 || !FolderExists(path)) return false;
  return DeleteTreeLong(path);
}
