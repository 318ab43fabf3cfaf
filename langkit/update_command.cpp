// kvxlang update: a fresh template that carries every translation whose key still matches, with
// the translator's own comments where they stood, and keeps every old record it cannot carry
// as a comment at its end (";~ " and the line as it was, as msgmerge keeps obsolete entries):
// first the texts whose English has changed, with the old and the new English, then the records
// of texts that are gone. A later update reads those back, and carries a record again once its
// English is back.
#include <cwchar>
#include <map>
#include <set>

#include "core/path_string.h"
#include "langkit/commands.h"
#include "langkit/console.h"
#include "langkit/language_file_view.h"
#include "langkit/language_file_writer.h"
#include "langkit/text_checks.h"

namespace {

constexpr wchar_t kObsolete[] = L";~ ";
constexpr wchar_t kSectionHeading[] = L"; ---- ";
constexpr wchar_t kChangeNote[] = L": the English was \"";
constexpr wchar_t kMarker[] = L"***messages**";
constexpr size_t kProgramReadsUnits = 262144;  // 512 KB of UTF-16 from the marker on

std::wstring Quoted(const std::wstring& text) { return L"\"" + EscapeText(text) + L"\""; }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

const wchar_t* const kKindNames[] = {L"caption", L"group box", L"check box", L"option button", L"button", L"text",
                                     L"control", L"size"};

// The places the kit writes in its comment lines, today's and those of earlier kits:
// "message 5109", "SETUPDLG, check box 5122", "SETUPDLG, group box #2", "SETUPDLG, text".
bool IsKitPlace(const std::wstring& place) {
  if (StartsWith(place, L"message ")) return place.size() > 8 && place[8] >= L'0' && place[8] <= L'9';
  const size_t comma = place.find(L", ");
  if (comma == std::wstring::npos || comma == 0) return false;
  for (size_t i = 0; i < comma; ++i)
    if (!((place[i] >= L'A' && place[i] <= L'Z') || (place[i] >= L'0' && place[i] <= L'9') || place[i] == L'_'))
      return false;
  for (const wchar_t* kind : kKindNames)
    if (place.compare(comma + 2, std::wcslen(kind), kind) == 0) return true;
  return false;
}

// A line the kit itself wrote: a text's comment line, or the heading and notes of the old
// records at the end. They are written anew, never carried.
bool IsKitLine(const std::wstring& line) {
  if (StartsWith(line, kSectionHeading) || StartsWith(line, L"; text direction:")) return true;
  if (StartsWith(line, L"; ") && line.find(L", size in percent") != std::wstring::npos) return true;
  const std::wstring place = PlaceOfComment(line, nullptr);
  if (!place.empty()) return IsKitPlace(place);
  const size_t note = line.find(kChangeNote);
  return StartsWith(line, L"; ") && note != std::wstring::npos && IsKitPlace(line.substr(2, note - 2));
}

// One record of the old file with the lines that belong to it.
struct OldEntry {
  std::vector<std::wstring> notes;  // the translator's own lines above it, as written
  std::wstring kitComment;          // the kit's comment line above it
  std::wstring line;                // the record as written
  RecordLine record;
  bool obsolete = false;            // kept as a comment by an earlier update
};

struct OldFile {
  std::vector<std::wstring> header;
  std::vector<OldEntry> entries;
  std::vector<std::wstring> closing;
};

class OldFileReader {
 public:
  explicit OldFileReader(OldFile& file) : file_(file) {}

  void Take(const FileLine& line, bool unread) {
    const bool obsolete = StartsWith(line.text, kObsolete);
    // the translator's lines after the last record stay there, before the kept old records
    if (obsolete && !inObsolete_) Finish();
    inObsolete_ = obsolete;
    TakeText(line, obsolete ? line.text.substr(3) : line.text, obsolete || unread);
  }
  void Finish() {
    file_.closing.insert(file_.closing.end(), notes_.begin(), notes_.end());
    notes_.clear();
    kitComment_.clear();
  }

