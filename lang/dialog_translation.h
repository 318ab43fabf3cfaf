#pragma once
// Translates a dialog's texts and stretches its layout by the language file's size record;
// mirrors windows for right-to-left languages.
#include <windows.h>

#include "lang/language_file.h"

void TranslateDialog(const LanguageTable& table, HWND dialog, const wchar_t* templateName);
void ApplyRtlStyle(const LanguageTable& table, HWND window);
