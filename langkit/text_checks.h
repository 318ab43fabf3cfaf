#pragma once
// The small judgements of the check on one text or line: placeholders, size values, the
// "same as English" mark, and characters that an encoding cannot hold.
#include <string>
#include <vector>

// The printf-style placeholders in order; "%ls" counts as "%s" (the program's formatter takes both).
std::vector<std::wstring> Placeholders(const std::wstring& text);
std::wstring PlaceholderList(const std::wstring& text);  // "%s", "none", "%s, %d"
// The length of a format once each %s is replaced by argument.
size_t FormattedLength(const std::wstring& format, const std::wstring& argument);

// Two whole percentages from 50 to 300 joined by "*".
bool IsValidSize(const std::wstring& value);
// What follows a record's closing quotation mark marks its text as right in English.
bool IsMarkedSame(const std::wstring& afterQuote);

bool IsBlank(const std::wstring& line);
std::wstring LowerKey(const std::wstring& line);  // the line's first 8 units in small letters

bool HasBrokenSurrogate(const std::wstring& text);
// A line of a single-byte file whose bytes the ANSI code page does not read as meant; the
// sentence describing it goes to problem.
bool SingleByteEncodingProblem(const std::string& bytes, std::wstring& problem);
