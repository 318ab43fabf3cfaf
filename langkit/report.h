#pragma once
// The report of a check: errors and warnings, each a sentence that names its line of the file,
// printed in the order of the file, and the exit code they make (0 clean, 1 warnings, 2 errors).
#include <string>
#include <vector>

class Report {
 public:
  void Error(int line, const std::wstring& sentence);
  void Warning(int line, const std::wstring& sentence);
  // Text before the findings (what is checked) and after them (lists, coverage, layout).
  void Heading(const std::wstring& text) { heading_ += text; }
  void Section(const std::wstring& text);

  int ErrorCount() const { return errors_; }
  int WarningCount() const { return warnings_; }
  int ExitCode() const { return errors_ > 0 ? 2 : warnings_ > 0 ? 1 : 0; }
  std::wstring Text() const;

 private:
  struct Finding {
    int line;  // 0: about the whole file
    bool error;
    std::wstring sentence;
  };
  std::vector<Finding> findings_;
  std::wstring heading_;
  std::wstring sections_;
  int errors_ = 0;
  int warnings_ = 0;
};
