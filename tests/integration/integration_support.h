#pragma once
// What the shell integration tests share: the test installation folder this program runs
// from, child runs of this program elsewhere, and the cleaning up between tests.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace integ {

// The support library's registry checks and writes, made straight through the API so that
// they never lean on the code under test, and its shell folders.
using kvxtest::DeleteKeyTree;
using kvxtest::KeyExists;
using kvxtest::ReadDword;
using kvxtest::ReadText;
using kvxtest::SpecialFolder;  // a shell folder by its CSIDL
using kvxtest::ValueExists;
using kvxtest::ValueNames;
using kvxtest::ValueType;
using kvxtest::WriteRegistryDword;
using kvxtest::WriteRegistryText;

constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\Kolvex";  // holds a blank on purpose
constexpr wchar_t kChildVariable[] = L"KVX_INTEGRATION_CHILD";

std::wstring ProductFile(const std::wstring& name);  // beside this program
// The product's files as placeholders (Kolvex.exe, both DLLs, the help file, Kvx.txt and the
// file named by string 5105), each holding its own name.
void LayOutProduct(const std::wstring& folder);
bool IsChild();  // this run is a child started by RunChild
// Runs a copy of this program at exePath with the gtest filter (kvxtest::RunCopy); the exit
// code, or kvxtest::kCopyDidNotRun.
DWORD RunChild(const std::wstring& exePath, const std::wstring& filter);
// A child test marks that it ran to its end; the parent takes the mark, so that a filter
// that matches nothing (exit code 0 as well) cannot pass for a run.
void MarkChildDone(const std::wstring& name);
bool TakeChildMark(const std::wstring& name);

// Removes every trace an integration test may leave: the product keys, the class keys of
// every archive type and volume name, the program ids, the shell extension entries, App Paths
// in both views, the installed-programs entry, the shortcuts and groups, the template files.
void ResetIntegration();

// A value as stored: its name, type and bytes.
struct RawValue {
  std::wstring name;
  DWORD type;
  std::string bytes;
  bool operator==(const RawValue& o) const { return name == o.name && type == o.type && bytes == o.bytes; }
};
// The values of a key below HKEY_CLASSES_ROOT, exactly; one named "no key" when it is missing.
std::vector<RawValue> RawValues(const std::wstring& key);
// UTF-16 little-endian bytes of a text, with its terminator unless told otherwise.
std::string Utf16(const std::wstring& text, bool terminated = true);

// Every extension of every archive type row, in row order.
std::vector<std::wstring> AllArchiveExtensions();
std::wstring VolumeName(int n);  // .k00 ... .k99

}  // namespace integ
