// Language selection as the program sees it at start-up. Each layout of a product folder
// (language library, language file, both, neither) runs in a copy of this program started
// from that folder, because the library and the file are looked for beside the program.
#include "lang/language_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "lang/resource_ids.h"

namespace {

// Runs the program's language start-up once for each product folder layout and checks which module
// or file supplies dialogs, strings and reading direction. Without a --layout= argument, main
// builds a folder per layout and relaunches the program with a filter for the suite of that name.
// The relaunched copy loads the library, then the file, into the shared languageModuleHolder and
// languageTable, and runs that suite. The tests of a suite share this state in one process, so a
// test that unloads or deletes something from start-up has to put it back.
struct Layout {
  const char* name;   // also the test suite that runs in it
  std::vector<std::pair<std::wstring, std::wstring>> files;  // from (under the build or fixture folder), to
};

// The "build:" prefix is a mark for SourcePath, not part of a real path.
const std::wstring kLibrary = L"build:tests\\lang\\library\\kvxlng.dll";
const std::wstring kRtlLibrary = L"build:tests\\lang\\rtl_library\\kvxlng.dll";

// A name serves as folder suffix, --layout= value and test filter at once. A new entry therefore
// needs a suite of exactly that name, or its run selects no test.
const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {"NoLanguage", {}},
      {"Library", {{kLibrary, L"kvxlng.dll"}}},
      {"LibraryAndFile", {{kLibrary, L"kvxlng.dll"}, {L"lang\\strings.lng", L"uninstall.lng"}}},
      {"RtlLibrary", {{kRtlLibrary, L"kvxlng.dll"}}},
      {"RtlFile", {{L"lang\\rtl.lng", L"uninstall.lng"}}},
      {"RtlLowerCaseFile", {{L"lang\\rtl_lower.lng", L"uninstall.lng"}}},
      {"LanguageFolder", {{L"lang\\strings.lng", L"uninstall.lng"}}},
  };
  return layouts;
}

// Widens char by char without a code page, so it is right only for ASCII, which the layout names
// are.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }
// Rebuilds the path from the name alone, since the relaunched copy gets just the name on its
// command line: "Library" gives C:\kvxtest\lang-Library. It has to agree with the folder main
// makes for the same layout.
std::wstring LayoutFolder(const std::string& name) { return L"C:\\kvxtest\\lang-" + Wide(name.c_str()); }

// "build:" is 6 characters long, so "build:tests\lang\library\kvxlng.dll" passes
// "tests\lang\library\kvxlng.dll" to BinaryPath, while "lang\rtl.lng" goes to FixturePath whole.
std::wstring SourcePath(const std::wstring& from) {
  if (from.compare(0, 6, L"build:") == 0) return kvxtest::BinaryPath(from.substr(6));
  return kvxtest::FixturePath(from);
}

// The cut at the last backslash removes the backslash too, so callers add their own before a file
// name.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  *wcsrchr(path, L'\\') = 0;
  return path;
}

std::wstring DialogCaption(HMODULE module, const wchar_t* name) {
  HWND dialog = CreateDialogParamW(module, name, nullptr, nullptr, 0);
  if (!dialog) return L"<none>";
  wchar_t caption[256] = L"";
  GetWindowTextW(dialog, caption, 256);
  DestroyWindow(dialog);
  return caption;
}

// Takes the table as an argument so that a test can check a local one without touching the
// languageTable filled at start-up.
std::wstring TranslateText(const LanguageTable& table, const wchar_t* text) {
  wchar_t buffer[512];
  Translate(table, text, buffer, 512, MessageKind, nullptr);
  return buffer;
}

TEST(NoLanguage, EverythingComesFromTheProgram) {
  HMODULE program = GetModuleHandleW(nullptr);
  EXPECT_EQ(program, ResourceModule());
  EXPECT_EQ(program, ProgramModule());
  EXPECT_FALSE(languageModuleHolder.IsLoaded());
  EXPECT_FALSE(IsLanguageFileLoaded(languageTable));
  EXPECT_FALSE(languageTable.rightToLeft);
  // The layout starts at 0, which also means left to right, so a failed call would look the same
  // as the expected result.
  EXPECT_EQ(0u, [] { DWORD layout = 0; GetProcessDefaultLayout(&layout); return layout; }());
  EXPECT_STREQ(L"Kolvex Setup", MessageText(IDS_CAPTION));
  EXPECT_STREQ(L"", MessageText(4999));  // in neither module
  EXPECT_EQ(L"Program dialog", DialogCaption(ResourceModule(), L"SETUPDLG"));
}

