// Setup mode of the real program in a sandbox prefix, from the installer's start to its end.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "tests/scenarios/installation.h"

using namespace scenario;

namespace {

constexpr wchar_t kProduct[] = L"Software\\Kolvex";
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
constexpr wchar_t kUninstallEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver";
constexpr wchar_t kClassId64[] = L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}";
constexpr DWORD kTimeoutMs = 30000;

std::wstring Setting(const std::wstring& key) { return std::wstring(kProduct) + L"\\" + key; }
std::wstring ClassKey(const std::wstring& name) { return kClasses + name; }
std::wstring Installed(const wchar_t* name) { return std::wstring(kInstallFolder) + L"\\" + name; }

std::wstring DesktopShortcut() { return SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk"; }
std::wstring StartMenuShortcut() { return SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk"; }
std::wstring UserGroup() { return SpecialFolder(CSIDL_PROGRAMS) + L"\\Kolvex"; }
std::wstring CommonGroup() { return SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kolvex"; }

// Runs a silent setup (the installer's "sfxcmd" = -s) and returns its exit code.
DWORD RunSilentSetup(const std::wstring& arguments, Environment environment = {}) {
  kvxtest::JobProcess process;
  environment.push_back({L"sfxcmd", L"-s"});
  EXPECT_TRUE(StartSetup(process, L"-setup " + arguments, environment));
  EXPECT_TRUE(process.Wait(kTimeoutMs)) << "setup did not end on its own";
  return process.ExitCode();
}

// A click that returns once the dialog has handled it (PressButton only posts the click).
void ClickAndWait(HWND dialog, int id) {
  DWORD_PTR ignored;
  SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

class SetupScenario : public ::testing::Test {
 protected:
  void SetUp() override { LayOutInstallation(); }
};

// The installer's usual run: silent, with presets. Rows 0, 1 and 3 on, row 2 (.cab) off, a
// desktop shortcut; everything the presets do not name keeps its default.
TEST_F(SetupScenario, TypicalSilentSetupWeavesInTheStoredOptionsAndTheInitText) {
  ASSERT_EQ(0u, RunSilentSetup(L"-initA1101D1"));

  // The stored options: the presets over the defaults of a fresh machine.
  struct StoredCase {
    const wchar_t* key;
    const wchar_t* value;
    DWORD expected;
  } stored[] = {
      {L"Setup\\.kvx", L"Set", 1},        {L"Setup\\.zip", L"Set", 1},      {L"Setup\\.cab", L"Set", 0},
      {L"Setup\\.arj", L"Set", 1},        {L"Setup\\.lz", L"Set", 1},       {L"Setup\\.jar", L"Set", 0},
      {L"Setup\\.001", L"Set", 1},        {L"Setup\\Links", L"Desktop", 1}, {L"Setup\\Links", L"StartMenu", 0},
      {L"Setup\\Links", L"Programs", 1},  {L"Setup", L"ShellExt", 1},       {L"Setup", L"CascadedMenu", 0},
      {L"Setup", L"MenuIcons", 1},
  };
  for (const StoredCase& c : stored) {
    EXPECT_EQ(c.expected, ReadDword(HKEY_CURRENT_USER, Setting(c.key), c.value)) << c.key << L" " << c.value;
  }

  // Class keys: every extension of a chosen row belongs to the product, the others are left alone.
  struct ClassCase {
    const wchar_t* extension;
    const wchar_t* owner;  // kNoText: no class key was made
  } classes[] = {
      {L".kvx", L"Kolvex"}, {L".zip", L"Kolvex.ZIP"}, {L".arj", L"Kolvex"}, {L".tlz", L"Kolvex"},
      {L".uu", L"Kolvex"},  {L".tbz", L"Kolvex"},     {L".001", L"Kolvex"}, {L".cab", kvxtest::kNoText},
      {L".jar", kvxtest::kNoText},
  };
  for (const ClassCase& c : classes) {
    EXPECT_EQ(c.owner, ReadText(HKEY_LOCAL_MACHINE, ClassKey(c.extension))) << c.extension;
  }
  const std::wstring openCommand = L"\"" + Installed(L"Kolvex.exe") + L"\" \"%1\"";
  EXPECT_EQ(openCommand, ReadText(HKEY_LOCAL_MACHINE, ClassKey(L"Kolvex\\shell\\open\\command")));
  EXPECT_EQ(openCommand, ReadText(HKEY_LOCAL_MACHINE, ClassKey(L"Kolvex.ZIP\\shell\\open\\command")));

  // The shell extension, App Paths, the archiver's path and the installed-programs entry.
  EXPECT_EQ(Installed(L"kvxext.dll"),
            ReadText(HKEY_LOCAL_MACHINE, ClassKey(L"CLSID\\") + kClassId64 + L"\\InProcServer32"));
  EXPECT_EQ(Installed(L"Kolvex.exe"), ReadText(HKEY_LOCAL_MACHINE, kAppPaths));
  EXPECT_EQ(Installed(L"Kolvex.exe"), ReadText(HKEY_LOCAL_MACHINE, kAppPaths, L"", KEY_WOW64_32KEY));
  EXPECT_EQ(Installed(L"Kolvex.exe"), ReadText(HKEY_LOCAL_MACHINE, kProduct, L"exe64"));
  EXPECT_EQ(L"\"" + Installed(L"Uninstall.exe") + L"\"",
            ReadText(HKEY_LOCAL_MACHINE, kUninstallEntry, L"UninstallString"));

  // Both shell extension DLLs in their views, the handler approval and the Default Programs entry.
  EXPECT_EQ(Installed(L"kvxext32.dll"),
            ReadText(HKEY_LOCAL_MACHINE, ClassKey(L"CLSID\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}\\InProcServer32"),
                     L"", KEY_WOW64_32KEY));
  EXPECT_EQ(L"Kolvex shell extension",
            ReadText(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
                     kClassId64));
  EXPECT_EQ(L"Software\\Kolvex\\Capabilities",
            ReadText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"));
  EXPECT_EQ(L"Kolvex.ZIP", ReadText(HKEY_LOCAL_MACHINE, Setting(L"Capabilities\\FileAssociations"), L".zip"));

  // The New menu's template, and the earlier owner remembered for the class key Wine brings along.
  EXPECT_EQ(Installed(L"kvxnew.dat"), ReadText(HKEY_LOCAL_MACHINE, ClassKey(L".kvx\\ShellNew"), L"FileName"));
  EXPECT_TRUE(FileExists(Installed(L"kvxnew.dat")));
  // remembered where every account's uninstall finds it: the machine's product key
  EXPECT_EQ(1u, ReadDword(HKEY_LOCAL_MACHINE, Setting(L"Setup\\.zip"), L"Exist"));
  EXPECT_EQ(0u, ReadDword(HKEY_LOCAL_MACHINE, Setting(L"Setup\\.kvx"), L"Exist"));
  EXPECT_EQ(kvxtest::kNoDword, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\.zip"), L"Exist"));

  // Shortcuts: the desktop and both copies of the program group, no start menu shortcut.
  EXPECT_TRUE(FileExists(DesktopShortcut()));
  EXPECT_FALSE(FileExists(StartMenuShortcut()));
  EXPECT_TRUE(FileExists(UserGroup() + L"\\Kolvex.lnk"));
  EXPECT_TRUE(FileExists(CommonGroup() + L"\\Kolvex.lnk"));
}

// Cancel in the dialog: exit code 1, and nothing in the registry or the files has changed.
// The installer carries a settings file: a cancelled setup copies nothing either.
TEST_F(SetupScenario, CancelLeavesTheSystemExactlyAsBefore) {
  std::wstring installer = kvxtest::MakeScratchFolder(L"installer");
  ASSERT_TRUE(kvxtest::WriteFileBytes(installer + L"\\kolvex.ini", "[Global]\r\nSaveSettings=1\r\n"));
  std::wstring before = SnapshotAll();
  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup", {{L"sfxname", installer + L"\\kolvex-setup.exe"}}));
  HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  kvxtest::SetChecked(dialog, 5119, true);  // a change that Cancel must drop
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDCANCEL));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(1u, process.ExitCode());
  EXPECT_EQ(L"", kvxtest::DiffSnapshots(before, SnapshotAll()));
}

// MSI mode: no installed-programs entry and no completion dialog; the settings file beside the
// installer archive is still taken over.
TEST_F(SetupScenario, MsiSetupWritesNoProgramEntryAndShowsNoCompletionDialog) {
  std::wstring installer = kvxtest::MakeScratchFolder(L"installer");
  ASSERT_TRUE(kvxtest::WriteFileBytes(installer + L"\\kolvex.ini", "[Global]\r\nSaveSettings=1\r\n"));

  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup -msi", {{L"sfxname", installer + L"\\kolvex-setup.exe"}}));
  HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  EXPECT_TRUE(process.Wait(kTimeoutMs)) << "a dialog is still waiting after OK";
  EXPECT_EQ(0u, process.ExitCode());

  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
  EXPECT_EQ(Installed(L"Kolvex.exe"), ReadText(HKEY_LOCAL_MACHINE, kAppPaths));
  EXPECT_TRUE(FileExists(Installed(L"kolvex.ini")));
}

// The installer's settings file is copied once and never overwritten; from then on the
// product's settings live in that file instead of the registry.
TEST_F(SetupScenario, InstallerSettingsFileIsCopiedOnceAndSwitchesToIniMode) {
  std::wstring installer = kvxtest::MakeScratchFolder(L"installer");
  const std::string shipped = "[Global]\r\nSaveSettings=1\r\n";
  ASSERT_TRUE(kvxtest::WriteFileBytes(installer + L"\\kolvex.ini", shipped));
  Environment environment = {{L"sfxname", installer + L"\\kolvex-setup.exe"}};

  ASSERT_EQ(0u, RunSilentSetup(L"-initD0", environment));
  std::string copied;
  ASSERT_TRUE(kvxtest::ReadFileBytes(Installed(L"kolvex.ini"), copied));
  // The file takes over as the user confirms, before anything is stored: the first run's
  // options and remembered owners are in the file, where the uninstall will look for them.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct)) << "nothing of the product in the registry";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProduct));

  // A second setup: the installer's file has changed, the installed one stays as it was (but
  // for what the product itself wrote into it), and the options go into the file.
  ASSERT_TRUE(kvxtest::WriteFileBytes(installer + L"\\kolvex.ini", "[Global]\r\nSaveSettings=1\r\n; new\r\n"));
  ASSERT_EQ(0u, RunSilentSetup(L"-initD1", environment));
  std::string bytes;
  ASSERT_TRUE(kvxtest::ReadFileBytes(Installed(L"kolvex.ini"), bytes));
  // The store writes its file in UTF-16; read it either way.
  std::wstring after;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    after.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  } else {
    after.assign(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(std::wstring::npos, after.find(L"; new")) << "the installed settings file was overwritten";
  EXPECT_NE(std::wstring::npos, after.find(L"Setup\\Links\\Desktop=1")) << after;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct)) << "in INI mode the registry stays untouched";
}

// No write access to HKEY_LOCAL_MACHINE (the keys setup writes there are locked): the user's
// choices are saved, and nothing else changes.
TEST_F(SetupScenario, RefusedAppPathsChangesNothingButTheSavedOptions) {
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kAppPaths));
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_32KEY));
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kUninstallEntry));
  std::wstring before = SnapshotAll();

  ASSERT_EQ(0u, RunSilentSetup(L"-initD1"));

  std::wstring diff = kvxtest::DiffSnapshots(before, SnapshotAll());
  std::wstring unexpected;
  size_t start = 0;
  while (start < diff.size()) {
    size_t end = diff.find(L'\n', start);
    if (end == std::wstring::npos) end = diff.size();
    std::wstring line = diff.substr(start, end - start);
    // The saved options: additions below the product key of the user, nothing else.
    if (!line.empty() && line.rfind(L"+ HKCU\\Software\\Kolvex", 0) != 0) unexpected += line + L"\n";
    start = end + 1;
  }
  EXPECT_EQ(L"", unexpected);
  EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\Links"), L"Desktop"));
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, kAppPaths);
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_32KEY);
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, kUninstallEntry);
}

