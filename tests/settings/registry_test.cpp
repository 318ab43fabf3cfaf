// The settings operations on the sandbox's real registry, in registry mode (no Kolvex.ini is
// beside this program or in the data folder of its fresh prefix).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/ini_store.h"
#include "settings/registry_settings.h"
#include "tests/support/sandbox.h"

namespace {

// Runs the settings functions on the real registry and checks them from two sides: through the
// functions' own reads, and through helpers of the sandbox that go straight to the registry, so
// that a mistake shared by a write and its read still shows. A plain path such as L"W" lies below
// the key named here, while a path with a leading backslash counts from the root of
// HKEY_LOCAL_MACHINE. The fixture removes this key around its tests, which lets them take an
// absent key as proof that nothing was written. Tests that go elsewhere in the registry have to
// clean up after themselves.
const wchar_t kProduct[] = L"Software\\Kolvex";

using kvxtest::KeyExists;
using kvxtest::ReadValue;

// Writes a raw value of any type, bypassing the code under test.
void SetRaw(const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  // ASSERT_TRUE returns from this helper alone, so after a failed write the calling test runs on
  // and fails again at its own checks.
  ASSERT_TRUE(kvxtest::WriteRegistryValue(HKEY_CURRENT_USER, path, name, type, data, size));
}

// Gives its tests an empty start: RegDeleteTreeW with a subkey name removes that key itself along
// with all below it. The result is ignored because the key is often missing already. Clearing in
// SetUp too covers keys left behind by a run that was cut short.
class RegistrySettings : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kProduct); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kProduct); }
};

TEST_F(RegistrySettings, RunsInRegistryMode) {
  // The write comes first so that the raw check at the end has a key to find; that key shows the
  // value went to the registry and not to a file.
  EXPECT_EQ(0, WriteSettingInt(L"Probe", L"v", 1));
  EXPECT_FALSE(IsIniMode());
  EXPECT_TRUE(IsRegistryIntegrationOn());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex\\Probe"));
}

