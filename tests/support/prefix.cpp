/*
 * Works out where the build folder, the fixtures and the program under test lie, and holds the
 * path helpers used for that. An environment value wins when it is set; otherwise the build folder
 * is searched upwards from the running program, and the source folder is read from the
 * CMakeCache.txt in it. Environment and cache values pass through ToWindowsPath before anything is
 * joined to them. No result is kept, so each call works its path out again.
 */
#include "tests/support/prefix.h"

#include <windows.h>

#include <algorithm>

#include "tests/support/files.h"

namespace kvxtest {

namespace {

std::wstring EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD length = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
  // A value that does not fit returns the size it needs, which is at least the buffer size. Unset,
  // empty and too long values all come back empty, which callers treat as not set.
  if (length == 0 || length >= ARRAYSIZE(buffer)) return L"";
  return std::wstring(buffer, length);
}

// ctest hands over Unix paths; inside the prefix the Unix root is drive Z:.
std::wstring ToWindowsPath(std::wstring path) {
  // "/work/main/" becomes "Z:\work\main": the drive goes in front, the slashes turn, and the last
  // one is dropped. The size check below keeps the one in "Z:\".
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Without ctest's environment (a test program started by hand through wine): the build
// folder is the nearest folder above the program that holds CMakeCache.txt.
std::wstring BuildFolderFromModule() {
  std::wstring folder = FolderOf(ThisProgram());
  while (!folder.empty()) {
    if (IsFile(JoinPath(folder, L"CMakeCache.txt"))) return folder;
    std::wstring parent = FolderOf(folder);
    // FolderOf gives a drive root back unchanged; without this test the loop would never end
    // there.
    if (parent == folder) break;
    folder = parent;
  }
  return L"";
}

std::wstring BuildFolder() {
  std::wstring value = EnvironmentValue(L"KVX_BINARY_DIR");
  return value.empty() ? BuildFolderFromModule() : ToWindowsPath(value);
}

// The source folder as CMakeCache.txt names it ("CMAKE_HOME_DIRECTORY:INTERNAL=/work/main").
std::wstring SourceFolderFromCache() {
  std::string cache;
  if (!ReadFileBytes(JoinPath(BuildFolder(), L"CMakeCache.txt"), cache)) return L"";
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  size_t at = cache.find(key);
  if (at == std::string::npos) return L"";
  size_t end = cache.find_first_of("\r\n", at);
  std::string value = cache.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  // UTF-8 text never needs more UTF-16 units than it has bytes, so this buffer is large enough
  // without a measuring call.
  std::wstring wide(value.size() + 1, L'\0');
  int length = MultiByteToWideChar(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), &wide[0],
                                   static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return ToWindowsPath(wide);
}

}  // namespace

std::wstring FixturePath(const std::wstring& relative) {
  std::wstring value = EnvironmentValue(L"KVX_FIXTURES");
  std::wstring base = value.empty() ? JoinPath(SourceFolderFromCache(), L"tests\\fixtures") : ToWindowsPath(value);
  return JoinPath(base, relative);
}

std::wstring BinaryPath(const std::wstring& relative) { return JoinPath(BuildFolder(), relative); }

std::wstring ProgramUnderTest() { return BinaryPath(L"program\\Uninstall.exe"); }

std::wstring ThisProgram() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  // A cut-off path returns the full buffer size as its length, and so ends up empty like a failed
  // call.
  path.resize(length < path.size() ? length : 0);
  return path;
}

// An empty side returns the other one unchanged. Otherwise only relative has its slashes turned:
// "Z:\src" and "a/b" give "Z:\src\a\b".
std::wstring JoinPath(const std::wstring& base, const std::wstring& relative) {
  if (relative.empty()) return base;
  if (base.empty()) return relative;
  std::wstring tail = relative;
  std::replace(tail.begin(), tail.end(), L'/', L'\\');
  if (base.back() == L'\\') return base + tail;
  return base + L"\\" + tail;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L"";
  // "C:\x.txt" gives "C:\", since "C:" alone would mean the current folder of that drive. "C:\"
  // gives itself, which the upward walks rely on to stop.
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[4096];
  DWORD length = GetFullPathNameW(path.c_str(), ARRAYSIZE(buffer), buffer, nullptr);
  if (length == 0 || length >= ARRAYSIZE(buffer)) return path;
  std::wstring full(buffer, length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  // Compares the full paths as text, ignoring case, so neither folder has to exist.
  return CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace kvxtest
