/*
 * Writes a text to a standard stream, as it stands to a console and converted to UTF-8 elsewhere,
 * and silently drops it when the stream is missing or the conversion fails.
 */
#include "langkit/console.h"

#include <windows.h>

namespace {

void WriteTo(DWORD which, const std::wstring& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode fails on a file or a pipe, which is how a redirected stream is told apart.
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  if (bytes <= 0) return;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
  WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void PrintOut(const std::wstring& text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void PrintError(const std::wstring& text) { WriteTo(STD_ERROR_HANDLE, text); }