// In HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE a plain path is put below the product key, and an
// empty one gives the product key with no trailing backslash. For HKEY_LOCAL_MACHINE a leading
// backslash is stripped and the rest counts from the hive's root, which is how the App Paths case
// leaves the product key. No fixture is needed, as these cases compare strings and write nothing.
TEST(BuildRegistryPath, MapsHivesAndPaths) {
  struct Case {
    HKEY hive;
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {HKEY_CURRENT_USER, L"", L"Software\\Kolvex"},
      {HKEY_LOCAL_MACHINE, L"", L"Software\\Kolvex"},
      {HKEY_CURRENT_USER, L"Setup\\Links", L"Software\\Kolvex\\Setup\\Links"},
      {HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe",
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe"},
      {HKEY_CLASSES_ROOT, L".kvx\\ShellNew", L".kvx\\ShellNew"},
      {HKEY_CLASSES_ROOT, L"\\odd", L"\\odd"},  // other hives take the path as it is
      {HKEY_CLASSES_ROOT, L"", L""},
  };
  for (const Case& c : cases) {
    wchar_t full[kRegistryPathCapacity];
    EXPECT_TRUE(BuildRegistryPath(c.hive, c.path, full)) << c.path;
    EXPECT_STREQ(c.expected, full) << c.path;
  }
}

TEST(BuildRegistryPath, RefusesPathsPast511Units) {
  wchar_t full[kRegistryPathCapacity];
  // The prefix has 16 units, so 495 more make exactly 511, and with the terminator 512; 496 more
  // are one too many. The limit applies to the finished path, not to the part the caller passes.
  const size_t prefix = wcslen(L"Software\\Kolvex\\");
  std::wstring fits(511 - prefix, L'a');
  std::wstring tooLong(512 - prefix, L'a');
  EXPECT_TRUE(BuildRegistryPath(HKEY_CURRENT_USER, fits.c_str(), full));
  EXPECT_EQ(511u, wcslen(full));
  EXPECT_FALSE(BuildRegistryPath(HKEY_CURRENT_USER, tooLong.c_str(), full));
  EXPECT_TRUE(BuildRegistryPath(HKEY_CLASSES_ROOT, std::wstring(511, L'b').c_str(), full));
  EXPECT_FALSE(BuildRegistryPath(HKEY_CLASSES_ROOT, std::wstring(512, L'b').c_str(), full));
  // Even with its leading backslash stripped this path has 512 units, so it is refused as well.
  EXPECT_FALSE(BuildRegistryPath(HKEY_LOCAL_MACHINE, (L"\\" + std::wstring(512, L'c')).c_str(), full));
}

TEST_F(RegistrySettings, OverlongPathsFailWithoutTouchingTheRegistry) {
  // 512 units are too many for HKEY_CLASSES_ROOT, where no prefix is added, and so for
  // HKEY_CURRENT_USER with its prefix too. Writes report the error, while reads answer as they do
  // for a missing value, with the default.
  std::wstring path(512, L'x');
  EXPECT_EQ(ERROR_INVALID_NAME, WriteSettingInt(HKEY_CURRENT_USER, path.c_str(), L"v", 1));
  EXPECT_EQ(ERROR_INVALID_NAME, WriteSettingText(HKEY_CLASSES_ROOT, path.c_str(), L"v", L"t"));
  EXPECT_EQ(9, ReadSettingInt(HKEY_CURRENT_USER, path.c_str(), L"v", 9));
  wchar_t buffer[16];
  EXPECT_FALSE(ReadSettingText(HKEY_CURRENT_USER, path.c_str(), L"v", buffer, L"dflt", 16));
  EXPECT_STREQ(L"dflt", buffer);
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, path.c_str()));
  DeleteSettingTree(HKEY_CURRENT_USER, path.c_str());  // nothing to do, must not fail
  // SetUp removed the product key, so its absence here shows that the refused writes did not
  // create even the parent key.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

// ReadSettingInt takes any value of at most 4 bytes as it lies over the default.
TEST_F(RegistrySettings, ReadSettingIntOfOtherTypesAndSizes) {
  const std::wstring key = L"Software\\Kolvex\\Types";
  const DWORD seven = 7;
  const BYTE twoBytes[2] = {0x34, 0x12};
  SetRaw(key, L"dword", REG_DWORD, &seven, 4);
  SetRaw(key, L"text1", REG_SZ, L"1", 4);    // '1' and its terminator: 0x00000031
  SetRaw(key, L"text12", REG_SZ, L"12", 6);  // too big
  SetRaw(key, L"bin2", REG_BINARY, twoBytes, 2);
  SetRaw(key, L"empty", REG_BINARY, nullptr, 0);
  // The default 0x7EDC0000 has its low half zero and its high half set, which makes visible which
  // bytes a value replaced. The bytes 34 12 land in the low half, lowest first, and give
  // 0x7EDC1234; the 4 bytes of "1" replace all and give 0x31, or 49. A value of 6 bytes is not cut
  // down to 4 but ignored, and an empty value replaces nothing, so neither can be told from a
  // missing one.
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    int32_t expected;
  } cases[] = {
      {L"Types", L"dword", 7},
      {L"Types", L"text1", 49},
      {L"Types", L"text12", 0x7EDC0000},
      {L"Types", L"bin2", 0x7EDC1234},  // only the two low bytes replaced
      {L"Types", L"empty", 0x7EDC0000},
      {L"Types", L"missing", 0x7EDC0000},
      {L"NoSuchKey", L"dword", 0x7EDC0000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ReadSettingInt(c.path, c.name, 0x7EDC0000)) << c.name;
}

