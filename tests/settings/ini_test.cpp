// INI mode on real files: this program runs from a product folder of its own, so that
// Kolvex.ini beside it is the one the store looks for. Each test lays out its files and lets
// the store make a fresh decision (ReleaseIniSettings clears it).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "settings/data_folder.h"
#include "core/allocation.h"
#include "core/errors.h"
#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "tests/support/sandbox.h"

namespace {

const wchar_t kProductFolder[] = L"C:\\kvxtest\\settings-ini";

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring AppDataFolder() {
  wchar_t path[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path);
  return path;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring BesideIni() { return ProgramFolder() + L"\\Kolvex.ini"; }
std::wstring DataFolder() { return AppDataFolder() + L"\\Kolvex"; }
std::wstring DataFolderIni() { return DataFolder() + L"\\Kolvex.ini"; }

// UTF-16 little-endian bytes, with the mark when asked.
std::string Utf16(const std::wstring& text, bool mark = true) {
  std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

// What SaveIniSettings writes for these lines.
std::string SavedFile(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return Utf16(text);
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(kvxtest::ReadFileBytes(path, bytes)) << "cannot read the INI file";
  return bytes;
}

using Entry = std::tuple<std::wstring, std::wstring, int>;

std::vector<Entry> Entries() {
  size_t count = 0;
  const IniEntry* entries = IniEntries(count);
  std::vector<Entry> result;
  for (size_t i = 0; i < count; ++i)
    result.emplace_back(entries[i].key, entries[i].value, static_cast<int>(entries[i].kind));
  return result;
}

std::vector<std::wstring> Keys() {
  std::vector<std::wstring> keys;
  for (const Entry& e : Entries()) keys.push_back(std::get<0>(e));
  return keys;
}

using kvxtest::KeyExists;

void CreateKeyWithValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  ASSERT_TRUE(kvxtest::WriteRegistryDword(root, path, name, value));
}

const wchar_t* kRegistryKeys[][2] = {
    {L"HKCU", L"Software\\Kolvex"},
    {L"HKLM", L"Software\\Kolvex"},
    {L"HKLM", L"Software\\KvxIniAbs"},
    {L"HKCU", L"Software\\KvxIniAbs"},
    {L"HKLM", L"Software\\Classes\\.kvxinitest"},
};

void CleanRegistry() {
  for (auto& k : kRegistryKeys)
    RegDeleteTreeW(k[0][2] == L'C' ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, k[1]);
}

class IniMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseIniSettings();
    DeleteFileW(BesideIni().c_str());
    kvxtest::DeleteTree(DataFolder());
    CleanRegistry();
  }
  void TearDown() override {
    ReleaseIniSettings();
    DeleteFileW(BesideIni().c_str());
    kvxtest::DeleteTree(DataFolder());
    CleanRegistry();
  }
  // Kolvex.ini beside the program; the next setting operation reads it.
  static void UseIni(const std::string& bytes) {
    ASSERT_TRUE(kvxtest::WriteFileBytes(BesideIni(), bytes));
    ReleaseIniSettings();
  }
};

TEST_F(IniMode, WithoutFileEverySettingGoesToTheRegistry) {
  ASSERT_TRUE(CreateDirectoryW(DataFolder().c_str(), nullptr));  // a data folder without the file
  EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 4));
  EXPECT_FALSE(IsIniMode());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex\\S"));
  EXPECT_EQ(4, ReadSettingInt(L"S", L"v", 0));
  EXPECT_FALSE(SaveIniSettings());
  EXPECT_FALSE(FileExists(BesideIni()) || FileExists(DataFolderIni()));
}

