// dialog_tour <Uninstall.exe> <installation folder> <signal folder>: walks through the three
// dialogs of an interactive setup for tools/screenshots. For each dialog it prints
// "<name> <left> <top> <right> <bottom>" (screen coordinates) once the dialog is shown, waits
// until <signal folder>\<name>.done exists, and moves on: the setup dialog opens the context
// menu items, which is cancelled; then OK applies the setup and the completion dialog is closed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Search {
  DWORD processId;
  int markerId;
  int absentId;  // the setup dialog shares the completion dialog's ids but for this one
  HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16];
  if (owner == search->processId && IsWindowVisible(window) && GetClassNameW(window, className, 16) &&
      lstrcmpW(className, L"#32770") == 0 && GetDlgItem(window, search->markerId) != nullptr &&
      (search->absentId == 0 || GetDlgItem(window, search->absentId) == nullptr)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitFor(DWORD processId, int markerId, int absentId = 0) {
  for (int i = 0; i < 1500; ++i) {
    Search search = {processId, markerId, absentId, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(20);
  }
  return nullptr;
}

void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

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
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" -setup -noexplorer";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, argv[2], &startup, &process)) {
    std::fprintf(stderr, "dialog_tour: the program did not start (%lu)\n", GetLastError());
    return 1;
  }
  bool ok = false;
  HWND setup = WaitFor(process.dwProcessId, 5127);
  if (Show("setup", setup, argv[3])) {
    Press(setup, 5127);
    HWND items = WaitFor(process.dwProcessId, 118);
    if (Show("context-items", items, argv[3])) {
      Press(items, IDCANCEL);
      Sleep(300);
      Press(setup, IDOK);
      HWND done = WaitFor(process.dwProcessId, 5106, 5127);
      if (Show("completion", done, argv[3])) {
        Press(done, IDOK);
        ok = true;
      }
    }
  }
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    ok = false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ok ? 0 : 1;
}
