#include "core/file_handle.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/long_path.h"
#include "core/path_string.h"
#include "core/run_log.h"

FileHandle::FileHandle() : handle_(INVALID_HANDLE_VALUE), createdHere_(false) { name_[0] = 0; }

// Close leaves createdHere_ set, so it is the test for a held handle that spares a finished file
// from deletion.
FileHandle::~FileHandle() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // a file created here and never closed is unfinished: leave nothing half-written behind
  if (createdHere_)
    CloseAndDelete();
  else
    Close();
}

// The name is kept for the notes and for CloseAndDelete: one that does not fit whole is refused
// before anything is opened, as a cut name would be another file's.
static bool KeepName(wchar_t* kept, const wchar_t* name) {
  if (CopyBounded(kept, name, kPathCapacity)) return true;
  kept[0] = 0;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

bool FileHandle::Open(const wchar_t* name, uint32_t mode) {
  // one file per object: a file still held is closed, never leaked
  if (handle_ != INVALID_HANDLE_VALUE) Close();
  createdHere_ = false;
  if (!KeepName(name_, name)) return false;
  DWORD share = FILE_SHARE_READ | ((mode & ShareWrite) ? FILE_SHARE_WRITE : 0);
  HANDLE handle = INVALID_HANDLE_VALUE;
  WithLongForm(name, [&](const wchar_t* n) {
    handle = CreateFileW(n, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  createdHere_ = false;
  if (handle == INVALID_HANDLE_VALUE) {
    name_[0] = 0;
    return false;
  }
  handle_ = handle;
  return true;
}

bool FileHandle::Create(const wchar_t* name, uint32_t mode) {
  if (handle_ != INVALID_HANDLE_VALUE) Close();
  createdHere_ = false;
  if (!KeepName(name_, name)) {
    LogRefusal(L"creating the file", name, ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  DWORD share = (mode & ShareRead) ? FILE_SHARE_READ : 0;
  const bool existed = ExistsBeforeLogging(name);
  HANDLE handle = INVALID_HANDLE_VALUE;
  WithLongForm(name, [&](const wchar_t* n) {
    handle = CreateFileW(n, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, 0, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (IsRunLogging()) {
    const DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      LogFileChange(existed ? FileChange::Replaced : FileChange::Created, false, name);
    } else {
      LogRefusal(L"creating the file", name, error);
    }
    SetLastError(error);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    // nothing was created: CloseAndDelete must not remove a file that another holds
    createdHere_ = false;
    name_[0] = 0;
    return false;
  }
  handle_ = handle;
  createdHere_ = true;
  return true;
}

bool FileHandle::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  BOOL closed = CloseHandle(handle_);
  // Dropped even when CloseHandle failed, so the same handle is never closed twice.
  handle_ = INVALID_HANDLE_VALUE;
  if (!closed) {
    errorReporter.NoteCloseFailure(name_);
    return false;
  }
  return true;
}

int32_t FileHandle::ReadOnce(void* buffer, uint32_t count) {
  // the count read must fit the signed result
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  DWORD bytesRead = 0;
  if (ReadFile(handle_, buffer, count, &bytesRead, nullptr)) return static_cast<int32_t>(bytesRead);
  // Taken before GetFileType, which can change the last error.
  DWORD error = GetLastError();
  // devices and pipes refuse large reads; a locked region may still be read in smaller pieces
  DWORD type = GetFileType(handle_);
  // A refused pipe read of 65536 bytes is tried again with 20000; that call no longer passes this
  // test, so the recursion ends after one retry.
  if ((type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) && count > 20000)
    return ReadOnce(buffer, 20000);
  if (count > 32768 && error == ERROR_LOCK_VIOLATION) return ReadOnce(buffer, 32768);
  return -1;
}

int32_t FileHandle::Read(void* buffer, uint32_t count) {
  int32_t result = ReadOnce(buffer, count);
  if (result == -1) errorReporter.NoteReadFailure(name_);
  return result;
}

bool FileHandle::Write(const void* data, uint32_t count) {
  if (count == 0) return true;
  DWORD written = 0;
  // a short write is as much a failure as a refused one: the file would be cut
  if (WriteFile(handle_, data, count, &written, nullptr) && written == count) return true;
  errorReporter.NoteWriteFailure(name_);
  return false;
}

void FileHandle::Seek(int64_t offset) {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
  // 0xFFFFFFFF is also a valid low half of a position, so only the last error tells failure apart,
  // and a stale one must be cleared first.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    errorReporter.NoteReadFailure(name_);
}

int64_t FileHandle::Position() {
  if (handle_ == INVALID_HANDLE_VALUE) {
    errorReporter.NoteReadFailure(name_);
    return -1;
  }
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    errorReporter.NoteReadFailure(name_);
    return -1;
  }
  // Both halves are joined unsigned, so no sign bit spreads: high 1 and low 5 give 4294967301.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

bool FileHandle::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

bool FileHandle::CloseAndDelete() {
  // The file was opened without delete sharing, so Windows would refuse the deletion while the
  // handle is open. An empty name, left by a failed Open or Create, deletes nothing.
  Close();
  if (name_[0] == 0) return false;
  return DeleteFileLong(name_);
}

bool ReadWholeFile(const wchar_t* name, uint32_t mode, DynArray<char>& bytes, uint64_t limit) {
  constexpr uint32_t kBlock = 65536;
  FileHandle file;
  if (!file.Open(name, mode)) return false;
  // Grow raises count by a full block, and count is then set back to what was really read. Reads
  // of 65536, 4464 and 0 bytes append 70000. The limit counts only bytes added by this call and is
  // tested after each block, so on false the bytes read so far stay in the array.
  for (const uint64_t start = bytes.count;;) {
    const uint64_t at = bytes.count;
    bytes.Grow(kBlock);
    const int32_t n = file.Read(bytes.data + at, kBlock);
    bytes.count = at + static_cast<uint64_t>(n > 0 ? n : 0);
    if (n < 0 || bytes.count - start > limit) return false;
    if (n == 0) return true;
  }
}