 private:
  void TakeText(const FileLine& line, const std::wstring& text, bool obsolete) {
    FileLine inner = line;
    inner.text = text;
    OldEntry entry;
    if (text.empty() || IsKitLine(text)) {
      if (PlaceOfComment(text, nullptr).empty()) return;
      kitComment_ = text;  // the comment of the record that follows
    } else if (text[0] != L';' && ParseRecordLine(inner, entry.record)) {
      entry.notes.swap(notes_);
      entry.kitComment.swap(kitComment_);
      entry.line = text;
      entry.obsolete = obsolete;
      file_.entries.push_back(entry);
    } else {
      notes_.push_back(text);
    }
  }

  OldFile& file_;
  std::vector<std::wstring> notes_;
  std::wstring kitComment_;
  bool inObsolete_ = false;
};

bool ReadOldFile(const std::wstring& path, OldFile& file, std::wstring& error) {
  LanguageFileView view;
  if (!ReadLanguageFileView(FullPath(path), view, error, true)) return false;
  if (view.form == SectionForm::None) {
    error = L"The file " + path + L" has no marker (***messages***) where the program looks for it; kvxlang check "
            L"tells why.";
    return false;
  }
  for (const std::wstring& line : view.headerLines)
    if (!IsKitLine(line) && !IsKitHeaderLine(line) && line.find(kMarker) == std::wstring::npos)
      file.header.push_back(line);
  OldFileReader reader(file);
  const int unread = view.unreadLines.empty() ? 0 : view.unreadLines.front().number;
  for (const FileLine& line : view.lines)
    if (unread == 0 || line.number < unread) reader.Take(line, false);
  // what the program never read is kept like the records an earlier update kept
  for (const FileLine& line : view.unreadLines) reader.Take(line, true);
  reader.Finish();
  return true;
}

// A kept line that is no comment but begins with a key would be read as a record: it becomes
// a comment (one that a later update keeps as it is).
std::wstring Harmless(const std::wstring& line) {
  if (!line.empty() && line[0] != L';' && LooksLikeKey(line, nullptr)) return L"; " + line;
  return line;
}

std::wstring ObsoleteLines(const OldEntry& entry, bool withNotes = true) {
  std::wstring lines;
  if (withNotes)
    for (const std::wstring& note : entry.notes) lines += kObsolete + note + L"\r\n";
  if (!entry.kitComment.empty()) lines += kObsolete + entry.kitComment + L"\r\n";
  return lines + kObsolete + entry.line + L"\r\n";
}

const ProgramText* TextAtPlace(const ProgramTexts& texts, const std::wstring& place) {
  if (place.empty()) return nullptr;
  for (const ProgramText& text : texts.texts)
    if (PlaceOfComment(CommentFor(text), nullptr) == place) return &text;
  return nullptr;
}

struct Merge {
  std::map<std::wstring, const OldEntry*> carried;  // key: the entry whose value the new file has
  // key: the notes of the old records of a text whose English has changed, which stay with it
  std::map<std::wstring, std::vector<std::wstring>> movedNotes;
  std::wstring changed;
  std::wstring unused;
  size_t changedCount = 0;
  size_t unusedCount = 0;
  size_t notes = 0;
};

// The translation of each text: its first live record, else one an earlier update kept (its
// English is back).
void ChooseCarried(const ProgramTexts& texts, const OldFile& old, Merge& merge) {
  for (bool obsolete : {false, true})
    for (const OldEntry& entry : old.entries)
      if (entry.obsolete == obsolete && FindText(texts, entry.record.key) && !merge.carried.count(entry.record.key))
        merge.carried[entry.record.key] = &entry;
}

// A value longer than any text the program shows is carried as far as the program shows it, and
// what follows its closing quotation mark (which the program ignores; "; same" and the like)
// only when it is short; such a record is also kept whole as a comment. The records then never
// reach beyond what the program reads.
constexpr size_t kLongestShown = kDialogTextCapacity - 1;
constexpr size_t kLongestAfterQuote = 255;

bool CarriedInPart(const OldEntry& entry) {
  return entry.record.value.size() > kLongestShown || entry.record.afterQuote.size() > kLongestAfterQuote;
}

std::wstring AsShown(const std::wstring& value) {
  if (value.size() <= kLongestShown) return value;
  size_t length = kLongestShown;
  if (value[length - 1] >= 0xD800 && value[length - 1] <= 0xDBFF) --length;  // never half a character
  return value.substr(0, length);
}

// What the new file's record of a carried entry holds.
RecordValue CarriedValue(const OldEntry& entry) {
  const RecordLine& record = entry.record;
  return RecordValue{AsShown(record.value), record.afterQuote.size() <= kLongestAfterQuote ? record.afterQuote : L""};
}

void KeepUncarried(const ProgramTexts& texts, OldFile& old, Merge& merge) {
  std::set<std::wstring> kept;  // key and value of every record the new file holds
  for (const auto& c : merge.carried) {
    const RecordValue carried = CarriedValue(*c.second);
    kept.insert(c.first + L"=" + carried.text + carried.afterQuote);
    if (!CarriedInPart(*c.second)) continue;
    kept.insert(c.first + L"=" + c.second->record.value + c.second->record.afterQuote);
    merge.unused += ObsoleteLines(*c.second, false);  // its notes stand above its record
    ++merge.unusedCount;
  }
  for (size_t i = 0; i < old.entries.size(); ++i) {
    OldEntry& entry = old.entries[i];
    if (merge.carried.count(entry.record.key) && merge.carried.at(entry.record.key) == &entry) continue;
    // the same record twice is kept once; the translator's lines above the second go on with
    // the next record
    if (!kept.insert(entry.record.key + L"=" + entry.record.value + entry.record.afterQuote).second) {
      std::vector<std::wstring>& next = i + 1 < old.entries.size() ? old.entries[i + 1].notes : old.closing;
      next.insert(next.begin(), entry.notes.begin(), entry.notes.end());
      entry.notes.clear();
      continue;
    }
    std::wstring english;
    const ProgramText* now =
        FindText(texts, entry.record.key) ? nullptr : TextAtPlace(texts, PlaceOfComment(entry.kitComment, &english));
    if (now) {
      merge.changed += L"; " + PlaceOfComment(entry.kitComment, nullptr) + kChangeNote + EscapeText(english) +
                       L"\" and is now " + Quoted(now->english) + L"\r\n" + ObsoleteLines(entry, false);
      std::vector<std::wstring>& moved = merge.movedNotes[now->key];
      moved.insert(moved.end(), entry.notes.begin(), entry.notes.end());
      ++merge.changedCount;
    } else {
      merge.unused += ObsoleteLines(entry);
      merge.notes += entry.notes.size();
      ++merge.unusedCount;
    }
  }
}

std::wstring Trailer(const Merge& merge) {
  std::wstring trailer;
  if (merge.changedCount > 0)
    trailer += std::wstring(kSectionHeading) +
               L"Texts whose English has changed: their records above are English again; translate them anew. "
               L"The old records, kept as comments:\r\n" + merge.changed;
  if (merge.unusedCount > 0)
    trailer += std::wstring(kSectionHeading) +
               L"Old records that match no text of the program any more (or repeat a key with another text, or "
               L"are longer than any text the program shows), kept as comments:\r\n" + merge.unused;
  return trailer;
}

// The translator's notes above the records they belong to (also when the English of a text has
// changed: they stay with its place), as long as the records stay within what the program
// reads; the notes that would push records beyond it go after the last record.
std::map<std::wstring, std::vector<std::wstring>> NotesAbove(const ProgramTexts& texts, const Merge& merge,
                                                             const ValueFor& valueFor, std::vector<std::wstring>& after) {
  size_t recordsEnd = 0;
  BuildLanguageFile(texts, L"", valueFor, nullptr, &recordsEnd);
  size_t room = recordsEnd < kProgramReadsUnits ? kProgramReadsUnits - recordsEnd : 0;
  std::map<std::wstring, std::vector<std::wstring>> above;
  for (const ProgramText& text : texts.texts) {
    std::vector<std::wstring> notes;
    const auto entry = merge.carried.find(text.key);
    if (entry != merge.carried.end()) notes = entry->second->notes;
    const auto moved = merge.movedNotes.find(text.key);
    if (moved != merge.movedNotes.end()) notes.insert(notes.end(), moved->second.begin(), moved->second.end());
    size_t size = 0;
    for (const std::wstring& note : notes) size += note.size() + 2;
    if (size == 0) continue;
    std::vector<std::wstring>& to = size <= room ? above[text.key] : after;
    if (size <= room) room -= size;
    for (const std::wstring& note : notes) to.push_back(Harmless(note));
  }
  return above;
}

std::wstring Counted(size_t count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

}  // namespace

int RunUpdate(const Arguments& arguments) {
  if (arguments.positional.size() != 2) {
    PrintError(L"kvxlang: update needs the program (or library) and the old language file.\r\n");
    return kCannotRun;
  }
  KitModules modules;
  ProgramTexts texts;
  OldFile old;
  std::wstring error;
  if (!OpenKitModules(arguments.positional[0], arguments.program, modules, error) ||
      !CollectProgramTexts(modules, texts, error) || !ReadOldFile(arguments.positional[1], old, error)) {
    PrintError(L"kvxlang: " + error + L"\r\n");
    return kCannotRun;
  }
  Merge merge;
  ChooseCarried(texts, old, merge);
  KeepUncarried(texts, old, merge);

  const ValueFor valueFor = [&](const ProgramText& text) {
    const auto entry = merge.carried.find(text.key);
    if (entry == merge.carried.end()) return EnglishValue(text);
    return CarriedValue(*entry->second);
  };
  CarriedLines carried;
  // the marker must stay where the program looks for it: what would push it beyond goes after
  // the records
  size_t headerBytes = 4096;  // the kit's own lines, and to spare
  for (size_t i = 0; i < old.header.size(); ++i) {
    headerBytes += 2 * (old.header[i].size() + 2);
    if (headerBytes > static_cast<size_t>(kMarkerReach) / 2) {
      old.closing.insert(old.closing.begin(), old.header.begin() + static_cast<std::ptrdiff_t>(i), old.header.end());
      old.header.resize(i);
      break;
    }
  }
  carried.header = old.header;
  const std::map<std::wstring, std::vector<std::wstring>> above = NotesAbove(texts, merge, valueFor, carried.closing);
  carried.above = [&](const ProgramText& text) {
    const auto notes = above.find(text.key);
    return notes == above.end() ? std::vector<std::wstring>() : notes->second;
  };
  for (const std::wstring& line : old.closing) carried.closing.push_back(Harmless(line));
  carried.trailer = Trailer(merge);
  for (const auto& notes : above) merge.notes += notes.second.size();
  merge.notes += old.header.size() + carried.closing.size();
  size_t recordsEnd = 0;
  const std::wstring file = BuildLanguageFile(
      texts, std::wstring(L"update from ") + NamePart(arguments.positional[1].c_str()), valueFor, &carried, &recordsEnd);
  // never happens: the notes above were measured to fit
  if (recordsEnd > kProgramReadsUnits) {
    PrintError(L"kvxlang: the records would reach beyond what the program reads. Nothing was written.\r\n");
    return kCannotRun;
  }
  const std::wstring path = arguments.output.empty() ? L"uninstall.lng" : arguments.output;
  if (!WriteLanguageFile(path, file, !arguments.output.empty(), error)) {
    PrintError(L"kvxlang: " + error + L"\r\n");
    return kCannotRun;
  }
  PrintOut(L"Wrote " + path + L": " + Counted(merge.carried.size(), L"record", L"records") + L" carried over, " +
           Counted(merge.changedCount, L"text", L"texts") + L" whose English changed and " +
           Counted(merge.unusedCount, L"old record", L"old records") + L" kept as comments at its end, " +
           Counted(merge.notes, L"line", L"lines") + L" of the translator's own kept.\r\n");
  return 0;
}
