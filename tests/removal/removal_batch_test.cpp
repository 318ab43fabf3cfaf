// The removal batch file's text, its private folder and the interpreter's command line.
#include "removal/removal_batch.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string BatchForm(const wchar_t* path) {
  char text[8192];
  if (!PathForBatch(path, text, sizeof(text))) return "<none>";
  return text;
}

// GetTempPathW ends its result with a backslash, so callers append a name directly and a prefix
// comparison covers whole folder names.
std::wstring TempFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

TEST(BatchPath, PercentsDoubledAndTextInTheOemCodePage) {
  ASSERT_EQ(437u, GetOEMCP()) << "the expected bytes are those of code page 437";
  struct Case {
    const wchar_t* path;
    const char* written;
  } cases[] = {
      {L"C:\\Tools\\Kolvex", "C:\\Tools\\Kolvex"},
      {L"C:\\Tools\\100%Kolvex", "C:\\Tools\\100%%Kolvex"},
      {L"C:\\%PATH%\\x", "C:\\%%PATH%%\\x"},
      {L"C:\\Programme\\Kolvex \u00DCbersicht", "C:\\Programme\\Kolvex \x9A" "bersicht"},  // not 1252's 0xDC
      {L"C:\\missing-\u4E2D\\x", "<none>"},  // no short form of what does not exist
      {L"C:\\missing.\\x", "<none>"},        // cmd would read C:\missing\x
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, BatchForm(c.path)) << std::wstring(c.path);
}

TEST(BatchPath, PathTheOemCodePageCannotHoldIsWrittenShort) {
  // The name mixes a percent sign and an o-umlaut, which code page 437 has, with two Chinese
  // characters it lacks. The folder must exist, because a short name can only be looked up on
  // disk.
  std::wstring folder = TempFolder() + L"100% K\u00F6lvex \u4E2D\u6587";
  // A folder left by an interrupted run is accepted and used again.
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  wchar_t shortForm[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH), 0u);
  std::string expected;
  // The file system picks the short name, so the expectation is built from what it reports, with
  // the same doubling of percent signs that a long path gets.
  for (const wchar_t* p = shortForm; *p; ++p) {
    ASSERT_LT(*p, 0x80) << "short names are ASCII here";
    expected += static_cast<char>(*p);
    if (*p == L'%') expected += '%';
  }
  EXPECT_EQ(expected, BatchForm(folder.c_str()));
  RemoveDirectoryW(folder.c_str());
}

const RemovalBatchPaths kPaths = {L"C:\\Inst\\Uninstall.exe", L"C:\\Inst\\Uninstall.lst", L"C:\\Inst",
                                  L"C:\\T\\Kvx1\\Uninstall_Kvx.Bat", L"C:\\T\\Kvx1", 4242};

// The length comes from count, so the composed text needs no terminator; a null data pointer is
// read as empty text.
std::string Compose(const RemovalBatchPaths& paths, bool showWarning) {
  DynArray<char> text;
  ComposeRemovalBatch(paths, showWarning, text);
  return std::string(text.data ? text.data : "", static_cast<size_t>(text.count));
}

std::string Repeat(const std::string& block, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += block;
  return all;
}

// The list and the folder go only once the program is gone: a program that stays keeps the
// list for the next uninstall.
TEST(RemovalBatch, WaitsDeletesProgramThenListAndFolderWarnsAndRemovesItself) {
  std::string attempt =
      "del \"C:\\Inst\\Uninstall.exe\"\r\n"
      "if not exist \"C:\\Inst\\Uninstall.exe\" goto done\r\n";
  std::string head = "\"C:\\Inst\\Uninstall.exe\" -after=4242\r\n" + Repeat(attempt, 5) +
                     ":done\r\n"
                     "if not exist \"C:\\Inst\\Uninstall.exe\" del \"C:\\Inst\\Uninstall.lst\"\r\n"
                     "if not exist \"C:\\Inst\\Uninstall.exe\" rd \"C:\\Inst\"\r\n";
  std::string warning = "if exist \"C:\\Inst\\Uninstall.exe\" \"C:\\Inst\\Uninstall.exe\" /warning\r\n";
  std::string last =
      "del \"C:\\T\\Kvx1\\Uninstall_Kvx.Bat\" & del \"C:\\T\\Kvx1\\Uninstall_Kvx.Run\" & rd \"C:\\T\\Kvx1\"\r\n";
  EXPECT_EQ(head + warning + last, Compose(kPaths, true));
  EXPECT_EQ(head + last, Compose(kPaths, false)) << "a silent run shows no warning";
}

// A path that cannot be written, or whose plain form cmd would read as another file's, leaves
// out every line that needs it: without the program's name nothing of the installation goes.
TEST(RemovalBatch, LineNamingAPathThatCannotBeWrittenIsLeftOut) {
  const std::string last =
      "del \"C:\\T\\Kvx1\\Uninstall_Kvx.Bat\" & del \"C:\\T\\Kvx1\\Uninstall_Kvx.Run\" & rd \"C:\\T\\Kvx1\"\r\n";
  // a substitute character would name another file, and "?" is a wildcard to del
  for (const wchar_t* folder : {L"C:\\missing-\u4E2D", L"C:\\missing."}) {
    const std::wstring program = std::wstring(folder) + L"\\Uninstall.exe";
    const std::wstring list = std::wstring(folder) + L"\\Uninstall.lst";
    RemovalBatchPaths paths = kPaths;
    paths.program = program.c_str();
    paths.list = list.c_str();
    paths.folder = folder;
    EXPECT_EQ(last, Compose(paths, true)) << folder;
  }
}