// Earlier calls to MessageText only move the starting point in the ring, so the checks hold
// wherever the first call lands. The rule for callers is that a returned pointer keeps its text
// for seven further calls.
TEST(NoLanguage, MessageRingOfEightBuffers) {
  const wchar_t* first = MessageText(IDS_CAPTION);
  std::vector<const wchar_t*> seen{first};
  for (int i = 1; i < 8; ++i) seen.push_back(MessageText(IDS_WARNING_TITLE));
  // Compares the pointers, not the texts, for all 28 pairs; seven of the calls return the same
  // text but must use different buffers.
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
  // the first text lives through seven more calls; the ninth call takes its buffer again
  EXPECT_STREQ(L"Kolvex Setup", first);
  EXPECT_EQ(first, MessageText(IDS_UNINSTALL_QUESTION));
  EXPECT_STREQ(L"Remove Kolvex from this computer?", first);
}

// The holder is empty from the start here, so both calls must leave the program as the source of
// dialogs and strings.
TEST(NoLanguage, UnloadWithoutLibraryDoesNothing) {
  UnloadLanguageModule(languageModuleHolder);
  UnloadLanguageModule(languageModuleHolder);
  EXPECT_EQ(GetModuleHandleW(nullptr), ResourceModule());
  EXPECT_STREQ(L"Kolvex Setup", MessageText(IDS_CAPTION));
}

TEST(Library, DialogsAndStringsComeFromTheLibrary) {
  EXPECT_TRUE(languageModuleHolder.IsLoaded());
  // Only ResourceModule moves to the library. ProgramModule stays on the executable, which is what
  // allows the fallback for a string the library lacks.
  EXPECT_NE(ProgramModule(), ResourceModule());
  EXPECT_EQ(GetModuleHandleW(nullptr), ProgramModule());
  EXPECT_FALSE(IsLanguageFileLoaded(languageTable));
  EXPECT_FALSE(languageTable.rightToLeft);
  EXPECT_EQ(L"Einrichtung (Bibliothek)", DialogCaption(ResourceModule(), L"SETUPDLG"));
  EXPECT_STREQ(L"Kolvex-Einrichtung (Bibliothek)", MessageText(IDS_CAPTION));
  EXPECT_STREQ(L"Only in the program", MessageText(IDS_WARNING_TITLE));  // the library lacks it
}

// Other tests of this suite need the library loaded, in whatever order they run, so the end copies
// the file back and loads it again.
TEST(Library, UnloadGoesBackToTheProgram) {
  const std::wstring library = ProgramFolder() + L"\\kvxlng.dll";
  // Windows refuses to delete a mapped library; Wine accepts and frees the name at the unload
  const bool deletedWhileLoaded = DeleteFileW(library.c_str()) != FALSE;
  UnloadLanguageModule(languageModuleHolder);
  EXPECT_FALSE(languageModuleHolder.IsLoaded());
  EXPECT_EQ(ProgramModule(), ResourceModule());
  EXPECT_STREQ(L"Kolvex Setup", MessageText(IDS_CAPTION));
  UnloadLanguageModule(languageModuleHolder);  // the second does nothing
  EXPECT_EQ(ProgramModule(), ResourceModule());
  // the uninstaller can now delete the library file
  if (!deletedWhileLoaded) {
    // The first attempt failed while the library was mapped, so success now shows that the unload
    // really released it.
    EXPECT_TRUE(DeleteFileW(library.c_str()));
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(library.c_str()));
  ASSERT_TRUE(kvxtest::CopyFileTo(SourcePath(kLibrary), library));
  LoadLanguageModule(languageModuleHolder, GetModuleHandleW(nullptr));
  EXPECT_TRUE(languageModuleHolder.IsLoaded());
}

// With both present the work is split: dialogs come from the library, strings from the program
// through the file. The library's own caption string ends in "(Bibliothek)", so "(Datei)" proves
// that it was passed over.
TEST(LibraryAndFile, StringsAreTheProgramsTranslatedByTheFile) {
  EXPECT_TRUE(languageModuleHolder.IsLoaded());
  EXPECT_TRUE(IsLanguageFileLoaded(languageTable));
  EXPECT_STREQ(L"Kolvex-Einrichtung (Datei)", MessageText(IDS_CAPTION));
  // the file has no record for it: the program's English text, not the library's
  EXPECT_STREQ(L"Remove Kolvex from this computer?", MessageText(IDS_UNINSTALL_QUESTION));
  EXPECT_EQ(L"Einrichtung (Bibliothek)", DialogCaption(ResourceModule(), L"SETUPDLG"));
  EXPECT_FALSE(languageTable.rightToLeft);
}

DWORD ProcessLayout() {
  DWORD layout = 0;
  GetProcessDefaultLayout(&layout);
  return layout;
}

// The window has no owner or parent and asks for no extended style, so a WS_EX_LAYOUTRTL bit can
// only come from the process default layout.
LONG NewWindowExStyle() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const LONG style = GetWindowLongW(window, GWL_EXSTYLE);
  DestroyWindow(window);
  return style;
}

