#include "program/entry_point.h"

#include <windows.h>
#include <ole2.h>

#include "core/errors.h"
#include "core/handles.h"
#include "core/product_names.h"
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
  UniqueModule richEdit;
  UniqueGdiObject font;
};

void StartUp(RunResources& resources, HINSTANCE programModule, RequestedModes& modes) {
  HardenDllSearchPath();
  LoadLanguageModule(languageModuleHolder, programModule);
  LoadLanguageFile(languageTable, kLanguageFileName);
  resources.oleInitialized = SUCCEEDED(OleInitialize(nullptr));
  // The setup dialog's note is a rich edit control.
  resources.richEdit.reset(LoadSystemDll(L"riched20.dll"));

  appIcon = LoadIconW(ResourceModule(), kIconResourceName);
  if (appIcon == nullptr && ResourceModule() != programModule) appIcon = LoadIconW(programModule, kIconResourceName);

  resources.font.reset(CreateFontW(ScaleForDpi(-12), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0,
                                   L"MS Shell Dlg"));
  boldFont = static_cast<HFONT>(resources.font.get());

  // The installer passes its own switches here; only -s counts from this source.
  constexpr DWORD kSfxCommandCapacity = 1024;
  wchar_t sfxCommand[kSfxCommandCapacity];
  sfxCommand[0] = L'\0';
  DWORD length = GetEnvironmentVariableW(kInstallerSwitchesVariable, sfxCommand, kSfxCommandCapacity);
  if (length == 0 || length >= kSfxCommandCapacity) sfxCommand[0] = L'\0';
  ParseSwitches(sfxCommand, SwitchSource::Installer, modes);
  ParseSwitches(GetCommandLineW(), SwitchSource::CommandLine, modes);
}

// The end of every run, also after exhausted memory. The settings store is written back
// only after a complete run: after exhausted memory it may hold only part of the settings.
bool EndRun(RunResources& resources, bool saveSettings) {
  resources.richEdit.reset();
  if (resources.oleInitialized) OleUninitialize();
  resources.oleInitialized = false;
  boldFont = nullptr;
  resources.font.reset();
  // LoadIconW gives a shared icon, which belongs to its module: it is only let go here.
  appIcon = nullptr;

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

}  // namespace

int RunProgram(HINSTANCE programModule) { return RunProgramWith(programModule, RunMode); }

int RunProgramWith(HINSTANCE programModule, RunBody body) {
  RunResources resources;
  bool completed = true;
  try {
    RequestedModes modes = {};
    StartUp(resources, programModule, modes);
    body(modes);
  } catch (KVX_EXIT) {
    completed = false;
  }
  if (!EndRun(resources, completed)) completed = false;
  return completed ? exitCode : static_cast<int>(KVX_EXIT_MEMORY);
}
