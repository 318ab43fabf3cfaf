#pragma once
// Reads and writes whole files through the Windows file API, with the long-path retry.
// Failures are noted to the error reporter. A file that this object created and never
// closed is deleted when the object goes away, so an interrupted write leaves nothing behind.
#include <windows.h>

#include <cstdint>

#include "core/dyn_array.h"
#include "core/path_string.h"

class FileHandle {
 public:
  enum : uint32_t { ShareWrite = 4, ShareRead = 0x10 };

  FileHandle();
  virtual ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  virtual bool Open(const wchar_t* name, uint32_t mode);  // mode 0 or ShareWrite
  bool Create(const wchar_t* name, uint32_t mode);        // mode 0 or ShareRead
  virtual bool Close();
  virtual int32_t Read(void* buffer, uint32_t count);  // bytes read, 0 at the end, -1 on failure
  bool Write(const void* data, uint32_t count);
  virtual void Seek(int64_t offset);  // from the start of the file
  virtual int64_t Position();         // -1 on failure
  virtual bool IsOpen() const;
  bool CloseAndDelete();

  const wchar_t* Name() const { return name_; }
  bool CreatedHere() const { return createdHere_; }

 protected:
  int32_t ReadOnce(void* buffer, uint32_t count);

 private:
  HANDLE handle_;
  wchar_t name_[kPathCapacity];
  bool createdHere_;
};

// The whole file, appended to bytes; false when it cannot be opened (mode as for Open), when a
// read fails midway (a half-read file is never taken for the whole) or when it holds more than
// limit bytes.
bool ReadWholeFile(const wchar_t* name, uint32_t mode, DynArray<char>& bytes, uint64_t limit);