// Which store serves a call: the product key goes to the INI file; absolute paths and other
// hives go to the registry, and nowhere while Global\Integration=0.
TEST_F(IniMode, RedirectionTable) {
  struct Case {
    HKEY hive;
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* iniKey;        // null: served by the registry
    const wchar_t* registryPath;  // below the hive's root
  } cases[] = {
      {HKEY_CURRENT_USER, L"Setup", L"New", L"HKCU\\Setup\\New", L"Software\\Kolvex\\Setup"},
      {HKEY_LOCAL_MACHINE, L"", L"exe64", L"HKLM\\exe64", L"Software\\Kolvex"},
      {HKEY_LOCAL_MACHINE, L"\\Software\\KvxIniAbs", L"v", nullptr, L"Software\\KvxIniAbs"},
      {HKEY_CURRENT_USER, L"\\Software\\KvxIniAbs", L"v", nullptr, L"Software\\KvxIniAbs"},
      {HKEY_CLASSES_ROOT, L".kvxinitest", L"", nullptr, L".kvxinitest"},
  };
  for (int integration = 1; integration >= 0; --integration) {
    SCOPED_TRACE(integration ? "Integration=1" : "Integration=0");
    CleanRegistry();
    CreateKeyWithValue(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup", L"ShellExt", 7);
    UseIni("Global\\Integration=" + std::to_string(integration) + "\r\nHKCU\\Setup\\ShellExt=1\r\n");
    // the first question reads the INI file: no caller has to load it first
    EXPECT_EQ(integration == 1, IsRegistryIntegrationOn());
    EXPECT_TRUE(IsIniMode());
    EXPECT_EQ(1, ReadSettingInt(HKEY_CURRENT_USER, L"Setup", L"ShellExt", 0));

    for (const Case& c : cases) {
      SCOPED_TRACE(c.iniKey ? c.iniKey : c.registryPath);
      HKEY root = c.hive == HKEY_CURRENT_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
      std::wstring rootPath = c.hive == HKEY_CLASSES_ROOT ? std::wstring(L"Software\\Classes\\") + c.registryPath
                                                          : std::wstring(c.registryPath);
      bool hadKey = KeyExists(root, rootPath);
      size_t entriesBefore = Entries().size();
      EXPECT_EQ(0, WriteSettingInt(c.hive, c.path, c.name, 11));
      EXPECT_EQ(0, WriteSettingText(c.hive, c.path, L"text", L"t"));
      wchar_t buffer[8];
      EXPECT_TRUE(ReadSettingText(c.hive, c.path, L"text", buffer, L"d", 8));
      if (c.iniKey) {
        ASSERT_NE(nullptr, IniFind(c.iniKey));
        EXPECT_STREQ(L"11", IniFind(c.iniKey));
        EXPECT_EQ(11, ReadSettingInt(c.hive, c.path, c.name, 0));
        EXPECT_STREQ(L"t", buffer);
        EXPECT_TRUE(SettingKeyExists(c.hive, c.path));
        EXPECT_EQ(hadKey, KeyExists(root, rootPath));  // the registry is left alone
      } else if (integration) {
        EXPECT_EQ(entriesBefore, Entries().size());
        EXPECT_TRUE(KeyExists(root, rootPath));
        EXPECT_EQ(11, ReadSettingInt(c.hive, c.path, c.name, 0));
        EXPECT_STREQ(L"t", buffer);
        EXPECT_TRUE(SettingKeyExists(c.hive, c.path));
        DeleteSettingTree(c.hive, c.path);
        EXPECT_FALSE(KeyExists(root, rootPath));
      } else {
        EXPECT_EQ(entriesBefore, Entries().size());
        EXPECT_FALSE(KeyExists(root, rootPath));  // skipped: nothing written
        CreateKeyWithValue(root, rootPath, c.name, 5);
        EXPECT_EQ(-3, ReadSettingInt(c.hive, c.path, c.name, -3));
        EXPECT_STREQ(L"d", buffer);
        EXPECT_FALSE(SettingKeyExists(c.hive, c.path));
        DeleteSettingTree(c.hive, c.path);
        DeleteSettingValue(c.hive, c.path, c.name);
        EXPECT_TRUE(KeyExists(root, rootPath));  // deletions skipped too
      }
    }
    // the product key in the registry was never touched
    EXPECT_EQ(7u, kvxtest::ReadDword(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup", L"ShellExt"));
  }
}

// Lines that are not entries go; entries are saved sorted by code units after the normalised
// Global entries, in UTF-16 with the mark.
TEST_F(IniMode, SaveWritesGlobalsAndSortedEntries) {
  UseIni(
      "[Section]\r\n"
      "; comment\r\n"
      "  HKCU\\Indented=1\r\n"
      "1digit=1\r\n"
      "noequals\r\n"
      "HKLM\\b=2\r\n"
      "HKCU\\lower=\"q\r\n"
      "HKCU\\Upper=bin:0A0B\r\n"
      "Setup=1\r\n"
      "HKCU\\eq=a=\"b\"\r\n"
      "Global\\AppData=7\r\n"
      "HKCU\\blank=\r\n");
  EXPECT_EQ(0, WriteSettingInt(HKEY_CURRENT_USER, L"", L"neg", -1));
  EXPECT_EQ(0, WriteSettingText(HKEY_LOCAL_MACHINE, L"Setup", L"t", L"x y"));
  EXPECT_STREQ(L"4294967295", IniFind(L"HKCU\\neg"));
  EXPECT_EQ(-1, ReadSettingInt(HKEY_CURRENT_USER, L"", L"neg", 0));
  EXPECT_EQ(2, ReadSettingInt(HKEY_LOCAL_MACHINE, L"", L"b", 0));
  EXPECT_EQ(0, ReadSettingInt(HKEY_CURRENT_USER, L"", L"Indented", 0));
  ASSERT_TRUE(SaveIniSettings());
  EXPECT_EQ(SavedFile({
                L"Global\\AppData=1",
                L"Global\\Integration=1",
                L"Global\\SaveSettings=1",
                L"HKCU\\Upper=bin:0A0B",
                L"HKCU\\blank=",
                L"HKCU\\eq=a=\"b\"",
                L"HKCU\\lower=\"q\"",
                L"HKCU\\neg=4294967295",
                L"HKLM\\Setup\\t=\"x y\"",
                L"HKLM\\b=2",
                L"Setup=1",
            }),
            ReadBytes(BesideIni()));
}

// Values of any type in the store: a number and a plain text in the store's own forms, any
// other value in the binary form with its type; each reads back exactly after a save and a
// load, and the key's names are listed.
TEST_F(IniMode, ValuesOfAnyTypeSurviveTheFile) {
  UseIni("HKCU\\Typed\\Old=bin:0A0B\r\n");
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
    const wchar_t* line;  // as saved
  } const cases[] = {
      {L"Number", REG_DWORD, std::string("\x07\0\0\x80", 4), L"HKCU\\Typed\\Number=2147483655"},
      {L"Text", REG_SZ, std::string("a\0\"\0\0\0", 6), L"HKCU\\Typed\\Text=\"a\"\""},
      {L"Empty", REG_SZ, std::string("\0\0", 2), L"HKCU\\Typed\\Empty=\"\""},
      {L"Unterminated", REG_SZ, std::string("a\0", 2), L"HKCU\\Typed\\Unterminated=bin:1:6100"},
      {L"Lines", REG_SZ, std::string("\r\0\n\0\0\0", 6), L"HKCU\\Typed\\Lines=bin:1:0D000A000000"},
      {L"Expand", REG_EXPAND_SZ, std::string("%\0\0\0", 4), L"HKCU\\Typed\\Expand=bin:2:25000000"},
      {L"Data", REG_BINARY, std::string("PK\x05\x06", 4), L"HKCU\\Typed\\Data=bin:504B0506"},
      {L"None", REG_NONE, std::string(), L"HKCU\\Typed\\None=bin:0:"},
      {L"Short", REG_DWORD, std::string("\x01", 1), L"HKCU\\Typed\\Short=bin:4:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, WriteSettingValue(HKEY_CURRENT_USER, L"Typed", c.name, c.type, c.bytes.data(),
                                   static_cast<DWORD>(c.bytes.size())));
  }
  ASSERT_TRUE(SaveIniSettings());
  const std::string saved = ReadBytes(BesideIni());
  ReleaseIniSettings();
  for (const Case& c : cases) {
    EXPECT_NE(saved.find(Utf16(std::wstring(c.line) + L"\r\n", false)), std::string::npos) << c.name;
    SettingValue value;
    ASSERT_TRUE(ReadSettingValue(HKEY_CURRENT_USER, L"Typed", c.name, value)) << c.name;
    EXPECT_EQ(c.type, value.type) << c.name;
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(value.bytes.data), value.bytes.count)) << c.name;
  }
  SettingValue old;
  ASSERT_TRUE(ReadSettingValue(HKEY_CURRENT_USER, L"Typed", L"Old", old));  // a binary entry of the file's own
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), old.type);
  StringList names;
  ASSERT_TRUE(ListSettingValues(HKEY_CURRENT_USER, L"Typed", names));
  EXPECT_EQ(names.stringCount, sizeof(cases) / sizeof(cases[0]) + 1);
  EXPECT_FALSE(ListSettingValues(HKEY_CURRENT_USER, L"Untyped", names));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex\\Typed"));  // nothing in the registry
}

