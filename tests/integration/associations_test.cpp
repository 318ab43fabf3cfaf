// Taking archive types over and giving them back to their earlier owners, and the program ids.
#include "integration/associations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_log.h"
#include "integration_support.h"
#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "lang/resource_ids.h"

namespace {

using namespace integ;

const std::wstring kRemembered = L"Software\\Kolvex\\Setup\\";

class Associations : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  void TearDown() override { ResetIntegration(); }

  static std::wstring Owner(const std::wstring& extension) { return ReadText(HKEY_CLASSES_ROOT, extension); }
  static void ExpectVolumes(int from, int to, const std::wstring& owner) {
    for (int n = from; n < to; ++n) EXPECT_EQ(Owner(VolumeName(n)), owner) << testing::PrintToString(VolumeName(n));
  }
  static void ExpectNoVolumes(int from, int to) {
    for (int n = from; n < to; ++n) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, VolumeName(n))) << n;
  }
};

// A foreign owner is remembered, replaced, and given back with every volume name.
TEST_F(Associations, ForeignOwnerIsRememberedAndGivenBack) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName", L"C:\\Other\\template.kvx");

  ApplyExtension(L".kvx", {true, true, ArchiveFormat::Own});
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Exist"), 1u);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Type"), L"OtherApp.kvx");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"ShellNew"), L"C:\\Other\\template.kvx");
  EXPECT_EQ(Owner(L".kvx"), L"Kolvex");
  ExpectVolumes(0, 30, L"Kolvex");
  ExpectNoVolumes(30, 100);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), ProductFile(L"kvxnew.dat"));

  ApplyExtension(L".kvx", {false, true, ArchiveFormat::Own});
  EXPECT_EQ(Owner(L".kvx"), L"OtherApp.kvx");
  ExpectVolumes(0, 100, L"OtherApp.kvx");  // created where there was none
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), L"C:\\Other\\template.kvx");
  // the remembered values stay until the product key goes
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Type"), L"OtherApp.kvx");
}

// An earlier owner of any length comes back whole.
TEST_F(Associations, LongEarlierOwnerIsGivenBackWhole) {
  const std::wstring owner = L"Other.Program." + std::wstring(1500, L'o');
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", owner);
  ApplyExtension(L".7z", {true, false, ArchiveFormat::Other});
  EXPECT_EQ(Owner(L".7z"), L"Kolvex");
  ApplyExtension(L".7z", {false, false, ArchiveFormat::Other});
  EXPECT_EQ(Owner(L".7z"), owner);
}

TEST_F(Associations, ExtensionWithoutClassKeyIsDeletedAgain) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".k55", L"", L"Kolvex");  // an old volume name of an earlier setup

  ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Exist"), 0u);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Type"), L"");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"ShellNew"), L"");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".kvx\\ShellNew"));  // no template without the shell extension

  ApplyExtension(L".kvx", {false, false, ArchiveFormat::Own});
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".kvx"));
  ExpectNoVolumes(0, 100);
}

TEST_F(Associations, ReleasedKeyWithOtherSubkeysKeepsAnEmptyValue) {
  ApplyExtension(L".cab", {true, false, ArchiveFormat::Other});
  WriteRegistryText(HKEY_CLASSES_ROOT, L".cab\\OpenWithProgids", L"x", L"");
  ApplyExtension(L".cab", {false, false, ArchiveFormat::Other});
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L".cab\\OpenWithProgids"));
  EXPECT_EQ(Owner(L".cab"), L"");
}

TEST_F(Associations, ZipProgramIdInAnotherRowCountsAsOwn) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", L"Kolvex.ZIP");
  ApplyExtension(L".7z", {true, true, ArchiveFormat::Other});
  EXPECT_EQ(Owner(L".7z"), L"Kolvex");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRemembered + L".7z"));  // nothing to remember
  ExpectNoVolumes(0, 100);  // volume names belong to the own format only
}

