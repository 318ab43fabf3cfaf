// The New menu entries of the archive types and the two template files.
#include "integration/new_archive_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration_support.h"
#include "lang/crc32.h"
#include "tests/support/sandbox.h"
#include "integration/associations.h"

namespace {

using namespace integ;

// Drives the handling of ShellNew registry entries through its whole cycle: what is saved when a
// type is taken, what stands there meanwhile, and what returns on release. Most tests plant an
// earlier state in HKEY_CLASSES_ROOT, call ApplyExtension with its first flag true and then false,
// and compare the registry afterwards. Others call InstallNewArchiveTemplate or
// RememberNewFileEntry directly to check a single step. The tests share the real registry keys and
// the product folder, so the fixture resets both ends of each test, and loops over several cases
// clear the state again themselves.
const std::wstring kRemembered = L"Software\\Kolvex\\Setup\\";

// The reset runs before the product is laid out as well as after the test, so state left by a run
// that never reached TearDown does not leak in.
class Templates : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  void TearDown() override { ResetIntegration(); }
};

// The result of the read is not passed on, so callers compare the size or content before they rely
// on offsets.
std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  kvxtest::ReadFileBytes(path, bytes);
  return bytes;
}

// Crc32Update neither seeds nor finishes the checksum: the caller starts with all ones and inverts
// the result, here by the final XOR. The range offset + count must lie within bytes.
uint32_t Crc(const std::string& bytes, size_t offset, size_t count) {
  return Crc32Update(0xFFFFFFFFu, bytes.data() + offset, count) ^ 0xFFFFFFFFu;
}

// Each byte goes through unsigned char first, because a plain char of 0x80 or more may be negative
// and would spread its sign over the higher bytes. The bytes C1 DF 5F 56 give 0x565FDFC1. Four
// bytes must exist from offset on.
uint32_t Le32(const std::string& bytes, size_t offset) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

TEST_F(Templates, WrittenFilesAreEmptyArchives) {
  InstallNewArchiveTemplate(L".kvx", true);
  InstallNewArchiveTemplate(L".zip", false);

  // The size check is an ASSERT because the substr and Le32 calls below read up to byte 23.
  const std::string kvx = FileBytes(ProductFile(L"kvxnew.dat"));
  ASSERT_EQ(kvx.size(), 24u);
  // The explicit length keeps the zero at the end of the literal; without it the string would stop
  // after seven bytes.
  EXPECT_EQ(kvx.substr(0, 8), std::string("Kvx!\x1A\x07\x01\x00", 8));
  EXPECT_EQ(kvx.substr(12, 4), std::string("\x03\x01\x04\x00", 4));
  EXPECT_EQ(kvx.substr(20, 4), std::string("\x03\x05\x04\x00", 4));
  // each header's CRC covers the bytes that follow it
  EXPECT_EQ(Le32(kvx, 8), Crc(kvx, 12, 4));
  EXPECT_EQ(Le32(kvx, 16), Crc(kvx, 20, 4));
  // These literals pin the stored checksums without going through Crc32Update, so a fault shared
  // by the writer and the helper above would still show.
  EXPECT_EQ(Le32(kvx, 8), 0x565FDFC1u);
  EXPECT_EQ(Le32(kvx, 16), 0x5156771Du);

  // An end-of-central-directory record alone is a valid empty ZIP: the four signature bytes and 18
  // zero bytes, 22 in all.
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
    // No planted content equals the template, so any difference means the file was rewritten. The
    // 24-byte case must come back unchanged.
    EXPECT_EQ(after != c.content, c.rewritten) << c.content.size();
    if (c.rewritten) {
      EXPECT_EQ(after.substr(0, 4), "Kvx!");
    }
  }
}

// The forms of an earlier new-file entry (null values: no ShellNew key at all).
struct EntryForm {
  const char* label;
  // When this is false, values must be empty too, since writing a value would create the key after
  // all.
  bool key;
  std::vector<RawValue> values;
};

// Literals with embedded zeros carry an explicit length, or they would be cut at the first zero.
// The list value is joined from "a", "b" and an empty text, whose terminator closes a
// REG_MULTI_SZ.
std::vector<EntryForm> EntryForms() {
  return {
      {"no key", false, {}},
      {"an empty key", true, {}},
      {"NullFile", true, {{L"NullFile", REG_SZ, Utf16(L"")}}},
      {"NullFile with a text", true, {{L"NullFile", REG_SZ, Utf16(L"0123456789")}}},
      {"FileName of REG_EXPAND_SZ", true, {{L"FileName", REG_EXPAND_SZ, Utf16(L"%SystemRoot%\\ShellNew\\a.arc")}}},
      {"Command and Data",
       true,
       {{L"Command", REG_SZ, Utf16(L"\"C:\\Other\\o.exe\" /new \"%1\"")},
        {L"Data", REG_BINARY, std::string("PK\x05\x06\0\0", 6)}}},
      {"FileName, ItemName, a number and a list",
       true,
       {{L"FileName", REG_SZ, Utf16(L"C:\\Other\\new.arc")},
        {L"ItemName", REG_SZ, Utf16(L"@C:\\Other\\o.dll,-5")},
        {L"Config", REG_DWORD, std::string("\x07\0\0\0", 4)},
        {L"Handlers", REG_MULTI_SZ, Utf16(L"a") + Utf16(L"b") + Utf16(L"")}}},
      {"texts a quoted entry cannot hold",
       true,
       {{L"IconPath", REG_SZ, Utf16(L"unterminated", false)},
        {L"MenuText", REG_SZ, Utf16(L"two\r\nlines")},
        {L"", REG_NONE, ""}}},
  };
}

