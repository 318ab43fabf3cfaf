// The end of a run: what start-up acquired is released, and after exhausted memory the run
// ends with exit code 8 without writing the settings store back. Each run is a child
// process of this program in a product folder of its own that holds a Kolvex.ini, so the
// settings store works in INI mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/allocation.h"
#include "core/errors.h"
#include "settings/registry_settings.h"
#include "tests/support/sandbox.h"
#include "program/entry_point.h"
#include "program/program_shell.h"
#include "lang/resource_ids.h"
#include "program/run_modes.h"

namespace {

const wchar_t kProductFolder[] = L"C:\\kvxtest\\shell-run";
constexpr int kNotReleased = 91;
const std::string kOriginalIni = "Comment=kept as it was\r\n";

// The mode's place in the run: start-up is over, a setting changes in the store. The icon and
// the bold font are there for a dialog that asks (they are made on that first ask).
void WriteProbe(RunState& state, const RequestedModes&) {
  const bool lookReady = state.look.Icon() != nullptr && state.look.BoldFont() != nullptr;
  WriteSettingText(L"Setup", L"KvxShellProbe", lookReady ? L"started" : L"incomplete");
}

void WriteProbeThenRunOutOfMemory(RunState& state, const RequestedModes& modes) {
  WriteProbe(state, modes);
  errorReporter.RaiseOutOfMemory();
}

// Memory runs out while the settings file is read: the run goes on, and the store is never
// written back.
void ExhaustOnLoadThenWriteProbe(RunState& state, const RequestedModes& modes) {
  allocationFailureCountdown = 1;
  WriteProbe(state, modes);
}

// Memory runs out as the end of the run writes the store back.
void WriteProbeThenExhaustAtTheEnd(RunState& state, const RequestedModes& modes) {
  WriteProbe(state, modes);
  allocationFailureCountdown = 1;
}

// Drives this process's own setup dialog from a second thread: opens the context menu items,
// arms the allocation seam and confirms them, so that storing them runs out of memory inside
// the setup dialog's procedure.
HWND setupDialogSeen = nullptr;
constexpr int kCrossedTheSystemsFrames = 93;
bool dialogLeftStanding = false;

DWORD WINAPI ExhaustWhileStoringContextItems(void*) {
  const DWORD self = GetCurrentProcessId();
  HWND setup = kvxtest::WaitForDialogWith(self, IDC_CONTEXT_ITEMS, 20000);
  setupDialogSeen = setup;
  if (!setup || !kvxtest::PressButton(setup, IDC_CONTEXT_ITEMS)) return 1;
  HWND items = kvxtest::WaitForDialogWith(self, IDC_ALWAYS_ARC, 20000);
  if (!items) return 1;
  allocationFailureCountdown = 1;
  return kvxtest::PressButton(items, IDOK) ? 0 : 1;
}

// Under Wine an exception would cross DialogBoxParamW and reach the entry point all the same;
// it would leave the dialog standing, though, as no EndDialog ended it.
void SetupThatExhaustsMemoryInItsDialog(RunState& state, const RequestedModes&) {
  HANDLE driver = CreateThread(nullptr, 0, ExhaustWhileStoringContextItems, nullptr, 0, nullptr);
  if (driver) CloseHandle(driver);
  try {
    RequestedModes setup = {};
    setup.setup = true;
    RunMode(state, setup);
  } catch (KVX_EXIT) {
    dialogLeftStanding = setupDialogSeen != nullptr && IsWindow(setupDialogSeen);
    throw;
  }
}

struct Body {
  const char* name;
  RunBody body;
};
constexpr Body kBodies[] = {
    {"complete", WriteProbe},
    {"out-of-memory", WriteProbeThenRunOutOfMemory},
    {"exhaust-on-load", ExhaustOnLoadThenWriteProbe},
    {"exhaust-at-the-end", WriteProbeThenExhaustAtTheEnd},
    {"exhaust-in-setup-dialog", SetupThatExhaustsMemoryInItsDialog},
};

// The child process's main: the run with the body as its mode.
int ChildMain(const char* name) {
  RunBody body = nullptr;
  for (const Body& b : kBodies) {
    if (strcmp(b.name, name) == 0) body = b.body;
  }
  if (!body) return 90;
  const int result = RunProgramWith(GetModuleHandleW(nullptr), body);
  if (dialogLeftStanding) return kCrossedTheSystemsFrames;
  if (GetModuleHandleW(L"riched20.dll") != nullptr) return kNotReleased;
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
  EXPECT_TRUE(Holds(saved, L"started")) << "start-up had made the icon and font";
}

// Exhausted memory ends the run with 8, releases everything, and leaves the file untouched:
// the store in memory may hold only part of the settings.
TEST_F(RunEnd, ExhaustedMemoryEndsWithEightAndKeepsTheSettingsFile) {
  struct Case {
    const wchar_t* body;
    DWORD exitCode;
  } cases[] = {
      {L"out-of-memory", 8},
      // the run goes on with what was read, and its end does not write the file back
      {L"exhaust-on-load", 0},
      {L"exhaust-at-the-end", 8},
      // caught at the dialog procedure, not across the system's frames, and raised again after
      {L"exhaust-in-setup-dialog -setup", 8},  // a setup run starts with what its dialog needs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.body)));
    ASSERT_TRUE(kvxtest::WriteFileBytes(iniPath_, kOriginalIni));
    EXPECT_EQ(RunBody(c.body), c.exitCode);
    std::string after;
    ASSERT_TRUE(kvxtest::ReadFileBytes(iniPath_, after));
    EXPECT_EQ(after, kOriginalIni);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "--run-body") == 0) return ChildMain(argv[2]);
  const int relaunched = kvxtest::RelaunchFrom(kProductFolder, argc, argv);
  if (relaunched >= 0) return relaunched;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
