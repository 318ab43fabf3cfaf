#pragma once
// Every text the program looks up in a language file, with its key computed by the program's
// own lang/ code: the direction record, each dialog's size record, caption and control texts,
// and the messages.
#include <windows.h>

#include <string>
#include <vector>

#include "langkit/kit_modules.h"
#include "langkit/program_tables.h"

enum class RecordKind { Direction, Size, DialogText, Message };

struct ProgramText {
  RecordKind kind = RecordKind::Message;
  std::wstring dialog;   // the template name (size records and dialog texts)
  std::wstring places;   // where it appears: "SETUPDLG, check box 5101, check box 5102"
  std::wstring english;  // as the program looks it up
  std::wstring key;
  const MessageUse* use = nullptr;  // messages only
  TextNature nature = TextNature::Prose;
  int capacity = kDialogTextCapacity;  // units, terminator included, the program gives its translation
  bool accessKey = false;  // a control shows an & in it as an access key
};

// One control of a dialog that shows a text, in the dialog's order.
struct DialogControl {
  std::wstring dialog;
  std::wstring place;    // "SETUPDLG, check box 5122"
  std::wstring key;      // of its English text
  std::wstring english;
  bool accessKey = false;
};

struct DialogFont {
  std::wstring dialog;
  LOGFONTW font;  // the font the dialog's controls are drawn in
};

struct ProgramTexts {
  std::vector<ProgramText> texts;
  std::vector<DialogControl> controls;
  std::vector<DialogFont> fonts;
  bool libraryRtl = false;
};

// False with a sentence in error when a dialog or a message is missing from the modules.
bool CollectProgramTexts(const KitModules& modules, ProgramTexts& texts, std::wstring& error);

const ProgramText* FindText(const ProgramTexts& texts, const std::wstring& key);
// The font of a dialog's controls; null for a dialog the texts do not hold.
const LOGFONTW* FontOf(const ProgramTexts& texts, const std::wstring& dialog);
// The comment line that names where a text appears and, for texts, its English.
std::wstring CommentFor(const ProgramText& text);
// The part of a comment line that identifies the place across versions ("message 5109",
// "SETUPDLG, check box 5122"); empty for comments that are not the kit's.
std::wstring PlaceOfComment(const std::wstring& comment, std::wstring* english);

std::wstring EscapeText(const std::wstring& text);
