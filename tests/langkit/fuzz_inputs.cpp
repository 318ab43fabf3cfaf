/*
 * Makes random test input for the language checker and for code that reads program files. LoadBase
 * splits the German example into lines and records. PlantDefects puts known defects into a copy of
 * it and notes, for each, the report code and the tag of the line it belongs to; once all lines
 * are in place, Encode gives the bytes and LineOfTag turns tags into line numbers. DamageAtRandom
 * and DamageProgram break bytes instead and predict no findings. Chance comes from the Random
 * passed in, so adding or moving a draw changes the cases that follow.
 */
#include "tests/langkit/fuzz_inputs.h"

#include <windows.h>

#include <cwctype>
#include <functional>

#include "tests/langkit/kit_support.h"
#include "tests/langkit/program_image.h"

namespace kittest {

namespace {

constexpr wchar_t kMarkerLine[] = L"***messages***";
// This is 256 * 8176 = 2,093,056 bytes, the distance within which the marker has to begin.
// PlantDefects uses it to push the marker out of reach.
constexpr int64_t kReach = 256 * (8192 - 16);

// Takes small letters only: a8604cfa= passes and A8604CFA= does not. Nine characters are enough,
// so the caller has to check for itself what follows the equals sign.
bool IsHexKey(const std::wstring& line) {
  if (line.size() < 9 || line[8] != L'=') return false;
  for (int i = 0; i < 8; ++i)
    if (!((line[i] >= L'0' && line[i] <= L'9') || (line[i] >= L'a' && line[i] <= L'f'))) return false;
  return true;
}

std::wstring Unescaped(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && std::wcschr(L"\"\\nrt", text[i + 1])) {
      // Steps over the escaped character, so that a doubled backslash followed by n gives a
      // backslash and an n, not a line break.
      ++i;
      out += text[i] == L'n' ? L'\n' : text[i] == L'r' ? L'\r' : text[i] == L't' ? L'\t' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// The positions of the characters after single ampersands.
std::vector<size_t> Keys(const std::wstring& text) {
  // A doubled ampersand is a literal one and marks no key: "A && &B" gives just position 6, the B.
  // An ampersand at the end has nothing after it and is not counted.
  std::vector<size_t> keys;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] != L'&') keys.push_back(i + 1);
    // Skips the partner as well, so in "&&&B" the first two form a pair and the third marks the B.
    ++i;
  }
  return keys;
}

// A missing marker also gives 0, which looks like the first line. Callers therefore need a case
// whose marker is intact; PlantDefects returns before any defect runs when it has removed the
// marker.
size_t MarkerIndex(const LanguageCase& c) {
  for (size_t i = 0; i < c.lines.size(); ++i)
    if (c.lines[i].text == kMarkerLine) return i;
  return 0;
}

// Finds the first line with the key, which stays the original because the copies that defects
// insert go below it. The key must be in the case, since 0 is also the answer when nothing is
// found.
size_t RecordIndex(const LanguageCase& c, const std::wstring& key) {
  for (size_t i = 0; i < c.lines.size(); ++i)
    if (c.lines[i].text.compare(0, 9, key + L"=") == 0) return i;
  return 0;
}

// Later insertions move the line to another index, but its tag goes with it. Expectations are
// therefore tied to the returned tag and not to a position.
int Insert(LanguageCase& c, size_t at, const std::wstring& text) {
  Line line;
  line.text = text;
  line.tag = c.nextTag++;
  c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return line.tag;
}

// Gives an insert position from just below the marker to the very end. With 10 lines and the
// marker at index 3, Below(7) adds 0 to 6, so the result is 4 to 10, where 10 appends.
size_t AfterMarker(Random& r, const LanguageCase& c) {
  const size_t marker = MarkerIndex(c);
  return marker + 1 + r.Below(c.lines.size() - marker);
}

// Records one finding the report must contain. The tag is turned into a line number only later, by
// LineOfTag.
void Expect(LanguageCase& c, bool error, const wchar_t* code, int tag) { c.expected.push_back({error, code, tag}); }

// Draws again until the key differs from those of the base, so that a record with this key is
// stale for certain.
std::wstring RandomKey(Random& r, const Base& base) {
  for (;;) {
    wchar_t key[9];
    for (int i = 0; i < 8; ++i) key[i] = L"0123456789abcdef"[r.Below(16)];
    key[8] = 0;
    bool known = false;
    for (const BaseRecord& record : base.records) known = known || record.key == key;
    if (!known) return key;
  }
}

// The records a defect may change: not yet changed, and as the condition wants.
std::vector<const BaseRecord*> Candidates(const Base& base, const LanguageCase& c,
                                          const std::function<bool(const BaseRecord&)>& fits) {
  // The set of touched names keeps defects apart: a record changed twice could lose the fault that
  // an earlier expectation counts on. The pointers refer into base.records, so the base must not
  // change while they are in use.
  std::vector<const BaseRecord*> found;
  for (const BaseRecord& record : base.records)
    if (!c.touched.count(record.key) && fits(record)) found.push_back(&record);
  return found;
}

// Null means that no record fits. The defect then returns false, and PlantDefects draws another
// one.
const BaseRecord* Pick(Random& r, const std::vector<const BaseRecord*>& from) {
  return from.empty() ? nullptr : from[r.Below(from.size())];
}

