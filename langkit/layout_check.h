#pragma once
// The layout check: each dialog created as the program shows it with a translation (translated,
// scaled by its size record, mirrored for a right-to-left language), every caption, static
// text, check box and button text measured in its font against its control, and the texts
// that would be cut listed with the pixels they lack and the smallest size record that fits.
#include <map>
#include <string>

#include "lang/language_file.h"
#include "langkit/kit_modules.h"
#include "langkit/report.h"

// table: the translation as the program reads it, its rightToLeft already decided.
// recordLines: the line of the file that holds each key's record.
void CheckLayout(const KitModules& modules, const LanguageTable& table,
                 const std::map<std::wstring, int>& recordLines, Report& report);