// The capacity counts the terminator: 79 units and a terminator fill the 80 exactly, while 80
// units would need 81. A text that is too long is not cut; the caller gets false and the default,
// just as for a missing value.
TEST_F(RegistrySettings, ReadSettingTextUpToCapacity) {
  std::wstring fits(79, L'f');
  std::wstring tooLong(80, L'g');
  ASSERT_EQ(0, WriteSettingText(L"Texts", L"fits", fits.c_str()));
  ASSERT_EQ(0, WriteSettingText(L"Texts", L"long", tooLong.c_str()));
  wchar_t buffer[80];
  EXPECT_TRUE(ReadSettingText(L"Texts", L"fits", buffer, L"dflt", 80));
  EXPECT_EQ(fits, buffer);
  // The buffer still holds the text of the read before, so the check after this call also proves
  // that the default overwrites it.
  EXPECT_FALSE(ReadSettingText(L"Texts", L"long", buffer, L"dflt", 80));
  EXPECT_STREQ(L"dflt", buffer);
  EXPECT_FALSE(ReadSettingText(L"Texts", L"missing", buffer, L"dflt", 80));
  EXPECT_STREQ(L"dflt", buffer);

  // A text stored without its terminator still comes back terminated.
  SetRaw(L"Software\\Kolvex\\Texts", L"bare", REG_SZ, L"abcXXXX", 6);
  // The filler makes a forgotten terminator visible. The 6 bytes stored above are the three units
  // "abc", so a "#" would follow them if the read did not add the terminator itself.
  wmemset(buffer, L'#', 80);
  EXPECT_TRUE(ReadSettingText(L"Texts", L"bare", buffer, L"", 80));
  EXPECT_STREQ(L"abc", buffer);
}

TEST_F(RegistrySettings, WritesStoreTypesAndSizes) {
  ASSERT_EQ(0, WriteSettingText(L"W", L"empty", L""));
  // An empty value name addresses the key's default value, for writing here and for reading below.
  ASSERT_EQ(0, WriteSettingText(L"W", L"", L"default value"));
  ASSERT_EQ(0, WriteSettingInt(L"W", L"neg", -1));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, L"Software\\Kolvex\\W", L"empty", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(2u, data.size());  // the terminator alone
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, L"Software\\Kolvex\\W", L"", type, data));
  // sizeof counts the literal's terminator: 14 units, or 28 bytes, must be stored.
  EXPECT_EQ(sizeof(L"default value"), data.size());
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, L"Software\\Kolvex\\W", L"neg", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  // The value is stored as an unsigned REG_DWORD, 0xFFFFFFFF, and has to come back as a signed -1.
  // The default 0 differs from it, so a failed read would show.
  EXPECT_EQ(-1, ReadSettingInt(L"W", L"neg", 0));
  wchar_t buffer[32];
  EXPECT_TRUE(ReadSettingText(L"W", L"", buffer, L"x", 32));
  EXPECT_STREQ(L"default value", buffer);
}