TEST_F(Associations, SecondSetupKeepsTheFirstRememberedOwner) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"CompressedFolder");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"NullFile", L"");
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  EXPECT_EQ(Owner(L".zip"), L"Kolvex.ZIP");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".zip", L"Type"), L"CompressedFolder");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".zip", L"ShellNew"), L"*");

  ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
  EXPECT_EQ(Owner(L".zip"), L"CompressedFolder");
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L".zip\\ShellNew"), std::vector<std::wstring>{L"NullFile"});
}

// Another program took the type over after setup: its class key and what it put there stay,
// while what still names the product goes (the template entry, with the earlier entry that it
// replaced back in its place; the volume names, to what they held before).
TEST_F(Associations, TypeTakenOverAfterSetupKeepsItsNewOwnerAndLosesTheProductsRest) {
  for (const wchar_t* extension : {L".kvx", L".zip"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(extension)));
    const std::wstring shellNew = std::wstring(extension) + L"\\ShellNew";
    const ArchiveFormat format = extension[1] == L'k' ? ArchiveFormat::Own : ArchiveFormat::Zip;
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
    WriteRegistryText(HKEY_CLASSES_ROOT, extension, L"", L"OtherApp.archive");
    WriteRegistryText(HKEY_CLASSES_ROOT, shellNew, L"NullFile", L"x");
    WriteRegistryText(HKEY_CLASSES_ROOT, L".k06", L"", L"OldSplit.Volume");
    const std::vector<std::wstring> roots = {L"HKCR\\" + std::wstring(extension), L"HKCR\\.k00", L"HKCR\\.k06",
                                             L"HKCR\\.k29", L"HKCR\\.k55"};
    const std::wstring before = kvxtest::SnapshotRegistry(roots);
    ApplyExtension(extension, {true, true, format});
    WriteRegistryText(HKEY_CLASSES_ROOT, extension, L"", L"Newcomer.archive");
    const std::wstring remembered = kvxtest::SnapshotRegistry({L"HKLM\\Software\\Kolvex"});

    ApplyExtension(extension, {false, true, format});
    std::wstring expected = before;
    expected.replace(expected.find(L"OtherApp.archive"), 16, L"Newcomer.archive");
    EXPECT_EQ(kvxtest::DiffSnapshots(expected, kvxtest::SnapshotRegistry(roots)), L"");
    EXPECT_EQ(kvxtest::DiffSnapshots(remembered, kvxtest::SnapshotRegistry({L"HKLM\\Software\\Kolvex"})), L"");
  }
}

// The new owner's own new-file entry beside the product's template is its own: the template
// goes, nothing comes back over it.
TEST_F(Associations, TakenOverTypeKeepsTheNewOwnersEntry) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"NullFile", L"");
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"Newcomer.zip");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"Command", L"newcomer.exe /new");
  ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L".zip\\ShellNew"), std::vector<std::wstring>{L"Command"});
}

TEST_F(Associations, RememberedProductIdIsRestoredAsEmpty) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"Kolvex");
  WriteRegistryDword(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Exist", 1);
  WriteRegistryText(HKEY_LOCAL_MACHINE, kRemembered + L".kvx", L"Type", L"KOLVEX");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".k07", L"", L"Kolvex");

  ApplyExtension(L".kvx", {false, false, ArchiveFormat::Own});
  EXPECT_EQ(Owner(L".kvx"), L"");  // the key existed before: it stays, emptied
  ExpectNoVolumes(0, 100);         // nothing to point them at
}

