// Desktop and start menu shortcuts and both copies of the program group.
#include "integration/shortcuts.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "integration_support.h"
#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "lang/resource_ids.h"

namespace {

using namespace integ;

// True for files and folders alike. A path whose attributes cannot be read for any reason counts
// as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const std::wstring kRememberedShortcuts = L"Software\\Kolvex\\Setup\\Shortcuts";

// A snapshot of one shortcut file. The starting values mark a link that was not read: loaded is
// false and the icon index is -1, whereas a test expects index 0 from a real link.
struct Link {
  bool loaded = false;
  std::wstring target, description, icon, workingFolder;
  int iconIndex = -1;
  WORD hotKey = 0;
};

// Loads the shortcut through the shell's own COM object, so the tests see what the shell would
// see. COM must be usable on the calling thread. If creating the object or loading the file fails,
// the result keeps loaded at false, which is why tests assert loaded before they trust an empty
// text.
Link ReadLink(const std::wstring& path) {
  Link link;
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink)))) {
    return link;
  }
  IPersistFile* file = nullptr;
  // The same object offers both interfaces: loading through IPersistFile fills the fields that
  // IShellLinkW then returns.
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH * 2] = {};
      link.loaded = true;
      // SLGP_RAWPATH asks for the path as it is stored, without expanding environment variables,
      // so the comparison is with what was really written.
      shellLink->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
      link.target = text;
      // The buffer is shared by all the text queries. Emptying it before the next one keeps a
      // query that writes nothing from repeating the previous field's text.
      text[0] = 0;
      shellLink->GetDescription(text, MAX_PATH * 2);
      link.description = text;
      text[0] = 0;
      shellLink->GetIconLocation(text, MAX_PATH * 2, &link.iconIndex);
      link.icon = text;
      text[0] = 0;
      shellLink->GetWorkingDirectory(text, MAX_PATH * 2);
      link.workingFolder = text;
      shellLink->GetHotkey(&link.hotKey);
    }
    // Each interface pointer holds its own reference, so both are released, the file interface
    // even when the load failed.
    file->Release();
  }
  shellLink->Release();
  return link;
}

// Changes the hot key as a user would in the shortcut's properties. The link is loaded first and
// saved to the same path, which keeps its other fields. The chain stops at the first failure, so
// nothing is saved after a failed load.
bool SetHotKey(const std::wstring& path, WORD hotKey) {
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  bool saved = false;
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    saved = SUCCEEDED(file->Load(path.c_str(), STGM_READWRITE)) && SUCCEEDED(shellLink->SetHotkey(hotKey)) &&
            SUCCEEDED(file->Save(path.c_str(), TRUE));
    file->Release();
  }
  shellLink->Release();
  return saved;
}

// Items in the recycle bin. Wine keeps it in a folder below HOME that exists only once
// something was recycled; until then the query fails, which counts as empty.
int64_t RecycledItems() {
  SHQUERYRBINFO info = {};
  // The query needs the structure size filled in beforehand. The null root passed below asks for
  // the total over all drives.
  info.cbSize = sizeof(info);
  return SUCCEEDED(SHQueryRecycleBinW(nullptr, &info)) ? info.i64NumItems : 0;
}

