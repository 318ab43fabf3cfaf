// A stand-in for the system's HTML Help library, put into the sandbox prefix's system folder:
// it writes every request into the file that KVX_HELP_LOG names, one line each
// ("<command>|<file>"), and answers like the real viewer: a window for a help file that
// exists, none for a missing one or for a path that the ANSI code page cannot hold.
#include <windows.h>

namespace {

void AppendLine(UINT command, const wchar_t* file) {
  wchar_t logName[1024];
  DWORD length = GetEnvironmentVariableW(L"KVX_HELP_LOG", logName, 1024);
  if (length == 0 || length >= 1024) return;
  HANDLE log = CreateFileW(logName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  char line[8192];
  int used = wsprintfA(line, "%u|", command);
  int bytes = file != nullptr ? WideCharToMultiByte(CP_UTF8, 0, file, -1, line + used, 8000, nullptr, nullptr) : 1;
  if (bytes <= 0) bytes = 1;
  used += bytes - 1;
  line[used++] = '\n';
  DWORD written = 0;
  WriteFile(log, line, static_cast<DWORD>(used), &written, nullptr);
  CloseHandle(log);
}

bool HoldsOnlyAnsi(const wchar_t* text) {
  BOOL lost = FALSE;
  char ansi[4096];
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi, 4096, nullptr, &lost) == 0) return false;
  return !lost;
}

}  // namespace

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpW(HWND owner, const wchar_t* file, UINT command, DWORD_PTR) {
  AppendLine(command, file);
  if (file == nullptr || !HoldsOnlyAnsi(file)) return nullptr;
  wchar_t path[4096];
  lstrcpynW(path, file, 4096);
  for (wchar_t* p = path; *p; ++p) {
    if (p[0] == L':' && p[1] == L':') *p = 0;
  }
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
  return owner != nullptr ? owner : GetDesktopWindow();
}
