#include "core/errors.h"

ErrorReporter errorReporter;

namespace {
enum class NoteKind { OutOfMemory, CloseFailure, ReadFailure, WriteFailure };

// This program shows and logs nothing of what the reporter records: the user sees only the
// message boxes of the situations that ask for one.
void SendToSink(NoteKind kind, const wchar_t* fileName) {
  (void)kind;
  (void)fileName;
}
}  // namespace

void ErrorReporter::RecordOutOfMemory() {
  SendToSink(NoteKind::OutOfMemory, nullptr);
  ++count;
  code = KVX_EXIT_MEMORY;
}

void ErrorReporter::RaiseOutOfMemory() {
  RecordOutOfMemory();
  throw KVX_EXIT_MEMORY;
}

void ErrorReporter::NoteCloseFailure(const wchar_t* fileName) {
  SendToSink(NoteKind::CloseFailure, fileName);
  // a close failure never hides a more serious failure recorded before it
  if (code < KVX_EXIT_CLOSE) code = KVX_EXIT_CLOSE;
  ++count;
}

void ErrorReporter::NoteReadFailure(const wchar_t* fileName) {
  SendToSink(NoteKind::ReadFailure, fileName);
}

void ErrorReporter::NoteWriteFailure(const wchar_t* fileName) {
  SendToSink(NoteKind::WriteFailure, fileName);
}