// A damaged binary form reads as nothing.
TEST_F(IniMode, DamagedBinaryFormsReadAsNothing) {
  UseIni("HKCU\\B\\odd=bin:ABC\r\nHKCU\\B\\digit=bin:0G\r\nHKCU\\B\\type=bin:x:00\r\nHKCU\\B\\big=bin:4294967296:00\r\n");
  for (const wchar_t* name : {L"odd", L"digit", L"type", L"big"}) {
    SettingValue value;
    EXPECT_FALSE(ReadSettingValue(HKEY_CURRENT_USER, L"B", name, value)) << name;
  }
}

// A save ended by a kill leaves its temporary file: the next load removes those of processes
// that have ended, and keeps this process's own and other names.
TEST_F(IniMode, LoadRemovesTemporaryFilesOfEndedSaves) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION ended = {};
  wchar_t command[] = L"cmd.exe /c exit";
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &ended));
  WaitForSingleObject(ended.hProcess, 10000);
  CloseHandle(ended.hProcess);
  CloseHandle(ended.hThread);
  const std::wstring own = std::to_wstring(GetCurrentProcessId());
  const std::wstring gone = BesideIni() + L"." + std::to_wstring(ended.dwProcessId) + L"-0.tmp";
  const std::vector<std::wstring> kept = {BesideIni() + L"." + own + L"-0.tmp", BesideIni() + L".backup.tmp",
                                          BesideIni() + L"." + std::to_wstring(ended.dwProcessId) + L"-x.tmp"};
  ASSERT_TRUE(kvxtest::WriteFileBytes(gone, "half"));
  for (const std::wstring& path : kept) ASSERT_TRUE(kvxtest::WriteFileBytes(path, "other"));
  UseIni("HKCU\\v=1\r\n");
  EXPECT_EQ(1, ReadSettingInt(L"", L"v", 0));
  EXPECT_FALSE(FileExists(gone));
  DeleteFileW(gone.c_str());
  for (const std::wstring& path : kept) {
    EXPECT_TRUE(FileExists(path)) << testing::PrintToString(path);
    DeleteFileW(path.c_str());
  }
}

