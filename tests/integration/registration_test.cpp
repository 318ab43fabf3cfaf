// App Paths, the archiver's path in the machine's product key and the installed-programs entry.
#include "integration/program_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "integration_support.h"
#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "lang/resource_ids.h"

namespace {

using namespace integ;

// Windows finds an App Paths key by the program's file name, so the key itself ends in Kolvex.exe.
// The tests read it in both registry views.
const std::wstring kAppPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
const std::wstring kEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver";

// Each test starts with no product keys and a full set of placeholder files beside this program.
// TearDown resets again even after a failed assertion, so a half-written registration cannot leak
// into the next test.
class Registration : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  void TearDown() override { ResetIntegration(); }
};

// The local date as eight digits, the form expected for InstallDate: 7 March 2024 gives 20240307.
// The zero padding keeps the month and day at two digits.
std::wstring Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[16];
  swprintf(text, 16, L"%04u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
  return text;
}

TEST_F(Registration, AppPathsInBothViewsAndTheArchiverInTheProductKey) {
  ASSERT_TRUE(RegisterAppPaths());
  const std::wstring archiver = ProductFile(L"Kolvex.exe");
  // REGSAM(0) adds no view flag and so reads the default view; the other flag selects the 32-bit
  // view.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kAppPaths, L"", view), archiver) << view;
    // Path is compared with a fixed text, so this holds only when the test program runs from
    // kInstallFolder. It has no closing backslash, unlike InstallLocation in the
    // installed-programs entry.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kAppPaths, L"Path", view), kInstallFolder) << view;
  }
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\Kolvex", L"exe64"), archiver);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex", KEY_WOW64_32KEY));  // default view only

  RemoveProgramRegistration();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppPaths));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_32KEY));  // nothing stays behind
}

TEST_F(Registration, RefusedAppPathsStopAtTheFirstWrite) {
  // The key exists but refuses writes, which makes the first value fail.
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kAppPaths));
  EXPECT_FALSE(RegisterAppPaths());
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kAppPaths, L""));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kAppPaths, L"Path"));
  // The product key is not locked, so it would appear here if registration carried on after the
  // refusal.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
  // Wine 8 shares App Paths between the views (the locked key then shows in both), so the
  // 32-bit copy is checked by its values
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kAppPaths, L"", KEY_WOW64_32KEY));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kAppPaths, L"Path", KEY_WOW64_32KEY));
}

TEST_F(Registration, InstalledProgramsEntryHasEveryValue) {
  const std::wstring program = kvxtest::ThisProgram();
  // With -1 no size is known, and EstimatedSize must then be absent; the second call below passes
  // a real number.
  WriteUninstallEntry(-1);
  // The word and the note come from the language resources, so the expected name follows the
  // language in use instead of fixing one.
  std::wstring displayName = L"Kolvex 5.60 " + std::wstring(MessageText(IDS_VERSION_WORD)) + L" 4 (" +
                             MessageText(IDS_VERSION_NOTE) + L")";
  struct TextValue {
    const wchar_t* name;
    std::wstring data;
  } const texts[] = {
      {L"DisplayName", displayName},
      {L"DisplayVersion", L"5.60.4"},
      {L"UninstallString", L"\"" + program + L"\""},  // quoted: the folder holds a blank
      {L"DisplayIcon", ProductFile(L"Kolvex.exe")},
      {L"InstallLocation", std::wstring(kInstallFolder) + L"\\"},
      {L"Publisher", L"Orbelan GmbH"},
      {L"QuietUninstallString", L"\"" + program + L"\" -s"},
      {L"InstallDate", Today()},
  };
  for (const TextValue& value : texts) {
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kEntry, value.name), value.data) << testing::PrintToString(std::wstring(value.name));
    // The type is checked apart from the text, since an expandable string could hold the same
    // characters.
    EXPECT_EQ(ValueType(HKEY_LOCAL_MACHINE, kEntry, value.name), DWORD(REG_SZ));
  }
  struct NumberValue {
    const wchar_t* name;
    DWORD data;
  } const numbers[] = {
      {L"VersionMajor", 5}, {L"VersionMinor", 60}, {L"NoModify", 1}, {L"NoRepair", 1}, {L"Language", 0},
  };
  for (const NumberValue& value : numbers) {
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kEntry, value.name), value.data) << testing::PrintToString(std::wstring(value.name));
  }
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kEntry, L"EstimatedSize"));  // no file list here
  // Writing over the existing entry adds the size, and the number is stored as passed.
  WriteUninstallEntry(7);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kEntry, L"EstimatedSize"), 7u);

  RemoveProgramRegistration();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
}

TEST(VersionText, AppendsAfterABlankAndStopsAtTheCapacity) {
  const std::wstring word = MessageText(IDS_VERSION_WORD), note = MessageText(IDS_VERSION_NOTE);
  const std::wstring full = L"5.60 " + word + L" 4 (" + note + L")";
  wchar_t buffer[256] = L"";
  // An empty buffer gets the text without a leading blank; the blank only separates it from text
  // already there.
  AppendVersionText(buffer, 256);
  EXPECT_EQ(std::wstring(buffer), full);
  wcscpy(buffer, L"Kolvex");
  AppendVersionText(buffer, 256);
  EXPECT_EQ(std::wstring(buffer), L"Kolvex " + full);

  wchar_t small[12] = L"Kolvex";
  small[11] = L'#';
  // A capacity of 11 leaves ten characters and the terminator: "Kolvex", a blank and "5.6". The
  // array has one element more, index 11, whose mark shows any write past the end.
  AppendVersionText(small, 11);
  EXPECT_EQ(std::wstring(small), (L"Kolvex " + full).substr(0, 10));
  EXPECT_EQ(small[11], L'#');  // nothing written past the capacity
}

}  // namespace
