// Taking archive types over and giving them back to their earlier owners, and the program ids.
#include "integration/associations.h"

#include <gtest/gtest.h>

#include <string>

#include "integration_support.h"
#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "program/res/resource_ids.h"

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
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Exist"), 1u);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Type"), L"OtherApp.kvx");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"ShellNew"), L"C:\\Other\\template.kvx");
  EXPECT_EQ(Owner(L".kvx"), L"Kolvex");
  ExpectVolumes(0, 30, L"Kolvex");
  ExpectNoVolumes(30, 100);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), ProductFile(L"kvxnew.dat"));

  ApplyExtension(L".kvx", {false, true, ArchiveFormat::Own});
  EXPECT_EQ(Owner(L".kvx"), L"OtherApp.kvx");
  ExpectVolumes(0, 100, L"OtherApp.kvx");  // created where there was none
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), L"C:\\Other\\template.kvx");
  // the remembered values stay until the product key goes
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Type"), L"OtherApp.kvx");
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
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Exist"), 0u);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Type"), L"");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"ShellNew"), L"");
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
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRemembered + L".7z"));  // nothing to remember
  ExpectNoVolumes(0, 100);  // volume names belong to the own format only
}

TEST_F(Associations, SecondSetupKeepsTheFirstRememberedOwner) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"CompressedFolder");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"NullFile", L"");
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  EXPECT_EQ(Owner(L".zip"), L"Kolvex.ZIP");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".zip", L"Type"), L"CompressedFolder");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".zip", L"ShellNew"), L"*");

  ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
  EXPECT_EQ(Owner(L".zip"), L"CompressedFolder");
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L".zip\\ShellNew"), std::vector<std::wstring>{L"NullFile"});
}

TEST_F(Associations, TypeTakenOverAfterSetupIsLeftAlone) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  ApplyExtension(L".kvx", {true, true, ArchiveFormat::Own});
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"Newcomer.kvx");
  std::wstring before = kvxtest::SnapshotRegistry({L"HKCR\\.kvx", L"HKCR\\.k00", L"HKCR\\.k29", L"HKCU\\Software\\Kolvex"});

  ApplyExtension(L".kvx", {false, true, ArchiveFormat::Own});
  EXPECT_EQ(kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry({L"HKCR\\.kvx", L"HKCR\\.k00", L"HKCR\\.k29",
                                                                      L"HKCU\\Software\\Kolvex"})),
            L"");
  EXPECT_EQ(Owner(L".kvx"), L"Newcomer.kvx");
  EXPECT_EQ(Owner(L".k00"), L"Kolvex");
}

TEST_F(Associations, RememberedProductIdIsRestoredAsEmpty) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"Kolvex");
  WriteRegistryDword(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Exist", 1);
  WriteRegistryText(HKEY_CURRENT_USER, kRemembered + L".kvx", L"Type", L"KOLVEX");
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
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".lz", L"Type"), L"OtherApp.lz");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".tlz", L"Type"), L"OtherApp.tlz");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRemembered + L".uu"));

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

}  // namespace
