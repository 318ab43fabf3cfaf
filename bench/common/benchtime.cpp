// benchtime [-C folder] [-e NAME=value]... [-window button] [-tree ms] [-qpc] -- program [arguments...]
//
// Starts the program in a Job object (in folder, with the variables set; an empty value
// removes one) and prints one line: "<microseconds> <exit code> <tree>", where the time runs
// from the start until the process exits. With -window, the time runs until the process
// shows its first dialog or message box; that window's button is then pressed and the run
// waits for the process to end. Afterwards the whole process tree (a batch file the program
// left running, say) is waited for, untimed, up to -tree ms (default 60000); <tree> is 1 when
// it ended in time. Exit 0, or 2 on bad arguments, 3 when the program cannot start, hangs or
// shows no window. What the program prints goes nowhere. With -qpc the line also holds the
// performance counter at the start and at the end, its frequency, and the counter when the
// process tree had ended, for setting marks recorded outside against this run (Wine's counter
// runs on the host's CLOCK_MONOTONIC_RAW).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

struct Options {
  std::wstring folder;
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  int windowButton = 0;  // 0: time until the process exits
  DWORD treeTimeoutMs = 60000;
  bool counters = false;
  std::wstring commandLine;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  int i = 1;
  for (; i < argc && wcscmp(argv[i], L"--") != 0; ++i) {
    if (wcscmp(argv[i], L"-qpc") == 0) {
      options.counters = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::wstring value = argv[i + 1];
    if (wcscmp(argv[i], L"-C") == 0) {
      options.folder = value;
    } else if (wcscmp(argv[i], L"-e") == 0) {
      size_t equals = value.find(L'=');
      if (equals == std::wstring::npos || equals == 0) return false;
      options.environment.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (wcscmp(argv[i], L"-window") == 0) {
      options.windowButton = _wtoi(value.c_str());
    } else if (wcscmp(argv[i], L"-tree") == 0) {
      options.treeTimeoutMs = static_cast<DWORD>(_wtoi(value.c_str()));
    } else {
      return false;
    }
    ++i;
  }
  if (i + 1 >= argc) return false;
  for (int a = i + 1; a < argc; ++a) options.commandLine += (a > i + 1 ? L" " : L"") + kvxtest::QuoteArgument(argv[a]);
  return true;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16];
  if (owner != search->processId || !IsWindowVisible(window) || GetClassNameW(window, className, 16) == 0 ||
      lstrcmpW(className, L"#32770") != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

// The process's first visible dialog; null when the process ended or none came in time.
HWND WaitForFirstDialog(kvxtest::JobProcess& process, DWORD timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < deadline) {
    WindowSearch search = {process.ProcessId(), nullptr};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (process.WaitProcess(1)) return nullptr;
  }
  return nullptr;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: benchtime [-C folder] [-e NAME=value]... [-window button] [-tree ms] [-qpc] -- program [arguments...]\n");
    return 2;
  }
  // What the program and its batch file print is not ours to pass on: the children get the
  // null device as standard handles, and the result goes to this process's own output.
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_INPUT_HANDLE, nul);
  SetStdHandle(STD_OUTPUT_HANDLE, nul);
  SetStdHandle(STD_ERROR_HANDLE, nul);
  constexpr DWORD kRunTimeoutMs = 300000;
  kvxtest::JobProcess process;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  if (!process.Start(options.commandLine, options.folder, options.environment)) {
    fprintf(stderr, "benchtime: cannot start %ls (%lu)\n", options.commandLine.c_str(), GetLastError());
    return 3;
  }
  if (options.windowButton != 0) {
    HWND dialog = WaitForFirstDialog(process, kRunTimeoutMs);
    QueryPerformanceCounter(&end);
    if (dialog == nullptr) {
      fprintf(stderr, "benchtime: %ls showed no dialog\n", options.commandLine.c_str());
      return 3;
    }
    kvxtest::PressButton(dialog, options.windowButton);
    if (!process.WaitProcess(kRunTimeoutMs)) {
      fprintf(stderr, "benchtime: %ls did not end after the button\n", options.commandLine.c_str());
      return 3;
    }
  } else {
    bool ended = process.WaitProcess(kRunTimeoutMs);
    QueryPerformanceCounter(&end);
    if (!ended) {
      fprintf(stderr, "benchtime: %ls still running after %lu ms\n", options.commandLine.c_str(), kRunTimeoutMs);
      return 3;
    }
  }
  bool treeEnded = process.Wait(options.treeTimeoutMs);
  LARGE_INTEGER treeEnd;
  QueryPerformanceCounter(&treeEnd);
  printf("%.0f %lu %d", Seconds(start, end) * 1e6, process.ExitCode(), treeEnded ? 1 : 0);
  if (options.counters) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    printf(" %lld %lld %lld %lld", start.QuadPart, end.QuadPart, frequency.QuadPart, treeEnd.QuadPart);
  }
  printf("\n");
  return 0;
}