// Wine recycles into the XDG trash below HOME, and only when that folder exists; otherwise
// even FOF_ALLOWUNDO deletes for good. Making it lets a recycled group show in the count.
void PrepareRecycleBin() {
  wchar_t value[1024];
  std::wstring base;
  DWORD length = GetEnvironmentVariableW(L"XDG_DATA_HOME", value, 1024);
  // Zero means the variable is not set. A result of 1024 or more is the size that would have been
  // needed, in which case the buffer holds no usable text.
  if (length > 0 && length < 1024) {
    // XDG_DATA_HOME is a Unix path, and drive Z: stands for the Unix root under Wine. So
    // /home/u/data becomes Z:/home/u/data, and the slashes are turned round further down.
    base = std::wstring(L"Z:") + value;
  } else {
    length = GetEnvironmentVariableW(L"WINEHOMEDIR", value, 1024);
    if (length == 0 || length >= 1024) return;  // real Windows: the recycle bin is always there
    base = value;
    if (base.rfind(L"\\??\\", 0) == 0) base = base.substr(4);
    base += L"\\.local\\share";
  }
  // SHCreateDirectoryExW wants backslashes. It also makes the missing parent folders, and a folder
  // that already exists merely gives an error code, which does not matter here.
  for (wchar_t& c : base) c = c == L'/' ? L'\\' : c;
  SHCreateDirectoryExW(nullptr, (base + L"\\Trash\\files").c_str(), nullptr);
  SHCreateDirectoryExW(nullptr, (base + L"\\Trash\\info").c_str(), nullptr);
}

// The icon file holds just the word "icon": the tests compare the stored path and never load a
// picture. TearDown lays the product out again because one test deletes the help file. The
// description is fetched in SetUp, so it is in the language selected at that time.
class Shortcuts : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
    icon_ = ProductFile(L"theme.ico");
    kvxtest::WriteFileBytes(icon_, "icon");
    description_ = MessageText(IDS_SHORTCUT_DESCRIPTION);
  }
  void TearDown() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  // Switches the three shortcut choices together and leaves all other options cleared.
  static IntegrationOptions All(bool on) {
    IntegrationOptions options = {};
    options.desktopLink = options.startMenuLink = options.programGroup = on;
    return options;
  }
  // The group's shortcut names, in item order.
  static std::vector<std::wstring> GroupLinks() {
    // The order matters: the tests pair these names by index with their target files, and position
    // 1 is the help shortcut that is dropped when the help file is missing.
    return {L"Kolvex.lnk", std::wstring(MessageText(IDS_GROUP_HELP)) + L".lnk",
            std::wstring(MessageText(IDS_GROUP_README)) + L".lnk", std::wstring(MessageText(IDS_GROUP_ORDER)) + L".lnk"};
  }
  std::wstring icon_;
  std::wstring description_;
};

TEST_F(Shortcuts, EverythingWantedIsMadeInTheSharedFolders) {
  const std::wstring userDesktopLink = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kolvex.lnk";
  // Stands for a shortcut left in the user's own desktop folder by an earlier run; its target no
  // longer matters, since the file is to be deleted.
  ASSERT_TRUE(CreateShortcut(L"C:\\old\\Kolvex.exe", userDesktopLink.c_str(), nullptr, nullptr, nullptr));
  // The starting text makes sure that the path found here afterwards was really written by
  // UpdateShortcuts. The capacity is given in characters, not bytes.
  wchar_t groupPath[MAX_PATH * 4] = L"untouched";

  UpdateShortcuts(All(true), groupPath, MAX_PATH * 4, icon_.c_str());

  const std::wstring archiver = ProductFile(L"Kolvex.exe");
  // Start menu and group shortcuts start in the user's desktop folder, even those stored in shared
  // folders. The desktop shortcut itself gets no working folder.
  const std::wstring working = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  EXPECT_FALSE(Exists(userDesktopLink));  // a copy in the user's own desktop goes in every run
  Link desktop = ReadLink(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk");
  ASSERT_TRUE(desktop.loaded);
  EXPECT_EQ(desktop.target, archiver);
  EXPECT_EQ(desktop.description, description_);
  EXPECT_EQ(desktop.icon, icon_);
  EXPECT_EQ(desktop.iconIndex, 0);
  EXPECT_EQ(desktop.workingFolder, L"");

  Link startMenu = ReadLink(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk");
  ASSERT_TRUE(startMenu.loaded);
  EXPECT_EQ(startMenu.target, archiver);
  EXPECT_EQ(startMenu.icon, icon_);
  EXPECT_EQ(startMenu.workingFolder, working);
  // The start menu shortcut is made in the shared folder alone, while the program group below is
  // expected in both the user's and the shared Programs folder.
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_STARTMENU) + L"\\Kolvex.lnk"));

  // Matched by index with GroupLinks. The order form's file name comes from the message texts, as
  // it depends on the language.
  const std::wstring targets[] = {L"Kolvex.exe", L"Kolvex.chm", L"Kvx.txt", MessageText(IDS_GROUP_ORDER_FILE)};
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
    const std::wstring group = SpecialFolder(csidl) + L"\\Kolvex";
    std::vector<std::wstring> links = GroupLinks();
    std::vector<std::wstring> sorted = links;
    std::vector<std::wstring> listed = kvxtest::ListTree(group);
    // Both lists are sorted because the order of a folder listing is not fixed. Comparing them as
    // a whole also reveals files that should not be there.
    std::sort(sorted.begin(), sorted.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, sorted) << csidl;
    for (size_t i = 0; i < links.size(); ++i) {
      Link item = ReadLink(group + L"\\" + links[i]);
      ASSERT_TRUE(item.loaded) << testing::PrintToString(links[i]);
      EXPECT_EQ(item.target, ProductFile(targets[i]));
      EXPECT_EQ(item.description, description_);
      // The chosen icon applies to the archiver's shortcut alone; the three documents keep an
      // empty icon and so show the one of their file type.
      EXPECT_EQ(item.icon, i == 0 ? icon_ : L"");
      EXPECT_EQ(item.workingFolder, working);
    }
  }
  // Two groups are made but one path is returned, that of the shared group.
  EXPECT_EQ(std::wstring(groupPath), SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex");
}

