#include "tests/support/files.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "core/handles.h"
#include "tests/support/prefix.h"

namespace kvxtest {

// A failure to create the folder is only printed; the path is returned either way.
std::wstring MakeScratchFolder(const std::wstring& name) {
  std::wstring folder = JoinPath(L"C:\\kvxtest", name);
  DeleteTree(folder);
  if (!MakeFolder(folder)) {
    fprintf(stderr, "MakeScratchFolder: cannot create %ls (%lu)\n", folder.c_str(), GetLastError());
  }
  return folder;
}

bool MakeFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  DWORD attributes = GetFileAttributesW(folder.c_str());
  // An existing path settles the answer: a file with that name gives false.
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring parent = FolderOf(folder);
  if (!parent.empty() && parent != folder && !MakeFolder(parent)) return false;
  // ERROR_ALREADY_EXISTS covers a folder that another process created after the check above.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring MakeDeepFolder(const std::wstring& name, size_t length) {
  std::wstring folder = MakeScratchFolder(name);
  // names of at most 200 units; the last takes what is left, never a name of nothing
  while (folder.size() < length) {
    const size_t left = length - folder.size();
    folder += L"\\" + std::wstring(left > 201 ? 150 : left - 1, L'd');
  }
  return MakeFolder(folder) ? folder : std::wstring();
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // FullPath gives a bare file name a folder to work on. The result can be ignored because
  // CreateFileW fails when the folder is missing.
  MakeFolder(FolderOf(FullPath(path)));
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes three writes.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  // Sharing read, write and delete lets a file be read while another process has it open for
  // writing.
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) return false;
    // A successful read of 0 bytes marks the end of the file.
    if (read == 0) return true;
    bytes.append(buffer, read);
  }
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
  MakeFolder(FolderOf(FullPath(to)));
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

namespace {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(length > 0 ? length : 0, '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], length, nullptr, nullptr);
  }
  return result;
}

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// prefix is the path from the listed root down to folder, empty or ending in '\'. A folder "a"
// holding "b.txt" yields "a\" and "a\b.txt".
void ListInto(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(JoinPath(folder, L"*").c_str(), &data));
  if (!find) return;
  do {
    if (IsDotEntry(data.cFileName)) continue;
    std::wstring relative = prefix + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(relative + L"\\");
      ListInto(JoinPath(folder, data.cFileName), relative + L"\\", out);
    } else {
      out.push_back(relative);
    }
  } while (FindNextFileW(find.get(), &data));
}

}  // namespace

bool WriteTextFile(const std::wstring& path, const std::wstring& text) { return WriteFileBytes(path, ToUtf8(text)); }

bool ReadTextFile(const std::wstring& path, std::wstring& text) {
  text.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  // MultiByteToWideChar fails on a length of 0, so an empty file has to be answered before it.
  if (bytes.empty()) return true;
  int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return false;
  text.resize(length);
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
  return true;
}

bool DeleteTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // Windows refuses to delete a file that is still marked read-only.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) != FALSE;
    return DeleteFileW(path.c_str()) != FALSE;
  }
  bool ok = true;
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(JoinPath(path, L"*").c_str(), &data));
  if (find) {
    do {
      if (IsDotEntry(data.cFileName)) continue;
      // The call stands before "&& ok" so that it runs even after an earlier entry failed; the
      // other way round, one failure would leave all later entries in place.
      ok = DeleteTree(JoinPath(path, data.cFileName)) && ok;
    } while (FindNextFileW(find.get(), &data));
  }
  // An open search keeps a handle on the folder, so it must be closed before the folder can be
  // removed.
  find.reset();
  return RemoveDirectoryW(path.c_str()) != FALSE && ok;
}

std::vector<std::wstring> ListTree(const std::wstring& folder) {
  std::vector<std::wstring> entries;
  ListInto(folder, L"", entries);
  // Makes the order independent of the one in which the file system returns entries, so two
  // listings can be compared.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return L"";
  return path;
}

}  // namespace kvxtest