// The place comes from the comment line above the record. Size and direction records have none,
// which is how the defects tell them from texts.
bool IsText(const BaseRecord& b) { return !b.place.empty(); }
bool IsMessage(const BaseRecord& b) { return b.place.compare(0, 8, L"message ") == 0; }
bool IsFormat(const BaseRecord& b) { return IsMessage(b) && b.english.find(L"%s") != std::wstring::npos; }
// Asks for exactly one key in both languages, so that taking it away, doubling it or moving it is
// the only difference the checker can find. The value is unescaped first because it is kept as
// written in the file, while the English text is already plain.
bool HasOneKey(const BaseRecord& b) {
  return IsText(b) && !IsMessage(b) && Keys(b.english).size() == 1 && Keys(Unescaped(b.value)).size() == 1;
}

// The line of the record with a new value (escaped as written).
int Rewrite(LanguageCase& c, const BaseRecord& b, const std::wstring& value) {
  // The text after the closing quote is kept, and the line gets a fresh tag for the expectation.
  // Marking the key as touched closes the record to later defects. The value has to be escaped
  // already, which lets UnknownEscape write a bad escape through here.
  Line& line = c.lines[RecordIndex(c, b.key)];
  line.text = b.key + L"=\"" + value + L"\"" + b.after;
  line.tag = c.nextTag++;
  c.touched.insert(b.key);
  return line.tag;
}

// A letter of the escaped value that is plain text: not an access key, an escape or a placeholder.
std::vector<size_t> PlainLetters(const std::wstring& value) {
  // Only ASCII letters count, and the positions refer to the escaped value. In \n&Alle %s the n,
  // the A and the s are left out for the character before them, which leaves l, l and e at 4, 5
  // and 6.
  std::vector<size_t> letters;
  for (size_t i = 0; i < value.size(); ++i)
    if (std::iswalpha(value[i]) && value[i] < 0x80 && (i == 0 || !std::wcschr(L"&\\%", value[i - 1])))
      letters.push_back(i);
  return letters;
}

using Defect = bool (*)(Random&, const Base&, LanguageCase&);

bool StaleRecord(Random& r, const Base& base, LanguageCase& c) {
  Expect(c, true, L"stale-key", Insert(c, AfterMarker(r, c), RandomKey(r, base) + L"=\"Veraltet\""));
  return true;
}

// A second record with the same words is a warning only, and layoutSafe stays as it was because
// both copies show the same text. The copy goes below the original, and the warning is expected on
// the copy.
bool RepeatedRecord(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord&) { return true; }));
  if (!b) return false;
  const size_t at = RecordIndex(c, b->key);
  const std::wstring text = c.lines[at].text;
  c.touched.insert(b->key);
  Expect(c, false, L"repeated-record", Insert(c, at + 1 + r.Below(c.lines.size() - at), text));
  return true;
}

// Two records with one key but different words are an error, expected on the later one. Changing a
// single plain letter keeps length, escapes, placeholders and access key as they were, so no other
// finding comes along.
bool OneKeyTwoTexts(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord& b) { return IsText(b) && !PlainLetters(b.value).empty(); }));
  if (!b) return false;
  std::wstring value = b->value;
  const std::vector<size_t> letters = PlainLetters(value);
  const size_t at = letters[r.Below(letters.size())];
  // The new letter has to differ from the old: "Alle" may become "Axle", but an x becomes a y,
  // since replacing it with x would leave a mere repetition.
  value[at] = value[at] == L'x' ? L'y' : value[at] == L'X' ? L'Y' : std::iswupper(value[at]) ? L'X' : L'x';
  const size_t original = RecordIndex(c, b->key);
  c.touched.insert(b->key);
  c.layoutSafe = false;  // the program may show either
  Expect(c, true, L"duplicate-key",
         Insert(c, original + 1 + r.Below(c.lines.size() - original), b->key + L"=\"" + value + L"\"" + b->after));
  return true;
}

// The key needs at least one letter, because a key of digits looks the same in capitals. The
// original record stays in the file and only the copy has its first eight characters raised, so
// the text itself is still available.
bool UpperCaseKey(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord& b) {
    return b.key.find_first_of(L"abcdef") != std::wstring::npos;
  }));
  if (!b) return false;
  std::wstring text = c.lines[RecordIndex(c, b->key)].text;
  for (int i = 0; i < 8; ++i) text[i] = static_cast<wchar_t>(std::towupper(text[i]));
  c.touched.insert(b->key);
  Expect(c, true, L"upper-case-key", Insert(c, AfterMarker(r, c), text));
  return true;
}

// None of these lines has the form of a key or begins with the semicolon of a comment. The number
// given to Below must match the length of the list.
bool StrayLine(Random& r, const Base&, LanguageCase& c) {
  const wchar_t* const lines[] = {L"Name=Deutsch", L"Sprache = Deutsch", L"[messages]", L"Version 2", L"#comment"};
  Expect(c, false, L"not-a-record", Insert(c, AfterMarker(r, c), lines[r.Below(5)]));
  return true;
}

// Writes eight hex digits and nothing more. Though the key is unknown, the expected finding is the
// empty record and not a stale key.
bool EmptyRecord(Random& r, const Base& base, LanguageCase& c) {
  Expect(c, false, L"empty-record", Insert(c, AfterMarker(r, c), RandomKey(r, base)));
  return true;
}

// The letter q is not among the characters that may follow a backslash, so appending \q is enough
// to spoil an otherwise correct value.
bool UnknownEscape(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, IsText));
  if (!b) return false;
  c.layoutSafe = false;
  Expect(c, false, L"unknown-escape", Rewrite(c, *b, b->value + L"\\q"));
  return true;
}

