// The kit fed what a translator's machine really holds, from seeds: the German example with known
// defects planted into check (and check --layout), whose exit code and findings (code, severity
// and the line each names) must be exactly the planted ones; language files damaged at random
// into check and update; damaged and foreign program files into template. Every run is bounded
// in time, and none may crash or hang.
//
// --from=S --count=N --jobs=J runs the seeds S to S+N-1 with J kits at a time, --seeds=a,b,c the
// seeds named (tools/test runs a fixed range and the seeds that once found a fault;
// tests/langkit/fuzz runs many). A failing seed prints its input and the line that replays it
// alone.
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "lang/language_file.h"
#include "tests/langkit/fuzz_inputs.h"
#include "tests/langkit/json_reader.h"
#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

// The fixed set that tools/test runs.
uint64_t firstSeed = 1;
// Together with firstSeed this is a half-open range: --from=5 --count=3 runs seeds 5, 6 and 7.
uint64_t seedCount = 100;
// Each job is a thread that waits for its own kit, so this is also the number of kits running at
// once; main raises 0 to 1.
unsigned jobs = 3;
// When this stays empty the test fills it from the range, so the workers read their seeds from
// here in both cases.
std::vector<uint64_t> listedSeeds;  // --seeds=a,b,c instead of a range

// The limit holds for one start of the kit, not for a seed: an update seed can start it three
// times.
constexpr DWORD kRunLimitMs = 30000;  // one run of the kit; longer is a hang

// ReadReport fails a finding whose code is not listed here, so a code added to check must be added
// here too.
const std::set<std::wstring> kCodes = {
    L"no-marker", L"marker-beyond-search", L"section-unreadable", L"utf16-big-endian", L"utf8-mark",
    L"marker-contradicts-mark", L"marker-shifted", L"broken-surrogate", L"replacement-character",
    L"misread-encoding", L"unknown-escape", L"upper-case-key", L"empty-record", L"not-a-record", L"stale-key",
    L"duplicate-key", L"repeated-record", L"direction-value", L"size-value", L"placeholders", L"too-long",
    L"untranslated", L"null-character", L"beyond-section", L"cut-text", L"access-key-lost", L"access-key-added",
    L"access-key-twice", L"access-key-clash", L"access-key-glyph"};

// What a kit's file may still hold after update: what the translator wrote in the values it
// carries, and the translator's own lines it keeps.
const std::set<std::wstring> kCarriedErrors = {L"placeholders", L"size-value", L"direction-value"};
// These fail an updated file at either severity, even as a warning. A code outside this set fails
// it only as an error, and then only if kCarriedErrors does not have it.
const std::set<std::wstring> kNeverAfterUpdate = {
    L"no-marker", L"marker-beyond-search", L"section-unreadable", L"utf16-big-endian", L"utf8-mark",
    L"marker-contradicts-mark", L"marker-shifted", L"misread-encoding", L"upper-case-key", L"empty-record",
    L"stale-key", L"duplicate-key", L"repeated-record", L"null-character"};

// The base and both byte strings are filled before the workers start and only read afterwards,
// which is why they need no lock.
struct Shared {
  Base base;
  std::string program;
  std::string pseudo;  // another of the kit's files, for random damage
  std::mutex programCalls;  // the program's own reader, called in this process
};

// The lock guards the map and the list while the workers run; the test reads both without it once
// the threads are joined.
struct Tally {
  std::mutex lock;
  std::map<std::wstring, int> runs;  // by kind
  std::vector<std::string> failures;
};

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The verdict of one input: empty when it passed, else why not.
class Verdict {
 public:
  // Reasons pile up, one indented line each, so a check may go on after a failure and report more.
  // The indent and line break also make an empty reason count as a failure.
  void Fail(const std::wstring& why) { why_ += L"  " + why + L"\n"; }
  bool Failed() const { return !why_.empty(); }
  const std::wstring& Why() const { return why_; }

 private:
  std::wstring why_;
};

// Asks the program's own reader whether it accepts a file, which RunUpdate and RunTemplate use as
// the measure of the kit's answer. A fresh table for each call keeps an earlier file from
// influencing the result, and the mutex lets one worker in at a time.
bool ProgramLoads(Shared& shared, const std::wstring& file) {
  std::lock_guard<std::mutex> hold(shared.programCalls);
  LanguageTable table;
  ReadMessagesSection(table, file.c_str());
  return IsLanguageFileLoaded(table);
}

