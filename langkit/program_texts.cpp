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
                   const std::wstring& english, TextNature nature, bool accessKey) {
  const std::wstring key = KeyOf(DialogKind, dialog, english);
  if (ProgramText* known = FindByKey(texts, key)) {
    known->places += L", " + place.substr(place.find(L", ") + 2);
    if (nature == TextNature::Prose) known->nature = nature;
    known->accessKey = known->accessKey || accessKey;
    return;
  }
  ProgramText text;
  text.kind = RecordKind::DialogText;
  text.dialog = dialog;
  text.places = place;
  text.english = english;
  text.key = key;
  text.nature = nature;
  text.accessKey = accessKey;
  texts.push_back(text);
}

bool ReadTemplate(const ModuleImage& module, const DialogUse& use, DialogTemplate& dialog, std::wstring& error) {
  const Lookup found = dialog.Read(module, use.name);
  if (found == Lookup::Found) return true;
  error = std::wstring(L"The module ") + (found == Lookup::Missing ? L"has no dialog " : L"is damaged: its dialog ") +
          use.name + L" (" + use.description + L")" +
          (found == Lookup::Missing ? L"." : L" reaches beyond the end of its resource or of the file.");
  return false;
}

bool CollectDialog(const ModuleImage& module, const DialogUse& use, ProgramTexts& texts, std::wstring& error) {
  DialogTemplate dialogTemplate;
  if (!ReadTemplate(module, use, dialogTemplate, error)) return false;
  HiddenDialog dialog(dialogTemplate, use.name, nullptr);
  if (dialog.get() == nullptr) {
    error = std::wstring(L"The dialog ") + use.name + L" cannot be created here (error " +
            std::to_wstring(GetLastError()) + L"); under Wine without a display, use Wine's null graphics driver, "
            L"as tools/kvxlang does.";
    return false;
  }
  ProgramText size;
  size.kind = RecordKind::Size;
  size.dialog = use.name;
  size.places = std::wstring(use.name) + L", size";
  size.key = KeyOf(DialogKind, use.name, L"");
  texts.texts.push_back(size);

  DialogFont font = {use.name, {}};
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog.get(), WM_GETFONT, 0, 0));
  if (dialogFont == nullptr || GetObjectW(dialogFont, sizeof(font.font), &font.font) == 0)
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font.font), &font.font);
  texts.fonts.push_back(font);

  const std::wstring caption = WindowText(dialog.get());
  if (!caption.empty())
    AddDialogText(texts.texts, use.name, CaptionPlace(use.name), caption, TextNature::Prose, false);
  const std::vector<HWND> children = DialogChildren(dialog.get());
  const std::vector<std::wstring> places = ControlPlaces(use.name, children);
  for (size_t i = 0; i < children.size(); ++i) {
    const std::wstring english = WindowText(children[i]);
    const int id = ControlId(children[i]);
    if (english.empty() || IsReplacedControl(use.name, id)) continue;
    const TextNature nature = IsNameControl(use.name, id) ? TextNature::Name : TextNature::Prose;
    const bool accessKey = TakesAccessKey(children[i]);
    AddDialogText(texts.texts, use.name, places[i], english, nature, accessKey);
    texts.controls.push_back({use.name, places[i], KeyOf(DialogKind, use.name, english), english, accessKey});
  }
  return true;
}

bool CollectMessages(const ModuleImage& module, std::vector<ProgramText>& texts, std::wstring& error) {
  for (size_t i = 0; i < kMessageUseCount; ++i) {
    const MessageUse& use = kMessageUses[i];
    std::wstring english;
    // the same buffer as the program's message ring: a longer string is cut there too
    const Lookup found = module.ReadString(use.id, kMessageCapacity, english);
    if (found != Lookup::Found) {
      error = L"The program " + std::wstring(found == Lookup::Missing ? L"has no message " : L"is damaged: its message ") +
              std::to_wstring(use.id) + L" (" + use.description + L")" +
              (found == Lookup::Missing ? L"." : L" reaches beyond the end of its resource or of the file.");
      return false;
    }
    const std::wstring key = KeyOf(MessageKind, nullptr, english);
    if (ProgramText* known = FindByKey(texts, key)) {
      known->places += L", " + std::to_wstring(use.id);
      continue;
    }
    ProgramText text;
    text.kind = RecordKind::Message;
    text.places = L"message " + std::to_wstring(use.id);
    text.english = english;
    text.key = key;
    text.use = &use;
    text.nature = use.nature;
    text.capacity = use.capacity;
    texts.push_back(text);
  }
  return true;
}

}  // namespace

bool CollectProgramTexts(const KitModules& modules, ProgramTexts& texts, std::wstring& error) {
  texts = ProgramTexts();
  texts.libraryRtl = modules.libraryRtl;
  ProgramText direction;
  direction.kind = RecordKind::Direction;
  direction.places = L"text direction";
  direction.english = L"LTR";
  direction.key = KeyOf(DialogKind, L"LTR", L"LTR");
  texts.texts.push_back(direction);
  for (size_t i = 0; i < kDialogUseCount; ++i)
    if (!CollectDialog(modules.dialogs, kDialogUses[i], texts, error)) return false;
  return CollectMessages(modules.strings, texts.texts, error);
}

// Null when no text has the key. The pointer is good as long as the list is not changed.
const ProgramText* FindText(const ProgramTexts& texts, const std::wstring& key) {
  for (const ProgramText& text : texts.texts)
    if (text.key == key) return &text;
  return nullptr;
}

const LOGFONTW* FontOf(const ProgramTexts& texts, const std::wstring& dialog) {
  for (const DialogFont& font : texts.fonts)
    if (font.dialog == dialog) return &font.font;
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
