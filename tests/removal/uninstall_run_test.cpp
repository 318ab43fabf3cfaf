// The uninstall run in MSI mode, inside a product folder of its own, driven directly.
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

// An MSI's removal: the integration and the files setup made go, the MSI's own files, its
// entries and the list (when there is one) stay, and no batch file is written. An MSI ships no
// list, so a missing one stops nothing.
TEST(UninstallRun, MsiModeRemovesTheIntegrationAndSetupsFilesOnly) {
  const std::wstring folder = ProductFolder();
  for (bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "with Uninstall.lst" : "without Uninstall.lst");
    for (const wchar_t* name : {L"Kolvex.exe", L"kvxnew.dat", L"zipnew.dat", L"kolvex.gid"})
      ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\" + name, "x"));
    const std::wstring list = folder + L"\\Uninstall.lst";
    DeleteFileW(list.c_str());
    if (withList) {
      ASSERT_TRUE(kvxtest::WriteFileBytes(list, "Kolvex.exe\r\nkvxnew.dat\r\nUninstall.lst\r\n"));
    }
    CreateKey(HKEY_CURRENT_USER, L"Software\\Kolvex\\Setup\\.zip");
    CreateKey(HKEY_LOCAL_MACHINE, kAppPaths);
    std::vector<std::wstring> files = kvxtest::ListTree(folder);
    const std::vector<std::wstring> temp = kvxtest::ListTree(TempFolder());

    EXPECT_EQ(RunUninstall(UninstallRequest{true, true}), UninstallOutcome::Removed);

    std::vector<std::wstring> expected;
    for (const std::wstring& file : files) {
      const std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
      if (name != L"kvxnew.dat" && name != L"zipnew.dat" && name != L"kolvex.gid") expected.push_back(file);
    }
    EXPECT_EQ(kvxtest::ListTree(folder), expected) << "the MSI removes its own files";
    EXPECT_EQ(temp, kvxtest::ListTree(TempFolder())) << "no batch file";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Kolvex"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAppPaths)) << "the MSI owns the program's entries";
  }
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
