#pragma once
// The access keys of the dialogs, as gettext's msgfmt --check-accelerators checks them: the
// character after a single & is underlined and moves the focus with Alt (&& shows one
// ampersand). A translation must keep the access key its English text has (and add none), two
// controls of one dialog must not answer to the same key, and the underlined character must be
// one that the dialog's font can show.
#include <map>
#include <string>
#include <vector>

#include "lang/language_file.h"
#include "langkit/program_texts.h"
#include "langkit/report.h"

// Where each access key of the text stands: the index of the character after a single &.
std::vector<size_t> AccessKeys(const std::wstring& text);

// Each finding as a warning. table: the translation as the program reads it; recordLines: the
// line of each key's record.
void CheckAccessKeys(const ProgramTexts& texts, const LanguageTable& table,
                     const std::map<std::wstring, int>& recordLines, Report& report);
