// joblaunch [-t ms] <program> [arguments...]
// Runs the command line in a Job object and waits until its whole process tree has ended
// (default 60000 ms). Exit: the program's exit code; 124 when the tree outlived the
// timeout (it is then ended); 2 on bad arguments or when the program cannot start.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "tests/support/sandbox.h"

int wmain(int argc, wchar_t** argv) {
  unsigned long timeout = 60000;
  int i = 1;
  if (i + 1 < argc && wcscmp(argv[i], L"-t") == 0) {
    wchar_t* end = nullptr;
    timeout = wcstoul(argv[i + 1], &end, 0);
    if (!iswdigit(argv[i + 1][0]) || *end != L'\0') i = argc;
    i += 2;
  }
  if (i >= argc) {
    fprintf(stderr, "usage: joblaunch [-t ms] <program> [arguments...]\n");
    return 2;
  }
  std::wstring commandLine;
  for (int a = i; a < argc; ++a) commandLine += (a > i ? L" " : L"") + kvxtest::QuoteArgument(argv[a]);
  kvxtest::JobProcess job;
  if (!job.Start(commandLine)) {
    fprintf(stderr, "joblaunch: cannot start %ls (%lu)\n", commandLine.c_str(), GetLastError());
    return 2;
  }
  if (!job.Wait(timeout)) {
    fprintf(stderr, "joblaunch: still running after %lu ms, ended\n", timeout);
    return 124;  // the JobProcess ends the tree
  }
  return static_cast<int>(job.ExitCode());
}
