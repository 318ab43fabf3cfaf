#pragma once
// Language selection: the language library kvxlng.dll, the language file uninstall.lng,
// the LanguageFolder setting, the text direction, and resource strings by id.
#include <windows.h>

#include "lang/language_file.h"

struct LanguageModuleHolder {
  bool loaded = false;  // ResourceModule is a library loaded here
  LanguageModuleHolder() = default;
  ~LanguageModuleHolder();
  // a copy would free the library twice
  LanguageModuleHolder(const LanguageModuleHolder&) = delete;
  LanguageModuleHolder& operator=(const LanguageModuleHolder&) = delete;
};

extern LanguageModuleHolder languageModuleHolder;  // the process-wide holder

// Where dialogs, icons and strings come from; both are GetModuleHandleW(nullptr) until
// LoadLanguageModule has run.
HMODULE ResourceModule();
HMODULE ProgramModule();

void ResolveInLanguageFolder(const wchar_t* source, wchar_t* destination, int capacity);
void LoadLanguageModule(LanguageModuleHolder& holder, HMODULE programModule);
void UnloadLanguageModule(LanguageModuleHolder& holder);
void LoadLanguageFile(LanguageTable& table, const wchar_t* fileName);
void DetectLayoutDirection(LanguageTable& table);

// The translated resource string, in one of eight rotating 512-unit buffers.
const wchar_t* MessageText(unsigned id);
