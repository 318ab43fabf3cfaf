#pragma once
// The kit's commands. Each returns the process exit code: 0 done (check: clean), 1 check found
// warnings, 2 check found errors, 3 the command could not run (its reason is printed).
#include <string>
#include <vector>

struct Arguments {
  std::wstring command;
  std::vector<std::wstring> positional;
  std::wstring output;   // -o
  std::wstring program;  // --program: Uninstall.exe when the module is a language library
  bool rtl = false;      // --rtl
  bool layout = false;   // --layout
  bool json = false;     // --json
  bool stats = false;    // --stats
};

constexpr int kCannotRun = 3;

// False with a sentence in error for an unknown option or a missing value.
bool ParseArguments(int argc, wchar_t** argv, Arguments& arguments, std::wstring& error);

int RunTemplate(const Arguments& arguments);
int RunCheck(const Arguments& arguments);
int RunUpdate(const Arguments& arguments);
int RunPseudo(const Arguments& arguments);
int RunKey(const Arguments& arguments);
int RunHelp();
