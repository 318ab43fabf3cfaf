#include "program/program_shell.h"

#include "core/handles.h"

RunOptions runOptions = {};
int32_t exitCode = 0;
wchar_t programGroupPath[2048] = {};
HICON appIcon = nullptr;
HFONT boldFont = nullptr;

int ScaleForDpi(int size) {
  // The screen's DPI does not change for this process (system DPI awareness), so it is
  // read once; until a device context could be had, every size is 0.
  static int cachedDpi = 0;
  if (cachedDpi == 0) {
    ScreenDc screen;
    if (screen.get() != nullptr) cachedDpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  return static_cast<int>(static_cast<int64_t>(size) * cachedDpi / 96);
}