// Puts an environment variable back when the test's scope ends, also when a failed ASSERT leaves
// it early. The name is kept as a pointer and must outlive the object, as a literal does.
struct EnvironmentValue {
  explicit EnvironmentValue(const wchar_t* name) : name_(name) {
    wchar_t value[2048];
    DWORD length = GetEnvironmentVariableW(name, value, 2048);
    // For a value that does not fit, the call returns the size needed and not a copied length, so
    // only 1 to 2047 counts as read.
    had_ = length > 0 && length < 2048;
    if (had_) saved_ = value;
  }
  ~EnvironmentValue() { SetEnvironmentVariableW(name_, had_ ? saved_.c_str() : nullptr); }
  const wchar_t* name_;
  bool had_;
  std::wstring saved_;
};

// The outer quotes after /c are the pair that cmd strips; the inner pair stays around the path, so
// the & in "A&B" does not split the command.
TEST(InterpreterCommandLine, ComspecQuotedOrCmdFromTheSystemFolder) {
  EnvironmentValue keep(L"COMSPEC");
  wchar_t systemFolder[MAX_PATH];
  GetSystemDirectoryW(systemFolder, MAX_PATH);
  std::wstring systemCmd = std::wstring(L"\"") + systemFolder + L"\\cmd.exe\"";
  struct Case {
    const wchar_t* comspec;  // null: not set
    std::wstring interpreter;
  } cases[] = {
      {L"C:\\Shell\\cmd.exe", L"\"C:\\Shell\\cmd.exe\""},
      {L"C:\\Program Files\\Shell\\cmd.exe", L"\"C:\\Program Files\\Shell\\cmd.exe\""},
      {L"\"C:\\Program Files\\Shell\\cmd.exe\"", L"\"C:\\Program Files\\Shell\\cmd.exe\""},
      {L"", systemCmd},
      {nullptr, systemCmd},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"COMSPEC", c.comspec);
    wchar_t line[1024];
    ASSERT_TRUE(BuildInterpreterCommandLine(L"C:\\A&B\\Kvx1\\Uninstall_Kvx.Bat", line, 1024));
    EXPECT_EQ(c.interpreter + L" /c \"\"C:\\A&B\\Kvx1\\Uninstall_Kvx.Bat\"\"", line)
        << (c.comspec ? c.comspec : L"(unset)");
  }
  // The batch path alone has 22 characters, so no interpreter could make the line fit into 20; the
  // call must fail, not cut it.
  wchar_t small[20];
  EXPECT_FALSE(BuildInterpreterCommandLine(L"C:\\A\\Uninstall_Kvx.Bat", small, 20));
}

// "protected;" when the folder's DACL inherits nothing, then each allowing ACE's trustee.
std::wstring ProtectedDaclTrustees(const wchar_t* path) {
  // The list returned in dacl lies inside descriptor, so freeing descriptor once at the end
  // releases both, and dacl must not be used after that.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return L"<unreadable>";
  std::wstring trustees;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  if (control & SE_DACL_PROTECTED) trustees += L"protected;";
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    // SidStart is read through the layout of an allowing entry, so entries of other types are only
    // noted as "other;".
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
      trustees += L"other;";
      continue;
    }
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&ace->SidStart, &sid);
    trustees += std::wstring(sid ? sid : L"?") + L";";
    LocalFree(sid);
  }
  LocalFree(descriptor);
  return trustees;
}

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // The call stores the SID behind the TOKEN_USER that points to it, so the buffer must be larger
  // than the structure alone.
  unsigned char buffer[512];
  DWORD size = sizeof(buffer);
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer, size, &size)) {
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    if (sid) text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// Whether a folder made with a protected DACL of one trustee reads it back.
bool KeepsFolderDacls() {
  std::wstring probe = TempFolder() + L"kvx-dacl-probe";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // P protects the list from inheritance, and its one entry allows full access to Everyone (WD),
  // whose SID is S-1-1-0; a file system that keeps lists reads back exactly "protected;S-1-1-0;".
  ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  CreateDirectoryW(probe.c_str(), &attributes);
  LocalFree(descriptor);
  bool kept = ProtectedDaclTrustees(probe.c_str()) == L"protected;S-1-1-0;";
  RemoveDirectoryW(probe.c_str());
  return kept;
}

TEST(PrivateTempFolder, NewFolderInTempForTheUserOnly) {
  wchar_t first[2048];
  wchar_t second[2048];
  ASSERT_TRUE(CreatePrivateTempFolder(first, 2048));
  ASSERT_TRUE(CreatePrivateTempFolder(second, 2048));
  EXPECT_STRNE(first, second);
  std::wstring temp = TempFolder();
  EXPECT_EQ(0, _wcsnicmp(first, temp.c_str(), temp.size())) << first;

  // Read before the probe, because the skip branch already removes both folders.
  std::wstring checked = ProtectedDaclTrustees(first);
  if (!KeepsFolderDacls()) {
    RemoveDirectoryW(first);
    RemoveDirectoryW(second);
    GTEST_SKIP() << "this file system does not keep the access lists of folders (Wine without "
                    "extended attributes), so the private folder's list cannot be read back";
  }
  // the running user, SYSTEM and the Administrators, nothing inherited from the shared temp folder
  EXPECT_EQ(L"protected;" + CurrentUserSid() + L";S-1-5-18;S-1-5-32-544;", checked);

  EXPECT_TRUE(RemoveDirectoryW(first));
  EXPECT_TRUE(RemoveDirectoryW(second));
}

}  // namespace
