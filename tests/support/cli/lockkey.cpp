// lockkey lock|unlock <key> [-32]
// lock creates the key (e.g. "HKLM\Software\Kolvex") with a DACL that grants only read, so
// that opening it for writing fails with access denied; unlock gives full access back.
// -32 acts on the 32-bit registry view.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "tests/support/sandbox.h"

int wmain(int argc, wchar_t** argv) {
  bool lock = argc >= 3 && wcscmp(argv[1], L"lock") == 0;
  bool unlock = argc >= 3 && wcscmp(argv[1], L"unlock") == 0;
  bool view32 = argc == 4 && wcscmp(argv[3], L"-32") == 0;
  HKEY root = nullptr;
  std::wstring subKey;
  if ((!lock && !unlock) || (argc == 4 && !view32) || argc > 4 || !kvxtest::SplitKeyPath(argv[2], root, subKey) ||
      subKey.empty()) {
    fprintf(stderr, "usage: lockkey lock|unlock <HKCU|HKLM|HKU|HKCR\\key> [-32]\n");
    return 2;
  }
  REGSAM view = view32 ? KEY_WOW64_32KEY : 0;
  bool ok = lock ? kvxtest::CreateReadOnlyKey(root, subKey, view) : kvxtest::UnlockKey(root, subKey, view);
  if (!ok) {
    fprintf(stderr, "lockkey: %ls %ls failed (%lu)\n", argv[1], argv[2], GetLastError());
    return 1;
  }
  return 0;
}