// HKEY_CLASSES_ROOT\Kolvex refused: App Paths, the shell extension and the extension keys are
// written, the shortcuts are left as they were.
TEST_F(SetupScenario, RefusedProgramIdentifierStopsBeforeTheShortcuts) {
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, ClassKey(L"Kolvex")));

  ASSERT_EQ(0u, RunSilentSetup(L"-initD1M1P1"));

  EXPECT_EQ(Installed(L"Kolvex.exe"), ReadText(HKEY_LOCAL_MACHINE, kAppPaths));
  EXPECT_EQ(Installed(L"kvxext.dll"),
            ReadText(HKEY_LOCAL_MACHINE, ClassKey(L"CLSID\\") + kClassId64 + L"\\InProcServer32"));
  EXPECT_EQ(L"Kolvex", ReadText(HKEY_LOCAL_MACHINE, ClassKey(L".kvx")));
  EXPECT_EQ(L"Kolvex.ZIP", ReadText(HKEY_LOCAL_MACHINE, ClassKey(L".zip")));
  EXPECT_FALSE(FileExists(DesktopShortcut()));
  EXPECT_FALSE(FileExists(StartMenuShortcut()));
  EXPECT_FALSE(FileExists(UserGroup()));
  EXPECT_FALSE(FileExists(CommonGroup()));
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, ClassKey(L"Kolvex"));
}

