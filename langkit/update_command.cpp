// kvxlang update: a fresh template that carries every translation whose key still matches, and
// lists at its end, as comments, the records whose English text has changed or is gone, with
// the old English from the old file's comment lines, so that the translator sees what to redo.
#include <map>

#include "langkit/commands.h"
#include "langkit/console.h"
#include "langkit/language_check.h"
#include "langkit/language_file_writer.h"

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + EscapeText(text) + L"\""; }

// Compares the place with the one in the comment that CommentFor would write for each text today,
// and takes the first match. An empty place matches nothing. The result points into texts, so it
// holds only while that list stays unchanged.
const ProgramText* TextAtPlace(const ProgramTexts& texts, const std::wstring& place) {
  for (const ProgramText& text : texts.texts) {
    const std::wstring comment = CommentFor(text);
    if (!place.empty() && PlaceOfComment(comment, nullptr) == place) return &text;
  }
  return nullptr;
}

// The two sections of the trailer, gathered as finished comment lines, with counts that decide
// whether a section appears and feed the closing message.
struct Leftovers {
  std::wstring changed;
  std::wstring gone;
  size_t changedCount = 0;
  size_t goneCount = 0;
};

// One old record whose key matches no text any more.
void AddLeftover(const ProgramTexts& texts, const FileRecord& old, Leftovers& leftovers) {
  // The key has already failed to match, so the place from the old comment line is the only link
  // left: a text still there means its English changed, none means the text is gone.
  const ProgramText* now = TextAtPlace(texts, old.commentPlace);
  const std::wstring translation = L";   the old translation (line " + std::to_wstring(old.line) + L"): " +
                                   Quoted(old.value) + L"\r\n";
  if (now) {
    leftovers.changed += L"; " + old.commentPlace + L": the English was " + Quoted(old.commentEnglish) +
                         L" and is now " + Quoted(now->english) + L"\r\n" + translation;
    ++leftovers.changedCount;
    return;
  }
  // A record without a place is named by its key instead, and its English is then left out.
  const std::wstring place = old.commentPlace.empty() ? L"key " + old.key : old.commentPlace;
  const std::wstring english = old.commentPlace.empty() ? L"" : L", English " + Quoted(old.commentEnglish);
  leftovers.gone += L"; " + place + english + L"\r\n" + translation;
  ++leftovers.goneCount;
}

// A section with no records brings no heading, so with both counts at zero the trailer is empty.
std::wstring Trailer(const Leftovers& leftovers) {
  std::wstring trailer;
  if (leftovers.changedCount > 0)
    trailer += L"; ---- Texts whose English has changed: their records above are English again; translate them "
               L"anew.\r\n" + leftovers.changed;
  if (leftovers.goneCount > 0)
    trailer += L"; ---- Records of texts that the program no longer has (kept here for reference).\r\n" +
               leftovers.gone;
  return trailer;
}

}  // namespace

int RunUpdate(const Arguments& arguments) {
  if (arguments.positional.size() != 2) {
    PrintError(L"kvxlang: update needs the program (or library) and the old language file.\r\n");
    return kCannotRun;
  }
  KitModules modules;
  ProgramTexts texts;
  std::vector<FileRecord> records;
  std::wstring error;
  // Each step runs only if the one before it succeeded, so error comes from the first that failed.
  if (!OpenKitModules(arguments.positional[0], arguments.program, modules, error) ||
      !CollectProgramTexts(modules, texts, error) || !ReadFileRecords(arguments.positional[1], records, error)) {
    PrintError(L"kvxlang: " + error + L"\r\n");
    return kCannotRun;
  }
  // Points into records, which must not grow or be reordered from here on.
  std::map<std::wstring, const FileRecord*> byKey;
  Leftovers leftovers;
  for (const FileRecord& record : records) {
    // With duplicate keys emplace keeps the first record; a later one is neither carried over nor
    // listed as a leftover.
    if (FindText(texts, record.key)) byKey.emplace(record.key, &record);
    else AddLeftover(texts, record, leftovers);
  }
  size_t carried = 0;
  const std::wstring file = BuildLanguageFile(
      texts, L"made by kvxlang update from " + arguments.positional[1], [&](const ProgramText& text) {
        const auto old = byKey.find(text.key);
        // A text without an old record under its key, new or changed, gets its English value.
        if (old == byKey.end()) return EnglishValue(text);
        // Counted through the captured reference, so the total is final only once
        // BuildLanguageFile has returned.
        ++carried;
        return RecordValue{old->second->value, old->second->afterQuote};
      },
      Trailer(leftovers));
  const std::wstring path = arguments.output.empty() ? L"uninstall.lng" : arguments.output;
  // The third argument is true only when the user named the output.
  if (!WriteLanguageFile(path, file, !arguments.output.empty(), error)) {
    PrintError(L"kvxlang: " + error + L"\r\n");
    return kCannotRun;
  }
  PrintOut(L"Wrote " + path + L": " + std::to_wstring(carried) + L" records carried over, " +
           std::to_wstring(leftovers.changedCount) + L" texts whose English changed and " +
           std::to_wstring(leftovers.goneCount) + L" records of texts that are gone listed at its end.\r\n");
  return 0;
}
