#pragma once
// Reading Uninstall.lst, the installation's file list: one path per line, relative to the
// installation folder, in the ANSI code page.
#include <cstdint>
#include <cstdio>

constexpr int kListLineBytes = 2048;  // one read of the list: at most 2047 bytes

// The next entry of the list, converted to UTF-16: trailing tabs, blanks, carriage returns
// and line feeds removed, leading blanks kept. Empty lines are passed over, and so is a line
// too long for one read or for the destination (its pieces would name other files). False
// at the end of the list.
bool ReadListEntry(FILE* list, wchar_t* entry, int capacity);

// True when the entry names something inside the installation folder: a relative path that
// is neither rooted, nor on a drive, a share or a device, nor steps out with "..". A damaged
// or tampered list must never reach files outside the product.
bool IsEntryInsideFolder(const wchar_t* entry);

// Kilobytes, rounded up, of the files that the list in folder names, with the same entries and
// refusals as the removal; false when there is no list.
bool SumListedFileSizes(const wchar_t* folder, uint32_t& kilobytes);