// A kit that ended by itself, with one of its exit codes.
bool Ended(const KitRun& run, std::initializer_list<DWORD> codes, Verdict& verdict, const wchar_t* what) {
  // A failed start and a timeout are ruled out first, because the exit code is only worth reading
  // for a run that ended by itself.
  if (run.startError != 0) {
    verdict.Fail(std::wstring(what) + L": the kit could not be started (error " + std::to_wstring(run.startError) + L")");
    return false;
  }
  if (run.timedOut) {
    verdict.Fail(std::wstring(what) + L": did not end within " + std::to_wstring(kRunLimitMs / 1000) + L" s");
    return false;
  }
  for (DWORD code : codes)
    if (run.exitCode == code) return true;
  // Hexadecimal makes a Windows exception status easy to recognise, 0xc0000005 for an access
  // violation. Prefix, eight digits and terminator take 11 of the 16 places.
  wchar_t code[16];
  swprintf(code, 16, L"0x%08lx", static_cast<unsigned long>(run.exitCode));
  verdict.Fail(std::wstring(what) + L": exit code " + code + L" (a crash?); output: " + run.output.substr(0, 2000));
  return false;
}

// The report is a JSON document that agrees with itself and the exit code.
bool ReadReport(const KitRun& run, const std::string& file, JsonValue& report, Verdict& verdict) {
  if (!ParseJson(run.output, report)) {
    verdict.Fail(L"check --json printed no JSON document: " + run.output.substr(0, 2000));
    return false;
  }
  int errors = 0;
  int warnings = 0;
  int previous = 0;
  const int lines = LineCount(file, false);
  for (const JsonValue& f : report[L"findings"].items) {
    (f[L"severity"].text == L"error" ? errors : warnings)++;
    const int line = f[L"line"].Int();
    if (!kCodes.count(f[L"code"].text)) verdict.Fail(L"unknown code " + f[L"code"].text);
    if (line < 0 || line > lines) verdict.Fail(L"line " + std::to_wstring(line) + L" is not in the file");
    if (line < previous) verdict.Fail(L"findings out of the file's order");
    previous = line;
  }
  // The worst severity decides: one error and three warnings give 2, three warnings alone give 1,
  // no findings give 0. The report's own exitCode and the process's exit code must both match
  // this.
  const DWORD exit = errors > 0 ? 2 : warnings > 0 ? 1 : 0;
  if (report[L"errors"].Int() != errors || report[L"warnings"].Int() != warnings ||
      report[L"exitCode"].Int() != static_cast<int>(exit) || run.exitCode != exit)
    verdict.Fail(L"the counts, the exit code and the findings disagree");
  // This looks at the whole verdict, so a reason recorded before the call also returns false and
  // ends the caller's remaining checks.
  return !verdict.Failed();
}

std::wstring Finding(bool error, const std::wstring& code, int line) {
  return std::wstring(error ? L"error " : L"warning ") + code + L" at line " + std::to_wstring(line);
}

// Multisets make the number of equal findings count: a defect planted twice on one line must be
// reported twice. The order is left to ReadReport. Expectations name lines by tag, and the tag
// becomes a line number only here, when the case has all its lines.
void CheckExactly(const LanguageCase& c, const JsonValue& report, Verdict& verdict) {
  std::multiset<std::wstring> expected;
  std::multiset<std::wstring> found;
  for (const Expectation& e : c.expected) expected.insert(Finding(e.error, e.code, LineOfTag(c, e.tag)));
  for (const JsonValue& f : report[L"findings"].items)
    found.insert(Finding(f[L"severity"].text == L"error", f[L"code"].text, f[L"line"].Int()));
  if (expected == found) return;
  std::wstring account = L"planted:";
  for (const std::wstring& e : expected) account += L" [" + e + L"]";
  account += L"; found:";
  for (const std::wstring& f : found) account += L" [" + f + L"]";
  verdict.Fail(account);
}

struct Input {
  std::wstring folder;
  std::wstring program;
};

