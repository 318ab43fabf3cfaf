// Linked into every test program: an exception nothing handles ends the program at once with
// a message and a failing exit code, so that a crash can never be taken for a passing run
// (under Wine the debugger that would otherwise step in can leave the exit code at 0).
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  fprintf(stderr, "\ntest program: unhandled exception 0x%08lx at %p\n", code, info->ExceptionRecord->ExceptionAddress);
  fflush(stdout);
  fflush(stderr);
  // Only the low byte of an exit code reaches the shell under Wine: keep it non-zero.
  TerminateProcess(GetCurrentProcess(), (code & 0xFF) != 0 ? code : code | 0xFF);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct InstallGuard {
  InstallGuard() { SetUnhandledExceptionFilter(EndOnUnhandledException); }
} installGuard;

}  // namespace