// Values of any type go through as they lie, and a key's value names are listed (the default
// value with an empty name); a missing key or value reads as nothing.
TEST_F(RegistrySettings, ValuesOfAnyTypeAndTheirNames) {
  // The bytes are given with explicit lengths because they contain zeros, at which a plain literal
  // would end. The odd ones matter most: a text without terminator must not gain one, and an empty
  // value of type REG_NONE must still exist and be listed.
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
  } const cases[] = {
      {L"", REG_SZ, std::string("d\0\0\0", 4)},
      {L"Expand", REG_EXPAND_SZ, std::string("%\0x\0%\0\0\0", 8)},
      {L"Unterminated", REG_SZ, std::string("a\0b\0", 4)},
      {L"Data", REG_BINARY, std::string("PK\x05\x06", 4)},
      {L"Empty", REG_NONE, std::string()},
      {L"Number", REG_DWORD, std::string("\x07\0\0\x80", 4)},
      {L"List", REG_MULTI_SZ, std::string("a\0\0\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, WriteSettingValue(HKEY_CURRENT_USER, L"Typed", c.name, c.type, c.bytes.data(),
                                   static_cast<DWORD>(c.bytes.size())));
  }
  StringList names;
  ASSERT_TRUE(ListSettingValues(HKEY_CURRENT_USER, L"Typed", names));
  // NextString gives null at the end of the list and a non-null empty string for the default
  // value's name, so that name does not stop the loop.
  std::vector<std::wstring> listed;
  while (const wchar_t* name = NextString(names)) listed.push_back(name);
  // An equal count, together with finding each of the distinct names below, rules out extra and
  // repeated names. The search does not rely on the order in which the registry lists them.
  EXPECT_EQ(listed.size(), sizeof(cases) / sizeof(cases[0]));
  for (const Case& c : cases) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.name), listed.end()) << c.name;
    SettingValue value;
    ASSERT_TRUE(ReadSettingValue(HKEY_CURRENT_USER, L"Typed", c.name, value)) << c.name;
    EXPECT_EQ(c.type, value.type) << c.name;
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(value.bytes.data), value.bytes.count)) << c.name;
    DWORD type = 0;
    std::vector<BYTE> data;
    // A second look that bypasses ReadSettingValue, so that a write and a read which alter the
    // bytes in matching ways cannot hide each other.
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, L"Software\\Kolvex\\Typed", c.name, type, data));
    EXPECT_EQ(c.type, type) << c.name;
    EXPECT_EQ(c.bytes, std::string(data.begin(), data.end())) << c.name;
  }
  SettingValue value;
  EXPECT_FALSE(ReadSettingValue(HKEY_CURRENT_USER, L"Typed", L"missing", value));
  EXPECT_FALSE(ReadSettingValue(HKEY_CURRENT_USER, L"NoSuchKey", L"", value));
  StringList none;
  EXPECT_FALSE(ListSettingValues(HKEY_CURRENT_USER, L"NoSuchKey", none));
  EXPECT_EQ(0u, none.stringCount);
}

TEST_F(RegistrySettings, DeletionsOfValuesAndKeys) {
  // Writing to the child creates D on the way, which gives D a subkey as well as two values.
  ASSERT_EQ(0, WriteSettingInt(L"D\\Child", L"v", 1));
  ASSERT_EQ(0, WriteSettingInt(L"D", L"a", 1));
  ASSERT_EQ(0, WriteSettingInt(L"D", L"b", 2));
  DeleteSettingValue(L"D", L"a");
  // Deleting a value that is missing, or whose key is missing, has no effect and reports nothing;
  // the value b has to survive all three calls.
  DeleteSettingValue(L"D", L"missing");
  DeleteSettingValue(L"NoSuchKey", L"a");
  EXPECT_EQ(-5, ReadSettingInt(L"D", L"a", -5));
  EXPECT_EQ(2, ReadSettingInt(L"D", L"b", -5));

  DeleteSettingKey(HKEY_CURRENT_USER, L"D");  // still has a subkey: stays
  EXPECT_TRUE(SettingKeyExists(HKEY_CURRENT_USER, L"D"));
  DeleteSettingKey(HKEY_CURRENT_USER, L"D\\Child");
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L"D\\Child"));
  DeleteSettingKey(HKEY_CURRENT_USER, L"D\\Child");  // missing: nothing happens
  EXPECT_TRUE(SettingKeyExists(HKEY_CURRENT_USER, L"D"));
  EXPECT_FALSE(SettingKeyExists(HKEY_CURRENT_USER, L"Nothing"));

  // An empty path means the product key itself, so D goes with it although it still holds the
  // value b.
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