void RunCheck(Random& r, const Input& in, const LanguageCase& c, Tally& tally, Verdict& verdict) {
  const std::string bytes = Encode(c);
  const std::wstring file = in.folder + L"\\case.lng";
  kvxtest::WriteFileBytes(file, bytes);
  // A planted case goes through the layout check only if no defect changes a measured text, since
  // that could add findings that are not among the expectations. A damaged file has no
  // expectations to upset, so it needs no such condition.
  const bool layout = c.exact ? c.layoutSafe && r.Chance(25) : r.Chance(20);
  {
    std::lock_guard<std::mutex> hold(tally.lock);
    tally.runs[layout ? L"check --layout" : L"check"]++;
  }
  const KitRun run = RunKit(L"check --json " + std::wstring(layout ? L"--layout " : L"") + KitQuoted(in.program) + L" " +
                                KitQuoted(file),
                            in.folder, kRunLimitMs);
  JsonValue report;
  if (!Ended(run, {0, 1, 2}, verdict, layout ? L"check --layout" : L"check") || !ReadReport(run, bytes, report, verdict))
    return;
  // For a file damaged at random nobody knows the right findings, so an orderly end and a
  // consistent report are all that is asked.
  if (c.exact) CheckExactly(c, report, verdict);
}

// Without a line break find returns npos, and npos + 1 wraps to 0, so the whole text comes back.
std::wstring WithoutFirstLine(const std::wstring& text) { return text.substr(text.find(L'\n') + 1); }

// The line breaks on both sides force a match of the whole line, so a record that merely ends with
// the wanted text does not count.
bool HasLine(const std::wstring& text, const std::wstring& line) {
  return text.find(L"\r\n" + line + L"\r\n") != std::wstring::npos;
}

void RunUpdate(Shared& shared, const Input& in, const LanguageCase& c, Tally& tally, Verdict& verdict) {
  {
    std::lock_guard<std::mutex> hold(tally.lock);
    tally.runs[L"update"]++;
  }
  const std::string bytes = Encode(c);
  const std::wstring old = in.folder + L"\\old.lng";
  const std::wstring updated = in.folder + L"\\new.lng";
  kvxtest::WriteFileBytes(old, bytes);
  // Taken before the kit runs, this decides what update must do: exit with 0 for a file the
  // program loads, with 3 for one it does not.
  const bool loads = ProgramLoads(shared, old);
  const KitRun run = RunKit(L"update " + KitQuoted(in.program) + L" " + KitQuoted(old) + L" -o " + KitQuoted(updated),
                            in.folder, kRunLimitMs);
  if (!Ended(run, {loads ? 0u : 3u}, verdict, L"update")) return;
  std::string after;
  if (!kvxtest::ReadFileBytes(old, after) || after != bytes) verdict.Fail(L"update changed the old file");
  if (!loads) {
    // RunSeed hands over an empty folder, so after a refusal the old file must be the only thing
    // in it; a partial new.lng or a temporary file would show up here.
    if (kvxtest::ListTree(in.folder) != std::vector<std::wstring>{L"old.lng"}) verdict.Fail(L"a failed update left files");
    return;
  }
  if (!ProgramLoads(shared, updated)) verdict.Fail(L"the program does not load the updated file");
  const KitRun check = RunKit(L"check --json " + KitQuoted(in.program) + L" " + KitQuoted(updated), in.folder, kRunLimitMs);
  JsonValue report;
  std::string written;
  kvxtest::ReadFileBytes(updated, written);
  if (!Ended(check, {0, 1, 2}, verdict, L"check of the updated file") || !ReadReport(check, written, report, verdict))
    return;
  for (const JsonValue& f : report[L"findings"].items) {
    const std::wstring& code = f[L"code"].text;
    if (kNeverAfterUpdate.count(code) || (f[L"severity"].text == L"error" && !kCarriedErrors.count(code)))
      verdict.Fail(L"the updated file has " + Finding(f[L"severity"].text == L"error", code, f[L"line"].Int()) + L": " +
                   f[L"message"].text);
  }
  // what the translator wrote stays: every untouched record, every note
  const std::wstring text = ReadLanguageText(updated);
  // Only planted cases record what they changed. The touched set holds record keys and dialog
  // names alike, so one dialog name excuses all records of that dialog. Any other record must
  // reappear character for character, including the text after its closing quotation mark.
  if (c.exact) {
    for (const BaseRecord& record : shared.base.records)
      if (!c.touched.count(record.key) && !c.touched.count(record.dialog) &&
          !HasLine(text, record.key + L"=\"" + record.value + L"\"" + record.after))
        verdict.Fail(L"the record " + record.key + L" was not carried as it was");
    // A note may come back as it was or commented out behind ";~ "; either way its words are kept.
    for (const std::wstring& note : c.notes)
      if (!HasLine(text, note) && !HasLine(text, L";~ " + note)) verdict.Fail(L"the note \"" + note + L"\" was lost");
  }
  // and an update of the update changes nothing
  const KitRun again = RunKit(L"update " + KitQuoted(in.program) + L" " + KitQuoted(updated) + L" -o " +
                                  KitQuoted(in.folder + L"\\again.lng"),
                              in.folder, kRunLimitMs);
  if (!Ended(again, {0}, verdict, L"update of the update")) return;
  // The first line is left out of the comparison; everything below it must be identical.
  if (WithoutFirstLine(ReadLanguageText(in.folder + L"\\again.lng")) != WithoutFirstLine(text))
    verdict.Fail(L"a second update wrote another file");
}