// No language file is loaded, so the direction comes from the library alone. It must reach the
// table's flag, the process default and a newly created window.
TEST(RtlLibrary, DialogNamedRtlMakesTheLanguageRightToLeft) {
  EXPECT_FALSE(IsLanguageFileLoaded(languageTable));
  EXPECT_TRUE(languageTable.rightToLeft);
  EXPECT_EQ(static_cast<DWORD>(LAYOUT_RTL), ProcessLayout());
  EXPECT_NE(0, NewWindowExStyle() & WS_EX_LAYOUTRTL);
}

TEST(RtlFile, RecordRtlMakesTheLanguageRightToLeft) {
  EXPECT_FALSE(languageModuleHolder.IsLoaded());
  EXPECT_TRUE(IsLanguageFileLoaded(languageTable));
  EXPECT_TRUE(languageTable.rightToLeft);
  EXPECT_EQ(static_cast<DWORD>(LAYOUT_RTL), ProcessLayout());
}

TEST(RtlLowerCaseFile, RecordInLowerCaseDoesNotCount) {
  // Shows that the file was read, so the flag below stays false because of the record's spelling
  // and not because of a missing file.
  EXPECT_TRUE(IsLanguageFileLoaded(languageTable));
  EXPECT_FALSE(languageTable.rightToLeft);
  EXPECT_EQ(0u, ProcessLayout());
  EXPECT_EQ(0, NewWindowExStyle() & WS_EX_LAYOUTRTL);
}

// HKCU\Software\Kolvex\General, value LanguageFolder
class LanguageFolder : public ::testing::Test {
 protected:
  // Leftovers go first because CreateDirectoryW fails on an existing folder. A failed ASSERT here
  // makes gtest skip the test body.
  void SetUp() override {
    wchar_t appData[MAX_PATH];
    ASSERT_NE(0u, GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH));
    langFolder = std::wstring(appData) + L"\\Lang";
    kvxtest::DeleteTree(langFolder);
    ASSERT_TRUE(CreateDirectoryW(langFolder.c_str(), nullptr));
  }
  // Removes the whole key, so the next test starts with no folder setting; the first check in
  // Resolve relies on that.
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kolvex");
    kvxtest::DeleteTree(langFolder);
  }
  // REG_EXPAND_SZ stores %APPDATA% as written and leaves the expansion to the reader. A failed
  // write ends only this helper, and the calling test runs on, marked as failed.
  static void SetFolder(const std::wstring& value, DWORD type = REG_EXPAND_SZ) {
    ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, L"Software\\Kolvex\\General", L"LanguageFolder", value,
                                           0, type));
  }
  // The capacity must not exceed the 2048 characters of the buffer; a smaller one tests the cut.
  static std::wstring Resolve(const std::wstring& source, int capacity = 2048) {
    wchar_t destination[2048];
    ResolveInLanguageFolder(source.c_str(), destination, capacity);
    return destination;
  }
  std::wstring langFolder;
};

TEST_F(LanguageFolder, FileInTheFolderIsReadElseTheProgramFolders) {
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::FixturePath(L"lang\\folder.lng"), langFolder + L"\\uninstall.lng"));
  SetFolder(L"%APPDATA%\\Lang");
  {
    LanguageTable table;
    LoadLanguageFile(table, L"uninstall.lng");
    EXPECT_EQ(L"Aus dem Sprachordner", TranslateText(table, L"Kolvex Setup"));
  }
  ASSERT_TRUE(DeleteFileW((langFolder + L"\\uninstall.lng").c_str()));
  {
    LanguageTable table;
    LoadLanguageFile(table, L"uninstall.lng");
    EXPECT_EQ(L"Kolvex-Einrichtung (Datei)", TranslateText(table, L"Kolvex Setup"));
  }
  // a folder of that name is no language file: the program's own is read
  ASSERT_TRUE(CreateDirectoryW((langFolder + L"\\uninstall.lng").c_str(), nullptr));
  {
    LanguageTable table;
    LoadLanguageFile(table, L"uninstall.lng");
    EXPECT_EQ(L"Kolvex-Einrichtung (Datei)", TranslateText(table, L"Kolvex Setup"));
  }
  // nor is a device, whatever folder the setting names
  SetFolder(L"\\\\.\\");
  EXPECT_EQ(L"C:\\product\\NUL", Resolve(L"C:\\product\\NUL"));
}

