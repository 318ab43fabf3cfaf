/*
 * Creates each dialog hidden, reads its texts back from the windows, loads the messages, and
 * gathers it all in one flat list: the direction, then each dialog's size, caption and controls,
 * then the messages. Texts with the same key are merged into one entry whose places grow.
 * CommentFor writes an entry's comment line and PlaceOfComment takes such a line apart again, so a
 * change to the format of one needs the same change in the other.
 */
#include "langkit/program_texts.h"

#include <windows.h>

#include "langkit/dialog_walk.h"
#include "langkit/language_file_view.h"

namespace {

std::wstring KeyOf(TextKind kind, const wchar_t* context, const std::wstring& text) {
  wchar_t key[10];
  TranslationKey(kind, context, text.c_str(), key);
  return key;
}

// The pointer leads into the vector and is good only until the next push_back, so callers use it
// at once.
ProgramText* FindByKey(std::vector<ProgramText>& texts, const std::wstring& key) {
  for (ProgramText& text : texts)
    if (text.key == key) return &text;
  return nullptr;
}

// One record per key: a text that stands in several places of a dialog has one translation.
void AddDialogText(std::vector<ProgramText>& texts, const wchar_t* dialog, const std::wstring& place,
                   const std::wstring& english, TextNature nature) {
  const std::wstring key = KeyOf(DialogKind, dialog, english);
  if (ProgramText* known = FindByKey(texts, key)) {
    // The dialog's name is dropped from an added place: "SETUPDLG, check box 5101" followed by
    // "SETUPDLG, check box 5102" becomes "SETUPDLG, check box 5101, check box 5102".
    known->places += L", " + place.substr(place.find(L", ") + 2);
    // Prose outranks Name whichever comes first: a text that is a name in one place and prose in
    // another has to be translated.
    if (nature == TextNature::Prose) known->nature = nature;
    return;
  }
  ProgramText text;
  text.kind = RecordKind::DialogText;
  text.dialog = dialog;
  text.places = place;
  text.english = english;
  text.key = key;
  text.nature = nature;
  texts.push_back(text);
}

bool CollectDialog(HMODULE module, const DialogUse& use, std::vector<ProgramText>& texts, std::wstring& error) {
  // Looked up before the dialog is created, so that a missing template gets its own sentence
  // instead of a creation error.
  if (FindResourceW(module, use.name, RT_DIALOG) == nullptr) {
    error = std::wstring(L"The module has no dialog ") + use.name + L" (" + use.description + L").";
    return false;
  }
  HiddenDialog dialog(module, use.name, nullptr);
  if (dialog.get() == nullptr) {
    error = std::wstring(L"The dialog ") + use.name + L" cannot be created here (error " +
            std::to_wstring(GetLastError()) + L"); under Wine without a display, use Wine's null graphics driver, "
            L"as tools/kvxlang does.";
    return false;
  }
  // Added without a search for duplicates, as each dialog has one size record. Its English stays
  // empty because the record holds percentages.
  ProgramText size;
  size.kind = RecordKind::Size;
  size.dialog = use.name;
  size.places = std::wstring(use.name) + L", size";
  size.key = KeyOf(DialogKind, use.name, L"");
  texts.push_back(size);

  const std::wstring caption = WindowText(dialog.get());
  // The caption goes in before the controls, so its place leads the list when a control repeats
  // its text. It has no control id, hence the -1.
  if (!caption.empty())
    AddDialogText(texts, use.name, PlaceName(use.name, ControlKind::Caption, -1), caption, TextNature::Prose);
  for (HWND child : DialogChildren(dialog.get())) {
    const std::wstring english = WindowText(child);
    const int id = ControlId(child);
    if (english.empty() || IsReplacedControl(use.name, id)) continue;
    const TextNature nature = IsNameControl(use.name, id) ? TextNature::Name : TextNature::Prose;
    AddDialogText(texts, use.name, PlaceName(use.name, KindOf(child), id), english, nature);
  }
  return true;
}

bool CollectMessages(HMODULE module, std::vector<ProgramText>& texts, std::wstring& error) {
  for (size_t i = 0; i < kMessageUseCount; ++i) {
    const MessageUse& use = kMessageUses[i];
    wchar_t english[kMessageCapacity] = {};
    // the same buffer as the program's message ring: a longer string is cut there too
    if (LoadStringW(module, use.id, english, kMessageCapacity) <= 0) {
      error = L"The program has no message " + std::to_wstring(use.id) + L" (" + use.description + L").";
      return false;
    }
    const std::wstring key = KeyOf(MessageKind, nullptr, english);
    if (ProgramText* known = FindByKey(texts, key)) {
      // Only the number is added, so a shared entry reads "message 5109, 5110".
      known->places += L", " + std::to_wstring(use.id);
      continue;
    }
    ProgramText text;
    text.kind = RecordKind::Message;
    text.places = L"message " + std::to_wstring(use.id);
    text.english = english;
    text.key = key;
    // The reference is to the row in the static table, not to a local copy, so its address
    // outlives the loop.
    text.use = &use;
    text.nature = use.nature;
    text.capacity = use.capacity;
    texts.push_back(text);
  }
  return true;
}

}  // namespace

