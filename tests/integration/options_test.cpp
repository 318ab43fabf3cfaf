// Loading, saving and overriding the integration choices, and the ownership test.
#include "integration/integration_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "integration_support.h"

namespace {

using namespace integ;

constexpr wchar_t kProductKey[] = L"Software\\Kolvex";

// Resets on both sides: before, because an earlier run may have stopped halfway, and after, so
// that stored choices do not reach the next test.
class Options : public testing::Test {
 protected:
  void SetUp() override { ResetIntegration(); }
  void TearDown() override { ResetIntegration(); }
};

IntegrationOptions Loaded() {
  IntegrationOptions options;
  memset(&options, 0xCC, sizeof(options));  // no field may keep what was there
  LoadIntegrationOptions(options);
  return options;
}

TEST_F(Options, FreshMachineOffersEveryTypeButJar) {
  IntegrationOptions options = Loaded();
  // Row 12 is .jar, which needs the product as its present owner; on a cleared machine it has
  // none.
  for (int row = 0; row < kArchiveTypeCount; ++row) EXPECT_EQ(options.associate[row], row != 12) << row;
  EXPECT_FALSE(options.desktopLink);
  EXPECT_FALSE(options.startMenuLink);
  EXPECT_TRUE(options.programGroup);
  EXPECT_TRUE(options.shellExtension);
  EXPECT_FALSE(options.cascadedMenu);
  EXPECT_TRUE(options.menuIcons);
}

// One combination of the present class owner and the stored choice. A null classValue leaves the
// key out, while an empty one creates the key with an empty default value.
struct OwnerCase {
  const wchar_t* extension;
  const wchar_t* classValue;  // null: no class key
  int storedSet;              // -1: nothing stored
  bool expected;
};

// .jar only while the product owns it; .iso not while another program does.
const std::wstring kLongOwnerText = L"Other.Program.With.A.Very.Long.Identifier." + std::wstring(200, L'x');
// Points into the string above, which therefore has to be defined first and live as long. The text
// is 242 characters long: 42 of prefix and 200 of filling.
const wchar_t* const kLongOwner = kLongOwnerText.c_str();

// For .jar the product must own the extension and the stored choice must not be 0; with nothing
// stored, ownership is enough. For .iso a missing or empty owner is fine too, and another
// program's id turns it off even when Set is 1.
TEST_F(Options, JarAndIsoFollowTheirPresentOwner) {
  const OwnerCase cases[] = {
      {L".jar", nullptr, 1, false},        {L".jar", L"OtherApp.jar", 1, false},
      {L".jar", L"Kolvex", 1, true},       {L".jar", L"Kolvex", 0, false},
      {L".jar", L"kolvex.zip", -1, true},  {L".iso", nullptr, -1, true},
      {L".iso", L"OtherApp.iso", 1, false}, {L".iso", L"Kolvex.ZIP", 1, true},
      {L".iso", L"KOLVEX", 0, false},      {L".iso", L"", 1, true},
      // an owner too long for the ownership test's buffer is another program's all the same
      {L".iso", kLongOwner, 1, false},      {L".jar", kLongOwner, 1, false},
  };
  for (const OwnerCase& c : cases) {
    // Without this a case would inherit the one before: the fourth stores Set 0 for .jar, and the
    // fifth, which stores nothing and expects true, would find it.
    ResetIntegration();
    // Compared as a string, since comparing the two pointers would compare addresses.
    int row = c.extension == std::wstring(L".jar") ? 12 : 13;
    if (c.classValue) WriteRegistryText(HKEY_CLASSES_ROOT, c.extension, L"", c.classValue);
    if (c.storedSet >= 0) {
      const std::wstring key = std::wstring(kProductKey) + L"\\Setup\\" + c.extension;
      WriteRegistryDword(HKEY_CURRENT_USER, key, L"Set", c.storedSet);
    }
    EXPECT_EQ(Loaded().associate[row], c.expected)
        << testing::PrintToString(std::wstring(c.extension)) << " owned by "
        << testing::PrintToString(std::wstring(c.classValue ? c.classValue : L"(no key)")) << " Set " << c.storedSet;
  }
}

TEST_F(Options, SavesEveryChoiceAsDwordAndLoadsItBack) {
  IntegrationOptions options = {};
  // Rows 0, 3, 6, 9, 12 and 15 are on, so neighbours differ and a choice saved under the wrong row
  // shows.
  for (int row = 0; row < kArchiveTypeCount; ++row) options.associate[row] = row % 3 == 0;
  options.desktopLink = true;
  options.programGroup = false;
  options.cascadedMenu = true;
  SaveIntegrationOptions(options);

  const std::wstring setup = std::wstring(kProductKey) + L"\\Setup";
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    // Each row has one Set value, under the extension that names its key, however many extensions
    // the row covers.
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup + L"\\" + ArchiveTypeTable[row].keyExtension, L"Set"),
              row % 3 == 0 ? 1u : 0u)
        << row;
  }
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup + L"\\Links", L"Desktop"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup + L"\\Links", L"StartMenu"), 0u);
  // Programs, ShellExt and MenuIcons are on by default on a fresh machine, so their off state must
  // be stored as 0; a value left out would load as on again.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup + L"\\Links", L"Programs"), 0u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup, L"ShellExt"), 0u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup, L"CascadedMenu"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, setup, L"MenuIcons"), 0u);

  // .jar (row 12) is on in the record but not owned: it loads as off
  IntegrationOptions back = Loaded();
  for (int row = 0; row < kArchiveTypeCount; ++row) EXPECT_EQ(back.associate[row], row % 3 == 0 && row != 12) << row;
  EXPECT_TRUE(back.desktopLink);
  EXPECT_FALSE(back.programGroup);
  EXPECT_TRUE(back.cascadedMenu);
  EXPECT_FALSE(back.menuIcons);
}

