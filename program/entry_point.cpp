#include "program/entry_point.h"

#include <windows.h>
#include <ole2.h>

#include <cwchar>

#include "core/errors.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "core/run_log.h"
#include "core/system_library.h"
#include "lang/help_viewer.h"
#include "lang/language_file.h"
#include "lang/language_select.h"
#include "program/command_line.h"
#include "program/program_shell.h"
#include "program/run_modes.h"
#include "settings/ini_store.h"

namespace {

// What the run acquires for itself; released once, in order, by EndRun.
struct RunResources {
  bool oleInitialized = false;
  bool comInitialized = false;
  UniqueModule richEdit;
};

void StartUp(RunResources& resources, RunState& state, HINSTANCE programModule, RequestedModes& modes) {
  HardenDllSearchPath();
  LoadLanguageModule(languageModuleHolder, programModule);
  LoadLanguageFile(languageTable, kLanguageFileName);

  // The installer passes its own switches here; only -s counts from this source.
  constexpr DWORD kSfxCommandCapacity = 1024;
  wchar_t sfxCommand[kSfxCommandCapacity];
  sfxCommand[0] = L'\0';
  DWORD length = GetEnvironmentVariableW(kInstallerSwitchesVariable, sfxCommand, kSfxCommandCapacity);
  if (length == 0 || length >= kSfxCommandCapacity) sfxCommand[0] = L'\0';
  ParseSwitches(sfxCommand, SwitchSource::Installer, state.options, modes);
  ParseSwitches(GetCommandLineW(), SwitchSource::CommandLine, state.options, modes);

  // Only setup makes shortcuts (COM); only its dialog, whose note is a rich edit control that
  // takes dropped text (OLE), needs the rich edit library. The other runs start without them.
  if (!modes.setup) return;
  if (state.options.silent) {
    resources.comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  } else {
    resources.oleInitialized = SUCCEEDED(OleInitialize(nullptr));
    resources.richEdit.reset(LoadSystemDll(L"riched20.dll"));
  }
}

// The end of every run, also after exhausted memory. The settings store is written back
// only after a complete run: after exhausted memory it may hold only part of the settings.
bool EndRun(RunResources& resources, bool saveSettings) {
  resources.richEdit.reset();
  if (resources.oleInitialized) OleUninitialize();
  if (resources.comInitialized) CoUninitialize();
  resources.oleInitialized = resources.comInitialized = false;

  bool completed = true;
  CloseHelp();
  if (saveSettings) {
    try {
      SaveIniSettings();
    } catch (KVX_EXIT) {
      completed = false;
    }
  }
  ReleaseIniSettings();
  FreeLanguageTable(languageTable);
  UnloadLanguageModule(languageModuleHolder);
  return completed;
}

// The log asked for with -log=, unless it would lie in the installation folder that an
// uninstall removes (it would keep the folder from going), by whatever name or link: the run
// then goes on without one. A device, a folder or a file that cannot be written is no log either.
void StartLogOfTheRun(const RunOptions& runOptions, const RequestedModes& modes) {
  if (!runOptions.logPath[0]) return;
  wchar_t folder[kPathCapacity];
  const bool keepOut = modes.uninstall && GetProductFolder(folder, kPathCapacity);
  if (!StartRunLog(runOptions.logPath, keepOut ? folder : nullptr)) return;
  wchar_t line[kPathCapacity + 256];
  swprintf(line, kPathCapacity + 256, L"Kolvex Setup %d.%02d.%d started: %ls%ls%ls%ls%ls%ls", kVersionMajor,
           kVersionMinor, kVersionBuild, modes.setup ? L"setup" : modes.uninstall ? L"uninstall" : L"no main job",
           runOptions.silent ? L", silent" : L"", runOptions.msi ? L", msi" : L"",
           runOptions.noExplorer ? L", no explorer" : L"", runOptions.initText[0] ? L", init text " : L"",
           runOptions.initText);
  LogLine(line);
  // a command line of any length: the log's line holds what fits of it
  wchar_t commandLine[8192];
  CopyCutToFit(commandLine, L"command line: ", 8192);
  AppendCutToFit(commandLine, GetCommandLineW(), 8192);
  LogLine(commandLine);
}

const wchar_t* ExitMeaning(int code, const RequestedModes& modes) {
  switch (code) {
    case 0:
      return modes.uninstall ? L"everything removed" : L"completed";
    case 1:
      return L"setup cancelled or not shown";
    case kExitListMissing:
      return L"Uninstall.lst missing or unreadable: nothing removed";
    case KVX_EXIT_MEMORY:
      return L"memory exhausted";
    case kExitRestartNeeded:
      return L"removed; some files are left to the next restart";
    case kExitDeclined:
      return L"the user answered No";
    case kExitProgramLeft:
      return L"removed, but the program and Uninstall.lst stay: run the uninstall again";
    default:
      return L"";
  }
}

void EndLogOfTheRun(int code, const RequestedModes& modes) {
  wchar_t line[256];
  swprintf(line, 256, L"ended: exit code %d (%ls)", code, ExitMeaning(code, modes));
  LogLine(line);
  EndRunLog();
}

}  // namespace

int RunProgram(HINSTANCE programModule) { return RunProgramWith(programModule, RunMode); }

int RunProgramWith(HINSTANCE programModule, RunBody body) {
  RunResources resources;
  RunState state(programModule);
  bool completed = true;
  RequestedModes modes = {};
  try {
    StartUp(resources, state, programModule, modes);
    StartLogOfTheRun(state.options, modes);
    body(state, modes);
  } catch (KVX_EXIT) {
    completed = false;
  }
  if (!EndRun(resources, completed)) completed = false;
  const int code = completed ? state.exitCode : static_cast<int>(KVX_EXIT_MEMORY);
  EndLogOfTheRun(code, modes);
  return code;
}