// The list is emptied first and filled step by step. After a failure it holds only what was
// collected up to then, so it is complete only when the result is true.
bool CollectProgramTexts(const KitModules& modules, ProgramTexts& texts, std::wstring& error) {
  texts.texts.clear();
  texts.libraryRtl = modules.libraryRtl;
  ProgramText direction;
  direction.kind = RecordKind::Direction;
  direction.places = L"text direction";
  direction.english = L"LTR";
  direction.key = KeyOf(DialogKind, L"LTR", L"LTR");
  texts.texts.push_back(direction);
  for (size_t i = 0; i < kDialogUseCount; ++i)
    if (!CollectDialog(modules.dialogs.get(), kDialogUses[i], texts.texts, error)) return false;
  return CollectMessages(modules.strings.get(), texts.texts, error);
}

// Null when no text has the key. The pointer is good as long as the list is not changed.
const ProgramText* FindText(const ProgramTexts& texts, const std::wstring& key) {
  for (const ProgramText& text : texts.texts)
    if (text.key == key) return &text;
  return nullptr;
}

// Keeps a text on one line and between its quotation marks. The backslash is doubled as well, so
// that C:\new is written C:\\new and is not read back as a line break.
std::wstring EscapeText(const std::wstring& text) {
  std::wstring escaped;
  for (wchar_t c : text) {
    switch (c) {
      case L'"': escaped += L"\\\""; break;
      case L'\\': escaped += L"\\\\"; break;
      case 10: escaped += L"\\n"; break;
      case 13: escaped += L"\\r"; break;
      case 9: escaped += L"\\t"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// A message entry must have its use set, since the description is read through it without a test.
// The other kinds leave it null.
std::wstring CommentFor(const ProgramText& text) {
  switch (text.kind) {
    case RecordKind::Direction:
      return L"; text direction: LTR, or RTL for a language written from right to left";
    case RecordKind::Size:
      return L"; " + text.places + L" in percent, width*height (50 to 300 each)";
    case RecordKind::Message:
      return L"; " + text.places + L" (" + text.use->description + L"): \"" + EscapeText(text.english) + L"\"";
    default:
      return L"; " + text.places + L": \"" + EscapeText(text.english) + L"\"";
  }
}

// For ; message 5109 (the question): "Go?" the colon is at 29 and the last quotation mark at 35,
// so the English is the 3 units from 32 and the place, cut before its parenthesis, is "message
// 5109". The search for the last mark keeps quotation marks within the text. Direction and size
// comments quote nothing and give an empty place. english may be null.
std::wstring PlaceOfComment(const std::wstring& comment, std::wstring* english) {
  const size_t colon = comment.find(L": \"");
  const size_t lastQuote = comment.rfind(L'"');
  // The opening quotation mark itself is at colon + 2, so a last mark no further on means that the
  // text is never closed.
  if (comment.compare(0, 2, L"; ") != 0 || colon == std::wstring::npos || lastQuote <= colon + 2) return L"";
  if (english) *english = UnescapeLine(comment.substr(colon + 3, lastQuote - colon - 3), nullptr);
  std::wstring place = comment.substr(2, colon - 2);
  const size_t description = place.find(L" (");
  if (description != std::wstring::npos) place.erase(description);
  return place;
}
