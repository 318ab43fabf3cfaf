#pragma once
// The one place where failures of files and memory are noted. What it notes goes to the run's
// log (-log=), with the system's error code, for the administrator who reads it; the user sees
// only the message boxes of the situations that ask for one, and the exit code tells the
// outcome of the run, not of single file calls. Exhausted memory leaves the operation in
// progress as a thrown KVX_EXIT value.
#include <cstdint>

enum KVX_EXIT : int32_t {
  KVX_EXIT_SUCCESS = 0,
  KVX_EXIT_MEMORY = 8,  // memory exhausted
};

class ErrorReporter {
 public:
  void RecordOutOfMemory();
  [[noreturn]] void RaiseOutOfMemory();
  // Each with the system's error code as the failed call left it.
  void NoteCloseFailure(const wchar_t* fileName);
  void NoteReadFailure(const wchar_t* fileName);
  void NoteWriteFailure(const wchar_t* fileName);
};

extern ErrorReporter errorReporter;
