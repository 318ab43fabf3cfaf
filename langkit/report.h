#pragma once
// The report of a check: errors and warnings, each with a code and a sentence that names its
// line of the file, printed in the order of the file, the texts left in English, the coverage
// and counts per dialog and the layout of each dialog; and the exit code they make (0 clean,
// 1 warnings, 2 errors). The same report as text for the translator or as a JSON document for
// a translator's CI.
#include <string>
#include <vector>

struct Finding {
  int line = 0;  // 0: about the whole file
  bool error = false;
  std::wstring code;  // stable, for scripts: "stale-key", "access-key-clash", ...
  std::wstring sentence;
};

// The texts of one dialog (or of the messages) by what the file does with them.
struct Coverage {
  std::wstring dialog;  // a template name, or "messages"
  int total = 0;
  int translated = 0;   // shown otherwise than in English
  int same = 0;         // right as in English: marked "; same", or a name such as ZIP
  int english = 0;      // left in English
};

struct UntranslatedText {
  int line = 0;  // of its record; 0: it has none
  std::wstring place;
  std::wstring english;
};

struct DialogLayout {
  std::wstring dialog;
  int x = 100;
  int y = 100;
  bool measured = true;  // false: the size record leaves no dialog worth measuring
  int neededX = 0;       // the smallest size record that fits every text; 0: all fit
  int neededY = 0;
  bool hopeless = false;  // some text fits no size record
};

class Report {
 public:
  void Error(int line, const wchar_t* code, const std::wstring& sentence);
  void Warning(int line, const wchar_t* code, const std::wstring& sentence);

  // What was checked against what.
  std::wstring file;
  std::wstring program;        // the module the dialogs come from
  std::wstring messagesFrom;   // the program, when the dialogs come from a language library
  std::wstring encoding;       // "UTF-16", "single-byte (ANSI code page 1252)", "no marker"
  int markerLine = 0;
  // What the check found beyond its findings.
  std::vector<UntranslatedText> untranslated;
  std::vector<Coverage> coverage;  // empty until the texts are checked
  bool layoutChecked = false;
  int dpi = 96;
  bool mirrored = false;
  std::vector<DialogLayout> layout;

  int ErrorCount() const { return errors_; }
  int WarningCount() const { return warnings_; }
  int ExitCode() const { return errors_ > 0 ? 2 : warnings_ > 0 ? 1 : 0; }
  const std::vector<Finding>& Findings() const { return findings_; }
  // statistics: the counts per dialog as well
  std::wstring Text(bool statistics) const;
  std::wstring Json() const;

 private:
  std::vector<Finding> Sorted() const;
  std::vector<Finding> findings_;
  int errors_ = 0;
  int warnings_ = 0;
};

std::wstring LayoutLine(const DialogLayout& layout);  // "SETUPDLG at 100*100: every text fits."