TEST_F(Shortcuts, GroupHoldsOnlyTheNewShortcutsAndItsSubfolders) {
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
    const std::wstring group = SpecialFolder(csidl) + L"\\Kolvex";
    // CreateDirectoryW makes a single level, so the group folder has to exist before Tools can be
    // made inside it.
    CreateDirectoryW(group.c_str(), nullptr);
    CreateDirectoryW((group + L"\\Tools").c_str(), nullptr);
    kvxtest::WriteFileBytes(group + L"\\Kolvex 5.50 Help.lnk", "stale");
    kvxtest::WriteFileBytes(group + L"\\Tools\\keep.txt", "kept");
  }
  DeleteFileW(ProductFile(L"Kolvex.chm").c_str());  // no help file: no help shortcut

  // A caller that does not need the group path passes null with capacity 0, and a null icon leaves
  // the shortcuts without one.
  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
    const std::wstring group = SpecialFolder(csidl) + L"\\Kolvex";
    std::vector<std::wstring> links = GroupLinks();
    // Index 1, the help shortcut, is missing since its target was deleted. The stale link is gone
    // too, but Tools and the file in it stay: the group is emptied of its own files, not of its
    // subfolders. Folders are listed with a closing backslash.
    std::vector<std::wstring> expected = {links[0], links[2], links[3], L"Tools\\", L"Tools\\keep.txt"};
    std::vector<std::wstring> listed = kvxtest::ListTree(group);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << csidl;
  }
}

