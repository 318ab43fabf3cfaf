// Libraries only from the system folder, and the library search path without the current
// folder. Runs from a product folder of its own, so that a library can be planted beside the
// program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/support/sandbox.h"
#include "core/system_library.h"

namespace {

const wchar_t kProductFolder[] = L"C:\\kvxtest\\system-library-product";
std::wstring ModulePath(HMODULE module) {
  wchar_t path[2048];
  DWORD length = GetModuleFileNameW(module, path, 2048);
  return std::wstring(path, length);
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

bool SameText(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

std::wstring SystemFolder() {
  wchar_t folder[2048];
  UINT length = GetSystemDirectoryW(folder, 2048);
  return std::wstring(folder, length);
}

std::wstring PlantedDll() { return kvxtest::BinaryPath(L"tests\\core\\planted.dll"); }

// A riched20.dll in the current folder and beside the program is never the one loaded.
TEST(LoadSystemDll, LoadsOnlyFromTheSystemFolder) {
  const std::wstring workFolder = kvxtest::MakeScratchFolder(L"shell-current");
  ASSERT_TRUE(kvxtest::CopyFileTo(PlantedDll(), workFolder + L"\\riched20.dll"));
  const std::wstring programFolder = FolderOf(ModulePath(nullptr));
  ASSERT_TRUE(kvxtest::CopyFileTo(PlantedDll(), programFolder + L"\\riched20.dll"));
  ASSERT_TRUE(SetCurrentDirectoryW(workFolder.c_str()));

  HMODULE library = LoadSystemDll(L"riched20.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(SameText(FolderOf(ModulePath(library)), SystemFolder())) << ModulePath(library).c_str();
  WNDCLASSEXW richEditClass = {};
  richEditClass.cbSize = sizeof(richEditClass);
  EXPECT_TRUE(GetClassInfoExW(library, L"RichEdit20W", &richEditClass)) << "the real rich edit library";
  FreeLibrary(library);

  EXPECT_EQ(LoadSystemDll(L"kvx-no-such-library.dll"), nullptr);
  SetCurrentDirectoryW(programFolder.c_str());
  DeleteFileW((programFolder + L"\\riched20.dll").c_str());
}

// Hardening sets the library directory to the empty string, which takes the current folder
// out of the search; a library that lies only in the current folder is then not found.
TEST(HardenDllSearchPath, TakesTheCurrentFolderOutOfTheSearch) {
  const std::wstring workFolder = kvxtest::MakeScratchFolder(L"shell-harden");
  ASSERT_TRUE(kvxtest::CopyFileTo(PlantedDll(), workFolder + L"\\kvxcurrent.dll"));
  ASSERT_TRUE(SetCurrentDirectoryW(workFolder.c_str()));

  HMODULE before = LoadLibraryW(L"kvxcurrent.dll");
  ASSERT_NE(before, nullptr) << "the current folder is searched by default";
  FreeLibrary(before);

  ASSERT_TRUE(SetDllDirectoryW(L"C:\\kvx-earlier-setting"));
  HardenDllSearchPath();
  wchar_t directory[64] = L"unchanged";
  EXPECT_EQ(GetDllDirectoryW(64, directory), 0u);
  EXPECT_EQ(std::wstring(directory), L"");

  // Wine 8 keeps searching the current folder after SetDllDirectoryW(L""); Windows does not.
  if (GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") == nullptr) {
    HMODULE after = LoadLibraryW(L"kvxcurrent.dll");
    EXPECT_EQ(after, nullptr);
    if (after != nullptr) FreeLibrary(after);
  }
  SetCurrentDirectoryW(FolderOf(ModulePath(nullptr)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int relaunched = kvxtest::RelaunchFrom(kProductFolder, argc, argv);
  if (relaunched >= 0) return relaunched;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