// Both languages must have the placeholder, since one that the German text lacks could not be
// taken out. The first %s is removed, so the German text holds one fewer than before.
bool PlaceholderLost(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord& b) {
    return IsFormat(b) && b.value.find(L"%s") != std::wstring::npos;
  }));
  if (!b) return false;
  std::wstring value = b->value;
  value.erase(value.find(L"%s"), 2);
  Expect(c, true, L"placeholders", Rewrite(c, *b, value));
  return true;
}

bool PlaceholderAdded(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, IsFormat));
  if (!b) return false;
  Expect(c, true, L"placeholders", Rewrite(c, *b, b->value + L" (%s)"));
  return true;
}

// A format keeps a %s in front of the 600 letters; without it the missing placeholder would be
// reported too.
bool TooLong(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, IsMessage));
  if (!b) return false;
  Expect(c, false, L"too-long", Rewrite(c, *b, (IsFormat(*b) ? L"%s " : L"") + std::wstring(600, L'x')));
  return true;
}

// Among the records without a place, 50a17ae8 is the direction and the rest are treated as sizes.
// The values fail in different ways: 49 and 301 lie just outside the range of 50 to 300,
// 2147483648 is one more than a signed 32-bit number holds, and others have a wrong sign, shape or
// leading zero.
bool BadSize(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord& b) { return !IsText(b) && b.key != L"50a17ae8"; }));
  if (!b) return false;
  const wchar_t* const values[] = {L"120x100", L"49*100", L"301*100", L"abc", L"", L"100*", L"*100", L"2147483648*100",
                                   L"0100*100", L"-120*100", L"100*100*100"};
  c.layoutSafe = false;
  Expect(c, true, L"size-value", Rewrite(c, *b, values[r.Below(11)]));
  return true;
}

// The match is exact, so small letters or a single trailing blank already make the record wrong.
// Rewrite marks the key as touched, so this defect can be planted once in a case.
bool BadDirection(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [](const BaseRecord& b) { return b.key == L"50a17ae8"; }));
  if (!b) return false;
  const wchar_t* const values[] = {L"rtl", L"Rtl", L"ltr", L"LTR ", L"RTL2", L"R T L", L""};
  Expect(c, true, L"direction-value", Rewrite(c, *b, values[r.Below(7)]));
  return true;
}

// Access key defects: one a dialog, so that they never meet.
const BaseRecord* KeyedRecord(Random& r, const Base& base, LanguageCase& c) {
  // Marks the dialog as well as using the record, because a second change of keys in the same
  // dialog could clash with the first and bring an unexpected warning. The mark is set before the
  // caller changes a line and is not taken back, so conditions that do not need the record belong
  // before this call.
  const BaseRecord* b = Pick(r, Candidates(base, c, [&](const BaseRecord& b) { return HasOneKey(b) && !c.touched.count(b.dialog); }));
  if (b) {
    c.touched.insert(b->dialog);
    c.layoutSafe = false;
  }
  return b;
}

// Only the ampersand goes and the letter stays: "In den Explorer &einbinden" becomes "In den
// Explorer einbinden".
bool AccessKeyLost(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = KeyedRecord(r, base, c);
  if (!b) return false;
  std::wstring value = b->value;
  value.erase(value.find(L'&'), 1);
  Expect(c, false, L"access-key-lost", Rewrite(c, *b, value));
  return true;
}

// Adds a second ampersand inside the word, so "&Alle" may become "&A&lle". The letter that already
// is the key cannot be chosen, because PlainLetters leaves out what follows an ampersand.
bool AccessKeyTwice(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = KeyedRecord(r, base, c);
  if (!b) return false;
  std::wstring value = b->value;
  // after the access key: a second one before it would become the first
  std::vector<size_t> letters;
  for (size_t at : PlainLetters(value))
    if (at > value.find(L'&')) letters.push_back(at);
  if (letters.empty()) return false;
  value.insert(letters[r.Below(letters.size())], 1, L'&');
  Expect(c, false, L"access-key-twice", Rewrite(c, *b, value));
  return true;
}

bool AccessKeyGlyph(Random& r, const Base& base, LanguageCase& c) {
  // The glyphless letter may not exist in the single-byte code page, so this defect is kept to
  // UTF-16. A value of 0 means that no such letter was found.
  if (c.ansi || base.glyphless == 0) return false;
  const BaseRecord* b = KeyedRecord(r, base, c);
  if (!b) return false;
  std::wstring value = b->value;
  value[value.find(L'&') + 1] = base.glyphless;
  Expect(c, false, L"access-key-glyph", Rewrite(c, *b, value));
  return true;
}

