#include "tests/scenarios/uninstall/host_link.h"

#include <windows.h>

namespace scenario {

namespace {

// The host's path of a Windows path, from Wine's own export; empty without one.
std::wstring HostPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  ToUnix toUnix =
      kernel ? reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")))
             : nullptr;
  if (!toUnix) return L"";
  char* unixPath = toUnix(path.c_str());
  if (!unixPath) return L"";
  wchar_t wide[4096];
  int units = MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, wide, 4096);
  HeapFree(GetProcessHeap(), 0, unixPath);
  return units > 0 ? std::wstring(wide) : L"";
}

}  // namespace

bool MakeHostLink(const std::wstring& folder, const std::wstring& name, const std::wstring& target) {
  std::wstring hostTarget = target;
  if (target.size() > 2 && target[1] == L':') {
    hostTarget = HostPath(target);
  } else {
    for (wchar_t& c : hostTarget) c = c == L'\\' ? L'/' : c;
  }
  if (hostTarget.empty() || HostPath(folder).empty()) return false;
  // the host's ln runs in the folder, so that the link's own name needs no host path
  std::wstring line = L"ln -s -- \"" + hostTarget + L"\" \"" + name + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(L"Z:\\bin\\ln", &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // a host process cannot be waited for: the link shows when it is made
  const std::wstring link = folder + L"\\" + name;
  for (int i = 0; i < 500; ++i) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(link.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
    Sleep(10);
  }
  return false;
}

}  // namespace scenario
