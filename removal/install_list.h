#pragma once
// Uninstall.lst, the installation's file list: one path per line, relative to the installation
// folder, in the ANSI code page. It is read whole, once.
#include <cstdint>

#include "core/dyn_array.h"

constexpr int kListLineBytes = 2048;  // a line holds at most 2047 bytes before its line feed

class InstallList {
 public:
  InstallList() = default;
  InstallList(const InstallList&) = delete;
  InstallList& operator=(const InstallList&) = delete;

  // False when the file cannot be opened or read to its end.
  bool Read(const wchar_t* path);
  // The next entry, converted to UTF-16: trailing tabs, blanks and carriage returns removed,
  // leading blanks kept. Passed over: empty lines, a line longer than 2047 bytes (a piece of it
  // would name another file), a line holding a NUL byte (it names no file), and a line too
  // long for the destination or not text of the code page. The last line needs no line feed.
  // False at the end of the list.
  bool NextEntry(wchar_t* entry, int capacity);
  void Rewind() {
    position_ = 0;
    line_ = 0;
  }
  // The removal reports every line it passes over to the run's log.
  void ReportSkippedLines(bool report) { reportSkippedLines_ = report; }

 private:
  DynArray<char> bytes_;
  uint64_t position_ = 0;
  uint64_t line_ = 0;
  bool reportSkippedLines_ = false;
};

// Whether the entry names something inside the installation folder: a relative path that is
// neither rooted, nor on a drive, a share or a device, nor steps out with "..", and none of
// whose names is a reserved device name. A damaged or tampered list must never reach files
// outside the product.
enum class EntryVerdict { Inside, OutsideFolder, DeviceName };
EntryVerdict CheckListEntry(const wchar_t* entry);
inline bool IsEntryInsideFolder(const wchar_t* entry) { return CheckListEntry(entry) == EntryVerdict::Inside; }

// Kilobytes, rounded up, of the files that the list in folder names, with the same entries and
// refusals as the removal; false when there is no list.
bool SumListedFileSizes(const wchar_t* folder, uint32_t& kilobytes);