TEST_F(IniMode, SaveSettingsZeroLeavesTheFileByteForByte) {
  const std::string original = "Global\\SaveSettings=0  \r\n[x]\r\nHKCU\\S\\v=\"1\r\n\r\n";
  UseIni(original);
  EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 2));
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  EXPECT_FALSE(SaveIniSettings());
  ReleaseIniSettings();
  EXPECT_EQ(original, ReadBytes(BesideIni()));
  std::vector<std::wstring> inis;
  for (const std::wstring& name : kvxtest::ListTree(ProgramFolder()))
    if (name.find(L"Kolvex.ini") != std::wstring::npos) inis.push_back(name);
  EXPECT_EQ(std::vector<std::wstring>{L"Kolvex.ini"}, inis);
}

TEST_F(IniMode, FileBesideTheProgramWinsOverTheDataFolder) {
  ASSERT_TRUE(CreateDirectoryW(DataFolder().c_str(), nullptr));
  ASSERT_TRUE(kvxtest::WriteFileBytes(DataFolderIni(), "HKCU\\S\\v=2\r\n"));
  UseIni("HKCU\\S\\v=1\r\n");
  EXPECT_EQ(1, ReadSettingInt(L"S", L"v", 0));
  EXPECT_EQ(BesideIni(), IniFilePath());

  ASSERT_TRUE(DeleteFileW(BesideIni().c_str()));
  ReleaseIniSettings();
  EXPECT_EQ(2, ReadSettingInt(L"S", L"v", 0));
  EXPECT_EQ(DataFolderIni(), IniFilePath());
  EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 3));
  ASSERT_TRUE(SaveIniSettings());
  EXPECT_EQ(SavedFile({L"Global\\AppData=1", L"Global\\Integration=1", L"Global\\SaveSettings=1", L"HKCU\\S\\v=3"}),
            ReadBytes(DataFolderIni()));
  EXPECT_FALSE(FileExists(BesideIni()));
}

