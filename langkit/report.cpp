/*
 * Keeps findings in the order they are reported and sorts a copy when the text is asked for, so
 * more can be added afterwards and Text called again.
 */
#include "langkit/report.h"

#include <algorithm>

void Report::Error(int line, const std::wstring& sentence) {
  findings_.push_back({line, true, sentence});
  ++errors_;
}

void Report::Warning(int line, const std::wstring& sentence) {
  findings_.push_back({line, false, sentence});
  ++warnings_;
}

void Report::Section(const std::wstring& text) { sections_ += text; }

std::wstring Report::Text() const {
  std::vector<Finding> sorted = findings_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  std::wstring text = heading_;
  for (const Finding& finding : sorted) {
    text += finding.error ? L"error: " : L"warning: ";
    if (finding.line > 0) text += L"line " + std::to_wstring(finding.line) + L": ";
    text += finding.sentence + L"\r\n";
  }
  text += sections_;
  text += L"Result: " + std::to_wstring(errors_) + (errors_ == 1 ? L" error, " : L" errors, ") +
          std::to_wstring(warnings_) + (warnings_ == 1 ? L" warning." : L" warnings.") + L"\r\n";
  return text;
}
