// setup_floor <plan>: the floor of the setup benchmark. Makes what one real setup made (the
// plan, see plan.h) directly: each key created once and its values set, each folder and file
// created, each shortcut made with one IShellLinkW and saved. Nothing else: no dialog, no
// shell notification. Exit 0, or the number of steps that failed (-1: no plan).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "bench/setup/plan.h"

namespace {

bool SplitRoot(const std::wstring& path, HKEY& root, std::wstring& subKey) {
  static const struct {
    const wchar_t* name;
    HKEY root;
  } kRoots[] = {{L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKCU", HKEY_CURRENT_USER}, {L"HKU", HKEY_USERS}};
  for (const auto& candidate : kRoots) {
    size_t length = wcslen(candidate.name);
    if (path.compare(0, length, candidate.name) == 0 && path.size() > length && path[length] == L'\\') {
      root = candidate.root;
      subKey = path.substr(length + 1);
      return true;
    }
  }
  return false;
}

int WriteKey(const benchplan::Key& key) {
  HKEY root;
  std::wstring subKey;
  if (!SplitRoot(key.path, root, subKey)) return 1;
  HKEY opened;
  if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | key.view, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return 1;
  }
  int failed = 0;
  for (const benchplan::Value& value : key.values) {
    if (RegSetValueExW(opened, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                       value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size())) !=
        ERROR_SUCCESS) {
      ++failed;
    }
  }
  RegCloseKey(opened);
  return failed;
}

int WriteFileOf(const benchplan::File& file) {
  HANDLE handle = CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  bool ok = WriteFile(handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &written, nullptr) &&
            written == file.bytes.size();
  return CloseHandle(handle) && ok ? 0 : 1;
}

int MakeLink(const benchplan::Link& l) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return 1;
  }
  link->SetPath(l.target.c_str());
  if (!l.arguments.empty()) link->SetArguments(l.arguments.c_str());
  if (!l.description.empty()) link->SetDescription(l.description.c_str());
  if (!l.workingFolder.empty()) link->SetWorkingDirectory(l.workingFolder.c_str());
  link->SetIconLocation(l.iconPath.c_str(), l.iconIndex);
  IPersistFile* file = nullptr;
  bool saved = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
               SUCCEEDED(file->Save(l.path.c_str(), TRUE));
  if (file) file->Release();
  link->Release();
  return saved ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // the plan's path is the only argument: the command line is "<program> <plan>"
  const wchar_t* commandLine = GetCommandLineW();
  const wchar_t* plan = commandLine;
  if (*plan == L'"') {
    plan = wcschr(plan + 1, L'"');
    plan = plan ? plan + 1 : commandLine + wcslen(commandLine);
  } else {
    while (*plan && *plan != L' ') ++plan;
  }
  while (*plan == L' ') ++plan;
  benchplan::Plan what;
  if (!*plan || !benchplan::ReadPlan(plan, what)) return -1;

  int failed = 0;
  for (const benchplan::Key& key : what.keys) failed += WriteKey(key);
  for (const std::wstring& folder : what.folders) failed += CreateDirectoryW(folder.c_str(), nullptr) ? 0 : 1;
  for (const benchplan::File& file : what.files) failed += WriteFileOf(file);
  if (!what.links.empty()) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return failed + 1;
    for (const benchplan::Link& link : what.links) failed += MakeLink(link);
    CoUninitialize();
  }
  return failed;
}
