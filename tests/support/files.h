#pragma once
// Files of the sandbox prefix: scratch folders, whole files as bytes or as UTF-8 text, copies,
// and whole trees listed or deleted.
#include <string>
#include <vector>

namespace kvxtest {

// A new, empty folder C:\kvxtest\<name> (an older one is deleted first).
std::wstring MakeScratchFolder(const std::wstring& name);
// Creates the folder and its missing parents; true when it is there as a folder.
bool MakeFolder(const std::wstring& folder);
// A new scratch folder C:\kvxtest\<name>\ddd...\ddd... whose path is exactly length units
// (at least that of the scratch folder and two more), for paths longer than a short buffer holds.
std::wstring MakeDeepFolder(const std::wstring& name, size_t length);

// Whole files; a write makes the file's folder first.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
// UTF-8 text files, for snapshots that scripts read and for keeping a "before" across a relaunch.
bool WriteTextFile(const std::wstring& path, const std::wstring& text);
bool ReadTextFile(const std::wstring& path, std::wstring& text);

// Deletes a file, or a folder with everything below it, read-only files included, never into
// the recycle bin; a folder link is removed, never entered. True when nothing is left (a
// missing path included).
bool DeleteTree(const std::wstring& path);
// Every entry below folder as a relative path, sorted; folders end in '\'.
std::vector<std::wstring> ListTree(const std::wstring& folder);

// A shell folder by its CSIDL (CSIDL_COMMON_DESKTOPDIRECTORY, ...), empty when there is none.
std::wstring SpecialFolder(int csidl);

}  // namespace kvxtest
