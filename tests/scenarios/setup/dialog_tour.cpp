// dialog_tour <Uninstall.exe> <installation folder> <signal folder>: walks through the three
// dialogs of an interactive setup for tools/screenshots. For each dialog it prints
// "<name> <left> <top> <right> <bottom>" (screen coordinates) once the dialog is shown, waits
// until <signal folder>\<name>.done exists, and moves on: the setup dialog opens the context
// menu items, which is cancelled; then OK applies the setup and the completion dialog is closed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/dialogs.h"
#include "tests/support/process.h"

namespace {

constexpr DWORD kTimeoutMs = 30000;

bool Show(const char* name, HWND dialog, const std::wstring& signalFolder) {
  if (dialog == nullptr) {
    std::fprintf(stderr, "dialog_tour: no %s dialog\n", name);
    return false;
  }
  Sleep(700);  // let it paint
  RECT r;
  GetWindowRect(dialog, &r);
  std::printf("%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
  std::fflush(stdout);
  std::wstring done = signalFolder + L"\\" + std::wstring(name, name + std::strlen(name)) + L".done";
  for (int i = 0; i < 3000 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialog_tour <Uninstall.exe> <installation folder> <signal folder>\n");
    return 2;
  }
  kvxtest::JobProcess process;
  if (!process.Start(L"\"" + std::wstring(argv[1]) + L"\" -setup -noexplorer", argv[2])) {
    std::fprintf(stderr, "dialog_tour: the program did not start (%lu)\n", GetLastError());
    return 1;
  }
  const DWORD id = process.ProcessId();
  bool ok = false;
  HWND setup = kvxtest::WaitForDialogWith(id, 5127, kTimeoutMs);
  if (Show("setup", setup, argv[3])) {
    kvxtest::PressButton(setup, 5127);
    HWND items = kvxtest::WaitForDialogWith(id, 118, kTimeoutMs);
    if (Show("context-items", items, argv[3])) {
      kvxtest::PressButton(items, IDCANCEL);
      Sleep(300);
      kvxtest::PressButton(setup, IDOK);
      // the completion dialog holds 5106 as the setup dialog does: the setup dialog is passed over
      HWND done = kvxtest::WaitForDialogWith(id, 5106, kTimeoutMs, setup);
      if (Show("completion", done, argv[3])) {
        kvxtest::PressButton(done, IDOK);
        ok = true;
      }
    }
  }
  // what is still running ends with the job
  return ok && process.WaitProcess(20000) ? 0 : 1;
}
