#pragma once
// How the registry changes of a run reach its log: keys created and deleted, values created,
// changed (with the old data) and deleted, each with its registry view, and refused writes.
// Everything here does nothing while no log is kept (see core/run_log.h).
#include <windows.h>

#include "core/dyn_array.h"

// A value as it was before a change.
struct LoggedValue {
  bool present = false;
  DWORD type = 0;
  DynArray<BYTE> data;
};

void ReadValueForLog(HKEY key, const wchar_t* valueName, LoggedValue& value);

// Before a key is created: the length of the part of fullPath that exists already.
size_t ExistingKeyLength(HKEY hive, const wchar_t* fullPath, REGSAM view);
// After it was created: one line for each key below that part.
void LogCreatedKeys(HKEY hive, const wchar_t* fullPath, REGSAM view, size_t existingLength);

void LogValueWritten(HKEY hive, const wchar_t* fullPath, REGSAM view, const wchar_t* valueName,
                     const LoggedValue& before, DWORD type, const void* data, DWORD size);
void LogValueDeleted(HKEY hive, const wchar_t* fullPath, REGSAM view, const wchar_t* valueName,
                     const LoggedValue& before);

// The values of a key that is about to go (each described, one after the other with its
// terminator), and the lines once it went.
struct LoggedKey {
  DynArray<wchar_t> values;
};
void ReadKeyForLog(HKEY hive, const wchar_t* fullPath, REGSAM view, LoggedKey& key);
void LogKeyDeleted(HKEY hive, const wchar_t* fullPath, REGSAM view, const LoggedKey& key);

void LogRegistryRefusal(const wchar_t* action, HKEY hive, const wchar_t* fullPath, const wchar_t* valueName,
                        LONG error);
