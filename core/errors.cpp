#include "core/errors.h"

#include <windows.h>

#include "core/run_log.h"

ErrorReporter errorReporter;

void ErrorReporter::RecordOutOfMemory() { LogLine(L"memory exhausted"); }

void ErrorReporter::RaiseOutOfMemory() {
  RecordOutOfMemory();
  throw KVX_EXIT_MEMORY;
}

void ErrorReporter::NoteCloseFailure(const wchar_t* fileName) { LogRefusal(L"closing the file", fileName, GetLastError()); }

void ErrorReporter::NoteReadFailure(const wchar_t* fileName) { LogRefusal(L"reading the file", fileName, GetLastError()); }

void ErrorReporter::NoteWriteFailure(const wchar_t* fileName) { LogRefusal(L"writing the file", fileName, GetLastError()); }
