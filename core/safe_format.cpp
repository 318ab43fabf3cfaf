/*
 * Expands the format in one pass, handing out the given texts in order; whatever exceeds the
 * buffer is dropped while the scan runs on.
 */
#include "core/safe_format.h"

void FormatTextSafe(wchar_t* destination, int capacity, const wchar_t* format,
                    std::initializer_list<const wchar_t*> texts) {
  if (capacity <= 0) return;
  int length = 0;
  auto put = [&](wchar_t c) {
    if (length < capacity - 1) destination[length++] = c;
  };
  const wchar_t* const* nextText = texts.begin();
  for (const wchar_t* p = format ? format : L""; *p; ++p) {
    if (*p != L'%') {
      put(*p);
      continue;
    }
    if (p[1] == L'%') {
      put(L'%');
      ++p;
      continue;
    }
    // p[2] is read only after an 'l', so the look-ahead stays within the terminator.
    int specLength = p[1] == L's' ? 2 : (p[1] == L'l' && p[2] == L's') ? 3 : 0;
    if (specLength != 0 && nextText != texts.end()) {
      for (const wchar_t* t = *nextText ? *nextText : L""; *t; ++t) put(*t);
      ++nextText;
      p += specLength - 1;
      continue;
    }
    // any other conversion, or one text too many asked for: shown as written
    put(L'%');
  }
  destination[length] = 0;
}
