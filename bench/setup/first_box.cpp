// The floor of the first-dialog figure: a program that shows a message box at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Kolvex", L"Kolvex", MB_OK);
  return 0;
}