// A user at the dialogs: what is clicked is what is stored and woven in.
TEST_F(SetupScenario, InteractiveSetupFollowsTheClicks) {
  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup -noexplorer", {}));
  HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);

  // The shell extension box greys out its two menu settings at once, and back.
  kvxtest::SetChecked(dialog, 5123, true);
  kvxtest::SetChecked(dialog, 5122, false);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5123)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5124)));
  EXPECT_TRUE(kvxtest::IsChecked(dialog, 5123)) << "greying keeps the check";
  kvxtest::SetChecked(dialog, 5122, true);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 5123)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 5124)));

  // The toggle: with .jar unchecked it checks all 18, then clears all 18; the links stay.
  EXPECT_FALSE(kvxtest::IsChecked(dialog, 5112));
  kvxtest::SetChecked(dialog, 5119, true);
  for (bool expected : {true, false, true}) {
    ClickAndWait(dialog, 5125);
    for (int id = 5101; id <= 5118; ++id) EXPECT_EQ(expected, kvxtest::IsChecked(dialog, id)) << id;
    EXPECT_TRUE(kvxtest::IsChecked(dialog, 5119));
  }
  kvxtest::SetChecked(dialog, 5103, false);  // .cab
  kvxtest::SetChecked(dialog, 5120, true);   // start menu
  kvxtest::SetChecked(dialog, 5121, false);  // no program group

  // The context menu items, confirmed.
  HWND items = OpenContextItems(dialog, process.ProcessId(), kTimeoutMs);
  ASSERT_NE(nullptr, items);
  EXPECT_TRUE(kvxtest::IsChecked(items, 101));
  EXPECT_FALSE(kvxtest::IsChecked(items, 111));
  EXPECT_EQ(L"*.iso", kvxtest::ControlText(items, 118));
  kvxtest::SetChecked(items, 101, false);
  kvxtest::SetChecked(items, 111, true);
  SendMessageW(GetDlgItem(items, 118), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"*.iso;*.img"));
  ASSERT_TRUE(kvxtest::PressButton(items, IDOK));

  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  HWND done = WaitForDialogWith(process.ProcessId(), 5106, kTimeoutMs, dialog);
  ASSERT_NE(nullptr, done);
  EXPECT_EQ(std::wstring(kInstallFolder), kvxtest::ControlText(done, 5101));
  ASSERT_TRUE(kvxtest::PressButton(done, IDOK));
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(0u, process.ExitCode());

  EXPECT_EQ(0u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\.cab"), L"Set"));
  EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\.jar"), L"Set"));
  EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup"), L"CascadedMenu"));
  EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\Links"), L"StartMenu"));
  EXPECT_EQ(0u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\Links"), L"Programs"));
  EXPECT_EQ(0u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems"), L"ExtrTo"));
  EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems"), L"Test"));
  EXPECT_EQ(0u, ReadDword(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems"), L"Convert"));
  EXPECT_EQ(L"*.iso;*.img", ReadText(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems"), L"AlwaysArc"));

  EXPECT_EQ(kvxtest::kNoText, ReadText(HKEY_LOCAL_MACHINE, ClassKey(L".cab")));
  EXPECT_EQ(L"Kolvex", ReadText(HKEY_LOCAL_MACHINE, ClassKey(L".jar")));
  EXPECT_TRUE(FileExists(DesktopShortcut()));
  EXPECT_TRUE(FileExists(StartMenuShortcut()));
  EXPECT_FALSE(FileExists(UserGroup()));
  EXPECT_FALSE(FileExists(CommonGroup()));
}

// The context items dialog's Cancel stores nothing, even when the setup dialog is confirmed.
TEST_F(SetupScenario, CancelledContextItemsAreNotStored) {
  kvxtest::JobProcess process;
  ASSERT_TRUE(StartSetup(process, L"-setup -noexplorer", {}));
  HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  HWND items = OpenContextItems(dialog, process.ProcessId(), kTimeoutMs);
  ASSERT_NE(nullptr, items);
  kvxtest::SetChecked(items, 111, true);
  ASSERT_TRUE(kvxtest::PressButton(items, IDCANCEL));
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  HWND done = WaitForDialogWith(process.ProcessId(), 5106, kTimeoutMs, dialog);
  ASSERT_NE(nullptr, done);
  PostMessageW(done, WM_CLOSE, 0, 0);  // the close box ends it like OK
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(0u, process.ExitCode());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems")));
}

// The icon location a shortcut file holds, empty when it names none.
std::wstring ShortcutIcon(const std::wstring& linkPath) {
  std::wstring icon;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return L"(no shell link object)";
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t location[MAX_PATH] = L"";
    int index = 0;
    if (SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetIconLocation(location, MAX_PATH, &index))) {
      icon = location;
    } else {
      icon = L"(not readable)";
    }
    file->Release();
  }
  link->Release();
  return icon;
}

// The icon file chosen for the archiver's shortcuts (Interface\Themes ShellExtIcon) is used
// only while it exists.
TEST_F(SetupScenario, ShortcutIconOnlyFromAnExistingFile) {
  CoInitialize(nullptr);
  const std::wstring icon = Installed(L"theme.ico");
  ASSERT_TRUE(kvxtest::WriteFileBytes(icon, "icon"));
  struct Case {
    const wchar_t* named;
    std::wstring expected;
  } cases[] = {{L"theme.ico", icon}, {L"missing.ico", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, Setting(L"Interface\\Themes"), L"ShellExtIcon",
                                           Installed(c.named)));
    ASSERT_EQ(0u, RunSilentSetup(L"-initD1"));
    EXPECT_EQ(c.expected, ShortcutIcon(DesktopShortcut()));
    EXPECT_EQ(c.expected, ShortcutIcon(CommonGroup() + L"\\Kolvex.lnk"));
  }
  CoUninitialize();
}

struct EditorSearch {
  std::wstring text;
};

BOOL CALLBACK FindEditorText(HWND window, LPARAM parameter) {
  wchar_t className[32];
  if (GetClassNameW(window, className, 32) == 0 || lstrcmpiW(className, L"Notepad") != 0) return TRUE;
  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  wchar_t text[256] = L"";
  if (edit != nullptr) SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  reinterpret_cast<EditorSearch*>(parameter)->text = text;
  return FALSE;
}

// The text that the system's text editor shows, once it has opened a file.
std::wstring WaitForEditorText() {
  for (int i = 0; i < 500; ++i) {
    EditorSearch search;
    EnumWindows(FindEditorText, reinterpret_cast<LPARAM>(&search));
    if (!search.text.empty()) return search.text;
    Sleep(20);
  }
  return L"";
}

// The licence button opens the language folder's translated licence when there is one.
TEST_F(SetupScenario, LicenceComesFromTheLanguageFolderWhenItHoldsOne) {
  ASSERT_TRUE(kvxtest::WriteFileBytes(Installed(L"license.txt"), "English licence"));
  std::wstring languageFolder = kvxtest::MakeScratchFolder(L"language");
  ASSERT_TRUE(kvxtest::WriteFileBytes(languageFolder + L"\\license.txt", "Translated licence"));
  ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, Setting(L"General"), L"LanguageFolder", languageFolder));

  kvxtest::JobProcess process;  // the editor runs in the job too and ends with it
  ASSERT_TRUE(StartSetup(process, L"-setup -noexplorer", {}));
  HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  HWND done = WaitForDialogWith(process.ProcessId(), 5106, kTimeoutMs, dialog);
  ASSERT_NE(nullptr, done);
  ASSERT_TRUE(kvxtest::PressButton(done, 5103));
  EXPECT_EQ(L"Translated licence", WaitForEditorText());
  ASSERT_TRUE(kvxtest::PressButton(done, IDOK));
  ASSERT_TRUE(process.WaitProcess(kTimeoutMs));
  EXPECT_EQ(0u, process.ExitCode());
}

std::wstring ReadIniText(const std::wstring& path) {
  std::string bytes;
  if (!kvxtest::ReadFileBytes(path, bytes)) return L"";
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  }
  return std::wstring(bytes.begin(), bytes.end());
}