TEST_F(Options, AnyNonZeroStoredValueIsOnAndSavedBackAsOne) {
  // Neither value is 1, so a load that compared with 1 would turn both off. Saving then writes a
  // plain 1, since the loaded field holds just on or off.
  WriteRegistryDword(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\.cab", L"Set", 2);
  WriteRegistryDword(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\Links", L"Desktop", 0xFFFFFFFF);
  IntegrationOptions options = Loaded();
  EXPECT_TRUE(options.associate[2]);
  EXPECT_TRUE(options.desktopLink);
  SaveIntegrationOptions(options);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\.cab", L"Set"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\Links", L"Desktop"), 1u);
}

// The expected result of one text. In rows the character at index n stands for associate[n].
struct InitCase {
  const wchar_t* text;
  const char* rows;  // expected associate flags, '1'/'0', starting from all rows on
  bool shellExtension, desktopLink, startMenuLink, programGroup, cascadedMenu, menuIcons;
};

// The text is read as a letter followed by one digit, except that A takes a run of digits, one per
// row from row 0. In "A1101S0D1" the digits 1101 go to rows 0 to 3, so row 2 turns off and rows 4
// and up keep their state; S0 then clears shellExtension and D1 sets desktopLink. In "S2D1" the 2
// counts as off.
TEST(InitText, OverridesOnlyTheFieldsItNames) {
  // start: every row on, every other field as noted in the first case
  const InitCase cases[] = {
      {L"", "111111111111111111", true, false, false, true, false, true},
      {L"A1101S0D1", "110111111111111111", false, true, false, true, false, true},
      {L"a0", "011111111111111111", true, false, false, true, false, true},  // letters are upper-cased
      {L"S", "111111111111111111", true, false, false, true, false, true},   // a letter alone ends the text
      {L"m1p0c1i0", "111111111111111111", true, false, true, false, true, false},
      {L"S2D1", "111111111111111111", false, true, false, true, false, true},  // only "1" is on
      {L"X1S0", "111111111111111111", false, false, false, true, false, true},  // unknown pairs are skipped
      {L"A00000000000000000000", "000000000000000000", true, false, false, true, false, true},
      // 22 digits: 20 taken (19 and 20 have no row), the 21st is a letter, skipped with the 22nd
      {L"A0101010101010101011111D1", "010101010101010101", true, true, false, true, false, true},
      {L"A0000000000000000000000S0", "000000000000000000", false, false, false, true, false, true},
      {L"AS0", "111111111111111111", false, false, false, true, false, true},  // an A without digits
      {L"A01", "011111111111111111", true, false, false, true, false, true},
  };
  for (const InitCase& c : cases) {
    IntegrationOptions options = {};
    for (bool& row : options.associate) row = true;
    // These three start on and the two links and cascadedMenu start off, so the cases can show a
    // change in either direction and an untouched field keeps a known value.
    options.programGroup = options.shellExtension = options.menuIcons = true;
    ApplyInitText(c.text, options);
    std::string rows;
    // Joined into one string, so that a failure prints the whole pattern of rows at once.
    for (bool row : options.associate) rows += row ? '1' : '0';
    std::string label = testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(rows, c.rows) << label;
    EXPECT_EQ(options.shellExtension, c.shellExtension) << label;
    EXPECT_EQ(options.desktopLink, c.desktopLink) << label;
    EXPECT_EQ(options.startMenuLink, c.startMenuLink) << label;
    EXPECT_EQ(options.programGroup, c.programGroup) << label;
    EXPECT_EQ(options.cascadedMenu, c.cascadedMenu) << label;
    EXPECT_EQ(options.menuIcons, c.menuIcons) << label;
  }
}

// The whole text has to match Kolvex or Kolvex.ZIP, apart from case: a trailing blank makes it
// someone else's. Kolvex.REV does not count either, although the product writes it for .rev.
TEST_F(Options, OwnershipNamesEitherProgramIdInAnyCase) {
  struct Case {
    const wchar_t* value;
    bool own;
  } const cases[] = {
      {L"Kolvex", true}, {L"KOLVEX", true}, {L"kolvex.zip", true}, {L"Kolvex.REV", false},
      {L"Kolvex ", false}, {L"OtherApp.7z", false}, {L"", false},
  };
  for (const Case& c : cases) {
    WriteRegistryText(HKEY_CLASSES_ROOT, L".7z", L"", c.value);
    EXPECT_EQ(IsOwnAssociation(L".7z"), c.own) << testing::PrintToString(std::wstring(c.value));
  }
  // The loop ends with an empty owner; a missing key is a separate case and must not count as
  // owned either.
  DeleteKeyTree(HKEY_CLASSES_ROOT, L".7z");
  EXPECT_FALSE(IsOwnAssociation(L".7z"));
}

TEST(ArchiveTypes, GroupsSplitAtEachDot) {
  std::vector<std::wstring> uue, bz2;
  ForEachArchiveExtension(10, [&](const wchar_t* e) { uue.push_back(e); });
  ForEachArchiveExtension(11, [&](const wchar_t* e) { bz2.push_back(e); });
  // Compares the order as well as the names, so rearranging the extensions within a row fails
  // here.
  EXPECT_EQ(uue, (std::vector<std::wstring>{L".uue", L".xxe", L".uu"}));
  EXPECT_EQ(bz2, (std::vector<std::wstring>{L".bz2", L".tbz2", L".bz", L".tbz"}));
  // The total over every row; adding an extension to the table means raising this number.
  EXPECT_EQ(AllArchiveExtensions().size(), 28u);
}

}  // namespace
