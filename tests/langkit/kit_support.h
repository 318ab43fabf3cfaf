#pragma once
// What the kit's tests share: kvxlang.exe run with its output caught, language files read and
// written in either encoding, and the program's three dialogs read from outside during a setup.
#include <windows.h>

#include <string>
#include <vector>

namespace kittest {

struct KitRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::wstring output;  // standard output and standard error
  bool timedOut = false;  // stopped after the wait
  DWORD startError = 0;   // the system's error when the kit could not be started
  DWORD milliseconds = 0;
};

constexpr DWORD kKitHung = 0xFFFFFFFE;

// kvxlang.exe <arguments>, in folder (the scratch root when empty); a kit still running after
// timeoutMs is stopped.
KitRun RunKit(const std::wstring& arguments, const std::wstring& folder = L"", DWORD timeoutMs = 30000);
std::wstring KitQuoted(const std::wstring& path);  // a path as one argument

// UTF-16 with its mark, or the ANSI code page without one.
std::wstring ReadLanguageText(const std::wstring& path);
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);

std::wstring GermanExample();  // tests/fixtures/langkit/german.lng
// A letter that the dialog font (MS Shell Dlg 2) has no glyph for on this machine; 0 when it
// has all that were tried.
wchar_t GlyphlessLetter();
std::wstring ProgramPath();    // the built Uninstall.exe

// The line (from 1) of the first line holding needle; 0 when none does.
int LineOf(const std::wstring& text, const std::wstring& needle);
// The text with the first occurrence of from replaced by to (which must be there).
std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to);
std::wstring KeyOf(bool dialog, const wchar_t* context, const std::wstring& text);

// The texts of one dialog as shown: the caption first, then every child in window order.
struct DialogTexts {
  std::wstring caption;
  std::vector<int> ids;
  std::vector<std::wstring> texts;
};
struct SetupTexts {
  DialogTexts setup, items, done;
  std::wstring note;
  bool complete = false;  // every dialog was found and the run ended
};
// A setup of the installation in the scenario folder, with languageFile as its uninstall.lng
// (none when empty): reads the setup dialog, opens and cancels the context menu items, presses
// OK and reads the completion dialog.
SetupTexts RunSetupAndRead(const std::wstring& languageFile);

}  // namespace kittest