TEST_F(Shortcuts, ClearedChoicesDeleteEverythingWithoutTheRecycleBin) {
  UpdateShortcuts(All(true), nullptr, 0, icon_.c_str());
  // A file the product did not make. Clearing the choice removes the whole group folder, so this
  // file goes with it.
  kvxtest::WriteFileBytes(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex\\user note.txt", "mine");
  // This has to come before the count and the deletion. Without a bin folder under Wine a
  // recycling delete would leave the count unchanged too, and the final comparison would prove
  // nothing.
  PrepareRecycleBin();
  const int64_t recycledBefore = RecycledItems();

  UpdateShortcuts(All(false), nullptr, 0, nullptr);
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex"));

  // An unchanged count means that the groups and links were deleted outright and not moved to the
  // bin.
  EXPECT_EQ(RecycledItems(), recycledBefore);
}

// A run as the system account makes only what every user sees: its own programs folder is
// nobody's, and a group an earlier run left there goes.
TEST_F(Shortcuts, SystemAccountMakesNoGroupInItsOwnProfile) {
  const std::wstring ownGroup = SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex";
  ASSERT_TRUE(kvxtest::WriteFileBytes(ownGroup + L"\\Kolvex.lnk", "an earlier run's"));
  wchar_t groupPath[MAX_PATH * 4] = L"";
  UpdateShortcuts(All(true), groupPath, MAX_PATH * 4, nullptr, ShortcutOwner::EveryUser);
  EXPECT_FALSE(Exists(ownGroup));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex\\Kolvex.lnk"));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"));
  EXPECT_EQ(std::wstring(groupPath), SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex");
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kRememberedShortcuts, ownGroup));
}

// Setup remembers each shortcut and group it makes, in the machine's key, and forgets what it
// takes away; the uninstall of any account takes exactly the remembered ones that are still
// the product's, with no look at the shell's folders.
TEST_F(Shortcuts, WhatSetupMadeIsRememberedAndTakenByAnyUninstall) {
  const std::wstring ownGroup = SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex";
  const std::wstring desktopLink = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk";
  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, ownGroup), 1u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, desktopLink), 0u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, L"Complete"), 1u);
  IntegrationOptions some = All(true);
  some.desktopLink = false;
  UpdateShortcuts(some, nullptr, 0, nullptr);
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kRememberedShortcuts, desktopLink));

  // what a setup in another account remembered, and what must stay whatever is remembered
  const std::wstring other = L"C:\\users\\other\\Start Menu\\Programs\\Kolvex";
  const std::wstring otherDesktopLink = L"C:\\users\\other\\Desktop\\Kolvex.lnk";
  const std::wstring notOurs = L"C:\\users\\other\\Documents";
  ASSERT_TRUE(kvxtest::WriteFileBytes(other + L"\\Kolvex.lnk", "a shortcut"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(otherDesktopLink, "a shortcut"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(notOurs + L"\\letter.txt", "mine"));
  ASSERT_TRUE(WriteRegistryDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, other, 1));
  ASSERT_TRUE(WriteRegistryDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, otherDesktopLink, 0));
  ASSERT_TRUE(WriteRegistryDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, notOurs, 1));
  ASSERT_TRUE(WriteRegistryDword(HKEY_LOCAL_MACHINE, kRememberedShortcuts, other + L"\\Kolvex.lnk", 1));  // no folder

  EXPECT_TRUE(RemoveRememberedShortcuts());
  EXPECT_FALSE(Exists(ownGroup));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex"));
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"));
  EXPECT_FALSE(Exists(other));
  EXPECT_FALSE(Exists(otherDesktopLink));
  EXPECT_TRUE(Exists(notOurs + L"\\letter.txt"));
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kRememberedShortcuts), std::vector<std::wstring>{});
  kvxtest::DeleteTree(L"C:\\users\\other");
}

// After a setup that remembered none of its shortcuts, only the shell's folders tell them.
TEST_F(Shortcuts, WithoutARecordTheRemovalSaysSo) {
  EXPECT_FALSE(RemoveRememberedShortcuts());
}

TEST_F(Shortcuts, ExistingShortcutKeepsItsHotKeyButLosesAStaleIcon) {
  UpdateShortcuts(All(true), nullptr, 0, icon_.c_str());
  const std::wstring link = SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk";
  // The key code sits in the low byte and the modifiers in the high byte: 0x4B for K, and 2 for
  // Ctrl plus 4 for Alt, give 0x064B.
  const WORD hotKey = MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT);
  ASSERT_TRUE(SetHotKey(link, hotKey));

  // The second run meets an existing link and gets no icon. The hot key can survive only if the
  // old link is loaded before it is saved again, and the old icon path goes away only if it is
  // cleared explicitly.
  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  Link again = ReadLink(link);
  EXPECT_EQ(again.hotKey, hotKey);
  EXPECT_EQ(again.icon, L"");
}

