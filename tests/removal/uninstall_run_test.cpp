// The uninstall run in MSI mode, inside a product folder of its own: the switch table gives
// this mode no command line of its own, so the run is driven here directly.
#include "removal/uninstall_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";

// Cuts the running program's path at its last backslash. After the relaunch in main this is the
// product folder, so the test writes its files next to its own executable.
std::wstring ProductFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  *wcsrchr(path, L'\\') = 0;
  return path;
}

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

using kvxtest::KeyExists;

// RegCreateKeyExW also creates the missing keys on the way, so a deep path needs one call only.
void CreateKey(HKEY root, const wchar_t* path) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
}

TEST(UninstallRun, MsiModeRemovesTheIntegrationButNoFileAndWritesNoBatch) {
  const std::wstring folder = ProductFolder();
  for (const wchar_t* name : {L"Kolvex.exe", L"kvxnew.dat", L"kolvex.gid"})
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\" + name, "x"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", "Kolvex.exe\r\nkvxnew.dat\r\nUninstall.lst\r\n"));
  CreateKey(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\.zip");
  CreateKey(HKEY_LOCAL_MACHINE, kAppPaths);
  // Both listings are taken after the files are laid out and just before the run, so a difference
  // comes from the run and not from the preparation.
  const std::vector<std::wstring> files = kvxtest::ListTree(folder);
  const std::vector<std::wstring> temp = kvxtest::ListTree(TempFolder());

  RunUninstall(UninstallRequest{true, true});

  EXPECT_EQ(files, kvxtest::ListTree(folder)) << "the MSI removes the files; the list stays";
  EXPECT_EQ(temp, kvxtest::ListTree(TempFolder())) << "no batch file";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAppPaths)) << "the MSI owns the program's entries";
}

}  // namespace

int main(int argc, char** argv) {
  // Zero or more is the exit code to pass on; a negative result means that this process runs the
  // tests itself. This comes before InitGoogleTest, which takes the flags it knows out of argv.
  int code = kvxtest::RelaunchFrom(L"C:\\kvxtest\\msi-product", argc, argv);
  if (code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