// The description is handed back through a parameter because the module is made in here, and
// RunSeed needs it for the account of a failure.
void RunTemplate(Random& r, Shared& shared, const Input& in, Tally& tally, Verdict& verdict, std::wstring& description) {
  {
    std::lock_guard<std::mutex> hold(tally.lock);
    tally.runs[L"template"]++;
  }
  const ModuleCase m = DamageProgram(r, shared.program);
  description = m.description;
  std::wstring module = in.folder + L"\\Uninstall.exe";
  // A system file is read where it lies and not copied into the folder; only made-up modules are
  // written there.
  if (!m.systemFile.empty()) {
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    module = std::wstring(system) + L"\\" + m.systemFile;
  } else {
    kvxtest::WriteFileBytes(module, m.bytes);
  }
  const std::wstring output = in.folder + L"\\out.lng";
  const KitRun run = RunKit(L"template " + KitQuoted(module) +
                                (m.library ? L" --program " + KitQuoted(in.program) : std::wstring()) + L" -o " +
                                KitQuoted(output),
                            in.folder, kRunLimitMs);
  if (!Ended(run, {0, 3}, verdict, L"template")) return;
  const bool written = GetFileAttributesW(output.c_str()) != INVALID_FILE_ATTRIBUTES;
  // A refusal must leave no output and must begin its message with "kvxlang: "; rfind with
  // position 0 tests just the start of the text. An accepted module must yield a file that the
  // program's reader loads.
  if (run.exitCode == 3 && (written || run.output.rfind(L"kvxlang: ", 0) != 0))
    verdict.Fail(L"a refused module left a file, or no reason: " + run.output);
  if (run.exitCode == 0 && !(written && ProgramLoads(shared, output)))
    verdict.Fail(L"the template of an accepted module does not load");
}

// One input of the seed; the account of a failure, or empty.
std::string RunSeed(uint64_t seed, Shared& shared, const std::wstring& folder, Tally& tally) {
  // A worker reuses its folder for seed after seed, so files of the previous one must go first, or
  // they would be taken for this run's output.
  kvxtest::DeleteTree(folder);
  kvxtest::MakeFolder(folder);
  // The input and the random choices made later all draw from this one generator. Adding, removing
  // or reordering a draw therefore gives existing seeds other inputs, including seeds kept because
  // they once failed.
  Random r(seed);
  const Input in = {folder, ProgramPath()};
  Verdict verdict;
  std::wstring description;
  // Of the ten values, 0 to 3 check planted defects, 4 and 5 check random damage, 6 and 7 run
  // update, 8 and 9 run template.
  const size_t kind = r.Below(10);
  if (kind < 4) {
    const LanguageCase c = PlantDefects(r, shared.base);
    description = c.description;
    RunCheck(r, in, c, tally, verdict);
  } else if (kind < 6) {
    const LanguageCase c = DamageAtRandom(r, shared.base, shared.pseudo);
    description = c.description;
    RunCheck(r, in, c, tally, verdict);
  } else if (kind < 8) {
    const LanguageCase c = r.Chance(50) ? PlantDefects(r, shared.base) : DamageAtRandom(r, shared.base, shared.pseudo);
    description = c.description;
    RunUpdate(shared, in, c, tally, verdict);
  } else {
    RunTemplate(r, shared, in, tally, verdict, description);
  }
  if (!verdict.Failed()) return "";
  return "FUZZ FAIL seed=" + std::to_string(seed) + ": " + Narrow(description) + "\n" + Narrow(verdict.Why()) +
         "replay alone: tests/support/wine-run build/tests/langkit/langkit_fuzz.exe --from=" + std::to_string(seed) +
         " --count=1\n";
}

