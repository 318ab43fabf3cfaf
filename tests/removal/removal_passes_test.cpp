// The removal of listed and unlisted files in folders whose paths pass what a short path
// buffer holds: every file is named whole, or not acted on at all.
#include "removal/removal_passes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folder and its separator take 2,043 units: a buffer of 2,048 would hold only "Kolv" of the
// settings file's name, the name of another file.
TEST(UnlistedFiles, GoByTheirWholeNameUnderADeepFolder) {
  const std::wstring folder = kvxtest::MakeDeepFolder(L"deep-unlisted", 2042);
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolvex.ini", "settings"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Kolv", "another file"));
  const wchar_t* const names[] = {L"Kolvex.ini"};
  RemoveUnlistedFiles((folder + L"\\").c_str(), names, 1);
  EXPECT_FALSE(Exists(folder + L"\\Kolvex.ini"));
  EXPECT_TRUE(Exists(folder + L"\\Kolv")) << "a cut name is another file, and stays";
}

}  // namespace