// A desktop folder that has vanished leaves the start menu and group shortcuts without a
// working folder, not with the one an earlier setup gave them.
TEST_F(Shortcuts, VanishedDesktopEmptiesTheWorkingFolder) {
  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  const std::wstring startMenuLink = SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk";
  const std::wstring groupLink = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex\\Kolvex.lnk";
  const std::wstring desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  // Makes sure there is a working folder to lose; otherwise the empty text at the end could come
  // from a link that never had one.
  ASSERT_EQ(ReadLink(startMenuLink).workingFolder, desktop);
  const std::wstring moved = desktop + L".away";
  ASSERT_TRUE(MoveFileW(desktop.c_str(), moved.c_str()));
  wchar_t found[MAX_PATH];
  // Whether a renamed folder is still reported depends on the shell. The answer is taken before
  // the update, so that it describes the situation UpdateShortcuts meets.
  const bool stillFound = GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, found);

  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  const Link startMenu = ReadLink(startMenuLink);
  const Link group = ReadLink(groupLink);
  // The links are read before this point and judged after it, so the desktop is put back whatever
  // the outcome. A desktop folder made again in the meantime would block the rename, hence its
  // removal first; RemoveDirectoryW takes it only if it is empty.
  if (GetFileAttributesW(desktop.c_str()) != INVALID_FILE_ATTRIBUTES) RemoveDirectoryW(desktop.c_str());
  MoveFileW(moved.c_str(), desktop.c_str());
  // Skipping comes after the folder is restored, as the macro leaves the test at once and later
  // tests need the desktop in place.
  if (stillFound) GTEST_SKIP() << "the shell still reports the moved desktop";

  ASSERT_TRUE(startMenu.loaded);
  EXPECT_EQ(startMenu.workingFolder, L"");
  ASSERT_TRUE(group.loaded);
  EXPECT_EQ(group.workingFolder, L"");
}

// A shell folder that cannot be found skips its shortcut; nothing lands in the current folder.
TEST_F(Shortcuts, MissingSharedFolderSkipsItsShortcut) {
  const std::wstring desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
  const std::wstring moved = desktop + L".away";
  ASSERT_TRUE(MoveFileW(desktop.c_str(), moved.c_str()));
  const std::wstring current = kvxtest::MakeScratchFolder(L"current");
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  // The current folder is set to an empty scratch folder, so a shortcut written to a bare relative
  // name would show up there as an unexpected file.
  SetCurrentDirectoryW(current.c_str());
  wchar_t found[MAX_PATH];
  bool stillFound = GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY, found);

  UpdateShortcuts(All(true), nullptr, 0, nullptr);
  SetCurrentDirectoryW(previous);
  std::vector<std::wstring> left = kvxtest::ListTree(current);
  bool madeAgain = Exists(desktop);
  // Here the whole tree is deleted, since a desktop folder made again by mistake may hold a
  // shortcut, and the original can be moved back only when the name is free.
  if (madeAgain) DeleteFolderTree(desktop.c_str());
  MoveFileW(moved.c_str(), desktop.c_str());
  kvxtest::DeleteTree(current);
  if (stillFound) GTEST_SKIP() << "the shell still reports the moved folder";

  // Judged after the cleanup, from values collected before it. An empty list means nothing fell
  // into the current folder, and madeAgain shows that the missing folder was not created either.
  EXPECT_EQ(left, std::vector<std::wstring>{});
  EXPECT_FALSE(madeAgain);
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"));  // the other folders still get theirs
}

