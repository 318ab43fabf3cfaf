#pragma once
// The pseudo-translation: every letter by an accented look-alike that the dialog font has,
// about 35 % longer, in brackets, with placeholders, access keys and line breaks left intact.
// A text that shows plain English in a pseudo-translated run bypasses the translation; a text
// cut at its end lacks room. Right to left, every line of a text is set in a right-to-left
// override, so that it reads from right to left as a text of such a language does and a mirrored
// dialog shows where it would put such texts.
#include <string>

std::wstring PseudoTranslate(const std::wstring& english, bool rightToLeft = false);
// The printf-style placeholders of a text, in order ("%s", "%d", "%-5ls"); "%%" is none.
std::wstring::size_type PlaceholderLength(const std::wstring& text, std::wstring::size_type at);

// The marks that begin and end a right-to-left override (U+202E, U+202C): format characters that
// steer the order of the letters and are never drawn themselves.
constexpr wchar_t kRightToLeftOverride = L'\u202e';
constexpr wchar_t kPopDirection = L'\u202c';
