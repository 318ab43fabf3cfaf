#include "integration_support.h"

#include <shlobj.h>

#include <cstdio>

#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "integration/integration_options.h"
#include "program/res/resource_ids.h"

namespace integ {

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return path;
}

std::wstring ProductFile(const std::wstring& name) {
  std::wstring path = ProgramPath();
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

void LayOutProduct(const std::wstring& folder) {
  std::wstring base = folder;
  if (base.back() != L'\\') base += L'\\';
  for (const std::wstring& name : {std::wstring(L"Kolvex.exe"), std::wstring(L"kvxext.dll"),
                                   std::wstring(L"kvxext32.dll"), std::wstring(L"Kolvex.chm"),
                                   std::wstring(L"Kvx.txt"), std::wstring(MessageText(IDS_GROUP_ORDER_FILE))}) {
    kvxtest::WriteFileBytes(base + name, std::string(name.begin(), name.end()));
  }
}

bool IsChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0; }

DWORD RunChild(const std::wstring& exePath, const std::wstring& filter) {
  std::wstring folder = exePath.substr(0, exePath.find_last_of(L'\\'));
  if (folder.size() > 2) CreateDirectoryW(folder.c_str(), nullptr);
  if (!CopyFileW(ProgramPath().c_str(), exePath.c_str(), FALSE)) return 0xFFFFFFFF;
  kvxtest::JobProcess child;
  if (!child.Start(L"\"" + exePath + L"\" --gtest_filter=" + filter, L"", {{kChildVariable, L"1"}})) return 0xFFFFFFFF;
  if (!child.Wait(120000)) return 0xFFFFFFFF;
  return child.ExitCode();
}

namespace {
constexpr wchar_t kChildMarks[] = L"Software\\KvxIntegrationChildMarks";
}  // namespace

void MarkChildDone(const std::wstring& name) { SetDword(HKEY_CURRENT_USER, kChildMarks, name, 1); }

bool TakeChildMark(const std::wstring& name) {
  bool marked = Dword(HKEY_CURRENT_USER, kChildMarks, name) == 1;
  DeleteTree(HKEY_CURRENT_USER, kChildMarks);
  return marked;
}

namespace {

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

bool Open(HKEY root, const std::wstring& path, REGSAM access, Key& key) {
  return RegOpenKeyExW(root, path.c_str(), 0, access, &key.h) == ERROR_SUCCESS;
}

}  // namespace

bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
  Key key;
  return Open(root, path, KEY_READ | view, key);
}

bool ValueExists(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
  return ValueType(root, path, name, view) != REG_NONE;
}

std::wstring Text(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
  Key key;
  if (!Open(root, path, KEY_READ | view, key)) return L"<no key>";
  wchar_t buffer[4096] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key.h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return L"<no value>";
  }
  buffer[size / sizeof(wchar_t)] = 0;
  return buffer;
}

DWORD Dword(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
  Key key;
  if (!Open(root, path, KEY_READ | view, key)) return 0xDEADBEEF;
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegQueryValueExW(key.h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return 0xDEADBEEF;
  }
  return value;
}

DWORD ValueType(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
  Key key;
  if (!Open(root, path, KEY_READ | view, key)) return REG_NONE;
  DWORD type = 0;
  if (RegQueryValueExW(key.h, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return REG_NONE;
  return type;
}

void SetText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text, REGSAM view) {
  kvxtest::WriteRegistryText(root, path, name, text, view);
}

void SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value) {
  Key key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key.h, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key.h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view) {
  if (path.empty()) return;
  Key key;
  if (!Open(root, path, KEY_READ | view, key)) return;
  // delete children first: RegDeleteTreeW does not take a view
  for (;;) {
    wchar_t name[256];
    DWORD size = 256;
    if (RegEnumKeyExW(key.h, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring child = path + L"\\" + name;
    DeleteTree(root, child, view);
    if (KeyExists(root, child, view)) break;  // cannot be deleted: give up rather than loop
  }
  RegCloseKey(key.h);
  key.h = nullptr;
  RegDeleteKeyExW(root, path.c_str(), view, 0);
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> names;
  Key key;
  if (!Open(root, path, KEY_READ, key)) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD size = 512;
    if (RegEnumValueW(key.h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  return names;
}

std::vector<std::wstring> AllArchiveExtensions() {
  std::vector<std::wstring> all;
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    ForEachArchiveExtension(row, [&](const wchar_t* extension) { all.push_back(extension); });
  }
  return all;
}

std::wstring VolumeName(int n) {
  wchar_t name[8];
  swprintf(name, 8, L".k%02d", n);
  return name;
}

namespace {

std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
  return path;
}

}  // namespace

void ResetIntegration() {
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Kolvex");
  DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Kolvex");
  for (const std::wstring& extension : AllArchiveExtensions()) DeleteTree(HKEY_CLASSES_ROOT, extension);
  for (int n = 0; n < 100; ++n) DeleteTree(HKEY_CLASSES_ROOT, VolumeName(n));
  for (const wchar_t* id : {L"Kolvex", L"Kolvex.ZIP", L"Kolvex.REV", L".rev"}) DeleteTree(HKEY_CLASSES_ROOT, id);
  for (const wchar_t* clsid : {L"CLSID\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"CLSID\\{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}"}) {
    DeleteTree(HKEY_CLASSES_ROOT, clsid);
    DeleteTree(HKEY_CLASSES_ROOT, clsid, KEY_WOW64_32KEY);
  }
  for (const wchar_t* root : {L"*\\shellex\\ContextMenuHandlers\\", L"Folder\\shellex\\ContextMenuHandlers\\",
                              L"Folder\\shellex\\DragDropHandlers\\", L"Drive\\shellex\\DragDropHandlers\\",
                              L"Directory\\shellex\\ContextMenuHandlers\\", L"Directory\\shellex\\DragDropHandlers\\"}) {
    DeleteTree(HKEY_CLASSES_ROOT, std::wstring(root) + L"Kolvex");
    DeleteTree(HKEY_CLASSES_ROOT, std::wstring(root) + L"Kolvex32");
  }
  for (const wchar_t* clsid : {L"{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}"}) {
    DeleteTree(HKEY_CLASSES_ROOT, std::wstring(L"exefile\\shellex\\PropertySheetHandlers\\") + clsid);
    Key key;
    if (Open(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
             KEY_WRITE, key)) {
      RegDeleteValueW(key.h, clsid);
    }
  }
  {
    Key key;
    if (Open(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", KEY_WRITE, key)) RegDeleteValueW(key.h, L"Kolvex");
  }
  const wchar_t* appPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, appPaths);
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex");
  DeleteTree(HKEY_LOCAL_MACHINE, appPaths);
  DeleteTree(HKEY_LOCAL_MACHINE, appPaths, KEY_WOW64_32KEY);
  DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver");

  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU}) {
    DeleteFileW((Folder(csidl) + L"\\Kolvex.lnk").c_str());
  }
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) kvxtest::DeleteTree(Folder(csidl) + L"\\Kolvex");
  for (const wchar_t* name : {L"kvxnew.dat", L"zipnew.dat", L"Uninstall.lst"}) DeleteFileW(ProductFile(name).c_str());
}

}  // namespace integ
