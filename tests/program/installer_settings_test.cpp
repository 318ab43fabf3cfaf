// The installer's settings file copied beside the program: only the file that lies beside the
// installer archive itself, read through the handle it was told by, never what a link there
// points to, and never over a settings file the installation already has.
#include "program/completion_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/scenarios/uninstall/host_link.h"
#include "tests/support/sandbox.h"

namespace {

std::wstring ProductFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  *wcsrchr(path, L'\\') = 0;
  return path;
}

std::string Content(const std::wstring& path) {
  std::string bytes;
  return kvxtest::ReadFileBytes(path, bytes) ? bytes : "<none>";
}

TEST(InstallerSettings, OnlyTheFileBesideTheInstallerIsCopied) {
  const std::wstring installer = kvxtest::MakeScratchFolder(L"settings-installer");
  const std::wstring source = installer + L"\\kolvex.ini";
  const std::wstring target = ProductFolder() + L"\\Kolvex.ini";
  const std::wstring secret = kvxtest::MakeScratchFolder(L"settings-elsewhere") + L"\\secret.txt";
  ASSERT_TRUE(kvxtest::WriteFileBytes(secret, "secret"));
  SetEnvironmentVariableW(L"sfxname", (installer + L"\\kolvex-setup.exe").c_str());
  struct Case {
    const char* label;
    bool (*lay)(const std::wstring& source, const std::wstring& secret);
    const char* copied;  // the target's content afterwards; "<none>" when nothing is copied
  } cases[] = {
      {"a plain file", [](const std::wstring& s, const std::wstring&) { return kvxtest::WriteFileBytes(s, "A=1"); },
       "A=1"},
      {"a read-only file, copied as a plain one",
       [](const std::wstring& s, const std::wstring&) {
         return kvxtest::WriteFileBytes(s, "B=1") && SetFileAttributesW(s.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       "B=1"},
      {"a folder of that name",
       [](const std::wstring& s, const std::wstring&) { return CreateDirectoryW(s.c_str(), nullptr) != FALSE; },
       "<none>"},
      {"a link to a file elsewhere",
       [](const std::wstring& s, const std::wstring& elsewhere) {
         return scenario::MakeHostLink(kvxtest::FolderOf(s), L"kolvex.ini", elsewhere);
       },
       "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetFileAttributesW(source.c_str(), 0);
    kvxtest::DeleteTree(source);
    kvxtest::DeleteTree(target);
    if (!c.lay(source, secret)) {
      ASSERT_EQ(std::string("a link to a file elsewhere"), c.label) << "could not lay out the case";
      continue;  // no host links here
    }
    EXPECT_EQ(std::string(c.copied) != "<none>", CopyInstallerSettings());
    EXPECT_EQ(c.copied, Content(target));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    }
  }
  EXPECT_EQ("secret", Content(secret));
  // (the link stays: deleting it under Wine would delete the file it points to)
  const std::wstring another = kvxtest::MakeScratchFolder(L"settings-installer-2");
  SetEnvironmentVariableW(L"sfxname", (another + L"\\kolvex-setup.exe").c_str());
  ASSERT_TRUE(kvxtest::WriteFileBytes(another + L"\\kolvex.ini", "C=1"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(target, "mine"));
  EXPECT_FALSE(CopyInstallerSettings()) << "the installation's own settings file stays";
  EXPECT_EQ("mine", Content(target));
}

}  // namespace

int main(int argc, char** argv) {
  int code = kvxtest::RelaunchFrom(L"C:\\kvxtest\\settings-product", argc, argv);
  if (code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