TEST_F(IniMode, SavedFileReadsBackTheSameEntries) {
  // UTF-8 with its mark, non-ASCII text, a duplicate key (the first one counts)
  UseIni(
      "\xEF\xBB\xBF"
      "HKCU\\Text=\"K\xC3\xB6lvex \xE2\x82\xAC\"\r\n"
      "HKLM\\Path=\"C:\\Program Files\\Kolvex\"\r\n"
      "HKCU\\Bin=bin:00FF\r\n"
      "HKCU\\Text=\"second\"\r\n");
  EXPECT_EQ(0, WriteSettingText(L"Links", L"Quote", L"say \"hi\""));
  wchar_t buffer[64];
  EXPECT_TRUE(ReadSettingText(HKEY_CURRENT_USER, L"", L"Text", buffer, L"", 64));
  EXPECT_STREQ(L"K\u00F6lvex \u20AC", buffer);
  ASSERT_TRUE(SaveIniSettings());
  std::vector<Entry> before = Entries();
  ReleaseIniSettings();
  EXPECT_EQ(1, ReadSettingInt(L"Nothing", L"x", 1));
  std::vector<Entry> after = Entries();
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

TEST_F(IniMode, SaveOfAReloadedFileIsIdentical) {
  UseIni(SavedFile({L"Global\\AppData=0", L"Global\\Integration=1", L"Global\\SaveSettings=1",
                    L"HKCU\\A=\"x=y\"", L"HKCU\\Setup\\ShellExt=1", L"HKLM\\exe64=bin:01"}));
  EXPECT_EQ(1, ReadSettingInt(HKEY_CURRENT_USER, L"Setup", L"ShellExt", 0));
  const std::string original = ReadBytes(BesideIni());
  ASSERT_TRUE(SaveIniSettings());
  EXPECT_EQ(original, ReadBytes(BesideIni()));
}

// A save that cannot replace the file (another program holds it open without delete sharing)
// keeps the old file whole and leaves no temporary file behind.
TEST_F(IniMode, FailedSaveKeepsThePreviousFile) {
  const std::string original = "HKCU\\S\\v=1\r\n";
  UseIni(original);
  EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 2));
  HANDLE holder = CreateFileW(BesideIni().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  EXPECT_FALSE(SaveIniSettings());
  CloseHandle(holder);
  EXPECT_EQ(original, ReadBytes(BesideIni()));
  std::vector<std::wstring> files = kvxtest::ListTree(ProgramFolder());
  for (const std::wstring& name : files) EXPECT_EQ(std::wstring::npos, name.find(L".tmp")) << name;

  ASSERT_TRUE(SaveIniSettings());  // free again: the save goes through
  EXPECT_NE(original, ReadBytes(BesideIni()));
  EXPECT_EQ(2, ReadSettingInt(L"S", L"v", 0));
}

