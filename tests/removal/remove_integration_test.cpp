// Taking the integration back, in this test program's own prefix.
#include "removal/remove_integration.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
constexpr wchar_t kUninstallEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver";

// The no-change test compares these roots before and after; the keys seeded below lie under them
// as well.
const std::vector<std::wstring> kRoots = {
    L"HKCU\\Software\\Kolvex",
    L"HKCU\\Software\\Classes",
    L"HKLM\\Software\\Kolvex",
    L"HKLM\\Software\\Classes",
    L"HKLM\\Software\\RegisteredApplications",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
};

// A null name means the key's default value. A failed ASSERT here leaves only this helper, not the
// test that called it.
void SetText(HKEY root, const wchar_t* path, const wchar_t* name, const wchar_t* text, REGSAM view = 0) {
  ASSERT_TRUE(kvxtest::WriteRegistryText(root, path, name ? name : L"", text, view));
}

using kvxtest::KeyExists;

// The keys of an installation that setup would have made, with a setting of the product
// that setup knows nothing about.
void SeedInstalledKeys() {
  SetText(HKEY_CURRENT_USER, L"Software\\Kolvex\\Viewer", L"Font", L"Consolas");
  SetText(HKEY_LOCAL_MACHINE, kAppPaths, nullptr, L"C:\\Kolvex\\Kolvex.exe");
  // Written through the 32-bit registry view as well, since the test later looks for the key
  // through both views.
  SetText(HKEY_LOCAL_MACHINE, kAppPaths, nullptr, L"C:\\Kolvex\\Kolvex.exe", KEY_WOW64_32KEY);
  SetText(HKEY_LOCAL_MACHINE, kUninstallEntry, L"DisplayName", L"Kolvex archiver");
  SetText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex.ZIP", nullptr, L"ZIP archive");
}

// The second call shows that repeating the removal is harmless too; an empty difference means that
// no line was added, lost or changed.
TEST(RemoveIntegration, OnASystemWithoutTheProductChangesNothing) {
  std::wstring before = kvxtest::SnapshotRegistry(kRoots);
  RemoveIntegration(false);
  RemoveIntegration(false);
  EXPECT_EQ(L"", kvxtest::DiffSnapshots(before, kvxtest::SnapshotRegistry(kRoots)));
}

// The MSI case runs first and leaves the program entries behind. The next round seeds them again
// and its normal removal takes them away, so the test ends without them.
TEST(RemoveIntegration, ProductKeysGoAndMsiModeKeepsTheProgramEntries) {
  struct Case {
    bool msi;
    bool programEntriesStay;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msi ? "msi" : "normal");
    SeedInstalledKeys();
    RemoveIntegration(c.msi);
    // Checks the parent key, so the seeded Viewer setting must have gone with it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex")) << "every setting goes, not only setup's";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex.ZIP"));
    EXPECT_EQ(c.programEntriesStay, KeyExists(HKEY_LOCAL_MACHINE, kAppPaths));
    EXPECT_EQ(c.programEntriesStay, KeyExists(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_32KEY));
    EXPECT_EQ(c.programEntriesStay, KeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
  }
}

}  // namespace