// Every row, in order, each alias with remembered values of its own.
TEST_F(Associations, ArchiveTypesHandleEveryExtensionOfEachRow) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".lz", L"", L"OtherApp.lz");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".tlz", L"", L"OtherApp.tlz");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".uu", L"", L"Kolvex");  // an alias the product already has
  IntegrationOptions options = {};
  for (bool& row : options.associate) row = true;
  options.associate[13] = false;  // .iso stays foreign
  WriteRegistryText(HKEY_CLASSES_ROOT, L".iso", L"", L"Burner.iso");

  ApplyArchiveTypes(options);
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    if (row == 13) continue;
    ForEachArchiveExtension(row, [&](const wchar_t* extension) {
      EXPECT_EQ(Owner(extension), row == 1 ? L"Kolvex.ZIP" : L"Kolvex") << testing::PrintToString(std::wstring(extension));
    });
  }
  EXPECT_EQ(Owner(L".iso"), L"Burner.iso");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".lz", L"Type"), L"OtherApp.lz");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".tlz", L"Type"), L"OtherApp.tlz");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRemembered + L".uu"));

  ApplyArchiveTypes(IntegrationOptions{});
  EXPECT_EQ(Owner(L".lz"), L"OtherApp.lz");
  EXPECT_EQ(Owner(L".tlz"), L"OtherApp.tlz");
  EXPECT_EQ(Owner(L".iso"), L"Burner.iso");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".tbz2"));
  EXPECT_EQ(Owner(L".uu"), L"");  // nothing was remembered: the key stays, emptied
}

TEST_F(Associations, ProgramIdsNameTheArchiverBesideThisProgram) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L"Kolvex.ZIP\\DefaultIcon", L"", L"C:\\Themes\\zip.ico,3");  // the user's choice
  ASSERT_TRUE(RegisterProgramIds());

  const std::wstring archiver = ProductFile(L"Kolvex.exe");
  const std::wstring command = L"\"" + archiver + L"\" \"%1\"";
  struct Row {
    const wchar_t* key;
    std::wstring value;
  } const rows[] = {
      {L"Kolvex", MessageText(IDS_TYPE_ARCHIVE)},
      {L"Kolvex\\shell\\open\\command", command},
      {L"Kolvex\\DefaultIcon", archiver + L",0"},
      {L"Kolvex.ZIP", MessageText(IDS_TYPE_ZIP)},
      {L"Kolvex.ZIP\\shell\\open\\command", command},
      {L"Kolvex.ZIP\\DefaultIcon", L"C:\\Themes\\zip.ico,3"},
      {L".rev", L"Kolvex.REV"},
      {L"Kolvex.REV", MessageText(IDS_TYPE_REV)},
      {L"Kolvex.REV\\shell\\open\\command", command},
      {L"Kolvex.REV\\DefaultIcon", archiver + L",1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, row.key), row.value) << testing::PrintToString(std::wstring(row.key));
    EXPECT_EQ(ValueType(HKEY_CLASSES_ROOT, row.key, L""), static_cast<DWORD>(REG_SZ));
  }
  EXPECT_NE(std::wstring(MessageText(IDS_TYPE_ARCHIVE)), L"");

  RemoveProgramIds();
  for (const wchar_t* key : {L"Kolvex", L"Kolvex.ZIP", L"Kolvex.REV", L".rev"}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << testing::PrintToString(std::wstring(key));
  }
}

// A class root that refuses the first write: nothing else is written.
TEST_F(Associations, RefusedProgramIdStopsAtTheFirstWrite) {
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex"));
  EXPECT_FALSE(RegisterProgramIds());
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Kolvex\\shell"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Kolvex\\DefaultIcon"));
  for (const wchar_t* key : {L"Kolvex.ZIP", L"Kolvex.REV", L".rev"}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << testing::PrintToString(std::wstring(key));
  }
}


// The lines a run's log gets while action runs, without their times.
std::vector<std::wstring> LoggedLines(void (*action)()) {
  const std::wstring path = ProductFile(L"release.log");
  DeleteFileW(path.c_str());
  EXPECT_TRUE(StartRunLog(path.c_str()));
  action();
  EndRunLog();
  std::string bytes;
  kvxtest::ReadFileBytes(path, bytes);
  DeleteFileW(path.c_str());
  std::vector<std::wstring> lines;
  size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::wstring wide(line.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    lines.push_back(wide);
    at = end + 1;
  }
  return lines;
}

bool NamesKey(const std::wstring& line, const std::wstring& key) {
  size_t at = line.find(key);
  return at != std::wstring::npos && (at + key.size() == line.size() || line[at + key.size()] == L' ');
}

