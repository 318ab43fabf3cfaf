#include "core/run_log.h"

#include <cwchar>
#include <utility>

#include "core/handles.h"
#include "core/long_path.h"
#include "core/path_identity.h"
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

namespace {

// Whether a file or folder whose final path is given lies in keepOut (null: nowhere to keep out of).
bool IsKeptOut(const wchar_t* finalPath, const wchar_t* keepOut) {
  if (!keepOut) return false;
  wchar_t keepOutFinal[kFinalPathCapacity];
  // a folder that cannot be told holds nothing that could be told to lie in it
  return FinalPathOf(keepOut, keepOutFinal, kFinalPathCapacity) && IsWithinFolder(finalPath, keepOutFinal);
}

// The folder the log would be made in: a folder of a disk, told by its handle, outside keepOut.
bool IsFolderForTheLog(const wchar_t* path, const wchar_t* keepOut) {
  wchar_t folder[kPathCapacity];
  if (!CopyBounded(folder, path, kPathCapacity)) return false;
  RemoveNamePart(folder);
  UniqueFile handle;
  wchar_t finalPath[kFinalPathCapacity];
  return folder[0] && OpenPath(folder, PathReach::Target, FILE_READ_ATTRIBUTES, handle) &&
         GetFileType(handle.get()) == FILE_TYPE_DISK && (HandleAttributes(handle.get()) & FILE_ATTRIBUTE_DIRECTORY) &&
         GetFinalPath(handle.get(), finalPath, kFinalPathCapacity) && !IsKeptOut(finalPath, keepOut);
}

// The log opened for appending, an existing one or a new one; created tells which.
bool OpenForAppending(const wchar_t* path, UniqueFile& handle, bool& created) {
  // others may read it while the run goes on; every line goes to its end
  created = false;
  if (WithLongForm(path, [&](const wchar_t* p) {
        handle.reset(CreateFileW(p, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(handle);
      }))
    return true;
  if (!MissedTheName(GetLastError())) return false;  // a folder, a read-only file, one in use
  created = WithLongForm(path, [&](const wchar_t* p) {
    // shared for deleting, so that a refused new log can be deleted through a second handle
    // (DeleteMadeLog); the log's own handle keeps no right to delete, which would shut out
    // anyone reading the log while the run goes on
    handle.reset(CreateFileW(p, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(handle);
  });
  return created;
}

// Deletes the log this run made and refused, the file the handle holds whatever its names.
void DeleteMadeLog(HANDLE made) {
  UniqueFile deleting(ReOpenFile(made, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
  if (deleting) DeleteThrough(deleting.get());
}

}  // namespace

bool StartRunLog(const wchar_t* path, const wchar_t* keepOut) {
  EndRunLog();
  // decided before anything is opened, so that no device is ever opened as the log and no file
  // is made where it must not be; then again on the opened file, which a link may have led elsewhere
  if (!path[0] || !IsFolderForTheLog(path, keepOut)) return false;
  UniqueFile handle;
  bool created = false;
  if (!OpenForAppending(path, handle, created)) return false;
  wchar_t finalPath[kFinalPathCapacity];
  // a file marked read-only is not the run's to write, whatever the account may
  if (!IsPlainDiskFile(handle.get()) || (HandleAttributes(handle.get()) & FILE_ATTRIBUTE_READONLY) ||
      !GetFinalPath(handle.get(), finalPath, kFinalPathCapacity) || IsKeptOut(finalPath, keepOut)) {
    if (created) DeleteMadeLog(handle.get());
    return false;
  }
  logFile = std::move(handle);
  LARGE_INTEGER size = {};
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
  AppendCutToFit(line, text, kLineCapacity - 2);  // a long line is cut, its end kept for the line break
  AppendCutToFit(line, L"\r\n", kLineCapacity);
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
