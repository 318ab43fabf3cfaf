#pragma once
// The run's log, asked for with -log=<path>: what the run did, a line each, for administrators
// who deploy the product with tools that read only exit codes and logs. The settings store and
// the file operations report every change through these calls, and nothing else writes to
// the log; with no log asked for, each call returns at once.
#include <windows.h>

// Opens (or creates) the log for appending; false, with no log and no file made, when it cannot
// be opened, when it is no file of a disk (a device, a pipe, a folder), or when the file would
// lie in keepOut or below it (a folder; null for none), whatever name or link leads there.
bool StartRunLog(const wchar_t* path, const wchar_t* keepOut = nullptr);
void EndRunLog();

extern bool runLogOpen;  // read inline by the callers below, so an unlogged run pays one test
inline bool IsRunLogging() { return runLogOpen; }

// One line, with the local time before it.
void LogLine(const wchar_t* text);

enum class FileChange { Created, Replaced, Deleted, Renamed, ScheduledAtRestart };
// A file or folder the run changed; target: the new name of a rename, or the source of a copy.
void LogFileChange(FileChange change, bool folder, const wchar_t* path, const wchar_t* target = nullptr);
// A change the system refused, with its error code ("deleting the file", "writing the value").
void LogRefusal(const wchar_t* action, const wchar_t* what, DWORD error);
// A change refused before it was tried, because the path it needs does not fit whole (what: the
// folder or name it was to be built from). Always false, for the caller to return.
inline bool RefuseTooLong(const wchar_t* action, const wchar_t* what) {
  LogRefusal(action, what, ERROR_FILENAME_EXCED_RANGE);
  return false;
}
