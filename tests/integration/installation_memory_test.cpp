// What setup remembers: one place a subject is read from, the move of an account's memory to
// the machine's key, and which values of an account's key are memory rather than settings.
#include "integration/installation_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration_support.h"
#include "tests/support/sandbox.h"

namespace {

using namespace integ;

const std::wstring kMachine = L"Software\\Kolvex\\Setup\\";
const std::wstring kAccount = L"Software\\Kolvex\\Setup\\";

class InstallationMemory : public testing::Test {
 protected:
  void SetUp() override { ResetIntegration(); }
  void TearDown() override { ResetIntegration(); }

  // What a setup before the machine's home left in the account: the choice and the memory.
  static void RememberedInTheAccount(const std::wstring& classKey, const std::wstring& type) {
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kAccount + classKey, L"Set", 1));
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kAccount + classKey, L"Exist", 1));
    ASSERT_TRUE(WriteRegistryText(HKEY_CURRENT_USER, kAccount + classKey, L"Type", type));
    ASSERT_TRUE(WriteRegistryText(HKEY_CURRENT_USER, kAccount + classKey, L"ShellNew", L"*"));
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kAccount + classKey, L"ShellNewExist", 1));
    ASSERT_TRUE(WriteRegistryText(HKEY_CURRENT_USER, kAccount + classKey + L"\\ShellNewValues", L"NullFile", L""));
  }
  static std::wstring Recalled(const wchar_t* classKey) {
    DynArray<wchar_t> text;
    RecallText(classKey, kMemoryOwner, text);
    return text.data;
  }
};

// A subject is read from one place: the machine's as soon as it holds any of it, so that what
// an older setup left in the account never mixes with what a newer one remembered.
TEST_F(InstallationMemory, SubjectIsRecalledFromOnePlace) {
  RememberedInTheAccount(L".7z", L"Old.7z");
  EXPECT_EQ(Recalled(L".7z"), L"Old.7z");
  EXPECT_EQ(RecallNumber(L".7z", kMemoryExisted, -1), 1);

  ASSERT_EQ(RememberText(L".7z", kMemoryOwner, L"New.7z"), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kMachine + L".7z", L"Type"), L"New.7z");
  EXPECT_EQ(Recalled(L".7z"), L"New.7z");
  EXPECT_EQ(RecallNumber(L".7z", kMemoryExisted, -1), -1) << "not the account's";
  StringList names;
  EXPECT_FALSE(RecallNames(L".7z", kMemoryNewFileValues, names));
}

// Setup moves an account's memory to the machine's key, value by value, and leaves the
// account's choice; a subject that the machine's key holds already keeps the machine's.
TEST_F(InstallationMemory, SetupMovesTheAccountsMemoryHome) {
  RememberedInTheAccount(L".zip", L"Old.zip");
  RememberedInTheAccount(L".7z", L"Old.7z");
  ASSERT_TRUE(WriteRegistryText(HKEY_LOCAL_MACHINE, kMachine + L".7z", L"Type", L"Machine.7z"));

  MoveAccountMemoryHome();
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMachine + L".zip", L"Exist"), 1u);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kMachine + L".zip", L"Type"), L"Old.zip");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kMachine + L".zip", L"ShellNew"), L"*");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMachine + L".zip", L"ShellNewExist"), 1u);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kMachine + L".zip\\ShellNewValues", L"NullFile"), L"");
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kAccount + L".zip"), std::vector<std::wstring>{L"Set"});
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kAccount + L".zip\\ShellNewValues"));

  EXPECT_EQ(Recalled(L".7z"), L"Machine.7z");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kAccount + L".7z", L"Type"), L"Old.7z") << "left, never recalled";
}

// A machine's key that refuses the move leaves the account's memory whole where it was.
TEST_F(InstallationMemory, RefusedMoveKeepsTheAccountsMemory) {
  RememberedInTheAccount(L".zip", L"Old.zip");
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, kMachine + L".zip"));
  MoveAccountMemoryHome();
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kAccount + L".zip", L"Type"), L"Old.zip");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAccount + L".zip", L"Exist"), 1u);
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, kMachine + L".zip");
}

TEST(RememberedValue, TellsMemoryFromSettings) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    bool remembered;
  } cases[] = {
      {L"Setup\\.zip", L"Exist", true},         {L"Setup\\.zip", L"Type", true},
      {L"Setup\\.zip", L"ShellNew", true},      {L"Setup\\.zip", L"ShellNewExist", true},
      {L"Setup\\.zip\\ShellNewValues", L"NullFile", true},
      {L"Setup\\.zip", L"Set", false},          {L"Setup", L"ShellExt", false},
      {L"Setup\\Links", L"Desktop", false},     {L"Setup\\MenuItems", L"Type", false},
      {L"Viewer", L"Type", false},              {L"Setup\\Shortcuts", L"C:\\x\\Kolvex", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRememberedValue(c.path, c.name), c.remembered) << c.path << " " << c.name;
}

}  // namespace
