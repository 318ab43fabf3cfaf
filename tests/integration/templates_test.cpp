// The New menu entries of the archive types and the two template files.
#include "integration/new_archive_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "integration_support.h"
#include "lang/crc32.h"
#include "tests/support/sandbox.h"
#include "integration/associations.h"

namespace {

using namespace integ;

const std::wstring kRemembered = L"Software\\Kolvex\\Setup\\";

class Templates : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  void TearDown() override { ResetIntegration(); }
};

std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  kvxtest::ReadFileBytes(path, bytes);
  return bytes;
}

uint32_t Crc(const std::string& bytes, size_t offset, size_t count) {
  return Crc32Update(0xFFFFFFFFu, bytes.data() + offset, count) ^ 0xFFFFFFFFu;
}

uint32_t Le32(const std::string& bytes, size_t offset) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

TEST_F(Templates, WrittenFilesAreEmptyArchives) {
  InstallNewArchiveTemplate(L".kvx", true);
  InstallNewArchiveTemplate(L".zip", false);

  const std::string kvx = FileBytes(ProductFile(L"kvxnew.dat"));
  ASSERT_EQ(kvx.size(), 24u);
  EXPECT_EQ(kvx.substr(0, 8), std::string("Kvx!\x1A\x07\x01\x00", 8));
  EXPECT_EQ(kvx.substr(12, 4), std::string("\x03\x01\x04\x00", 4));
  EXPECT_EQ(kvx.substr(20, 4), std::string("\x03\x05\x04\x00", 4));
  // each header's CRC covers the bytes that follow it
  EXPECT_EQ(Le32(kvx, 8), Crc(kvx, 12, 4));
  EXPECT_EQ(Le32(kvx, 16), Crc(kvx, 20, 4));
  EXPECT_EQ(Le32(kvx, 8), 0x565FDFC1u);
  EXPECT_EQ(Le32(kvx, 16), 0x5156771Du);

  EXPECT_EQ(FileBytes(ProductFile(L"zipnew.dat")), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), ProductFile(L"kvxnew.dat"));
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"FileName"), ProductFile(L"zipnew.dat"));
}

TEST_F(Templates, OnlyAWrongSizedFileIsRewritten) {
  struct Case {
    std::string content;
    bool rewritten;
  } const cases[] = {
      {std::string(24, 'x'), false},  // the right size is taken whatever it holds
      {std::string(25, 'x'), true},
      {std::string(23, 'x'), true},
      {std::string(), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kvxtest::WriteFileBytes(ProductFile(L"kvxnew.dat"), c.content));
    InstallNewArchiveTemplate(L".kvx", true);
    std::string after = FileBytes(ProductFile(L"kvxnew.dat"));
    EXPECT_EQ(after != c.content, c.rewritten) << c.content.size();
    if (c.rewritten) {
      EXPECT_EQ(after.substr(0, 4), "Kvx!");
    }
  }
}

TEST_F(Templates, InstalledEntryReplacesEveryEarlierValue) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"NullFile", L"");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"Command", L"other.exe /new");
  InstallNewArchiveTemplate(L".zip", false);
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L".zip\\ShellNew"), std::vector<std::wstring>{L"FileName"});
}

TEST_F(Templates, RememberedEntryTellsFileNullFileOrNothing) {
  struct Case {
    const wchar_t* fileName;  // null: no value
    const wchar_t* nullFile;
    const wchar_t* saved;
  } const cases[] = {
      {L"C:\\t\\new.7z", nullptr, L"C:\\t\\new.7z"},
      {L"C:\\t\\new.7z", L"", L"C:\\t\\new.7z"},  // a template file wins
      {L"", L"", L"*"},
      {nullptr, L"123456789", L"*"},   // nine characters fit the read
      {nullptr, L"1234567890", L""},   // ten do not: counted as absent
      {nullptr, nullptr, L""},
  };
  for (const Case& c : cases) {
    DeleteKeyTree(HKEY_CLASSES_ROOT, L".7z");
    WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"Other", L"x");
    if (c.fileName) WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName", c.fileName);
    if (c.nullFile) WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"NullFile", c.nullFile);
    RememberNewFileEntry(L".7z");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kRemembered + L".7z", L"ShellNew"), c.saved)
        << testing::PrintToString(std::wstring(c.fileName ? c.fileName : L"-")) << " "
        << testing::PrintToString(std::wstring(c.nullFile ? c.nullFile : L"-"));
  }
}

// Only rows 0 and 1 get templates; another row's entry is saved and written back on release.
TEST_F(Templates, OtherRowKeepsItsEntryAndGetsTheSavedOneBack) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", L"SevenApp");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName", L"C:\\Seven\\empty.7z");
  ApplyExtension(L".7z", {true, true, ArchiveFormat::Other});
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName"), L"C:\\Seven\\empty.7z");

  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName", L"C:\\Changed\\meanwhile.7z");
  ApplyExtension(L".7z", {false, true, ArchiveFormat::Other});
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName"), L"C:\\Seven\\empty.7z");
}

TEST_F(Templates, WithoutTheShellExtensionNoTemplateIsInstalled) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName", L"C:\\Other\\t.kvx");
  ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), L"C:\\Other\\t.kvx");
  EXPECT_EQ(GetFileAttributesW(ProductFile(L"kvxnew.dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Templates, ReleaseWithoutEarlierClassKeyTakesTheEntryAway) {
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L".zip\\ShellNew"));
  ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".zip"));
}

}  // namespace