// A deep and wide tree, with subkey names up to the registry's limit of 255 units, goes
// whole however the enumeration indexes shift.
TEST_F(RegistrySettings, DeleteSettingTreeLeavesNothing) {
  int created = 0;
  std::vector<std::wstring> level{L"Software\\Kolvex\\Tree"};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::wstring> next;
    for (const std::wstring& parent : level)
      for (int i = 0; i < 7; ++i) next.push_back(parent + L"\\k" + std::to_wstring(i));
    // After each pass the list holds just the newest level: 1, 7, 49, then 343 paths. The levels
    // in between are not listed, because RegCreateKeyExW creates missing parents itself.
    level.swap(next);
  }
  // The name of 255 units gets a subkey, so the deletion has to go down through it and cannot
  // simply remove it as a leaf.
  level.push_back(L"Software\\Kolvex\\Tree\\" + std::wstring(255, L'L') + L"\\below");
  level.push_back(L"Software\\Kolvex\\Tree\\k3\\" + std::wstring(230, L'M'));
  for (const std::wstring& path : level) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    DWORD one = 1;
    RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegCloseKey(key);
    ++created;
  }
  ASSERT_EQ(345, created);  // 343 leaves and two long names, over 400 keys in all
  // A sibling of the tree, to show that the deletion stays within the path it was given.
  ASSERT_EQ(0, WriteSettingInt(L"Keep", L"v", 1));

  DeleteSettingTree(HKEY_CURRENT_USER, L"Tree");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex\\Tree"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex\\Keep"));
  DeleteSettingTree(HKEY_CURRENT_USER, L"Tree");  // missing: nothing happens
}

// Writes in the 32-bit view land below Wow6432Node; deletions and the existence test use
// the default view.
TEST_F(RegistrySettings, ThirtyTwoBitViewForReadsAndWritesOnly) {
  // The leading backslash puts this key outside the product key, where the fixture does not clean,
  // so the test deletes it itself in both views. It needs the right to write to HKEY_LOCAL_MACHINE
  // and a default view that is the 64-bit one; otherwise both views would show the same key.
  const wchar_t* path = L"\\Software\\KvxViewTest";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\KvxViewTest");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\KvxViewTest");

  {
    ScopedRegistryView view(KEY_WOW64_32KEY);
    EXPECT_EQ(0, WriteSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 5));
    EXPECT_EQ(0, WriteSettingText(HKEY_LOCAL_MACHINE, path, L"t", L"32"));
    EXPECT_EQ(5, ReadSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 0));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\KvxViewTest"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\KvxViewTest"));
    EXPECT_FALSE(SettingKeyExists(HKEY_LOCAL_MACHINE, path));
    // Both deletions look in the default view, where the key does not exist, so the value 5 in the
    // 32-bit view must still be readable after them.
    DeleteSettingValue(HKEY_LOCAL_MACHINE, path, L"v");
    DeleteSettingTree(HKEY_LOCAL_MACHINE, path);
    EXPECT_EQ(5, ReadSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 0));
    {
      // Zero stands for the default view, where nothing was written, so the read falls back to its
      // default 0.
      ScopedRegistryView inner(0);
      EXPECT_EQ(0, ReadSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 0)) << "a nested scope switches back";
    }
    EXPECT_EQ(5, ReadSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 0)) << "and its end restores the outer view";
  }
  EXPECT_EQ(0, ReadSettingInt(HKEY_LOCAL_MACHINE, path, L"v", 0)) << "the default view after the scope";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\KvxViewTest");
}

// A refused write hands back the Windows error code. The key can still be opened for reading, so
// it counts as existing, and the read gives its default because the value was never stored.
TEST_F(RegistrySettings, WriteToReadOnlyKeyGivesAccessDenied) {
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_CURRENT_USER, L"Software\\Kolvex\\Locked"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, WriteSettingInt(L"Locked", L"v", 1));
  EXPECT_EQ(ERROR_ACCESS_DENIED, WriteSettingText(L"Locked", L"t", L"x"));
  EXPECT_EQ(3, ReadSettingInt(L"Locked", L"v", 3));
  EXPECT_TRUE(SettingKeyExists(HKEY_CURRENT_USER, L"Locked"));
  // deletion stays possible, so cleaning up works
  DeleteSettingTree(HKEY_CURRENT_USER, L"");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

}  // namespace