// A second control takes the access key of another control of its dialog.
bool AccessKeyClash(Random& r, const Base& base, LanguageCase& c) {
  // Collects pairs in which b could take over the key of a: same dialog, one key each, neither
  // touched, and the letter of a occurs as a plain letter in b. A pair is entered once for each
  // such letter, so pairs with several are drawn more often.
  std::vector<std::pair<const BaseRecord*, const BaseRecord*>> pairs;
  for (const BaseRecord& a : base.records)
    for (const BaseRecord& b : base.records) {
      if (&a == &b || a.dialog != b.dialog || !HasOneKey(a) || !HasOneKey(b) || c.touched.count(a.key) ||
          c.touched.count(b.key) || c.touched.count(a.dialog))
        continue;
      const std::wstring aValue = Unescaped(a.value);
      // Access keys ignore case, so both sides are compared in capitals.
      const wchar_t key = static_cast<wchar_t>(std::towupper(aValue[Keys(aValue)[0]]));
      for (size_t at : PlainLetters(b.value))
        if (static_cast<wchar_t>(std::towupper(b.value[at])) == key) pairs.push_back({&a, &b});
    }
  if (pairs.empty()) return false;
  const auto pair = pairs[r.Below(pairs.size())];
  const BaseRecord& a = *pair.first;
  const BaseRecord& b = *pair.second;
  const std::wstring aValue = Unescaped(a.value);
  const wchar_t key = static_cast<wchar_t>(std::towupper(aValue[Keys(aValue)[0]]));
  std::wstring value = b.value;
  // Moves the key of b to the letter of a. With S as that letter, "S&ymbole" first becomes
  // "Symbole" and then "&Symbole". The plain letters are looked up again after the removal because
  // the positions have shifted.
  value.erase(value.find(L'&'), 1);
  for (size_t at : PlainLetters(value))
    if (static_cast<wchar_t>(std::towupper(value[at])) == key) {
      value.insert(at, 1, L'&');
      // One ampersand is enough. A second would bring the warning about two access keys, and the
      // remaining positions no longer fit the longer value.
      break;
    }
  // Rewrite marks only b, so a and the dialog have to be closed to later defects here.
  c.touched.insert(a.key);
  c.touched.insert(a.dialog);
  c.layoutSafe = false;
  const int bTag = Rewrite(c, b, value);
  // the warning names the later of the two controls, in the dialog's order (the file's)
  const bool bLater = RecordIndex(c, b.key) > RecordIndex(c, a.key);
  // When a stands below b, the warning belongs to the line of a, whose text has not changed. It
  // gets a tag of its own so that the expectation can point to it.
  if (!bLater) c.lines[RecordIndex(c, a.key)].tag = c.nextTag++;
  Expect(c, false, L"access-key-clash", bLater ? bTag : c.lines[RecordIndex(c, a.key)].tag);
  return true;
}

// Uses group boxes whose text has no ampersand at all, in a dialog whose access keys no earlier
// defect has changed.
bool AccessKeyAdded(Random& r, const Base& base, LanguageCase& c) {
  const BaseRecord* b = Pick(r, Candidates(base, c, [&](const BaseRecord& b) {
    return b.place.find(L", group box") != std::wstring::npos && b.value.find(L'&') == std::wstring::npos &&
           !c.touched.count(b.dialog);
  }));
  if (!b) return false;
  c.touched.insert(b->dialog);
  c.layoutSafe = false;
  // an ampersand before a blank: the space becomes the key, which no other control has
  std::wstring value = b->value;
  // The insertion goes before the first blank, so "Foo Bar" becomes "Foo & Bar", where the
  // ampersand is followed by the old blank. A single word gets " & Co" at its end.
  const size_t blank = value.find(L' ');
  if (blank == std::wstring::npos) value += L" & Co";
  else value.insert(blank, L" &");
  Expect(c, false, L"access-key-added", Rewrite(c, *b, value));
  return true;
}

// A stale record written in UTF-8 into a single-byte file.
bool Utf8Line(Random& r, const Base& base, LanguageCase& c) {
  // Only a single-byte file can hold such a line as a mistake, and the name utf8 in the touched
  // set limits it to one per case.
  if (!c.ansi || c.touched.count(L"utf8")) return false;
  c.touched.insert(L"utf8");
  const std::wstring key = RandomKey(r, base);
  const size_t at = AfterMarker(r, c);
  const int tag = Insert(c, at, key + L"=\"Gr\u00fc\u00dfe\"");
  // Encode writes these bytes in place of the text, while the text still serves for looking up the
  // line. The literal is split before the e because a hex escape takes in all hex digits that
  // follow, and \x9F would otherwise run on into it.
  c.lines[at].bytes = std::string(key.begin(), key.end()) + "=\"Gr\xC3\xBC\xC3\x9F" "e\"";
  // The same line earns two findings, an error for the unknown key and a warning for its encoding,
  // so both share one tag.
  Expect(c, true, L"stale-key", tag);
  Expect(c, false, L"misread-encoding", tag);
  return true;
}

// Adds a translator's comment, which must bring no finding. The number helps to tell notes apart,
// and the text is kept in notes so that it can be looked for afterwards.
void AddNote(Random& r, LanguageCase& c) {
  const wchar_t* const notes[] = {L"; Hans: pr\u00fcfen", L"; note: keep it short", L";", L"; TODO ask the team",
                                  L"; \u00dcbersetzt von Hans M."};
  std::wstring note = notes[r.Below(5)];
  if (note != L";") note += L" " + std::to_wstring(r.Below(1000));
  Insert(c, AfterMarker(r, c), note);
  c.notes.push_back(note);
}

