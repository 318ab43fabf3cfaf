// The floor of an uninstall: only the work an uninstall must do, linking only kernel32 and
// advapi32 (and the C runtime). Started in the installation folder, it
//   1. reads Uninstall.lst there,
//   2. reads what setup remembered (HKLM and HKCU Software\Kolvex\Setup, every type's key),
//   3. deletes the listed files and folders (one call each, folders deepest first), all but
//      itself and the list,
//   4. writes a batch file into a new folder of the temporary folder that only this user, SYSTEM
//      and the Administrators may use, and starts it hidden; the batch file deletes the program
//      as soon as it has ended (it tries again at once while the program still runs, 20,000
//      times at most), then the list, the folder, itself and its folder.
// Exit code: the number of steps that failed.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_list.h"

namespace {

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Every value below every type's key of what setup remembered: nothing, when setup never ran.
int ReadRememberedTypes(HKEY root) {
  HKEY setup;
  if (RegOpenKeyExW(root, L"Software\\Kolvex\\Setup", 0, KEY_READ, &setup) != ERROR_SUCCESS) return 0;
  int read = 0;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(setup, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY type;
    if (RegOpenKeyExW(setup, name, 0, KEY_READ, &type) != ERROR_SUCCESS) continue;
    BYTE data[1024];
    wchar_t valueName[256];
    for (DWORD v = 0;; ++v) {
      DWORD nameLength = 256, size = sizeof(data);
      if (RegEnumValueW(type, v, valueName, &nameLength, nullptr, nullptr, data, &size) != ERROR_SUCCESS) break;
      ++read;
    }
    RegCloseKey(type);
  }
  RegCloseKey(setup);
  return read;
}

int DeleteListed(const std::wstring& folder, const std::vector<std::wstring>& entries, const std::wstring& program,
                 const std::wstring& list) {
  std::vector<bool> isFolder = benchlist::FolderMarks(entries);
  const std::wstring keptProgram = benchlist::Folded(program), keptList = benchlist::Folded(list);
  int failed = 0;
  std::vector<std::wstring> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::wstring path = folder + L"\\" + entries[i];
    std::wstring folded = benchlist::Folded(path);
    if (folded == keptProgram || folded == keptList) continue;
    if (isFolder[i]) {
      folders.push_back(path);
    } else if (!DeleteFileW(path.c_str())) {
      if (GetLastError() == ERROR_ACCESS_DENIED) {
        folders.push_back(path);  // an empty folder, refused as a file
      } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        ++failed;
      }
    }
  }
  benchlist::SortDeepestFirst(folders);
  for (const std::wstring& path : folders) {
    if (!RemoveDirectoryW(path.c_str())) ++failed;
  }
  return failed;
}

// A new folder in the temporary folder for this user, SYSTEM and the Administrators only.
bool MakePrivateFolder(std::wstring& made) {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  BYTE user[256];
  DWORD size = sizeof(user);
  bool ok = GetTokenInformation(token, TokenUser, user, size, &size) != FALSE;
  CloseHandle(token);
  wchar_t* sid = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) return false;
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  LocalFree(sid);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &attributes.lpSecurityDescriptor, nullptr)) {
    return false;
  }
  bool created = false;
  for (unsigned attempt = 0; attempt < 100 && !created; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"KvxFloor%08X", (GetCurrentProcessId() << 12) ^ GetTickCount() ^ (attempt * 0x9E3779B9u));
    made = std::wstring(temp) + name;
    created = CreateDirectoryW(made.c_str(), &attributes) != FALSE;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  LocalFree(attributes.lpSecurityDescriptor);
  return created;
}

std::string Oem(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  return out;
}

bool WriteAndStartBatch(const std::wstring& program, const std::wstring& list, const std::wstring& folder) {
  std::wstring batchFolder;
  if (!MakePrivateFolder(batchFolder)) return false;
  const std::wstring batch = batchFolder + L"\\Uninstall_Kvx.Bat";
  const std::string p = "\"" + Oem(program) + "\"";
  std::string text = "set n=0\r\n:wait\r\ndel " + p + "\r\nif not exist " + p + " goto gone\r\nset /a n+=1\r\n" +
                     "if %n% lss 20000 goto wait\r\n:gone\r\ndel \"" + Oem(list) + "\"\r\nrd \"" + Oem(folder) +
                     "\"\r\ndel \"" + Oem(batch) + "\" & rd \"" + Oem(batchFolder) + "\"\r\n";
  HANDLE file = CreateFileW(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  if (!CloseHandle(file) || !ok) return false;

  wchar_t interpreter[MAX_PATH];
  UINT length = GetSystemDirectoryW(interpreter, MAX_PATH);
  if (length == 0 || length >= MAX_PATH - 8) return false;
  std::wstring commandLine = L"\"" + std::wstring(interpreter) + L"\\cmd.exe\" /c \"Uninstall_Kvx.Bat\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, batchFolder.c_str(), &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::wstring program(path), folder = FolderOf(program), list = folder + L"\\Uninstall.lst";
  if (folder.empty() || !SetCurrentDirectoryW(folder.c_str())) return 1;

  std::string bytes;
  if (!benchlist::ReadList(L"Uninstall.lst", bytes)) return 1;
  ReadRememberedTypes(HKEY_LOCAL_MACHINE);
  ReadRememberedTypes(HKEY_CURRENT_USER);
  int failed = DeleteListed(folder, benchlist::Entries(bytes), program, list);
  // the batch file runs outside the folder it removes
  SetCurrentDirectoryW(L"\\");
  if (!WriteAndStartBatch(program, list, folder)) ++failed;
  return failed;
}
