#pragma once
// The inputs of the kit's fuzz test, each made from one seed: the clean German example with
// known defects planted (and what check must say about each: its code, its severity and the line
// it names), language files damaged at random, and damaged or foreign program files.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kittest {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x6B766C616E67ull) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  bool Chance(unsigned percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// One record of the German example with the kit's comment above it.
struct BaseRecord {
  std::wstring key;
  std::wstring value;   // as written between the quotation marks, escapes and all
  std::wstring after;   // after the closing quotation mark
  std::wstring place;   // "SETUPDLG, check box 5122", "message 5110", "" for size and direction
  std::wstring english;
  std::wstring dialog;  // "" for messages
};

struct Base {
  std::vector<std::wstring> lines;  // the German example, line by line
  std::vector<BaseRecord> records;
  wchar_t glyphless = 0;            // a letter the dialog font cannot show
};
bool LoadBase(const std::wstring& example, Base& base);

struct Line {
  std::wstring text;
  int tag = 0;          // names the line for an expectation
  std::string bytes;    // in a single-byte file: written as these bytes (a line in UTF-8)
};

constexpr int kWholeFile = -1;  // an expectation about the file: line 0
constexpr int kMarkerTag = -2;  // the line of the marker

struct Expectation {
  bool error;
  std::wstring code;
  int tag;
};

struct LanguageCase {
  std::wstring description;
  std::vector<Line> lines;
  bool ansi = false;
  bool exact = true;       // the findings are known: exactly the expectations
  bool layoutSafe = true;  // no planted defect changes a text the layout check measures
  std::vector<Expectation> expected;
  std::vector<std::wstring> notes;  // the translator's own lines, which update must keep
  std::set<std::wstring> touched;   // records and dialogs a defect has changed
  std::string damaged;              // a file damaged at random: these bytes instead of the lines
  int nextTag = 1;
};

// The file's bytes and the line number of a tag in it.
std::string Encode(const LanguageCase& c);
int LineOfTag(const LanguageCase& c, int tag);
int LineCount(const std::string& bytes, bool utf16);  // as the kit counts lines, for any file

// 1 to 4 defects of the catalogue, and translator's notes, in the German example.
LanguageCase PlantDefects(Random& random, const Base& base);
// The German example (or another of the kit's files) with its bytes damaged at random.
LanguageCase DamageAtRandom(Random& random, const Base& base, const std::string& otherFile);

// A program file for template: the program with one part damaged, or a foreign file.
struct ModuleCase {
  std::wstring description;
  std::string bytes;
  std::wstring systemFile;  // instead of bytes: a file of the system folder
  bool library = false;     // name the program with --program
};
ModuleCase DamageProgram(Random& random, const std::string& program);

}  // namespace kittest