// The class key is given back last, and one that did not exist goes without an empty default
// written first: while it still names the product, a run ended half-way leaves the release to
// the next one, which sees the type as the product's.
TEST_F(Associations, ReleaseGivesTheClassKeyBackLast) {
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "the class key existed" : "there was no class key");
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
    if (existed) WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
    if (existed) WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"NullFile", L"");
    ApplyExtension(L".kvx", {true, true, ArchiveFormat::Own});

    const std::vector<std::wstring> lines = LoggedLines([] { ApplyExtension(L".kvx", {false, true, ArchiveFormat::Own}); });
    size_t classKeyLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (NamesKey(lines[i], L"HKCR\\.kvx") || lines[i].find(L"HKCR\\.kvx > @") != std::wstring::npos) classKeyLine = i;
    }
    ASSERT_LT(classKeyLine, lines.size()) << "the class key did not change";
    for (size_t i = classKeyLine + 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find(L"HKCR\\.k"), std::wstring::npos) << "after the class key: " << testing::PrintToString(lines[i]);
    }
    for (const std::wstring& line : lines) {
      if (existed) continue;
      EXPECT_EQ(line.find(L"changed value HKCR\\.kvx > @"), std::wstring::npos) << testing::PrintToString(line);
    }
    EXPECT_EQ(Owner(L".kvx"), existed ? L"OtherApp.kvx" : kvxtest::kNoText);
  }
}

// A class key of .kvx or .zip that refuses the product: the extension is left alone, without
// volume names or a template that no release would take back.
TEST_F(Associations, RefusedClassKeyLeavesTheExtensionAlone) {
  struct Case {
    const wchar_t* extension;
    ArchiveFormat format;
  } const cases[] = {{L".kvx", ArchiveFormat::Own}, {L".zip", ArchiveFormat::Zip}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.extension)));
    ResetIntegration();
    ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + c.extension));
    ApplyExtension(c.extension, {true, true, c.format});
    EXPECT_EQ(Owner(c.extension), kvxtest::kNoText);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(c.extension) + L"\\ShellNew"));
    ExpectNoVolumes(0, 100);
    kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + c.extension);
  }
}

// An earlier owner that cannot be remembered could never be given back: the type stays its
// owner's, and so does each volume name and .rev.
TEST_F(Associations, RefusedRememberingKeepsTheEarlierOwner) {
  for (const wchar_t* key : {L".7z", L".kvx", L".k06", L".rev"}) {
    ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kRemembered + key));
  }
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", L"OtherApp.7z");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"Packer.zip");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".k06", L"", L"OldSplit.Volume");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".rev", L"", L"OtherApp.rev");
  ApplyExtension(L".7z", {true, true, ArchiveFormat::Other});
  ApplyExtension(L".kvx", {true, true, ArchiveFormat::Own});
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  ASSERT_TRUE(RegisterProgramIds());
  EXPECT_EQ(Owner(L".7z"), L"OtherApp.7z");
  EXPECT_EQ(Owner(L".kvx"), kvxtest::kNoText);
  ExpectNoVolumes(0, 6);
  EXPECT_EQ(Owner(L".k06"), L"OldSplit.Volume");
  EXPECT_EQ(Owner(L".rev"), L"OtherApp.rev");
  EXPECT_EQ(Owner(L".zip"), L"Kolvex.ZIP");  // remembered, so taken
}

