#include "tests/scenarios/roundtrip/runs.h"

#include "tests/scenarios/installation.h"

namespace roundtrip {

namespace {

using scenario::ProgramString;

constexpr DWORD kTimeoutMs = 30000;
constexpr int kSetupButton = 5127;  // the context items button marks the setup dialog
constexpr int kDoneHeading = 5106;  // the heading marks the completion dialog
constexpr UINT kCaption = 5106;
constexpr UINT kQuestion = 5109;

// True when the process had ended already, so that the kill came too late.
bool Kill(DWORD processId, int afterMs, std::wstring& trace) {
  Sleep(static_cast<DWORD>(afterMs));
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) {
    trace += L", ended before the kill at " + std::to_wstring(afterMs) + L" ms";
    return true;
  }
  bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process, 1);
  CloseHandle(process);
  trace += ended ? L", ended before the kill at " : L", killed after ";
  trace += std::to_wstring(afterMs) + L" ms";
  return ended;
}

// Waits for the whole process tree; message boxes of the program that come up meanwhile are
// noted and answered with OK (they are not part of an undisturbed run).
bool WaitAnsweringBoxes(kvxtest::JobProcess& process, RunResult& result) {
  const std::wstring caption = ProgramString(kCaption);
  const std::wstring missingList = ProgramString(5110);
  const std::wstring missingStart = missingList.substr(0, missingList.find(L'%'));
  // a batch file that a killed uninstall started needs a few seconds; a process that a kill
  // caught while it was being created may never end under Wine
  const DWORD timeoutMs = result.killed ? 10000 : kTimeoutMs;
  for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
    if (process.Wait(100)) return true;
    kvxtest::FoundWindow box;
    if (kvxtest::WaitForDialog(caption, 0, box) && !box.text.empty()) {
      result.trace += L", box \"" + box.text + L"\" answered OK";
      if (!missingStart.empty() && box.text.rfind(missingStart, 0) == 0) result.listMissing = true;
      kvxtest::PressButton(box.window, IDOK);
      Sleep(100);
    }
  }
  result.trace += L", did not end in time";
  return false;
}

// A dialog of the run's program; null, with the reason in the trace, when the program ended
// or did not show it in time.
HWND WaitForOwnDialog(kvxtest::JobProcess& process, int markerId, HWND except, RunResult& result) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 200) {
    HWND dialog = scenario::WaitForDialogWith(process.ProcessId(), markerId, 200, except);
    if (dialog != nullptr) return dialog;
    if (process.WaitProcess(0)) {
      result.trace += L", ended (exit code " + std::to_wstring(process.ExitCode()) + L") before its dialog " +
                      std::to_wstring(markerId);
      return nullptr;
    }
  }
  result.trace += L", no dialog " + std::to_wstring(markerId) + L" in time";
  return nullptr;
}

void SetupDialogs(kvxtest::JobProcess& process, const SetupRun& run, int killAfterMs, RunResult& result) {
  const DWORD processId = process.ProcessId();
  HWND dialog = WaitForOwnDialog(process, kSetupButton, nullptr, result);
  if (dialog == nullptr) {
    result.ok = false;
    return;
  }
  for (int id : run.toggledBoxes) kvxtest::SetChecked(dialog, id, !kvxtest::IsChecked(dialog, id));
  if (run.way == SetupWay::Cancelled) {
    kvxtest::PressButton(dialog, IDCANCEL);
    return;
  }
  kvxtest::PressButton(dialog, IDOK);
  if (killAfterMs != kNoKill) {
    result.killed = !Kill(processId, killAfterMs, result.trace);
    return;
  }
  HWND done = WaitForOwnDialog(process, kDoneHeading, dialog, result);
  if (done == nullptr) {
    result.ok = false;
    return;
  }
  if (run.closeBoxEndsCompletion) {
    PostMessageW(done, WM_CLOSE, 0, 0);
  } else {
    kvxtest::PressButton(done, IDOK);
  }
}

}  // namespace