// Exhausted memory, made by the allocation seam that only test programs set: while the file
// is read, the store goes on with what it read and is never written back; while it is saved,
// the exhaustion leaves the save and the old file stays whole.
TEST_F(IniMode, ExhaustedMemoryNeverCostsTheFile) {
  const std::string original = "HKCU\\S\\v=1\r\nHKCU\\S\\w=2\r\n";
  for (int failing : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " of the load fails");
    UseIni(original);
    allocationFailureCountdown = failing;
    EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 7));  // the first operation loads the file
    allocationFailureCountdown = 0;
    EXPECT_TRUE(IsIniMode());
    EXPECT_FALSE(SaveIniSettings()) << "a store read in part is never written back";
    EXPECT_EQ(original, ReadBytes(BesideIni()));
  }
  for (int failing : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " of the save fails");
    UseIni(original);
    EXPECT_EQ(0, WriteSettingInt(L"S", L"v", 7));
    allocationFailureCountdown = failing;
    EXPECT_THROW(SaveIniSettings(), KVX_EXIT);
    allocationFailureCountdown = 0;
    EXPECT_EQ(original, ReadBytes(BesideIni()));
    for (const std::wstring& name : kvxtest::ListTree(ProgramFolder())) EXPECT_EQ(std::wstring::npos, name.find(L".tmp")) << name;
  }
  errorReporter = ErrorReporter();
}

// Key operations match the key and its subkeys, never a sibling that shares a prefix.
TEST_F(IniMode, DeletionsAndExistence) {
  UseIni(
      "HKCU\\Setup\\a=1\r\n"
      "HKCU\\Setup\\Sub\\b=1\r\n"
      "HKCU\\SetupX\\c=1\r\n"
      "HKCU\\SetupX\\d=1\r\n"
      "HKCU\\top=1\r\n"
      "HKLM\\Setup\\a=1\r\n");
  EXPECT_TRUE(SettingKeyExists(HKEY_CURRENT_USER, L"Setup"));
  EXPECT_TRUE(SettingKeyExists(HKEY_CURRENT_USER, L"Setup\\Sub"));
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L"Set"));
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L"Sub"));
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L"setup"));  // case matters

  DeleteSettingValue(L"Setup", L"a");
  DeleteSettingValue(L"Setup", L"Sub");  // no value of that name: nothing goes
  DeleteSettingKey(HKEY_LOCAL_MACHINE, L"Nothing");
  const std::vector<std::wstring> globals = {L"Global\\AppData", L"Global\\Integration", L"Global\\SaveSettings"};
  auto expect = [&](std::vector<std::wstring> keys) {
    keys.insert(keys.end(), globals.begin(), globals.end());
    EXPECT_EQ(keys, Keys());
  };
  expect({L"HKCU\\Setup\\Sub\\b", L"HKCU\\SetupX\\c", L"HKCU\\SetupX\\d", L"HKCU\\top", L"HKLM\\Setup\\a"});
  DeleteSettingKey(HKEY_CURRENT_USER, L"Setup");  // takes the subkeys alike
  expect({L"HKCU\\SetupX\\c", L"HKCU\\SetupX\\d", L"HKCU\\top", L"HKLM\\Setup\\a"});
  DeleteSettingValue(L"SetupX", L"");  // an empty value name: everything under the key
  expect({L"HKCU\\top", L"HKLM\\Setup\\a"});
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  expect({L"HKLM\\Setup\\a"});
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L""));
  EXPECT_TRUE(SettingKeyExists(HKEY_LOCAL_MACHINE, L""));
}

