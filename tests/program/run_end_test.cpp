// The end of a run: what start-up acquired is released, and after exhausted memory the run
// ends with exit code 8 without writing the settings store back. Each run is a child
// process of this program in a product folder of its own that holds a Kolvex.ini, so the
// settings store works in INI mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/errors.h"
#include "settings/registry_settings.h"
#include "tests/support/sandbox.h"
#include "program/entry_point.h"
#include "program/program_shell.h"

namespace {

const wchar_t kProductFolder[] = L"C:\\kvxtest\\shell-run";
constexpr int kNotReleased = 91;
const std::string kOriginalIni = "Comment=kept as it was\r\n";

// The mode's place in the run: start-up is over, a setting changes in the store.
void WriteProbe(const RequestedModes&) {
  const bool startedUp = appIcon != nullptr && boldFont != nullptr && GetModuleHandleW(L"riched20.dll") != nullptr;
  WriteSettingText(L"Setup", L"KvxShellProbe", startedUp ? L"started" : L"incomplete");
}

void WriteProbeThenRunOutOfMemory(const RequestedModes& modes) {
  WriteProbe(modes);
  errorReporter.RaiseOutOfMemory();
}

// The child process's main: the run with the body as its mode.
int ChildMain(const char* body) {
  const int result = RunProgramWith(GetModuleHandleW(nullptr), strcmp(body, "complete") == 0
                                                                    ? WriteProbe
                                                                    : WriteProbeThenRunOutOfMemory);
  if (appIcon != nullptr || boldFont != nullptr || GetModuleHandleW(L"riched20.dll") != nullptr) return kNotReleased;
  return result;
}

bool Holds(const std::string& bytes, const wchar_t* text) {
  const std::string wide(reinterpret_cast<const char*>(text), std::wcslen(text) * sizeof(wchar_t));
  return bytes.find(wide) != std::string::npos;
}

class RunEnd : public testing::Test {
 protected:
  void SetUp() override {
    iniPath_ = std::wstring(kProductFolder) + L"\\Kolvex.ini";
    ASSERT_TRUE(kvxtest::WriteFileBytes(iniPath_, kOriginalIni));
  }

  DWORD RunBody(const wchar_t* body) {
    kvxtest::JobProcess child;
    if (!child.Start(L"\"" + kvxtest::ThisProgram() + L"\" --run-body " + body, kProductFolder)) return 0xDEADu;
    if (!child.WaitProcess(30000)) return 0xDEADu;
    return child.ExitCode();
  }

  std::wstring iniPath_;
};

// A complete run writes the store back and releases what start-up acquired.
TEST_F(RunEnd, CompleteRunSavesTheSettings) {
  EXPECT_EQ(RunBody(L"complete"), 0u);
  std::string saved;
  ASSERT_TRUE(kvxtest::ReadFileBytes(iniPath_, saved));
  EXPECT_TRUE(Holds(saved, L"KvxShellProbe")) << "the run's setting reaches the file";
  EXPECT_TRUE(Holds(saved, L"started")) << "start-up had made the icon and font and loaded rich edit";
}

// Exhausted memory ends the run with 8, releases everything, and leaves the file untouched:
// the store in memory may hold only part of the settings.
TEST_F(RunEnd, ExhaustedMemoryEndsWithEightAndKeepsTheSettingsFile) {
  EXPECT_EQ(RunBody(L"out-of-memory"), 8u);
  std::string after;
  ASSERT_TRUE(kvxtest::ReadFileBytes(iniPath_, after));
  EXPECT_EQ(after, kOriginalIni);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--run-body") == 0) return ChildMain(argv[2]);
  const int relaunched = kvxtest::RelaunchFrom(kProductFolder, argc, argv);
  if (relaunched >= 0) return relaunched;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