// In INI mode the context menu items reach the settings file on the dialog's OK, while setup
// is still open; an emptied mask list is stored empty and shown empty the next time.
TEST_F(SetupScenario, ContextItemsReachTheIniFileOnOkAndKeepAnEmptyMaskList) {
  ASSERT_TRUE(kvxtest::WriteFileBytes(Installed(L"Kolvex.ini"), "[Global]\r\nSaveSettings=1\r\n"));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    kvxtest::JobProcess process;
    ASSERT_TRUE(StartSetup(process, L"-setup -noexplorer", {}));
    HWND dialog = WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
    ASSERT_NE(nullptr, dialog);
    HWND items = OpenContextItems(dialog, process.ProcessId(), kTimeoutMs);
    ASSERT_NE(nullptr, items);
    if (run == 0) {
      EXPECT_EQ(L"*.iso", kvxtest::ControlText(items, 118));
      SendMessageW(GetDlgItem(items, 118), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      kvxtest::SetChecked(items, 112, true);
      ASSERT_TRUE(kvxtest::PressButton(items, IDOK));
      ASSERT_NE(nullptr, WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs));
      // the OK is posted: wait for the save it makes rather than for a fixed time
      std::wstring ini;
      for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeoutMs; Sleep(20)) {
        ini = ReadIniText(Installed(L"Kolvex.ini"));
        if (ini.find(L"Setup\\MenuItems\\Convert=1") != std::wstring::npos) break;
      }
      EXPECT_NE(std::wstring::npos, ini.find(L"Setup\\MenuItems\\Convert=1")) << ini;
      EXPECT_NE(std::wstring::npos, ini.find(L"Setup\\MenuItems\\AlwaysArc=")) << ini;
      EXPECT_EQ(std::wstring::npos, ini.find(L"*.iso")) << ini;
    } else {
      EXPECT_EQ(L"", kvxtest::ControlText(items, 118)) << "the default applies only while the value is missing";
      EXPECT_TRUE(kvxtest::IsChecked(items, 112));
      ASSERT_TRUE(kvxtest::PressButton(items, IDCANCEL));
    }
    ASSERT_TRUE(kvxtest::PressButton(dialog, IDCANCEL));
    ASSERT_TRUE(process.Wait(kTimeoutMs));
    EXPECT_EQ(1u, process.ExitCode());
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Setting(L"Setup\\MenuItems"))) << "INI mode leaves the registry alone";
}

