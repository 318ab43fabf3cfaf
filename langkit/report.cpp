/*
 * Turns the findings, counts and layout results gathered in a Report into one of two strings,
 * plain text or JSON. Error and Warning append to one list and raise the counters from which the
 * totals and the exit code come. Both outputs take the findings through Sorted and describe a
 * dialog's layout through LayoutLine, so they agree on order and wording. The JSON is assembled by
 * hand from small helpers: JsonString quotes, JsonField, JsonObject and JsonList join pieces that
 * must already be valid JSON. Lines end in CR LF in both forms.
 */
#include "langkit/report.h"

#include <algorithm>
#include <cwchar>

#include "langkit/program_texts.h"

namespace {

std::wstring Percentages(int x, int y) { return std::to_wstring(x) + L"*" + std::to_wstring(y); }

// Only a count of 1 takes the singular: 0 gives the plural, as in "0 texts translated".
std::wstring Counted(int count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// As the file writes it: a text with a line break stays on its line of the report.
std::wstring Quoted(const std::wstring& text) { return L"\"" + EscapeText(text) + L"\""; }

// A JSON string: quotation marks, backslashes and control characters escaped.
std::wstring JsonString(const std::wstring& text) {
  std::wstring json = L"\"";
  for (wchar_t c : text) {
    switch (c) {
      case L'"': json += L"\\\""; break;
      case L'\\': json += L"\\\\"; break;
      case L'\n': json += L"\\n"; break;
      case L'\r': json += L"\\r"; break;
      case L'\t': json += L"\\t"; break;
      default:
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
          // a lone half of a surrogate pair cannot stand in UTF-8: escaped, it stays as it was
          wchar_t escaped[8];
          // An escape takes six characters and the terminating null, so 8 units are enough for a
          // value of at most four hex digits.
          std::swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + L"\"";
}

// The value goes in as it is, so a caller passes text through JsonString first; numbers, true,
// false, objects and lists need no quoting.
std::wstring JsonField(const wchar_t* name, const std::wstring& value) { return JsonString(name) + L": " + value; }

// The items must be finished JSON. Each stands on its own line behind indent, and the closing
// bracket two characters further left: with an indent of four spaces it is set at two. The indent
// must have at least two characters, or substr throws.
std::wstring JsonList(const std::vector<std::wstring>& items, const wchar_t* indent) {
  if (items.empty()) return L"[]";
  std::wstring list = L"[\r\n";
  for (size_t i = 0; i < items.size(); ++i) list += indent + items[i] + (i + 1 < items.size() ? L",\r\n" : L"\r\n");
  return list + std::wstring(indent).substr(2) + L"]";
}

// Joins finished fields on a single line, so that each finding or row takes one line of a list; no
// fields give "{}".
std::wstring JsonObject(const std::vector<std::wstring>& fields) {
  std::wstring object = L"{";
  for (size_t i = 0; i < fields.size(); ++i) object += (i ? L", " : L"") + fields[i];
  return object + L"}";
}

// A text that is right as in English counts as covered: 10 translated and 2 the same out of 15
// read "12 of 15". The last dialog is followed by a full stop, the others by a comma.
std::wstring CoverageLine(const std::vector<Coverage>& coverage) {
  std::wstring line = L"Coverage:";
  for (size_t i = 0; i < coverage.size(); ++i) {
    const Coverage& c = coverage[i];
    line += L" " + c.dialog + L" " + std::to_wstring(c.translated + c.same) + L" of " + std::to_wstring(c.total) +
            (i + 1 < coverage.size() ? L"," : L".");
  }
  return line + L"\r\n";
}

// As msgfmt --statistics counts a catalogue, per dialog and in all.
std::wstring StatisticsLines(const std::vector<Coverage>& coverage) {
  std::wstring lines = L"Statistics:\r\n";
  Coverage all;
  all.dialog = L"all";
  for (const Coverage& c : coverage) {
    all.translated += c.translated;
    all.same += c.same;
    all.english += c.english;
  }
  // The sum row goes into a copy, so the report's own coverage, which the JSON lists as well,
  // never gets an "all" entry. Its total stays 0, since these lines don't print it.
  std::vector<Coverage> rows = coverage;
  rows.push_back(all);
  for (const Coverage& c : rows)
    lines += L"  " + c.dialog + L": " + Counted(c.translated, L"text translated", L"texts translated") + L", " +
             std::to_wstring(c.english) + L" left in English, " + std::to_wstring(c.same) +
             L" right as in English (marked \"; same\", or a name).\r\n";
  return lines;
}

}  // namespace

std::wstring LayoutLine(const DialogLayout& l) {
  std::wstring line = l.dialog + L" at " + Percentages(l.x, l.y) + L": ";
  // This must be asked first: an unmeasured dialog may still have neededX at 0 and hopeless false,
  // which the next line would report as "every text fits".
  if (!l.measured) return line + L"not measured: the program cannot show the dialog at that size.";
  if (l.neededX == 0 && !l.hopeless) return line + L"every text fits.";
  if (l.neededX > 0) line += L"the smallest size record that fits its texts is " + Percentages(l.neededX, l.neededY);
  // Both can hold at once: a size is named for the texts that can be made to fit, and the rest are
  // mentioned after a semicolon.
  if (l.hopeless) line += l.neededX > 0 ? L"; some texts fit no size record" : L"some texts fit no size record";
  return line + L".";
}

// The finding and its counter change together; ExitCode looks at the counters alone, so a finding
// added without its count would not affect it.
void Report::Error(int line, const wchar_t* code, const std::wstring& sentence) {
  findings_.push_back({line, true, code, sentence});
  ++errors_;
}

void Report::Warning(int line, const wchar_t* code, const std::wstring& sentence) {
  findings_.push_back({line, false, code, sentence});
  ++warnings_;
}

std::vector<Finding> Report::Sorted() const {
  std::vector<Finding> sorted = findings_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return sorted;
}

std::wstring Report::Text(bool statistics) const {
  std::wstring text = L"Checking " + file + L" against " + program +
                      (messagesFrom.empty() ? L"" : L" with the messages of " + messagesFrom) + L"\r\n";
  text += L"Encoding: " + encoding + (markerLine > 0 ? L", marker on line " + std::to_wstring(markerLine) : L"") +
          L".\r\n";
  for (const Finding& finding : Sorted()) {
    text += finding.error ? L"error: " : L"warning: ";
    if (finding.line > 0) text += L"line " + std::to_wstring(finding.line) + L": ";
    text += finding.sentence + L"\r\n";
  }
  if (!untranslated.empty()) {
    text += L"Untranslated texts:\r\n";
    for (const UntranslatedText& u : untranslated)
      text += L"  " + (u.line > 0 ? L"line " + std::to_wstring(u.line) : std::wstring(L"no record")) + L": " +
              u.place + L", " + Quoted(u.english) + L"\r\n";
  }
  if (!coverage.empty()) text += CoverageLine(coverage);
  if (statistics && !coverage.empty()) text += StatisticsLines(coverage);
  // The flag decides, not the list: after a layout check without dialogs the heading still
  // appears.
  if (layoutChecked) {
    text += L"Layout at " + std::to_wstring(dpi) + L" DPI" +
            (mirrored ? L", mirrored for a right-to-left language" : L"") + L":\r\n";
    for (const DialogLayout& l : layout) text += L"  " + LayoutLine(l) + L"\r\n";
  }
  text += L"Result: " + std::to_wstring(errors_) + (errors_ == 1 ? L" error, " : L" errors, ") +
          std::to_wstring(warnings_) + (warnings_ == 1 ? L" warning." : L" warnings.") + L"\r\n";
  return text;
}

std::wstring Report::Json() const {
  std::vector<std::wstring> findings;
  for (const Finding& f : Sorted())
    findings.push_back(JsonObject({JsonField(L"file", JsonString(file)), JsonField(L"line", std::to_wstring(f.line)),
                                   JsonField(L"severity", JsonString(f.error ? L"error" : L"warning")),
                                   JsonField(L"code", JsonString(f.code)),
                                   JsonField(L"message", JsonString(f.sentence))}));
  std::vector<std::wstring> rows;
  for (const Coverage& c : coverage)
    rows.push_back(JsonObject({JsonField(L"dialog", JsonString(c.dialog)),
                               JsonField(L"total", std::to_wstring(c.total)),
                               JsonField(L"translated", std::to_wstring(c.translated)),
                               JsonField(L"same", std::to_wstring(c.same)),
                               JsonField(L"english", std::to_wstring(c.english))}));
  std::vector<std::wstring> left;
  for (const UntranslatedText& u : untranslated)
    left.push_back(JsonObject({JsonField(L"line", std::to_wstring(u.line)), JsonField(L"place", JsonString(u.place)),
                               JsonField(L"english", JsonString(u.english))}));
  // An empty "fits" alone does not mean that all texts fit: neededX is also 0 by default when
  // nothing was measured or no size helps. "measured" and "someFitNoSize" tell these cases apart.
  std::vector<std::wstring> dialogs;
  for (const DialogLayout& l : layout)
    dialogs.push_back(JsonObject({JsonField(L"dialog", JsonString(l.dialog)),
                                  JsonField(L"size", JsonString(Percentages(l.x, l.y))),
                                  JsonField(L"measured", l.measured ? L"true" : L"false"),
                                  JsonField(L"fits", JsonString(l.neededX > 0 ? Percentages(l.neededX, l.neededY) : L"")),
                                  JsonField(L"someFitNoSize", l.hopeless ? L"true" : L"false"),
                                  JsonField(L"summary", JsonString(LayoutLine(l)))}));
  std::wstring json = L"{\r\n";
  json += L"  " + JsonField(L"file", JsonString(file)) + L",\r\n";
  json += L"  " + JsonField(L"program", JsonString(program)) + L",\r\n";
  // The field always names a module, falling back to the program, whereas the text form leaves the
  // messages out when messagesFrom is empty.
  json += L"  " + JsonField(L"messagesFrom", JsonString(messagesFrom.empty() ? program : messagesFrom)) + L",\r\n";
  json += L"  " + JsonField(L"encoding", JsonString(encoding)) + L",\r\n";
  json += L"  " + JsonField(L"markerLine", std::to_wstring(markerLine)) + L",\r\n";
  json += L"  " + JsonField(L"findings", JsonList(findings, L"    ")) + L",\r\n";
  json += L"  " + JsonField(L"untranslated", JsonList(left, L"    ")) + L",\r\n";
  json += L"  " + JsonField(L"coverage", JsonList(rows, L"    ")) + L",\r\n";
  // Without a layout check the "layout" key is missing altogether, while empty findings,
  // untranslated texts and coverage are still written as [].
  if (layoutChecked) {
    json += L"  " + JsonField(L"layout", JsonObject({JsonField(L"dpi", std::to_wstring(dpi)),
                                                     JsonField(L"mirrored", mirrored ? L"true" : L"false"),
                                                     JsonField(L"dialogs", JsonList(dialogs, L"      "))})) +
            L",\r\n";
  }
  json += L"  " + JsonField(L"errors", std::to_wstring(errors_)) + L",\r\n";
  json += L"  " + JsonField(L"warnings", std::to_wstring(warnings_)) + L",\r\n";
  // The last field takes no comma. The fields after the optional layout are always written, so the
  // comma that ends it is never left dangling.
  json += L"  " + JsonField(L"exitCode", std::to_wstring(ExitCode())) + L"\r\n";
  return json + L"}\r\n";
}
