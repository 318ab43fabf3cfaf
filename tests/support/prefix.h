#pragma once
// Where a test program finds things inside its Wine sandbox: the repository's fixtures, the
// build folder, the program under test, the test program itself, and the path text they are
// made of.
#include <string>

namespace kvxtest {

// Windows paths of the repository's tests/fixtures and of the build folder (environment
// KVX_FIXTURES and KVX_BINARY_DIR, set by ctest), with the relative part appended.
std::wstring FixturePath(const std::wstring& relative = L"");
std::wstring BinaryPath(const std::wstring& relative = L"");
std::wstring ProgramUnderTest();  // BinaryPath(L"program\\Uninstall.exe")
std::wstring ThisProgram();       // the running test program's own path

// base and relative joined by one '\' ('/' in relative taken as '\'); either one alone when
// the other is empty.
std::wstring JoinPath(const std::wstring& base, const std::wstring& relative);
// The folder a path is in ("C:\" for "C:\x"), empty when the path names no folder.
std::wstring FolderOf(const std::wstring& path);
// The full form of a path, without a trailing '\' (but for a drive root).
std::wstring FullPath(const std::wstring& path);
// Whether two paths name the same folder, case ignored.
bool SameFolder(const std::wstring& a, const std::wstring& b);

}  // namespace kvxtest