// The base must be clean for the planted defects to be all there is.
void ExpectCleanBase(Shared& shared) {
  // Both encodings are tried, with and without --layout, because planted cases use these
  // combinations. Exit code 0 means that not even a warning is found; a warning here would appear
  // as an unplanted finding in the cases built on the base.
  for (bool ansi : {false, true}) {
    LanguageCase c;
    for (const std::wstring& text : shared.base.lines) c.lines.push_back({text, 0, ""});
    c.ansi = ansi;
    const std::wstring file = kvxtest::MakeScratchFolder(L"fuzz-base") + L"\\base.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(file, Encode(c)));
    for (const wchar_t* options : {L"check --json ", L"check --json --layout "}) {
      const KitRun run = RunKit(options + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
      ASSERT_EQ(0u, run.exitCode) << "the example is not clean: " << Narrow(run.output);
    }
  }
}

TEST(Fuzz, SeededInputs) {
  Shared shared;
  ASSERT_TRUE(LoadBase(GermanExample(), shared.base));
  // Zero would mean that no letter missing from the dialog font was found for the base.
  ASSERT_NE(0, shared.base.glyphless);
  ASSERT_TRUE(kvxtest::ReadFileBytes(ProgramPath(), shared.program));
  ExpectCleanBase(shared);
  const std::wstring pseudo = kvxtest::MakeScratchFolder(L"fuzz-pseudo") + L"\\pseudo.lng";
  ASSERT_EQ(0u, RunKit(L"pseudo " + KitQuoted(ProgramPath()) + L" --rtl -o " + KitQuoted(pseudo)).exitCode);
  ASSERT_TRUE(kvxtest::ReadFileBytes(pseudo, shared.pseudo));

  Tally tally;
  if (listedSeeds.empty())
    for (uint64_t seed = firstSeed; seed < firstSeed + seedCount; ++seed) listedSeeds.push_back(seed);
  // Workers take the next index from this counter. The atomic increment gives each index to one
  // worker only, and a slow seed holds up no one but its own worker.
  std::atomic<size_t> next(0);
  const ULONGLONG start = GetTickCount64();
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j)
    workers.emplace_back([&, j] {
      // The file names inside a run are fixed, such as case.lng and old.lng, so parallel workers
      // need separate folders.
      const std::wstring folder = L"C:\\kvxtest\\fuzz\\" + std::to_wstring(j);
      for (size_t at = next++; at < listedSeeds.size(); at = next++) {
        const uint64_t seed = listedSeeds[at];
        std::string failure;
        // An exception leaving a thread function would end the whole process through
        // std::terminate; caught here, it costs one seed and the others still run.
        try {
          failure = RunSeed(seed, shared, folder, tally);
        } catch (const std::exception& e) {
          failure = "FUZZ FAIL seed=" + std::to_string(seed) + ": the test itself failed: " + e.what() + "\n";
        }
        if (failure.empty()) continue;
        std::lock_guard<std::mutex> hold(tally.lock);
        tally.failures.push_back(failure);
      }
    });
  // The threads use the locals of this test by reference, so they must be finished before the
  // tally is read and before the function returns.
  for (std::thread& worker : workers) worker.join();

  std::string counts;
  for (const auto& run : tally.runs) counts += (counts.empty() ? "" : ", ") + std::to_string(run.second) + " " + Narrow(run.first);
  // The seeds shown are the first and last of the list, which for --seeds need not be the smallest
  // and largest.
  std::printf("fuzz: %zu inputs (%s), seeds %llu to %llu, %zu failed, %llu s\n", listedSeeds.size(), counts.c_str(),
              static_cast<unsigned long long>(listedSeeds.front()), static_cast<unsigned long long>(listedSeeds.back()),
              tally.failures.size(), static_cast<unsigned long long>((GetTickCount64() - start) / 1000));
  for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
}

}  // namespace

int main(int argc, char** argv) {
  // GoogleTest takes its own options out of argv first, so the loop below sees what is left.
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--from=", 7) == 0) firstSeed = std::strtoull(argv[i] + 7, nullptr, 10);
    if (std::strncmp(argv[i], "--count=", 8) == 0) seedCount = std::strtoull(argv[i] + 8, nullptr, 10);
    if (std::strncmp(argv[i], "--jobs=", 7) == 0) jobs = static_cast<unsigned>(std::strtoul(argv[i] + 7, nullptr, 10));
    if (std::strncmp(argv[i], "--seeds=", 8) == 0)
      for (char* p = argv[i] + 8; *p;) {
        // strtoull moves p behind the number it read: for "3,17" it stores 3, stops at the comma,
        // steps over it and stores 17. Any other character after a number ends the list.
        listedSeeds.push_back(std::strtoull(p, &p, 10));
        if (*p == ',') ++p;
        else break;
      }
  }
  // With no workers no seed would run and the test would pass without having tried anything.
  if (jobs == 0) jobs = 1;
  return RUN_ALL_TESTS();
}