// Names code page 1252 outright instead of asking for the system's own, so a case has the same
// bytes on every machine. An empty text is answered first because the conversion treats a length
// of zero as an error.
std::string Ansi(const std::wstring& text) {
  if (text.empty()) return "";
  const int n = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

LanguageCase FromBase(const Base& base) {
  LanguageCase c;
  for (const std::wstring& text : base.lines) {
    Line line;
    line.text = text;
    c.lines.push_back(line);
  }
  return c;
}

bool IsUtf16(const std::string& b) { return b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE'; }

// Encodes a fragment for insertion into a file of either form, without a byte-order mark or a
// terminating null.
std::string Units(const std::wstring& text, bool utf16) {
  if (!utf16) return Ansi(text);
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Where a damage may land: anywhere, or for UTF-16 on a unit's first byte.
size_t Offset(Random& r, const std::string& b, bool utf16) {
  // An insert position may also be the very end. For UTF-16 an odd position moves down by one, 7
  // to 6, so that the insertion does not split a unit.
  size_t at = r.Below(b.size() + 1);
  if (utf16 && at % 2) --at;
  return at;
}

// Applies one of 13 kinds of damage and adds its name to the description. Earlier rounds may have
// left nothing, so each kind has to cope with an empty buffer. When the spot it looks for is gone,
// the bytes stay as they are but the name is still added.
void Mutate(Random& r, std::string& b, bool utf16, std::wstring& description) {
  const wchar_t* const huge[] = {L"a", L"\\", L"&", L"%", L"\"", L" ", L"\t", L"\u00e4", L"*"};
  switch (r.Below(13)) {
    case 0: {
      const size_t flips = 1 + r.Below(20);
      for (size_t i = 0; i < flips && !b.empty(); ++i) b[r.Below(b.size())] = static_cast<char>(r.Below(256));
      description += L" bytes flipped;";
      break;
    }
    case 1: {
      // The count may be odd. In a UTF-16 file that shifts the pairing of the bytes after the
      // insertion.
      std::string bytes(1 + r.Below(200), '\0');
      for (char& x : bytes) x = static_cast<char>(r.Below(256));
      b.insert(Offset(r, b, utf16), bytes);
      description += L" random bytes inserted;";
      break;
    }
    case 2: {
      // This position is not rounded, so a deletion may begin in the middle of a unit. A count
      // that reaches past the end is cut down by erase.
      const size_t at = r.Below(b.size() + 1);
      b.erase(at, r.Below(2000));
      description += L" a range deleted;";
      break;
    }
    case 3:
      b.resize(r.Below(b.size() + 1));
      description += L" cut short;";
      break;
    case 4: {
      const size_t at = r.Below(b.size() + 1);
      const std::string range = b.substr(at, r.Below(5000));
      b.insert(Offset(r, b, utf16), range);
      description += L" a range doubled;";
      break;
    }
    case 5: {
      // Between 100,000 and 599,999 copies of one character, chosen among those with a meaning in
      // the format and some plain ones. In UTF-16 the line takes twice as many bytes.
      const std::wstring line = L"\r\n" + std::wstring(100000 + r.Below(500000), huge[r.Below(9)][0]) + L"\r\n";
      b.insert(Offset(r, b, utf16), Units(line, utf16));
      description += L" a huge line;";
      break;
    }
    case 6: {
      std::wstring lines;
      const size_t count = 5000 + r.Below(25000);
      // The keys run from 0a to 6a and repeat. They are two characters long instead of eight, so
      // the lines resemble records without having a proper key.
      for (size_t i = 0; i < count; ++i) lines += std::to_wstring(i % 7) + L"a=\"v\"\r\n";
      b.insert(Offset(r, b, utf16), Units(lines, utf16));
      description += L" many lines;";
      break;
    }
    case 7:
      b.insert(Offset(r, b, utf16), std::string(utf16 ? 2 : 1, '\0'));
      description += L" a null character;";
      break;
    case 8:
      // The bytes are D800 or DC00 with the low byte first, half of a pair without its partner.
      // The length is given because the zero at the front would otherwise end the string at once.
      b.insert(Offset(r, b, utf16), r.Chance(50) ? std::string("\x00\xD8", 2) : std::string("\x00\xDC", 2));
      description += L" half a surrogate pair;";
      break;
    case 9: {
      const wchar_t* const values[] = {L"2147483648*100", L"99999999999999999999*99999999999999999999", L"-1*-1",
                                       L"100*2147483647", L"4294967295*4294967295", L"0*0", L"1*1", L"999*999"};
      const std::string key = Units(L"9b889d24=\"", utf16);
      const size_t at = b.find(key);
      if (at != std::string::npos) {
        // Replaces just what stands between the quotes. If the closing quote is gone, nothing is
        // removed and the numbers are inserted after the opening one.
        const size_t end = b.find(Units(L"\"", utf16), at + key.size());
        b.replace(at + key.size(), end == std::string::npos ? 0 : end - at - key.size(), Units(values[r.Below(8)], utf16));
      }
      description += L" an enormous size record;";
      break;
    }
    case 10: {
      const char* const marks[] = {"\xFE\xFF", "\xEF\xBB\xBF", "", "\xFF\xFE"};
      // Measures the mark the file has now, 2 bytes for UTF-16, 3 for UTF-8 or none, so that it is
      // replaced and not doubled. The text behind it keeps its form, so mark and text may then
      // disagree.
      const size_t old = IsUtf16(b) ? 2 : (b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
      b.replace(0, old, marks[r.Below(4)]);
      description += L" another byte-order mark;";
      break;
    }
    case 11: {
      // Half of the time the second marker is written in the form the file does not use. It may
      // land before the real one as well as after it.
      const bool otherForm = r.Chance(50);
      b.insert(Offset(r, b, utf16), Units(L"\r\n***messages***\r\n", otherForm ? !utf16 : utf16));
      description += L" a second marker;";
      break;
    }
    default: {
      // A single byte in front moves a UTF-16 marker to an odd offset, where reading by whole
      // units no longer sees it.
      const size_t marker = b.find(Units(kMarkerLine, utf16));
      if (marker != std::string::npos) b.insert(marker, 1, 'x');
      description += L" the marker shifted by a byte;";
      break;
    }
  }
}

// Mostly values at the edges of 8, 16 and 32 bits, along with the file's size and its two
// neighbours, which test comparisons that are off by one. The last entry is a random number.
uint32_t Special(Random& r, size_t size) {
  const uint32_t values[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u,
                             static_cast<uint32_t>(size), static_cast<uint32_t>(size - 1),
                             static_cast<uint32_t>(size + 1), static_cast<uint32_t>(r.Next())};
  return values[r.Below(13)];
}

// The offsets of every field of the resource directory: counts, entries, names, data entries.
std::vector<std::pair<size_t, int>> TreeFields(const ProgramImage& p) {
  // Walks the resource tree of the PE format level by level: types, names, languages. The list of
  // directories grows while the loop runs, so offset and level are copied out before anything is
  // appended.
  std::vector<std::pair<size_t, int>> fields;  // offset, width
  const size_t root = p.ResourceStart();
  if (root == 0) return fields;
  std::vector<std::pair<size_t, int>> directories = {{root, 0}};
  // An earlier damage may have made the tree point back at itself or claim thousands of entries.
  // The limits of 2000 directories and 200 entries each make the walk end even then.
  for (size_t d = 0; d < directories.size() && d < 2000; ++d) {
    const size_t at = directories[d].first;
    const int level = directories[d].second;
    fields.push_back({at + 12, 2});
    fields.push_back({at + 14, 2});
    // The two counts are of named entries and of entries with a number. The entries follow the
    // 16-byte header at 8 bytes each, so entry 2 begins at 32.
    const size_t count = static_cast<size_t>(p.Word(at + 12)) + p.Word(at + 14);
    for (size_t i = 0; i < count && i < 200; ++i) {
      const size_t entry = at + 16 + 8 * i;
      fields.push_back({entry, 4});
      fields.push_back({entry + 4, 4});
      const uint32_t name = p.Dword(entry);
      // A set top bit means that the entry is known by a string, and the rest is its offset from
      // the root. The two bytes there are the string's length.
      if (name & 0x80000000u) fields.push_back({root + (name & 0x7FFFFFFFu), 2});
      const uint32_t next = p.Dword(entry + 4);
      // Here the top bit means a further directory. Descending stops at the third level, where an
      // entry leads to the address and size of the data instead.
      if (level < 2 && (next & 0x80000000u)) directories.push_back({root + (next & 0x7FFFFFFFu), level + 1});
      if (level == 2) {
        fields.push_back({root + next, 4});
        fields.push_back({root + next + 4, 4});
      }
    }
  }
  return fields;
}

// A two-byte field takes the low half of the value, so 0x7FFFFFFF is written as 0xFFFF.
void DamageField(Random& r, ProgramImage& p, size_t offset, int width) {
  const uint32_t value = Special(r, p.bytes.size());
  if (width == 2) p.SetWord(offset, static_cast<uint16_t>(value));
  else p.SetDword(offset, value);
}

void DamageOnce(Random& r, ProgramImage& p, std::wstring& description) {
  // Looked up anew for each damage, since an earlier one may have changed the field that says
  // where the headers are.
  const size_t fileHeader = p.FileHeader();
  const size_t optional = fileHeader + 20;
  switch (r.Below(6)) {
    case 0: {
      // The offset of the PE header, counts and sizes in the headers, the address and size of the
      // resource directory, and one field of a 40-byte section header. The offsets 108 and 112 are
      // those of a 64-bit optional header. The section may also be one past the last.
      const std::pair<size_t, int> fields[] = {
          {0x3C, 4}, {fileHeader + 2, 2}, {fileHeader + 16, 2}, {fileHeader + 18, 2}, {optional, 2},
          {optional + 108, 4}, {optional + 112 + 16, 4}, {optional + 112 + 20, 4},
          {p.SectionTable() + 40 * r.Below(p.Word(fileHeader + 2) + 1) + 8 + 4 * r.Below(7), 4}};
      const auto& field = fields[r.Below(9)];
      DamageField(r, p, field.first, field.second);
      description += L" a header field;";
      break;
    }
    case 1: {
      const std::vector<std::pair<size_t, int>> fields = TreeFields(p);
      if (!fields.empty()) {
        const auto& field = fields[r.Below(fields.size())];
        DamageField(r, p, field.first, field.second);
      }
      description += L" a field of the resource directory;";
      break;
    }
    case 2: {
      const size_t start = p.ResourceStart();
      const size_t flips = 1 + r.Below(50);
      // The check of start comes first because 0 means that no resources were found, and a start
      // beyond the end would leave no range to draw from.
      for (size_t i = 0; i < flips && start && start < p.bytes.size(); ++i)
        p.bytes[start + r.Below(p.bytes.size() - start)] = static_cast<char>(r.Below(256));
      description += L" bytes of the resources flipped;";
      break;
    }
    case 3: {
      const char* const dialogs[] = {"SETUPDLG", "SETUPCONTEXTITEMS", "DONEDLG"};
      const char* name = dialogs[r.Below(3)];
      const size_t data = p.DialogData(name);
      const size_t size = p.DialogSize(name);
      const size_t flips = 1 + r.Below(10);
      // Size and position come from fields that may already be damaged, so the template must lie
      // inside the file before a byte of it is changed.
      for (size_t i = 0; i < flips && data && size && data + size <= p.bytes.size(); ++i)
        p.bytes[data + r.Below(size)] = static_cast<char>(r.Below(256));
      description += L" bytes of a dialog template flipped;";
      break;
    }
    case 4: {
      // Half of the cuts fall behind the start of the resources, which leaves the headers whole
      // and the resources incomplete. The others may fall anywhere.
      const size_t start = r.Chance(50) ? p.ResourceStart() : 0;
      if (start < p.bytes.size()) p.bytes.resize(start + r.Below(p.bytes.size() - start));
      description += L" cut short;";
      break;
    }
    default: {
      // Strings are stored in blocks of 16, numbered from 1. 5100 / 16 + 1 is 319, so the draw
      // covers blocks 319 to 322, which hold the strings 5088 to 5151.
      const size_t entry = p.StringEntry(static_cast<unsigned>(5100 / 16 + 1 + r.Below(4)));
      if (entry) DamageField(r, p, entry + 4 * r.Below(2), 4);
      description += L" a string table entry;";
      break;
    }
  }
}

}  // namespace

// Reads the example into lines and records, appending to the base, which should be empty at the
// start. The false result for 80 records or fewer catches an example that was not read properly.
bool LoadBase(const std::wstring& example, Base& base) {
  const std::wstring text = ReadLanguageText(example);
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    base.lines.push_back(text.substr(begin, end - begin));
    // A break at the very end adds no empty line. Encode writes a break after each line, so the
    // lines come out again as they went in.
    begin = end + 2;
  }
  bool section = false;
  for (size_t i = 0; i < base.lines.size(); ++i) {
    const std::wstring& line = base.lines[i];
    section = section || line == kMarkerLine;
    // A line of just nine characters is no problem here: reading one past the end of a string
    // gives a null, which is not a quote.
    if (!section || !IsHexKey(line) || line[9] != L'"') continue;
    BaseRecord record;
    record.key = line.substr(0, 8);
    const size_t last = line.rfind(L'"');
    record.value = line.substr(10, last - 10);
    record.after = line.substr(last + 1);
    // There is a line above, because records count only below the marker. The comment has to stand
    // directly over its record to be found.
    const std::wstring& comment = base.lines[i - 1];
    const size_t colon = comment.find(L": \"");
    if (colon != std::wstring::npos && comment.compare(0, 2, L"; ") == 0) {
      // From ; SETUPDLG, button 2: "Cancel" this takes the place "SETUPDLG, button 2", then the
      // English text "Cancel" and the dialog "SETUPDLG". A remark in parentheses after the place
      // is dropped. Messages get no dialog, which keeps them out of the access key defects.
      record.place = comment.substr(2, colon - 2);
      const size_t description = record.place.find(L" (");
      if (description != std::wstring::npos) record.place.erase(description);
      record.english = Unescaped(comment.substr(colon + 3, comment.rfind(L'"') - colon - 3));
      if (!IsMessage(record)) record.dialog = record.place.substr(0, record.place.find(L", "));
    }
    base.records.push_back(record);
  }
  base.glyphless = GlyphlessLetter();
  return base.records.size() > 80;
}

std::string Encode(const LanguageCase& c) {
  // Damaged bytes are given out as they are. A case that is not exact returns them even when there
  // are none, so its lines are not encoded.
  if (!c.damaged.empty() || !c.exact) return c.damaged;
  std::string bytes = c.ansi ? "" : "\xFF\xFE";
  for (const Line& line : c.lines) {
    if (c.ansi) bytes += line.bytes.empty() ? Ansi(line.text) : line.bytes;
    else bytes += Units(line.text, true);
    // The UTF-16 break contains null bytes, so its length has to be given.
    bytes += c.ansi ? "\r\n" : std::string("\r\0\n\0", 4);
  }
  return bytes;
}

// Counts from 1, as the report does; 0 stands for the whole file and -1 for a tag that no line
// carries. The marker is found by its text because it has no tag of its own. Ask only after the
// last insertion, since each one may move the lines below it.
int LineOfTag(const LanguageCase& c, int tag) {
  if (tag == kWholeFile) return 0;
  for (size_t i = 0; i < c.lines.size(); ++i)
    if (tag == kMarkerTag ? c.lines[i].text == kMarkerLine : c.lines[i].tag == tag) return static_cast<int>(i) + 1;
  return -1;
}

// Gives an upper limit, not the exact number: a break of two characters counts twice, so "a\r\nb"
// gives 3. It works on bytes and so needs no knowledge of the encoding.
int LineCount(const std::string& bytes, bool) {
  int breaks = 0;
  for (char b : bytes) breaks += b == '\r' || b == '\n';
  return breaks + 1;
}

// Builds a case whose findings are known in advance. About one in five is single-byte, and 4 in
// 100 have a marker the program cannot find; those get that single expectation, as further defects
// would go unread.
LanguageCase PlantDefects(Random& r, const Base& base) {
  LanguageCase c = FromBase(base);
  c.ansi = r.Chance(20);
  c.description = c.ansi ? L"the German example in the ANSI code page:" : L"the German example:";
  // the marker gone, or beyond the search: nothing else is read
  if (r.Chance(4)) {
    const bool beyond = r.Chance(30);
    if (beyond) {
      const size_t lineBytes = c.ansi ? 102 : 204;
      // A filler line has 100 characters and a break, so 102 or 204 bytes. For UTF-16, 2,093,056 /
      // 204 gives 10260, and one more line makes 2,093,244 bytes, just past the reach. The random
      // extra varies the distance.
      const size_t count = static_cast<size_t>(kReach) / lineBytes + 1 + r.Below(200);
      std::vector<Line> filler(count);
      for (Line& line : filler) line.text = L";" + std::wstring(99, L'x');
      c.lines.insert(c.lines.begin(), filler.begin(), filler.end());
      Expect(c, true, L"marker-beyond-search", kMarkerTag);
    } else {
      c.lines[MarkerIndex(c)].text = L"**messages**";
      Expect(c, true, L"no-marker", kWholeFile);
    }
    c.description += beyond ? L" the marker beyond the search" : L" no marker";
    return c;
  }
  // A new defect needs one row here and a function that returns false, without an expectation,
  // when it finds nothing to change.
  const struct {
    Defect plant;
    const wchar_t* name;
  } catalogue[] = {
      {StaleRecord, L"stale record"}, {RepeatedRecord, L"repeated record"}, {OneKeyTwoTexts, L"one key, two texts"},
      {UpperCaseKey, L"key in capitals"}, {StrayLine, L"stray line"}, {EmptyRecord, L"key without text"},
      {UnknownEscape, L"unknown escape"}, {PlaceholderLost, L"placeholder lost"},
      {PlaceholderAdded, L"placeholder added"}, {TooLong, L"text too long"}, {BadSize, L"bad size record"},
      {BadDirection, L"bad direction record"}, {AccessKeyLost, L"access key lost"},
      {AccessKeyTwice, L"two access keys"}, {AccessKeyGlyph, L"access key without a glyph"},
      {AccessKeyClash, L"one access key for two controls"}, {AccessKeyAdded, L"access key added"},
      {Utf8Line, L"a line in UTF-8"},
  };
  const size_t count = 1 + r.Below(4);
  // Some draws cannot succeed, such as the UTF-8 line in a UTF-16 file, so failures are simply
  // drawn again. The limit of 50 attempts ends the loop even if nothing fits, and the case then
  // has fewer defects than drawn.
  for (size_t planted = 0, attempt = 0; planted < count && attempt < 50; ++attempt) {
    const auto& defect = catalogue[r.Below(sizeof catalogue / sizeof catalogue[0])];
    if (!defect.plant(r, base, c)) continue;
    c.description += std::wstring(L" ") + defect.name + L";";
    ++planted;
  }
  for (size_t notes = r.Below(4); notes > 0; --notes) AddNote(r, c);
  return c;
}

// Clears exact, as no finding can be predicted for damaged bytes. The start is the German example
// or, in about 30 of 100 cases, the other file if one is given.
LanguageCase DamageAtRandom(Random& r, const Base& base, const std::string& otherFile) {
  LanguageCase c = FromBase(base);
  c.exact = false;
  c.ansi = r.Chance(20);
  const bool other = !otherFile.empty() && r.Chance(30);
  c.description = other ? L"another of the kit's files, damaged:" : c.ansi ? L"the German example in ANSI, damaged:"
                                                                          : L"the German example, damaged:";
  c.damaged = other ? otherFile : [&] {
    LanguageCase clean = c;
    // The copy must be exact for a moment: with the flag cleared, Encode would hand back the
    // damaged bytes, which are still empty at this point.
    clean.exact = true;
    return Encode(clean);
  }();
  // Taken from the bytes, since the other file may have either form, and only once, because a
  // mutation may replace the mark while the text keeps its form.
  const bool utf16 = IsUtf16(c.damaged);
  for (size_t mutations = 1 + r.Below(5); mutations > 0; --mutations) Mutate(r, c.damaged, utf16, c.description);
  // Cuts and deletions can remove everything; a single blank keeps the damaged bytes from being
  // empty.
  if (c.damaged.empty()) c.damaged = " ";
  return c;
}

// Of 20 draws, 2 name a file of the system and carry no bytes, 2 give random bytes, and the other
// 16 damage the real program.
ModuleCase DamageProgram(Random& r, const std::string& program) {
  ModuleCase m;
  const size_t kind = r.Below(20);
  if (kind < 2) {
    const wchar_t* const files[] = {L"notepad.exe", L"regedit.exe", L"winecfg.exe", L"comctl32.dll", L"user32.dll",
                                    L"shell32.dll", L"riched20.dll", L"kernel32.dll"};
    m.systemFile = files[r.Below(8)];
    m.library = m.systemFile.find(L".dll") != std::wstring::npos;
    m.description = L"the system's " + m.systemFile;
    return m;
  }
  if (kind < 4) {
    // The upper limit is drawn first, so that half of these files are shorter than 200 bytes,
    // where even the headers may be incomplete.
    m.bytes.resize(r.Below(r.Chance(50) ? 200 : 100000));
    for (char& b : m.bytes) b = static_cast<char>(r.Below(256));
    if (r.Chance(70) && m.bytes.size() >= 2) m.bytes.replace(0, 2, "MZ");
    if (r.Chance(50) && m.bytes.size() >= 0x100) {
      // Points the header offset to 0x80 and puts the PE signature there, so a reader gets past
      // the first checks and meets random values in the headers. The size of 0x100 tested before
      // leaves room for both.
      m.bytes.replace(0x3C, 4, std::string("\x80\0\0\0", 4));
      m.bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    }
    m.description = L"random bytes";
    return m;
  }
  ProgramImage p;
  p.bytes = program;
  m.description = L"the program damaged:";
  // One to three damages build on each other: each looks for its fields in the image the previous
  // one left behind.
  for (size_t damages = 1 + r.Below(3); damages > 0; --damages) DamageOnce(r, p, m.description);
  m.bytes = p.bytes;
  return m;
}

}  // namespace kittest