TEST_F(LanguageFolder, LibraryInTheFolderIsLoaded) {
  ASSERT_TRUE(kvxtest::CopyFileTo(SourcePath(kLibrary), langFolder + L"\\kvxlng.dll"));
  SetFolder(langFolder, REG_SZ);
  LoadLanguageModule(languageModuleHolder, GetModuleHandleW(nullptr));
  EXPECT_TRUE(languageModuleHolder.IsLoaded());
  EXPECT_EQ(L"Einrichtung (Bibliothek)", DialogCaption(ResourceModule(), L"SETUPDLG"));
  // Leaves the holder empty, as start-up did in this layout, and frees the library so that
  // TearDown can delete the folder.
  UnloadLanguageModule(languageModuleHolder);
  EXPECT_EQ(ProgramModule(), ResourceModule());
}

TEST_F(LanguageFolder, Resolve) {
  ASSERT_TRUE(kvxtest::WriteFileBytes(langFolder + L"\\help.chm", "x"));
  const std::wstring inFolder = langFolder + L"\\help.chm";
  EXPECT_EQ(L"C:\\product\\help.chm", Resolve(L"C:\\product\\help.chm"));  // no setting
  SetFolder(L"%APPDATA%\\Lang");
  EXPECT_EQ(inFolder, Resolve(L"C:\\product\\help.chm"));  // only the name part is carried over
  EXPECT_EQ(inFolder, Resolve(L"help.chm"));
  EXPECT_EQ(L"C:\\product\\other.chm", Resolve(L"C:\\product\\other.chm"));  // not in the folder
  EXPECT_EQ(L"", Resolve(L"C:\\product\\help.chm", 4));  // a name that does not fit names no file
  SetFolder(L"%APPDATA%\\Lang\\");
  EXPECT_EQ(inFolder, Resolve(L"help.chm"));
  wchar_t inPlace[2048] = L"D:\\x\\help.chm";
  ResolveInLanguageFolder(inPlace, inPlace, 2048);
  EXPECT_EQ(inFolder, inPlace);
  // a folder and name together beyond one path buffer
  const std::wstring longName = L"C:\\" + std::wstring(2040, L'a');
  EXPECT_EQ(longName, Resolve(longName));
  // an empty or relative value names no folder: the current folder's files never supply texts
  SetCurrentDirectoryW(langFolder.c_str());
  ASSERT_TRUE(CreateDirectoryW((langFolder + L"\\plant").c_str(), nullptr));
  ASSERT_TRUE(kvxtest::WriteFileBytes(langFolder + L"\\plant\\help.chm", "x"));
  for (const wchar_t* relative : {L"", L".", L".\\", L"..\\Lang", L"plant", L".\\plant", L"\\Lang", L"C:Lang"}) {
    SetFolder(relative);
    EXPECT_EQ(L"C:\\product\\help.chm", Resolve(L"C:\\product\\help.chm")) << relative;
  }
  SetCurrentDirectoryW(L"C:\\");
  // a folder the user names as the system reads it: "Lang." is the folder Lang
  SetFolder(langFolder + L".");
  EXPECT_EQ(inFolder, Resolve(L"help.chm"));
  SetFolder(langFolder + L"\\plant\\..");
  EXPECT_EQ(inFolder, Resolve(L"help.chm"));
}

}  // namespace

int main(int argc, char** argv) {
  std::string layout;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--layout=", 9) == 0) layout = argv[i] + 9;

  if (layout.empty()) {
    // one copy of this program per product folder layout
    int failed = 0;
    for (const Layout& l : Layouts()) {
      const std::wstring folder = kvxtest::MakeScratchFolder(L"lang-" + Wide(l.name));
      for (const auto& file : l.files)
        if (!kvxtest::CopyFileTo(SourcePath(file.first), folder + L"\\" + file.second)) {
          fprintf(stderr, "cannot copy %ls\n", SourcePath(file.first).c_str());
          ++failed;
        }
      // Both strings need names because args keeps raw pointers into them until RelaunchFrom
      // returns.
      std::string layoutArg = std::string("--layout=") + l.name;
      std::string filterArg = std::string("--gtest_filter=") + l.name + ".*";
      std::vector<char*> args(argv, argv + argc);
      args.push_back(&layoutArg[0]);
      args.push_back(&filterArg[0]);
      args.push_back(nullptr);
      // The count leaves out the closing null: with argc 1, args has four entries and 3 is passed.
      const int code = kvxtest::RelaunchFrom(folder, static_cast<int>(args.size() - 1), args.data());
      printf("layout %s: %s\n", l.name, code == 0 ? "passed" : "FAILED");
      if (code != 0) ++failed;
    }
    return failed == 0 ? 0 : 1;
  }

  const int code = kvxtest::RelaunchFrom(LayoutFolder(layout), argc, argv);
  // Only -1 lets this process go on to the tests; another value is the result of the relaunched
  // copy.
  if (code != -1) return code;
  // the program's start-up: the library first, then the file
  LoadLanguageModule(languageModuleHolder, GetModuleHandleW(nullptr));
  LoadLanguageFile(languageTable, L"uninstall.lng");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
