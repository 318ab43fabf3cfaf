// The shell integration tests run as the installed product: the program copies itself into a
// test installation folder beside placeholder product files and runs from there. Child runs
// (drive root, an older Windows version, INI mode) are copies started by the tests themselves.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include "integration_support.h"
#include "tests/support/sandbox.h"

int main(int argc, char** argv) {
  if (!integ::IsChild()) {
    int code = kvxtest::RelaunchFrom(integ::kInstallFolder, argc, argv);
    if (code >= 0) return code;
  }
  OleInitialize(nullptr);  // the entry point does this for the real program
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  OleUninitialize();
  return result;
}