// A shortcut folder whose name ends in a dot ("links." is "links" to a plain path): the
// shortcut is made and the tree removed exactly there, and the twin folder "links" is never
// touched. (The shell reports special folders in their plain form under Wine, so the group is
// driven here through the operations it is made of.)
TEST(ShortcutFiles, FolderNamedWithATrailingDotIsNeverTakenForItsTwin) {
  const std::wstring twin = kvxtest::MakeScratchFolder(L"links");
  ASSERT_TRUE(kvxtest::WriteFileBytes(twin + L"\\Kolvex\\keep.txt", "the twin's"));
  const std::wstring dotted = L"C:\\kvxtest\\links.";
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dotted).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dotted + L"\\Kolvex").c_str(), nullptr));
  // Taken before the calls under test, so that the last comparison notices a file added to the
  // twin as well as one removed.
  const std::vector<std::wstring> twinBefore = kvxtest::ListTree(twin);

  // Both functions are given the plain path without the prefix. Keeping the dot is their own task:
  // if they passed the path on unchanged, the link would land in the twin's folder.
  EXPECT_TRUE(CreateShortcut(ProductFile(L"Kolvex.exe").c_str(), (dotted + L"\\Kolvex\\Kolvex.lnk").c_str(), nullptr,
                             L"d", nullptr));
  EXPECT_EQ(kvxtest::ListTree(L"\\\\?\\" + dotted), (std::vector<std::wstring>{L"Kolvex\\", L"Kolvex\\Kolvex.lnk"}));
  EXPECT_TRUE(ReadLink(L"\\\\?\\" + dotted + L"\\Kolvex\\Kolvex.lnk").loaded);
  EXPECT_TRUE(DeleteFolderTree(dotted.c_str()));
  EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + dotted).c_str()), INVALID_FILE_ATTRIBUTES);
  // The twin has a folder of the same name with a file in it, so a deletion that lost the dot
  // would be noticed here.
  EXPECT_EQ(kvxtest::ListTree(twin), twinBefore);
  kvxtest::DeleteTree(twin);
}

TEST(ShortcutFiles, CreateShortcutWritesOneLinkAndDeleteFolderTreeTakesAWholeTree) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"links");
  const std::wstring link = folder + L"\\sub\\x.lnk";
  // The subfolder does not exist yet. CreateShortcut is expected to fail and not to make the
  // folder itself.
  EXPECT_FALSE(CreateShortcut(L"C:\\windows\\notepad.exe", link.c_str(), nullptr, nullptr, nullptr));  // no folder
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  ASSERT_TRUE(CreateShortcut(L"C:\\windows\\notepad.exe", link.c_str(), L"C:\\windows", L"note", nullptr));
  Link read = ReadLink(link);
  EXPECT_EQ(read.target, L"C:\\windows\\notepad.exe");
  EXPECT_EQ(read.workingFolder, L"C:\\windows");
  EXPECT_EQ(read.description, L"note");

  // DeleteFileW refuses a read-only file, so the tree can go only if the attribute is cleared on
  // the way.
  SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteFolderTree(folder.c_str()));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(DeleteFolderTree(folder.c_str()));  // nothing there
  // An empty path has to be refused before it is combined with anything, or the deletion could
  // start at an unintended place.
  EXPECT_FALSE(DeleteFolderTree(L""));
}

TEST(ShortcutFiles, SpecialFolderIsEmptiedWhenUnknown) {
  wchar_t path[MAX_PATH] = L"stale";
  EXPECT_TRUE(GetSpecialFolder(CSIDL_COMMON_PROGRAMS, path));
  EXPECT_EQ(std::wstring(path), SpecialFolder(CSIDL_COMMON_PROGRAMS));
  wcscpy(path, L"stale");
  // On failure the old text must be cleared as well, so a caller that looks at the path alone
  // finds it empty and not the folder of an earlier query.
  EXPECT_FALSE(GetSpecialFolder(0x7F, path));  // no such CSIDL
  EXPECT_EQ(path[0], 0);
}

}  // namespace
