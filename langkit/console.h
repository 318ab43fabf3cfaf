#pragma once
// The kit's output: standard output and standard error, written as UTF-16 to a console and as
// UTF-8 to a file or a pipe, so that every language survives a redirection.
#include <string>

void PrintOut(const std::wstring& text);
void PrintError(const std::wstring& text);
