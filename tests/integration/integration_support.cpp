/*
 * Lets a test act as an installed product, hand a case to a copy of itself in another process, and
 * start from a registry and shell folders cleared of Kolvex's entries. A parent starts the copy
 * with an environment variable that IsChild looks for; the child answers with its exit code and a
 * mark in the registry, which the parent reads and erases. Paths come from the running program, so
 * the same call names different folders in parent and child. Anything new that the integration
 * code creates has to be added to ResetIntegration, or it leaks into later tests.
 */
#include "integration_support.h"

#include <shlobj.h>

#include <cstdio>

#include "lang/language_select.h"
#include "tests/support/sandbox.h"
#include "integration/integration_options.h"
#include "lang/resource_ids.h"

namespace integ {

std::wstring ProductFile(const std::wstring& name) {
  std::wstring path = kvxtest::ThisProgram();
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

// With no buffer the call returns the size needed, terminator included: 2 for the value 1, and 0
// when the variable is not set.
bool IsChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0; }

// The variable also stops main from relaunching the copy out of the install folder, which would
// lose the path and name under test.
DWORD RunChild(const std::wstring& exePath, const std::wstring& filter) {
  return kvxtest::RunCopy(exePath, L"--gtest_filter=" + filter, {{kChildVariable, L"1"}}, 120000);
}

namespace {
constexpr wchar_t kChildMarks[] = L"Software\\KvxIntegrationChildMarks";
}  // namespace

void MarkChildDone(const std::wstring& name) { WriteRegistryDword(HKEY_CURRENT_USER, kChildMarks, name, 1); }

// Erases the whole key after reading, so a mark can't vouch for a later child that failed; marks
// of other children go with it.
bool TakeChildMark(const std::wstring& name) {
  bool marked = ReadDword(HKEY_CURRENT_USER, kChildMarks, name) == 1;
  DeleteKeyTree(HKEY_CURRENT_USER, kChildMarks);
  return marked;
}

std::vector<std::wstring> AllArchiveExtensions() {
  std::vector<std::wstring> all;
  for (int row = 0; row < kArchiveTypeCount; ++row) {
    ForEachArchiveExtension(row, [&](const wchar_t* extension) { all.push_back(extension); });
  }
  return all;
}

// A missing key gives one marker row, which keeps it distinct from an existing key without values,
// whose result is empty.
std::vector<RawValue> RawValues(const std::wstring& key) {
  if (!KeyExists(HKEY_CLASSES_ROOT, key)) return {{L"no key", REG_NONE, ""}};
  std::vector<RawValue> values;
  for (const std::wstring& name : ValueNames(HKEY_CLASSES_ROOT, key)) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    kvxtest::ReadValue(HKEY_CLASSES_ROOT, key, name, type, data);
    values.push_back({name, type, std::string(data.begin(), data.end())});
  }
  return values;
}

// Low byte first, as the registry stores text: x becomes 78 00, and the terminator adds 00 00.
std::string Utf16(const std::wstring& text, bool terminated) {
  std::string bytes;
  for (wchar_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return terminated ? bytes + std::string(2, '\0') : bytes;
}

std::wstring VolumeName(int n) {
  wchar_t name[8];
  swprintf(name, 8, L".k%02d", n);
  return name;
}

// Deletes the extension keys whoever owns them, so it is meant for a test registry. Things already
// absent are no error, as results are ignored.
void ResetIntegration() {
  DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Kolvex");
  DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Kolvex");
  for (const std::wstring& extension : AllArchiveExtensions()) DeleteKeyTree(HKEY_CLASSES_ROOT, extension);
  for (int n = 0; n < 100; ++n) DeleteKeyTree(HKEY_CLASSES_ROOT, VolumeName(n));
  for (const wchar_t* id : {L"Kolvex", L"Kolvex.ZIP", L"Kolvex.REV", L".rev"}) DeleteKeyTree(HKEY_CLASSES_ROOT, id);
  for (const wchar_t* clsid : {L"CLSID\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"CLSID\\{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}"}) {
    DeleteKeyTree(HKEY_CLASSES_ROOT, clsid);
    DeleteKeyTree(HKEY_CLASSES_ROOT, clsid, KEY_WOW64_32KEY);
  }
  for (const wchar_t* root : {L"*\\shellex\\ContextMenuHandlers\\", L"Folder\\shellex\\ContextMenuHandlers\\",
                              L"Folder\\shellex\\DragDropHandlers\\", L"Drive\\shellex\\DragDropHandlers\\",
                              L"Directory\\shellex\\ContextMenuHandlers\\", L"Directory\\shellex\\DragDropHandlers\\"}) {
    DeleteKeyTree(HKEY_CLASSES_ROOT, std::wstring(root) + L"Kolvex");
    DeleteKeyTree(HKEY_CLASSES_ROOT, std::wstring(root) + L"Kolvex32");
  }
  for (const wchar_t* clsid : {L"{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}"}) {
    DeleteKeyTree(HKEY_CLASSES_ROOT, std::wstring(L"exefile\\shellex\\PropertySheetHandlers\\") + clsid);
    // Only the value goes, because other programs keep theirs in the same key.
    kvxtest::DeleteRegistryValue(HKEY_LOCAL_MACHINE,
                                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", clsid);
  }
  kvxtest::DeleteRegistryValue(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex");
  const wchar_t* appPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";
  // A test may have left this key read-only, so it is unlocked before the deletion below.
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, appPaths);
  kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex");
  DeleteKeyTree(HKEY_LOCAL_MACHINE, appPaths);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, appPaths, KEY_WOW64_32KEY);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver");

  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU}) {
    DeleteFileW((kvxtest::SpecialFolder(csidl) + L"\\Kolvex.lnk").c_str());
  }
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) kvxtest::DeleteTree(kvxtest::SpecialFolder(csidl) + L"\\Kolvex");
  for (const wchar_t* name : {L"kvxnew.dat", L"zipnew.dat", L"Uninstall.lst"}) DeleteFileW(ProductFile(name).c_str());
}

}  // namespace integ
