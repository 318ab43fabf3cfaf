// The long-lived process that every test prefix runs first. While it lives, Wine keeps the
// prefix's desktop and system processes up, so the first dialog of a test appears at once.
// With a path argument it creates that file once it runs, so the caller can wait for it.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  GetDesktopWindow();  // brings the desktop process up now rather than at the first dialog
  int argc = 0;
  PWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv != nullptr && argc > 1) {
    HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  if (argv != nullptr) LocalFree(argv);
  Sleep(INFINITE);
  return 0;
}