// Over-long keys never stand in for one another: lines with keys past 1023 units are not
// loaded, and setting operations whose key would be cut do nothing.
TEST_F(IniMode, KeysLongerThan1023Units) {
  const std::string fits = "HKCU\\" + std::string(1018, 'k');  // 1023 units
  const std::string tooLong = "HKCU\\" + std::string(1019, 'k');
  UseIni(fits + "=1\r\n" + tooLong + "=2\r\n" + "HKCU\\" + std::string(5000, 'k') + "=3\r\nHKCU\\after=4\r\n");
  EXPECT_EQ(4, ReadSettingInt(L"", L"after", 0));
  std::vector<std::wstring> keys = Keys();
  ASSERT_EQ(5u, keys.size());
  EXPECT_EQ(1023u, keys[0].size());
  EXPECT_EQ(L"HKCU\\after", keys[1]);

  const std::wstring longName(1019, L'k');
  EXPECT_EQ(1, ReadSettingInt(L"", longName.substr(0, 1018).c_str(), 0));
  EXPECT_EQ(0, ReadSettingInt(L"", longName.c_str(), 0));  // would be cut to the 1023-unit key
  EXPECT_EQ(ERROR_INVALID_NAME, WriteSettingInt(L"", longName.c_str(), 9));
  DeleteSettingTree(HKEY_CURRENT_USER, longName.c_str());
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, longName.c_str()));
  EXPECT_EQ(5u, Keys().size());
}

// Damaged files: whatever the bytes, only lines that begin with a letter and hold "=" become
// entries, and what is saved reads back the same.
// Random text in each encoding the reader knows, plus raw garbage behind each mark.
std::string RandomFile(std::mt19937& random, int encoding /* 0 ANSI, 1 UTF-16 LE, 2 BE, 3 UTF-8 */, bool garbage) {
  static const char kTextLike[] = "HKCU\\=\r\n\"abcz019 \t";
  std::uniform_int_distribution<int> pick(0, 255);
  std::uniform_int_distribution<int> unit(1, 0xFFFF);
  std::string bytes = encoding == 1 ? "\xFF\xFE" : encoding == 2 ? "\xFE\xFF" : encoding == 3 ? "\xEF\xBB\xBF" : "";
  for (int i = 0; i < 32768; ++i) {
    if (garbage) {
      bytes.push_back(static_cast<char>(pick(random)));
      continue;
    }
    // half of the characters from a text-like set, so that many lines become entries
    unsigned c = pick(random) < 128 ? static_cast<unsigned char>(kTextLike[pick(random) % (sizeof(kTextLike) - 1)])
                                    : static_cast<unsigned>(unit(random));
    if (encoding == 0) {
      bytes.push_back(static_cast<char>(c & 0xFF ? c & 0xFF : 1));  // a NUL would end the text
    } else if (encoding == 1 || encoding == 2) {
      char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      bytes += encoding == 1 ? std::string{low, high} : std::string{high, low};
    } else if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      bytes += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      bytes += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return bytes;
}

// Damaged files: whatever the bytes, only lines that begin with a letter and hold "=" become
// entries, and what is saved reads back the same.
TEST_F(IniMode, RandomFilesGiveOnlyWellFormedEntries) {
  std::mt19937 random(20261218);
  for (int encoding = 0; encoding < 4; ++encoding) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("encoding " + std::to_string(encoding) + " round " + std::to_string(round));
      std::string bytes = RandomFile(random, encoding, round == 2);
      UseIni(bytes);
      ReadSettingInt(L"", L"x", 0);
      ASSERT_TRUE(IsIniMode());
      std::vector<Entry> loaded = Entries();
      for (const Entry& e : loaded) {
        const std::wstring& key = std::get<0>(e);
        const std::wstring& value = std::get<1>(e);
        ASSERT_TRUE((key[0] >= L'A' && key[0] <= L'Z') || (key[0] >= L'a' && key[0] <= L'z'));
        ASSERT_EQ(std::wstring::npos, key.find(L'='));
        ASSERT_LT(key.size(), 1024u);
        ASSERT_EQ(std::wstring::npos, (key + value).find_first_of(std::wstring(L"\r\n\0", 3)));
      }
      ASSERT_TRUE(SaveIniSettings());
      ReleaseIniSettings();
      ReadSettingInt(L"", L"x", 0);
      std::vector<Entry> reloaded = Entries();
      std::sort(loaded.begin(), loaded.end());
      std::sort(reloaded.begin(), reloaded.end());
      ASSERT_EQ(loaded, reloaded);
      if (round < 2) {
        EXPECT_GT(loaded.size(), 100u);  // the text rounds do reach the entry rules
      }
    }
  }
}

