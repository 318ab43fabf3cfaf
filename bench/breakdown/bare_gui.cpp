// A windowed program's fixed cost: GUI subsystem, the window-system library imported as every
// windowed program imports it, nothing called, ended at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // taken, not called: the import alone maps user32 and runs its start-up
  volatile auto imported = &GetDesktopWindow;
  (void)imported;
  return 0;
}
