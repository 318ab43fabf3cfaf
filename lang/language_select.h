#pragma once
// Language selection: the language library kvxlng.dll, the language file uninstall.lng,
// the LanguageFolder setting, the text direction, and resource strings by id.
#include <windows.h>

#include "core/handles.h"
#include "lang/language_file.h"

// The language library while it is loaded; ResourceModule answers with it then. Like its
// holder it is never copied: a copy would free the library twice.
struct LanguageModuleHolder {
  UniqueModule library;
  bool IsLoaded() const { return static_cast<bool>(library); }
};

extern LanguageModuleHolder languageModuleHolder;  // the process-wide holder

// Where dialogs, icons and strings come from; both are GetModuleHandleW(nullptr) until
// LoadLanguageModule has run.
HMODULE ResourceModule();
HMODULE ProgramModule();

// The file source names, or its copy of that name in the user's language folder when there is
// one (destination may be source). Empty when source does not fit the destination.
void ResolveInLanguageFolder(const wchar_t* source, wchar_t* destination, int capacity);
void LoadLanguageModule(LanguageModuleHolder& holder, HMODULE programModule);
void UnloadLanguageModule(LanguageModuleHolder& holder);
void LoadLanguageFile(LanguageTable& table, const wchar_t* fileName);
void DetectLayoutDirection(LanguageTable& table);

// The translated resource string, in one of eight rotating 512-unit buffers.
const wchar_t* MessageText(unsigned id);