TEST_F(IniMode, LargeAndOddFiles) {
  {
    SCOPED_TRACE("several megabytes");
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "HKCU\\Big\\k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    ASSERT_GT(bytes.size(), 4000000u);
    UseIni(bytes);
    EXPECT_EQ(199999, ReadSettingInt(L"Big", L"k199999", 0));
    EXPECT_EQ(200003u, Entries().size());
    ASSERT_TRUE(SaveIniSettings());
  }
  {
    SCOPED_TRACE("lines of 100,000 characters");
    UseIni("HKCU\\long=\"" + std::string(100000, 'v') + "\"\r\n" + std::string(100000, 'x') + "\r\nHKCU\\after=1");
    wchar_t buffer[8];
    // too long for the buffer: not read, as from the registry (a cut text could name another file)
    EXPECT_FALSE(ReadSettingText(L"", L"long", buffer, L"d", 8));
    EXPECT_STREQ(L"d", buffer);
    EXPECT_EQ(100000u, wcslen(IniFind(L"HKCU\\long")));
    EXPECT_EQ(1, ReadSettingInt(L"", L"after", 0));
    EXPECT_EQ(5u, Entries().size());
  }
  {
    SCOPED_TRACE("UTF-16 with an odd byte count");
    UseIni(Utf16(L"a=1\r\nHKCU\\b=2") + "Z");
    EXPECT_EQ(2, ReadSettingInt(L"", L"b", 0));
    EXPECT_STREQ(L"1", IniFind(L"a"));
    EXPECT_EQ(5u, Entries().size());
  }
}

TEST(HeapSortElements, SortsLikeTheStandardSort) {
  auto byValue = [](const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
  };
  std::mt19937 random(7);
  for (size_t count : {0u, 1u, 2u, 3u, 17u, 1000u, 4099u}) {
    std::vector<int> values(count);
    for (int& v : values) v = static_cast<int>(random() % 50) - 25;  // many equal keys
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    HeapSortElements(values.data(), values.size(), sizeof(int), byValue);
    EXPECT_EQ(expected, values) << count << " elements";
  }
}

TEST_F(IniMode, DataFolderIsNamedButNeverCreated) {
  wchar_t buffer[MAX_PATH];
  EXPECT_FALSE(GetDataFolder(buffer, MAX_PATH));
  EXPECT_EQ(DataFolder(), buffer);
  EXPECT_FALSE(FileExists(DataFolder()));
  ASSERT_TRUE(CreateDirectoryW(DataFolder().c_str(), nullptr));
  EXPECT_TRUE(GetDataFolder(buffer, MAX_PATH));
  EXPECT_EQ(DataFolder(), buffer);
  // cut short by the capacity: never reported as there
  EXPECT_FALSE(GetDataFolder(buffer, static_cast<int>(DataFolder().size())));
  EXPECT_TRUE(GetDataFolder(buffer, static_cast<int>(DataFolder().size()) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  int code = kvxtest::RelaunchFrom(kProductFolder, argc, argv);
  if (code >= 0) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