int ClientWidth(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return client.right;
}

// A right-to-left language file beside the program: the dialogs come translated, stretched by
// its size records and mirrored, while the mask field keeps left-to-right reading.
TEST_F(SetupScenario, TranslatedRightToLeftRun) {
  kvxtest::JobProcess english;
  ASSERT_TRUE(StartSetup(english, L"-setup", {}));
  HWND dialog = WaitForDialogWith(english.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  const int englishWidth = ClientWidth(dialog);
  EXPECT_EQ(0, GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDCANCEL));
  ASSERT_TRUE(english.Wait(kTimeoutMs));

  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::FixturePath(L"setup\\hebrew.lng"), Installed(L"uninstall.lng")));
  kvxtest::JobProcess hebrew;
  ASSERT_TRUE(StartSetup(hebrew, L"-setup", {}));
  dialog = WaitForDialogWith(hebrew.ProcessId(), 5127, kTimeoutMs);
  ASSERT_NE(nullptr, dialog);
  wchar_t caption[256] = L"";
  GetWindowTextW(dialog, caption, 256);
  EXPECT_EQ(std::wstring(L"\u05d4\u05ea\u05e7\u05e0\u05ea Kolvex"), caption);
  EXPECT_EQ(L"\u05d0\u05d9\u05e9\u05d5\u05e8", kvxtest::ControlText(dialog, IDOK));
  EXPECT_EQ(L"ZIP", kvxtest::ControlText(dialog, 5102)) << "an untranslated text stays as it is";
  EXPECT_NE(0, GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  EXPECT_NEAR(englishWidth * 112 / 100, ClientWidth(dialog), 1);

  HWND items = OpenContextItems(dialog, hebrew.ProcessId(), kTimeoutMs);
  ASSERT_NE(nullptr, items);
  EXPECT_NE(0, GetWindowLongW(items, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  EXPECT_EQ(0, GetWindowLongW(GetDlgItem(items, 118), GWL_EXSTYLE) & WS_EX_RTLREADING);
  EXPECT_EQ(L"*.iso", kvxtest::ControlText(items, 118));
  ASSERT_TRUE(kvxtest::PressButton(items, IDCANCEL));
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDCANCEL));
  ASSERT_TRUE(hebrew.Wait(kTimeoutMs));
  EXPECT_EQ(1u, hebrew.ExitCode());
}

}  // namespace
