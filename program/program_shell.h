#pragma once
// The run as a value, and the small shared operations of the program shell. The entry point
// makes one RunState and hands it to what needs it; nothing of a run is process-wide here.
#include <windows.h>

#include <cstdint>

#include "core/handles.h"
#include "core/path_string.h"

struct RunOptions {
  wchar_t initText[40];     // the installer's presets, at most 39 units
  wchar_t logPath[kPathCapacity];  // -log=<path>, taken whole from the current folder at start; empty: no log
  bool silent;
  bool msi;
  bool noExplorer;
};

// What the dialogs of a run share: the program's icon and the bold font of the completion
// dialog's heading, each made when a dialog first asks, so that a run that shows no window
// makes no window-system call for them.
class DialogLook {
 public:
  explicit DialogLook(HINSTANCE programModule) : programModule_(programModule) {}
  DialogLook(const DialogLook&) = delete;
  DialogLook& operator=(const DialogLook&) = delete;

  HICON Icon();      // "KVXICON" of the resource module, else of the program; may be null
  HFONT BoldFont();  // "MS Shell Dlg", bold, 12 pixels at 96 DPI for the screen; may be null

 private:
  HINSTANCE programModule_;
  HICON icon_ = nullptr;  // a shared icon belongs to its module: it is never destroyed here
  bool iconLooked_ = false;
  UniqueGdiObject font_;
  bool fontMade_ = false;
};

struct RunState {
  explicit RunState(HINSTANCE programModule) : look(programModule) {}

  RunOptions options = {};
  // Setup: 0, or 1 when it was cancelled or could not be shown. Uninstall: the outcome's code
  // (kExitRemoved ...). Either: 8 after exhausted memory, which the entry point decides.
  int32_t exitCode = 0;
  wchar_t programGroupPath[kPathCapacity] = {};  // the group folder that setup reports
  DialogLook look;
};

// The uninstall run's exit codes, as Windows Installer and deployment tools read them.
constexpr int32_t kExitRemoved = 0;
constexpr int32_t kExitListMissing = 2;        // Uninstall.lst missing or unreadable: nothing removed
constexpr int32_t kExitRestartNeeded = 3010;   // removed, some files left to the next restart
constexpr int32_t kExitDeclined = 1602;        // the user answered No
constexpr int32_t kExitProgramLeft = 1603;     // the program and Uninstall.lst stay: run the uninstall again

int ScaleForDpi(int size);  // a 96-DPI size for the screen's DPI
