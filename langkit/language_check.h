#pragma once
// kvxlang check: a translation judged against the program. Errors are what makes the program
// read the file otherwise than its translator meant (no marker where the program looks, a
// marker that contradicts the byte-order mark, stale or mistyped keys, one key with two texts,
// placeholders that differ from the English, size or direction records the program cannot
// use); warnings are what the program shows otherwise than meant (untranslated texts, texts
// cut by their buffer, characters the encoding cannot hold, unknown escapes).
#include <string>

#include "langkit/kit_modules.h"
#include "langkit/program_texts.h"
#include "langkit/report.h"

// layout: measure the dialogs as well. False, with a sentence in error, when the file cannot be
// read at all.
bool CheckLanguageFile(const KitModules& modules, const ProgramTexts& texts, const std::wstring& path, bool layout,
                       Report& report, std::wstring& error);
