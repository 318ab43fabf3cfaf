#include "lang/help_viewer.h"

#include <windows.h>
#include <htmlhelp.h>

#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "core/system_library.h"
#include "lang/language_select.h"

namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

constexpr int kTopicPathCapacity = kPathCapacity + 50;

struct HelpState {
  UniqueModule library;
  HtmlHelpFunction entry = nullptr;
  wchar_t helpFilePath[kPathCapacity] = {};
  bool retryDone = false;
};

HelpState helpState;

// The help file beside the program (its folder as given, long or short), or the language
// folder's translated copy when there is one.
void BuildHelpFilePath(const wchar_t* programPath, wchar_t* helpFilePath) {
  wchar_t path[kPathCapacity];
  // no help file rather than a cut name: the viewer is then not asked
  if (!CopyBounded(path, programPath, kPathCapacity) || !ReplaceNamePart(path, kHelpFileName, kPathCapacity)) {
    helpFilePath[0] = 0;
    return;
  }
  ResolveInLanguageFolder(path, helpFilePath, kPathCapacity);
}

// True when the ANSI code page can hold every character of the text: the viewer takes the
// path through that code page, so only such paths can reach it unchanged.
bool SurvivesAnsiCodePage(const wchar_t* text) {
  char ansi[kPathCapacity];
  wchar_t back[kPathCapacity];
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, kPathCapacity, nullptr, nullptr);
  if (bytes == 0) return false;
  int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, kPathCapacity);
  if (units == 0) return false;
  return lstrcmpW(back, text) == 0;
}

// Loads the viewer and builds the help file's path on the first request; false when there
// is no viewer.
bool PrepareViewer() {
  if (!helpState.library) helpState.library.reset(LoadSystemDll(L"hhctrl.ocx"));
  if (helpState.entry != nullptr) return true;
  if (!helpState.library) return false;
  // Through the generic function type: the export's own type is known only to us.
  helpState.entry = reinterpret_cast<HtmlHelpFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(helpState.library.get(), "HtmlHelpW")));
  wchar_t programPath[kPathCapacity];
  // no help file when the program's own path cannot be had whole: a bare name would be looked
  // for in the current folder
  if (GetProgramPath(programPath, kPathCapacity)) {
    BuildHelpFilePath(programPath, helpState.helpFilePath);
  } else {
    helpState.helpFilePath[0] = 0;
  }
  return helpState.entry != nullptr;
}

// "<help file>::/html/<topic>.htm", the text the viewer is asked for a topic.
bool BuildHelpTopicPath(const wchar_t* helpFilePath, const wchar_t* topic, wchar_t* destination,
                        int capacity) {
  return CopyBounded(destination, helpFilePath, capacity) && AppendBounded(destination, L"::/html/", capacity) &&
         AppendBounded(destination, topic, capacity) && AppendBounded(destination, L".htm", capacity);
}

}  // namespace

void ShowHelp(const wchar_t* topic) {
  // The help window belongs to the desktop, so it outlives the dialog that asked for it.
  HWND owner = GetDesktopWindow();
  if (!PrepareViewer() || !helpState.helpFilePath[0]) return;

  HWND window;
  if (topic != nullptr) {
    wchar_t topicPath[kTopicPathCapacity];
    if (!BuildHelpTopicPath(helpState.helpFilePath, topic, topicPath, kTopicPathCapacity)) return;
    window = helpState.entry(owner, topicPath, HH_DISPLAY_TOPIC, 0);
  } else {
    window = helpState.entry(owner, helpState.helpFilePath, HH_DISPLAY_TOC, 0);
  }
  if (window != nullptr || helpState.retryDone) return;

  helpState.retryDone = true;
  if (SurvivesAnsiCodePage(helpState.helpFilePath)) return;

  // The viewer could not take the path through the ANSI code page: the short form of the
  // program's folder is plain ASCII and reaches it intact.
  wchar_t programPath[kPathCapacity];
  if (!GetProgramPath(programPath, kPathCapacity)) return;
  wchar_t shortPath[kPathCapacity];
  DWORD length = GetShortPathNameW(programPath, shortPath, kPathCapacity);
  if (length != 0 && length < static_cast<DWORD>(kPathCapacity) && shortPath[0] != 0) wcscpy(programPath, shortPath);
  BuildHelpFilePath(programPath, helpState.helpFilePath);
  ShowHelp(topic);  // the retry is marked done: this recursion ends here
}

void CloseHelp() {
  if (helpState.entry != nullptr) {
    helpState.entry(nullptr, nullptr, HH_CLOSE_ALL, 0);
    helpState.entry = nullptr;
  }
  helpState.library.reset();
}