void Plant(const std::wstring& key, const EntryForm& form) {
  // Writing a value creates the key and deleting it leaves the key behind, which is how the form
  // with a key but no values comes about. The two bytes are the terminator of an empty UTF-16
  // text.
  if (form.key) kvxtest::WriteRegistryValue(HKEY_CLASSES_ROOT, key, L"probe", REG_SZ, L"", 2);
  if (form.key) kvxtest::DeleteRegistryValue(HKEY_CLASSES_ROOT, key, L"probe");
  for (const RawValue& v : form.values) {
    // A failed ASSERT leaves only this function, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(kvxtest::WriteRegistryValue(HKEY_CLASSES_ROOT, key, v.name, v.type, v.bytes.data(),
                                            static_cast<DWORD>(v.bytes.size())));
  }
}

// Every form of an earlier new-file entry comes back exactly (names, types, bytes, an empty
// key, no key), for ZIP, whose entry makes way for the template, and for a type that keeps its
// own while the product has it.
TEST_F(Templates, EveryEarlierEntryComesBackExactly) {
  for (const EntryForm& form : EntryForms()) {
    for (const wchar_t* extension : {L".zip", L".7z"}) {
      SCOPED_TRACE(std::string(form.label) + " of " + testing::PrintToString(std::wstring(extension)));
      // The character after the dot decides: 'z' in ".zip" gives Zip, '7' in ".7z" gives Other.
      const ArchiveFormat format = extension[1] == L'z' ? ArchiveFormat::Zip : ArchiveFormat::Other;
      const std::wstring shellNew = std::wstring(extension) + L"\\ShellNew";
      // SetUp runs once per test, not per loop pass, so each form and extension needs its own
      // clean start.
      ResetIntegration();
      LayOutProduct(ProductFile(L""));
      WriteRegistryText(HKEY_CLASSES_ROOT, extension, L"", L"OtherApp.archive");
      ASSERT_NO_FATAL_FAILURE(Plant(shellNew, form));
      const std::vector<RawValue> before = RawValues(shellNew);

      ApplyExtension(extension, {true, true, format});
      if (format == ArchiveFormat::Zip) {
        // Comparing the whole list of names also catches a NullFile, Command or Data value left
        // beside the template's FileName.
        EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, shellNew), std::vector<std::wstring>{L"FileName"});
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, shellNew, L"FileName"), ProductFile(L"zipnew.dat"));
      } else {
        EXPECT_TRUE(RawValues(shellNew) == before);
      }
      ApplyExtension(extension, {false, true, format});
      EXPECT_TRUE(RawValues(shellNew) == before);
    }
  }
}

// After a setup by an earlier version only the short form was saved: the FileName or NullFile
// it names comes back, and an emptied key stays.
TEST_F(Templates, ShortFormOfAnEarlierVersionIsGivenBack) {
  struct Case {
    const wchar_t* saved;
    std::vector<std::wstring> names;
  } const cases[] = {{L"C:\\Other\\new.zip", {L"FileName"}}, {L"*", {L"NullFile"}}, {L"", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.saved)));
    ResetIntegration();
    WriteRegistryText(HKEY_CLASSES_ROOT, L".zip", L"", L"Kolvex.ZIP");
    WriteRegistryText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", L"FileName", ProductFile(L"zipnew.dat"));
    // The saved state is written by hand instead of by taking the type first, so that only the
    // short form exists for the release to work from.
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kRemembered + L".zip", L"Exist", 1);
    WriteRegistryText(HKEY_LOCAL_MACHINE, kRemembered + L".zip", L"Type", L"Packer.zip");
    WriteRegistryText(HKEY_LOCAL_MACHINE, kRemembered + L".zip", L"ShellNew", c.saved);
    ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".zip"), L"Packer.zip");
    EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L".zip\\ShellNew"), c.names);
    for (const std::wstring& name : c.names) {
      // The "*" stands for a NullFile, which comes back with an empty text; any other saved text
      // is the FileName itself. With an empty saved text names is empty and this loop does not
      // run.
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".zip\\ShellNew", name), c.saved[0] == L'*' ? L"" : c.saved);
    }
  }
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
    // An unrelated value makes the ShellNew key exist even in the last case, which has neither
    // FileName nor NullFile.
    WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"Other", L"x");
    if (c.fileName) WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName", c.fileName);
    if (c.nullFile) WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"NullFile", c.nullFile);
    RememberNewFileEntry(L".7z");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kRemembered + L".7z", L"ShellNew"), c.saved)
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

  // Changing the entry in between tells a real write-back from an entry merely left alone: the
  // release must replace this text with the saved one.
  WriteRegistryText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName", L"C:\\Changed\\meanwhile.7z");
  ApplyExtension(L".7z", {false, true, ArchiveFormat::Other});
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".7z\\ShellNew", L"FileName"), L"C:\\Seven\\empty.7z");
}

TEST_F(Templates, WithoutTheShellExtensionNoTemplateIsInstalled) {
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx", L"", L"OtherApp.kvx");
  WriteRegistryText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName", L"C:\\Other\\t.kvx");
  ApplyExtension(L".kvx", {true, false, ArchiveFormat::Own});
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L"FileName"), L"C:\\Other\\t.kvx");
  // The product's own type gets no template file either, so the second flag holds back the file as
  // well as the registry entry.
  EXPECT_EQ(GetFileAttributesW(ProductFile(L"kvxnew.dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Templates, ReleaseWithoutEarlierClassKeyTakesTheEntryAway) {
  ApplyExtension(L".zip", {true, true, ArchiveFormat::Zip});
  // Without this check the test would also pass if taking the type had never created the entry.
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L".zip\\ShellNew"));
  ApplyExtension(L".zip", {false, true, ArchiveFormat::Zip});
  // With no .zip key before the type was taken, the release removes the whole key, not just
  // ShellNew.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".zip"));
}

}  // namespace
