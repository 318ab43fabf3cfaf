/*
 * Separate judgements on one string each, with no state between calls. PlaceholderList and
 * FormattedLength both build on Placeholders, so they agree on what counts as a placeholder.
 */
#include "langkit/text_checks.h"

#include <windows.h>

#include <cwctype>

#include "langkit/pseudo_translation.h"

std::vector<std::wstring> Placeholders(const std::wstring& text) {
  std::vector<std::wstring> found;
  for (std::wstring::size_type i = 0; i < text.size(); ++i) {
    // Skipped as a pair, before the scan: in "%%s" the second percent sign would otherwise start a
    // "%s".
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%') {
      ++i;
      continue;
    }
    const std::wstring::size_type length = PlaceholderLength(text, i);
    if (length == 0) continue;
    std::wstring placeholder = text.substr(i, length);
    if (placeholder == L"%ls") placeholder = L"%s";
    found.push_back(placeholder);
    i += length - 1;
  }
  return found;
}

std::wstring PlaceholderList(const std::wstring& text) {
  const std::vector<std::wstring> list = Placeholders(text);
  if (list.empty()) return L"none";
  std::wstring joined;
  for (const std::wstring& p : list) joined += (joined.empty() ? L"" : L", ") + p;
  return joined;
}

// "%s is 100%% done" has 16 units; with "Uninstall.lst" (13) it becomes 16 - 2 + 13 = 27, less 1
// for the doubled percent sign, so 26. The terminator is not counted.
size_t FormattedLength(const std::wstring& format, const std::wstring& argument) {
  size_t length = format.size();
  for (const std::wstring& p : Placeholders(format))
    if (p == L"%s") length = length - 2 + argument.size();
  // "%%" shows one percent sign
  for (std::wstring::size_type at = format.find(L"%%"); at != std::wstring::npos; at = format.find(L"%%", at + 2))
    --length;
  return length;
}

bool IsValidSize(const std::wstring& value) {
  const std::wstring::size_type star = value.find(L'*');
  if (star == std::wstring::npos) return false;
  for (const std::wstring& part : {value.substr(0, star), value.substr(star + 1)}) {
    // At most three digits, which also keeps stoi from overflowing. A sign, a space or a second
    // "*" fails the digit test below.
    if (part.empty() || part.size() > 3) return false;
    for (wchar_t c : part)
      if (c < L'0' || c > L'9') return false;
    const int percent = std::stoi(part);
    if (percent < 50 || percent > 300) return false;
  }
  return true;
}

// The mark is a semicolon as the first thing after blanks; nothing at all after the quotation mark
// is no mark.
bool IsMarkedSame(const std::wstring& afterQuote) {
  const std::wstring::size_type first = afterQuote.find_first_not_of(L" \t");
  return first != std::wstring::npos && afterQuote[first] == L';';
}

bool IsBlank(const std::wstring& line) { return line.find_first_not_of(L" \t") == std::wstring::npos; }

// A line shorter than 8 units comes back whole; whether the result is a key is left to the caller.
std::wstring LowerKey(const std::wstring& line) {
  std::wstring key = line.substr(0, 8);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

bool HasBrokenSurrogate(const std::wstring& text) {
  for (std::wstring::size_type i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      // The second half of the pair has been checked; without this step it would be taken for a
      // stray one.
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

bool SingleByteEncodingProblem(const std::string& bytes, std::wstring& problem) {
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  // Also covers an empty line, which must not get further: MultiByteToWideChar fails on a length
  // of 0, and that would read as undefined bytes.
  if (ascii) return false;
  const int length = static_cast<int>(bytes.size());
  const std::wstring codePage = std::to_wstring(GetACP());
  // Tested before the ANSI code page, since UTF-8 bytes often exist there as other letters. The
  // bytes C3 A9 are valid UTF-8 and are reported here; a lone E9 is not and goes on to the next
  // test.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0) > 0) {
    problem = L"the line is written in UTF-8, but the program reads this file in the ANSI code page (here " +
              codePage + L"), where each accented letter turns into two others: save the file as UTF-16.";
    return true;
  }
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0) == 0) {
    problem = L"the line holds bytes that the ANSI code page (here " + codePage +
              L") does not define: those characters cannot be shown. Save the file as UTF-16.";
    return true;
  }
  return false;
}
