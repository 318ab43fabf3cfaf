#pragma once
// The one place where failures of files and memory are recorded. Nothing here talks to the
// user: the message sink discards every message. Exhausted memory leaves the operation in
// progress as a thrown KVX_EXIT value.
#include <cstdint>

enum KVX_EXIT : int32_t {
  KVX_EXIT_SUCCESS = 0,
  KVX_EXIT_CLOSE = 2,   // a file failed to close
  KVX_EXIT_MEMORY = 8,  // memory exhausted
};

class ErrorReporter {
 public:
  int32_t code = 0;   // the most serious failure recorded so far
  int32_t count = 0;  // failures counted

  void RecordOutOfMemory();
  [[noreturn]] void RaiseOutOfMemory();
  void NoteCloseFailure(const wchar_t* fileName);
  void NoteReadFailure(const wchar_t* fileName);
  void NoteWriteFailure(const wchar_t* fileName);
};

extern ErrorReporter errorReporter;
