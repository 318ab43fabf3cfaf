// clicker [-t ms] [-p pid] <title> [button id]
// Waits for a dialog or message box ("#32770") with that title (any title when ""), prints
// its title and message text, and presses the button. Exit 0 when found (and pressed),
// 1 when no such window appeared in time (default 10000 ms), 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "tests/support/sandbox.h"

static bool ParseNumber(const wchar_t* text, unsigned long& value) {
  if (text == nullptr || !iswdigit(text[0])) return false;
  wchar_t* end = nullptr;
  value = wcstoul(text, &end, 0);
  return *end == L'\0';
}

int wmain(int argc, wchar_t** argv) {
  unsigned long timeout = 10000, processId = 0, button = 0;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == L'-'; i += 2) {
    unsigned long* target = wcscmp(argv[i], L"-t") == 0 ? &timeout : wcscmp(argv[i], L"-p") == 0 ? &processId : nullptr;
    if (target == nullptr || !ParseNumber(argv[i + 1], *target)) break;
  }
  if (i >= argc || argc - i > 2 || (argc - i == 2 && !ParseNumber(argv[i + 1], button))) {
    fprintf(stderr, "usage: clicker [-t ms] [-p pid] <title> [button id]\n");
    return 2;
  }
  kvxtest::FoundWindow found;
  if (!kvxtest::WaitForDialog(argv[i], timeout, found, processId)) {
    fprintf(stderr, "clicker: no dialog \"%ls\" within %lu ms\n", argv[i], timeout);
    return 1;
  }
  printf("%ls\n%ls\n", found.title.c_str(), found.text.c_str());
  fflush(stdout);
  if (argc - i == 2 && !kvxtest::PressButton(found.window, static_cast<int>(button))) {
    fprintf(stderr, "clicker: the dialog has no enabled button %lu\n", button);
    return 1;
  }
  return 0;
}
