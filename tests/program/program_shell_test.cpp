// The small shared operations of the program shell: DPI scaling, the library search path
// and system libraries. Runs from a product folder of its own, so that a
// library can be planted beside the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/support/sandbox.h"
#include "program/program_shell.h"

namespace {

const wchar_t kProductFolder[] = L"C:\\kvxtest\\shell-product";
// "<program> --scale-for-dpi <size>" exits with ScaleForDpi(size) + kScaleChildOffset.
const wchar_t kScaleChildSwitch[] = L"--scale-for-dpi";
constexpr long long kScaleChildOffset = 1000000000;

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

std::wstring PlantedDll() { return kvxtest::BinaryPath(L"tests\\program\\planted.dll"); }

TEST(ScaleForDpi, FollowsTheScreenDpi) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi != 96) GTEST_SKIP() << "the sandbox screen is expected at 96 DPI, has " << dpi;
  for (int size : {-12, 0, 1, 13, -1000, 100000}) EXPECT_EQ(ScaleForDpi(size), size) << size;
}

// Other screen DPIs, each in a new process of this program (the DPI is read once per
// process): the product is exact and the quotient truncated toward zero.
TEST(ScaleForDpi, ScalesForHigherDpi) {
  struct Case {
    DWORD dpi;
    int size;
    int expected;
  };
  const Case cases[] = {{120, -12, -15}, {144, -12, -18}, {120, -13, -16}, {120, 13, 16},
                        {144, 1, 1},     {120, 0, 0},     {120, 2000000, 2500000}};
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &desktop, nullptr),
            ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI, size " << c.size);
    ASSERT_EQ(RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.dpi),
                             sizeof(c.dpi)),
              ERROR_SUCCESS);
    kvxtest::JobProcess child;
    ASSERT_TRUE(child.Start(L"\"" + ModulePath(nullptr) + L"\" " + kScaleChildSwitch + L" " + std::to_wstring(c.size)));
    ASSERT_TRUE(child.WaitProcess(20000));
    EXPECT_EQ(static_cast<long long>(child.ExitCode()) - kScaleChildOffset, c.expected);
  }
  RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
}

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
  if (argc == 3 && strcmp(argv[1], "--scale-for-dpi") == 0) {
    return static_cast<int>(ScaleForDpi(atoi(argv[2])) + kScaleChildOffset);
  }
  const int relaunched = kvxtest::RelaunchFrom(kProductFolder, argc, argv);
  if (relaunched >= 0) return relaunched;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
