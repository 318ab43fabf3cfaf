#pragma once
// What the program looks up in a language file, beyond what its resources say: the string ids
// it asks MessageText for, the buffer each message then goes through, which texts are formats
// or names, the dialogs it shows, and the controls whose template text it replaces at once.
#include <cstddef>

enum class TextNature {
  Prose,     // translated
  Name,      // shown, but usually the same in every language (an archive type's name)
  Verbatim,  // never shown: a file name or an address, kept unless the translation ships its own
};

struct MessageUse {
  unsigned id;
  const wchar_t* description;  // where the user meets it
  int capacity;                // units, terminator included, of the smallest buffer it passes
  const wchar_t* formatArgument;  // what each %s becomes, or null when the text is no format
  TextNature nature;
};

struct DialogUse {
  const wchar_t* name;  // the template name, the context of its records
  const wchar_t* description;
};

// A control whose text the dialog sets itself during its initialisation: its template text is
// never seen, so it has no record.
struct ReplacedControl {
  const wchar_t* dialog;
  int id;
};

extern const MessageUse kMessageUses[];
extern const size_t kMessageUseCount;
extern const DialogUse kDialogUses[];
extern const size_t kDialogUseCount;
extern const ReplacedControl kReplacedControls[];
extern const size_t kReplacedControlCount;

const MessageUse* FindMessageUse(unsigned id);
bool IsReplacedControl(const wchar_t* dialog, int id);
// The archive type check boxes of the setup dialog: names, not prose.
bool IsNameControl(const wchar_t* dialog, int id);
// The control that the program shows in its bold heading font.
bool IsBoldHeading(const wchar_t* dialog, int id);

// Every dialog text and message goes through a buffer of this many units.
constexpr int kDialogTextCapacity = 1024;
constexpr int kMessageCapacity = 512;
