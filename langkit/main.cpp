// kvxlang.exe: the translator's kit of Kolvex Setup.
#include <windows.h>

#include "langkit/commands.h"
#include "langkit/console.h"

int wmain(int argc, wchar_t** argv) {
  Arguments arguments;
  std::wstring error;
  if (!ParseArguments(argc, argv, arguments, error)) {
    PrintError(L"kvxlang: " + error + L" Run kvxlang help for the commands.\r\n");
    return kCannotRun;
  }
  // The program's dialogs are created hidden; their rich edit note needs its window class. The
  // library stays until the kit ends, as in the program.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length > 0 && length < MAX_PATH) LoadLibraryW((std::wstring(system) + L"\\riched20.dll").c_str());

  const std::wstring& c = arguments.command;
  if (c == L"template") return RunTemplate(arguments);
  if (c == L"check") return RunCheck(arguments);
  if (c == L"update") return RunUpdate(arguments);
  if (c == L"pseudo") return RunPseudo(arguments);
  if (c == L"key") return RunKey(arguments);
  if (c.empty() || c == L"help" || c == L"--help" || c == L"-h" || c == L"/?") return RunHelp();
  PrintError(L"kvxlang: " + c + L" is no command of the kit. Run kvxlang help for the commands.\r\n");
  return kCannotRun;
}