// .rev of another program, with values and subkeys of its own, comes back whole; one that the
// product made goes again.
TEST_F(Associations, RevOfAnotherProgramIsGivenBack) {
  for (bool foreign : {true, false}) {
    SCOPED_TRACE(foreign ? "another program's .rev" : "no .rev before");
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
    if (foreign) {
      WriteRegistryText(HKEY_CLASSES_ROOT, L".rev", L"", L"OtherApp.rev");
      WriteRegistryText(HKEY_CLASSES_ROOT, L".rev", L"Content Type", L"application/x-rev");
      WriteRegistryText(HKEY_CLASSES_ROOT, L".rev\\OpenWithProgids", L"Viewer.rev", L"");
    }
    const std::wstring before = kvxtest::SnapshotRegistry({L"HKCR\\.rev"});
    ASSERT_TRUE(RegisterProgramIds());
    ASSERT_TRUE(RegisterProgramIds());  // a second setup keeps what the first remembered
    EXPECT_EQ(Owner(L".rev"), L"Kolvex.REV");
    RemoveProgramIds();
    EXPECT_EQ(kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry({L"HKCR\\.rev"})), L"");
  }
  // taken over after setup: the new owner's
  ASSERT_TRUE(RegisterProgramIds());
  WriteRegistryText(HKEY_CLASSES_ROOT, L".rev", L"", L"Newcomer.rev");
  RemoveProgramIds();
  EXPECT_EQ(Owner(L".rev"), L"Newcomer.rev");
}

// Volume names of another program: the ones the product takes come back as they were, the
// others are never touched; those that did not exist go to the earlier owner of .kvx, or go.
TEST_F(Associations, VolumeNamesOfAnotherProgramComeBack) {
  for (const wchar_t* kvxOwner : {L"OtherApp.kvx", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(kvxOwner)));
    ResetIntegration();
    if (kvxOwner[0]) WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", kvxOwner);
    WriteRegistryText(HKEY_CLASSES_ROOT, L".k06", L"", L"OldSplit.Volume");
    WriteRegistryText(HKEY_CLASSES_ROOT, L".k45", L"", L"OldSplit.Volume");
    ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});
    EXPECT_EQ(Owner(L".k06"), L"Kolvex");
    EXPECT_EQ(Owner(L".k45"), L"OldSplit.Volume");
    ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});  // a second setup

    ApplyExtension(L".kvx", {false, false, ArchiveFormat::Own});
    EXPECT_EQ(Owner(L".k06"), L"OldSplit.Volume");
    EXPECT_EQ(Owner(L".k45"), L"OldSplit.Volume");
    for (int n : {0, 5, 7, 29, 30, 99}) {
      EXPECT_EQ(Owner(VolumeName(n)), kvxOwner[0] ? kvxOwner : kvxtest::kNoText) << n;
    }
  }
}


// A run ended between creating a class key and writing its value leaves an empty key where
// there was none: the release takes it away again (a volume name without a value goes to the
// earlier owner of .kvx, as those that did not exist do).
TEST_F(Associations, KeyMadeButNeverNamedGoesAgain) {
  LayOutProduct(ProductFile(L""));
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".k06", L"", L"");  // an empty default is a value of its owner's
  ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});
  kvxtest::DeleteRegistryValue(HKEY_CLASSES_ROOT, L".k05", L"");  // ended before .k05 was named
  kvxtest::WriteRegistryValue(HKEY_CLASSES_ROOT, L".k71", L"probe", REG_SZ, L"", 2);  // or a release before .k71
  kvxtest::DeleteRegistryValue(HKEY_CLASSES_ROOT, L".k71", L"probe");
  for (const wchar_t* key : {L".xxe", L".rev"}) {
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kRemembered + key, L"Exist", 0);
    WriteRegistryText(HKEY_LOCAL_MACHINE, kRemembered + key, L"Type", L"");
    kvxtest::WriteRegistryValue(HKEY_CLASSES_ROOT, key, L"probe", REG_SZ, L"", 2);
    kvxtest::DeleteRegistryValue(HKEY_CLASSES_ROOT, key, L"probe");
  }

  ApplyExtension(L".xxe", {false, false, ArchiveFormat::Other});
  ApplyExtension(L".kvx", {false, false, ArchiveFormat::Own});
  RemoveProgramIds();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".xxe"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".rev"));
  EXPECT_EQ(Owner(L".k05"), L"OtherApp.kvx");
  EXPECT_EQ(Owner(L".k71"), L"OtherApp.kvx");
  EXPECT_EQ(Owner(L".k06"), L"");
}

}  // namespace
