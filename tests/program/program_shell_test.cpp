// The small shared operations of the program shell: DPI scaling.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/support/sandbox.h"
#include "program/program_shell.h"

namespace {

// "<program> --scale-for-dpi <size>" exits with ScaleForDpi(size) + kScaleChildOffset.
const wchar_t kScaleChildSwitch[] = L"--scale-for-dpi";
constexpr long long kScaleChildOffset = 1000000000;

std::wstring ModulePath(HMODULE module) {
  wchar_t path[2048];
  DWORD length = GetModuleFileNameW(module, path, 2048);
  return std::wstring(path, length);
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--scale-for-dpi") == 0) {
    return static_cast<int>(ScaleForDpi(atoi(argv[2])) + kScaleChildOffset);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
