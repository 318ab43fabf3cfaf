#pragma once
// The pseudo-translation: every letter by an accented look-alike, about 35 % longer, in
// brackets, with placeholders, access keys and line breaks left intact. A text that shows
// plain English in a pseudo-translated run bypasses the translation; a text cut at its end
// lacks room.
#include <string>

std::wstring PseudoTranslate(const std::wstring& english);
// The printf-style placeholders of a text, in order ("%s", "%d", "%-5ls"); "%%" is none.
std::wstring::size_type PlaceholderLength(const std::wstring& text, std::wstring::size_type at);
