// regsnap dump <file> <root>...   writes a snapshot of the keys below each root (UTF-8)
// regsnap diff <before> <after>   prints the changed lines; exit 1 when they differ
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "tests/support/sandbox.h"

// Exit 2 stands for bad arguments here and for file errors in wmain, which leaves 1 to mean that
// the snapshots differ.
static int Usage() {
  fprintf(stderr, "usage: regsnap dump <file> <root>...\n       regsnap diff <before> <after>\n");
  return 2;
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && wcscmp(argv[1], L"dump") == 0) {
    // All arguments after the file name are roots; argc >= 4 guarantees at least one.
    std::vector<std::wstring> roots(argv + 3, argv + argc);
    if (!kvxtest::WriteTextFile(argv[2], kvxtest::SnapshotRegistry(roots))) {
      fprintf(stderr, "regsnap: cannot write %ls (%lu)\n", argv[2], GetLastError());
      return 2;
    }
    return 0;
  }
  if (argc == 4 && wcscmp(argv[1], L"diff") == 0) {
    std::wstring before, after;
    for (int i = 2; i < 4; ++i) {
      if (!kvxtest::ReadTextFile(argv[i], i == 2 ? before : after)) {
        fprintf(stderr, "regsnap: cannot read %ls (%lu)\n", argv[i], GetLastError());
        return 2;
      }
    }
    std::wstring diff = kvxtest::DiffSnapshots(before, after);
    std::string bytes;
    // The first call has no buffer and only returns the byte count, the second converts. The
    // explicit size keeps the terminator out of the output. An empty diff gives length 0, so
    // nothing is printed and the exit code is 0.
    int length = WideCharToMultiByte(CP_UTF8, 0, diff.c_str(), static_cast<int>(diff.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(length > 0 ? length : 0);
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, diff.c_str(), static_cast<int>(diff.size()), &bytes[0], length, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    return diff.empty() ? 0 : 1;
  }
  return Usage();
}
