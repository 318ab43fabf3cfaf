#include "langkit/pseudo_translation.h"

#include <cwchar>
#include <cwctype>

namespace {

// Letters of WGL4, the character set every Windows interface font has (Latin-1, Latin
// Extended-A, f with hook, Greek beta for b); a letter without a look-alike there stays as it is.
constexpr wchar_t kLower[] = L"\u00e5\u03b2\u00e7\u00f0\u00e9\u0192\u011d\u0125\u00ee\u0135\u0137\u013c\u006d"
                             L"\u00f1\u00f6\u00fe\u0071\u0155\u0161\u0163\u00fb\u0076\u0175\u0078\u00fd\u017e";
constexpr wchar_t kUpper[] = L"\u00c5\u0042\u00c7\u00d0\u00c9\u0046\u011c\u0124\u00ce\u0134\u0136\u013b\u004d"
                             L"\u00d1\u00d6\u00de\u0051\u0154\u0160\u0162\u00db\u0056\u0174\u0058\u00dd\u017d";
// 26 letters and the terminator: a missing entry would shift the letters after it.
static_assert(sizeof(kLower) / sizeof(kLower[0]) == 27 && sizeof(kUpper) / sizeof(kUpper[0]) == 27,
              "one look-alike per letter");

constexpr wchar_t kPadding = L'\u00b7';  // a middle dot: visibly not part of the text

wchar_t LookAlike(wchar_t c) {
  if (c >= L'a' && c <= L'z') return kLower[c - L'a'];
  if (c >= L'A' && c <= L'Z') return kUpper[c - L'A'];
  // Digits, line breaks and the & of an access key pass through unchanged.
  return c;
}

}  // namespace

std::wstring::size_type PlaceholderLength(const std::wstring& text, std::wstring::size_type at) {
  if (at >= text.size() || text[at] != L'%') return 0;
  std::wstring::size_type i = at + 1;
  if (i < text.size() && text[i] == L'%') return 0;
  while (i < text.size() && std::wcschr(L"-+ #0", text[i]) && text[i]) ++i;
  while (i < text.size() && (std::iswdigit(text[i]) || text[i] == L'.' || text[i] == L'*')) ++i;
  while (i < text.size() && std::wcschr(L"hlLqjztIw", text[i]) && text[i]) ++i;
  // wcschr also finds the terminator of its list, so a null unit in the text needs the test of its
  // own.
  if (i < text.size() && std::wcschr(L"diouxXeEfFgGaAcCsSpn", text[i]) && text[i]) return i + 1 - at;
  return 0;
}

std::wstring PseudoTranslate(const std::wstring& english, bool rightToLeft) {
  std::wstring text = L"[";
  for (std::wstring::size_type i = 0; i < english.size(); ++i) {
    const std::wstring::size_type placeholder = PlaceholderLength(english, i);
    if (placeholder > 0) {
      text += english.substr(i, placeholder);
      i += placeholder - 1;
      continue;
    }
    if (english[i] == L'%' && i + 1 < english.size() && english[i + 1] == L'%') {
      text += L"%%";
      ++i;
      continue;
    }
    // an override ends at a line break: each line gets its own
    if (rightToLeft && (english[i] == L'\n' || english[i] == L'\r')) {
      text += std::wstring(1, kPopDirection) + english[i] + kRightToLeftOverride;
      continue;
    }
    text += LookAlike(english[i]);
  }
  // about 35 % longer in all, the brackets included
  const size_t target = (english.size() * 135 + 99) / 100;
  for (size_t length = english.size() + 2; length < target; ++length) text += kPadding;
  text += L"]";
  if (rightToLeft) text = kRightToLeftOverride + text + kPopDirection;
  return text;
}
