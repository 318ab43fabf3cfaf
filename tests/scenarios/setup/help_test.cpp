// Help from the dialogs of the real program: what the help viewer is asked for. The system's
// viewer is replaced in this sandbox prefix by a recorder (help_viewer_recorder.cpp), since
// the placeholder help file is no real help file; a Wine-only arrangement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenarios/installation.h"

using namespace scenario;

namespace {

constexpr DWORD kTimeoutMs = 30000;
constexpr wchar_t kTopic[] = L"::/html/HELPIntegrationSettings.htm";

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

std::wstring LogPath() { return L"C:\\kvxtest\\help.log"; }

std::vector<std::wstring> LogLines() {
  std::string bytes;
  std::vector<std::wstring> lines;
  if (!kvxtest::ReadFileBytes(LogPath(), bytes)) return lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    wchar_t wide[4096] = L"";
    MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide, 4096);
    lines.push_back(wide);
    start = end + 1;
  }
  return lines;
}

// Waits until the log holds count lines (and a moment more, so that extra lines show).
std::vector<std::wstring> WaitForLines(size_t count) {
  DWORD start = GetTickCount();
  while (LogLines().size() < count && GetTickCount() - start < 10000) Sleep(20);
  Sleep(300);
  return LogLines();
}

// F1 pressed while the dialog is in the foreground.
void PressF1(HWND dialog) {
  SetForegroundWindow(dialog);
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

class Help : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Moved aside, not overwritten: the file may be shared with the template prefix.
    MoveFileW(SystemFile(L"hhctrl.ocx").c_str(), SystemFile(L"hhctrl.ocx.wine").c_str());
    ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::BinaryPath(L"tests\\scenarios\\setup\\hhctrl.ocx"), SystemFile(L"hhctrl.ocx")));
    HKEY overrides;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &overrides, nullptr));
    const wchar_t native[] = L"native";
    RegSetValueExW(overrides, L"hhctrl.ocx", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
    RegCloseKey(overrides);
  }

  void SetUp() override {
    CreateDirectoryW(L"C:\\kvxtest", nullptr);
    DeleteFileW(LogPath().c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kolvex\\General");
  }

  // Starts setup in folder and returns its setup dialog.
  HWND StartAt(kvxtest::JobProcess& process, const std::wstring& folder) {
    EXPECT_TRUE(StartSetup(process, L"-setup -noexplorer", {{L"KVX_HELP_LOG", LogPath()}}, folder));
    return WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  }

  void CancelAndWait(kvxtest::JobProcess& process, HWND dialog) {
    kvxtest::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(process.Wait(kTimeoutMs));
  }
};

// Each dialog asks for its own topic; the completion dialog's F1 asks for nothing and its
// help button opens the contents; the viewer is closed when the program ends.
TEST_F(Help, EachDialogAsksForItsTopicAndTheViewerIsClosedAtTheEnd) {
  LayOutInstallation();
  const std::wstring helpFile = std::wstring(kInstallFolder) + L"\\Kolvex.chm";
  kvxtest::JobProcess process;
  HWND dialog = StartAt(process, kInstallFolder);
  ASSERT_NE(nullptr, dialog);

  PressF1(dialog);
  ASSERT_EQ(1u, WaitForLines(1).size());
  ASSERT_TRUE(kvxtest::PressButton(dialog, IDHELP));
  ASSERT_EQ(2u, WaitForLines(2).size());

  HWND items = OpenContextItems(dialog, process.ProcessId(), kTimeoutMs);
  ASSERT_NE(nullptr, items);
  PressF1(items);
  ASSERT_EQ(3u, WaitForLines(3).size());
  ASSERT_TRUE(kvxtest::PressButton(items, IDCANCEL));

  ASSERT_TRUE(kvxtest::PressButton(dialog, IDOK));
  HWND done = WaitForDialogWith(process.ProcessId(), 5106, kTimeoutMs, dialog);
  ASSERT_NE(nullptr, done);
  PressF1(done);
  ASSERT_TRUE(kvxtest::PressButton(done, 5102));
  ASSERT_EQ(4u, WaitForLines(4).size());
  ASSERT_TRUE(kvxtest::PressButton(done, IDOK));
  ASSERT_TRUE(process.Wait(kTimeoutMs));

  const std::vector<std::wstring> expected = {
      L"0|" + helpFile + kTopic,
      L"0|" + helpFile + kTopic,
      L"0|" + helpFile + L"::/html/HELPContextItems.htm",
      L"1|" + helpFile,
      L"18|",  // closing every help window at the end of the run
  };
  EXPECT_EQ(expected, LogLines());
}

// A language folder with its own help file: help opens that one.
TEST_F(Help, TranslatedHelpFileFromTheLanguageFolder) {
  LayOutInstallation();
  std::wstring languageFolder = kvxtest::MakeScratchFolder(L"language");
  ASSERT_TRUE(kvxtest::WriteFileBytes(languageFolder + L"\\Kolvex.chm", "translated"));
  ASSERT_TRUE(kvxtest::WriteRegistryText(HKEY_CURRENT_USER, L"Software\\Kolvex\\General", L"LanguageFolder",
                                         languageFolder));

  kvxtest::JobProcess process;
  HWND dialog = StartAt(process, kInstallFolder);
  ASSERT_NE(nullptr, dialog);
  PressF1(dialog);
  std::vector<std::wstring> lines = WaitForLines(1);
  CancelAndWait(process, dialog);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(L"0|" + languageFolder + L"\\Kolvex.chm" + kTopic, lines[0]);
}

// The viewer takes paths through the ANSI code page: in a folder whose name it cannot hold,
// the first request fails, the retry with the short path succeeds, and later requests use
// the short path directly. In an ANSI-only folder without a help file there is no retry.
TEST_F(Help, ShortPathRetryHappensOnceAndOnlyForNonAnsiFolders) {
  struct Case {
    const wchar_t* folder;
    bool helpFilePresent;
    bool expectShortPath;
  } cases[] = {
      {L"C:\\kvxtest\\K\u00f6lvex \u2605 Archiver", true, true},
      {L"C:\\kvxtest\\Kolvex plain", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    DeleteFileW(LogPath().c_str());
    LayOutInstallation(c.folder);
    const std::wstring helpFile = std::wstring(c.folder) + L"\\Kolvex.chm";
    if (!c.helpFilePresent) DeleteFileW(helpFile.c_str());
    wchar_t shortFolder[MAX_PATH] = L"";
    GetShortPathNameW(c.folder, shortFolder, MAX_PATH);

    kvxtest::JobProcess process;
    HWND dialog = StartAt(process, c.folder);
    ASSERT_NE(nullptr, dialog);
    PressF1(dialog);
    WaitForLines(c.expectShortPath ? 2 : 1);
    PressF1(dialog);
    std::vector<std::wstring> lines = WaitForLines(c.expectShortPath ? 3 : 2);
    CancelAndWait(process, dialog);

    std::vector<std::wstring> expected;
    if (c.expectShortPath) {
      const std::wstring shortRequest = L"0|" + std::wstring(shortFolder) + L"\\Kolvex.chm" + kTopic;
      ASSERT_NE(std::wstring(c.folder), std::wstring(shortFolder)) << "no short name in this prefix";
      expected = {L"0|" + helpFile + kTopic, shortRequest, shortRequest};
    } else {
      expected = {L"0|" + helpFile + kTopic, L"0|" + helpFile + kTopic};
    }
    expected.push_back(L"18|");
    EXPECT_EQ(expected, LogLines());
    kvxtest::DeleteTree(c.folder);
  }
}

}  // namespace
