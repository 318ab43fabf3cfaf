/*
 * Appends timestamped UTF-8 lines to one file handle shared by the whole process. StartRunLog
 * opens it and sets runLogOpen, which the logging calls test first. LogFileChange and LogRefusal
 * format their text for LogLine, which stamps it and hands it to WriteUtf8.
 */
#include "core/run_log.h"

#include <cwchar>

#include "core/handles.h"
#include "core/long_path.h"
#include "core/path_string.h"

bool runLogOpen = false;

namespace {

UniqueFile logFile;

constexpr int kLineCapacity = 8192;

void WriteUtf8(const wchar_t* text) {
  // UTF-8 needs at most three bytes per UTF-16 unit (a surrogate pair takes four for two units),
  // so a full line fits.
  char bytes[kLineCapacity * 3];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes), nullptr, nullptr);
  // The count includes the terminator: 1 means empty text, 0 a failed conversion.
  if (length <= 1) return;
  DWORD written = 0;
  WriteFile(logFile.get(), bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

}  // namespace

bool StartRunLog(const wchar_t* path) {
  // Closing first means that a failed open leaves no log, even if one was open before.
  EndRunLog();
  HANDLE handle = INVALID_HANDLE_VALUE;
  WithLongForm(path, [&](const wchar_t* p) {
    // others may read it while the run goes on; every line goes to its end
    handle = CreateFileW(p, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return false;
  logFile.reset(handle);
  LARGE_INTEGER size = {};
  // Only an empty file gets the UTF-8 byte order mark; in a continued log it would land mid-file.
  if (GetFileSizeEx(logFile.get(), &size) && size.QuadPart == 0) {
    static const char kMark[] = "\xEF\xBB\xBF";
    DWORD written = 0;
    WriteFile(logFile.get(), kMark, 3, &written, nullptr);
  }
  runLogOpen = true;
  return true;
}

void EndRunLog() {
  runLogOpen = false;
  logFile.reset();
}

void LogLine(const wchar_t* text) {
  if (!runLogOpen) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t line[kLineCapacity];
  swprintf(line, kLineCapacity, L"%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond, now.wMilliseconds);
  // The smaller capacity keeps room for the line break: stamp and text stop at 8189 units, and CR
  // LF brings them to 8191 plus the terminator.
  AppendBounded(line, text, kLineCapacity - 2);
  AppendBounded(line, L"\r\n", kLineCapacity);
  WriteUtf8(line);
}

void LogFileChange(FileChange change, bool folder, const wchar_t* path, const wchar_t* target) {
  if (!runLogOpen) return;
  // a name relative to the current folder is logged as the full path it stood for
  wchar_t full[kPathCapacity];
  if (!IsAbsolutePath(path)) {
    DWORD length = GetFullPathNameW(path, kPathCapacity, full, nullptr);
    // A length of kPathCapacity or more is the size needed, not a result; the path is then logged
    // as given.
    if (length > 0 && length < static_cast<DWORD>(kPathCapacity)) path = full;
  }
  const wchar_t* what = folder ? L"folder" : L"file";
  wchar_t line[kLineCapacity];
  switch (change) {
    case FileChange::Created:
      if (target) {
        swprintf(line, kLineCapacity, L"created %ls %ls (copied from %ls)", what, path, target);
      } else {
        swprintf(line, kLineCapacity, L"created %ls %ls", what, path);
      }
      break;
    case FileChange::Replaced:
      swprintf(line, kLineCapacity, L"replaced %ls %ls", what, path);
      break;
    case FileChange::Deleted:
      swprintf(line, kLineCapacity, L"deleted %ls %ls", what, path);
      break;
    case FileChange::Renamed:
      swprintf(line, kLineCapacity, L"renamed %ls %ls to %ls", what, path, target ? target : L"");
      break;
    case FileChange::ScheduledAtRestart:
      swprintf(line, kLineCapacity, L"scheduled %ls %ls for deletion at the next restart", what, path);
      break;
  }
  LogLine(line);
}

void LogRefusal(const wchar_t* action, const wchar_t* what, DWORD error) {
  // LogLine tests the flag again; testing here saves the formatting.
  if (!runLogOpen) return;
  wchar_t line[kLineCapacity];
  swprintf(line, kLineCapacity, L"refused: %ls %ls (error %lu)", action, what, static_cast<unsigned long>(error));
  LogLine(line);
}