std::wstring ExpandFolder(const std::wstring& folder) {
  // only the world's own marker: an installation folder may hold "%PATH%" literally
  if (folder != L"%TEMP%") return folder;
  wchar_t expanded[MAX_PATH];
  DWORD length = ExpandEnvironmentStringsW(folder.c_str(), expanded, MAX_PATH);
  return length > 0 && length <= MAX_PATH ? expanded : folder;
}

RunResult RunSetup(const World& world, const SetupRun& run, int killAfterMs) {
  RunResult result;
  result.trace = Describe(run);
  scenario::Environment environment;
  if (run.way == SetupWay::Silent) environment.push_back({L"sfxcmd", L"-s"});
  if (world.installerSettingsFile && run.installerCarriesSettings) environment.push_back({L"sfxname", std::wstring(kInstallerFolder) + L"\\kolvex-setup.exe"});
  std::wstring arguments = L"-setup -noexplorer";
  if (!run.initText.empty()) arguments += L" -init" + run.initText;

  kvxtest::JobProcess process;
  if (!scenario::StartSetup(process, arguments, environment, world.folder)) {
    result.ok = false;
    result.trace += L", did not start (error " + std::to_wstring(GetLastError()) + L")";
    return result;
  }
  if (run.way == SetupWay::Silent) {
    if (killAfterMs != kNoKill) result.killed = !Kill(process.ProcessId(), killAfterMs, result.trace);
  } else {
    SetupDialogs(process, run, killAfterMs, result);
  }
  // after a kill, a tree that hangs is noted and ended with the job
  if (!WaitAnsweringBoxes(process, result) && !result.killed) result.ok = false;
  DWORD expected = run.way == SetupWay::Cancelled ? 1 : 0;
  if (!result.killed && result.ok && process.ExitCode() != expected) {
    result.ok = false;
    result.trace += L", exit code " + std::to_wstring(process.ExitCode());
  }
  return result;
}

RunResult RunUninstall(const World& world, bool silent, const std::wstring& currentFolder, int killAfterMs) {
  RunResult result;
  result.trace = std::wstring(silent ? L"silent uninstall" : L"uninstall answered Yes") + L" from " + currentFolder;
  std::wstring line = L"\"" + world.folder + L"\\Uninstall.exe\"" + (silent ? L" -s" : L"");
  kvxtest::JobProcess process;
  if (!process.Start(line, ExpandFolder(currentFolder), {{L"sfxcmd", L""}, {L"sfxname", L""}})) {
    result.ok = false;
    result.trace += L", did not start (error " + std::to_wstring(GetLastError()) + L")";
    return result;
  }
  if (!silent) {
    HWND box = WaitForOwnDialog(process, 0xFFFF, nullptr, result);  // a message box holds its text there
    std::wstring text = box != nullptr ? kvxtest::ControlText(box, 0xFFFF) : L"";
    if (text != ProgramString(kQuestion)) {
      result.ok = false;
      if (box != nullptr) result.trace += L", not the question: \"" + text + L"\"";
      return result;
    }
    kvxtest::PressButton(box, IDYES);
  }
  if (killAfterMs != kNoKill) result.killed = !Kill(process.ProcessId(), killAfterMs, result.trace);
  // a batch file that the run started goes on after a kill: it ends before the next run
  if (!WaitAnsweringBoxes(process, result) && !result.killed) result.ok = false;
  if (!result.killed && result.listMissing) result.ok = false;
  if (!result.killed && process.ExitCode() != 0) result.trace += L", exit code " + std::to_wstring(process.ExitCode());
  return result;
}

RunResult RunUninstallAgain(const World& world) {
  if (!scenario::FileExists(world.folder + L"\\Uninstall.exe")) {
    RunResult gone;
    gone.trace = L"no uninstall again: the program is gone";
    return gone;
  }
  RunResult result = RunUninstall(world, true, world.folder);
  result.trace = L"again: " + result.trace;
  return result;
}

}  // namespace roundtrip
