/*
 * Builds a complete language file as one string and saves it so that an old file stays until the
 * new one is whole. BuildLanguageFile sets the notes and the marker line first, then asks valueFor
 * once per text, in the order of the texts, and writes a comment line and a record for each.
 * WriteLanguageFile takes such a string, puts the byte-order mark before it and writes a temporary
 * file, which is then renamed.
 */
#include "langkit/language_file_writer.h"

#include <windows.h>

#include "core/file_handle.h"
#include "core/file_system.h"

namespace {

// Before the marker: never read by the program. It must not hold the marker itself.
constexpr const wchar_t* kHeader[] = {
    L"; How to translate this file",
    L"; - The program reads only what follows the messages line below; these notes are never read.",
    L"; - Each text is one record: eight hexadecimal digits (its key), an equals sign, and the text",
    L";   in quotation marks. Translate the text between the quotation marks; never change a key.",
    L";   The comment line above each record names where the text appears and gives its English.",
    L"; - Inside a text: \\\" is a quotation mark, \\\\ a backslash, \\n a line break, \\t a tab.",
    L"; - %s stands for what the program fills in (a path, a file name): keep every placeholder of",
    L";   the English text, in the same order.",
    L"; - & marks the letter after it as the access key (underlined): keep one & in such texts.",
    L"; - Size records (one per dialog, 100*100): make a dialog and everything in it wider and",
    L";   taller, in percent (width*height, 50 to 300 each), when the translated texts need room.",
    L";   kvxlang check --layout tells which texts would be cut and which sizes fit them.",
    L"; - The direction record (LTR): write RTL for a language written from right to left; the",
    L";   dialogs are then mirrored.",
    L"; - A text that stays as in English (a name, OK) is marked \"; same\" after its closing",
    L";   quotation mark, so that kvxlang check does not list it as untranslated. A record may",
    L";   also be deleted: the program then shows the English text.",
    L"; - Keep the file in UTF-16, or save it in the ANSI code page of the users' Windows. Check it:",
    L";   kvxlang check Uninstall.exe uninstall.lng",
};

constexpr wchar_t kMarkerLine[] = L"***messages***";

// Only the value is escaped. afterQuote goes out as it stands and must hold no quotation mark,
// because the reader takes the last one in the line as the closing one.
std::wstring RecordLineOf(const ProgramText& text, const RecordValue& value) {
  return text.key + L"=\"" + EscapeText(value.text) + L"\"" + value.afterQuote;
}

}  // namespace

RecordValue EnglishValue(const ProgramText& text) {
  switch (text.kind) {
    case RecordKind::Direction: return {L"LTR", L""};
    case RecordKind::Size: return {L"100*100", L""};
    default: return {text.english, L""};
  }
}

std::wstring BuildLanguageFile(const ProgramTexts& texts, const std::wstring& madeBy, const ValueFor& valueFor,
                               const std::wstring& trailer) {
  // madeBy stands before the marker line, so it must not hold the marker: the reader's search
  // takes the first one in the file.
  std::wstring file = L"; Kolvex Setup language file (uninstall.lng), " + madeBy + L"\r\n;\r\n";
  for (const wchar_t* line : kHeader) file += std::wstring(line) + L"\r\n";
  file += L"\r\n";
  file += kMarkerLine;
  file += L"\r\n";
  // The look back at the previous text goes by address, so the texts must lie next to each other
  // in memory; the address test keeps the first text from looking behind the start.
  for (const ProgramText& text : texts.texts) {
    // a blank line before each dialog and before the messages, for the eye
    if (text.kind == RecordKind::Size || (text.kind == RecordKind::Message && &text > &texts.texts[0] &&
                                          (&text)[-1].kind != RecordKind::Message))
      file += L"\r\n";
    file += CommentFor(text) + L"\r\n" + RecordLineOf(text, valueFor(text)) + L"\r\n";
  }
  // The trailer falls in the section that is read, so a line of it that begins with a key would be
  // taken as a record.
  if (!trailer.empty()) file += L"\r\n" + trailer;
  return file;
}

bool WriteLanguageFile(const std::wstring& path, const std::wstring& text, bool replace, std::wstring& error) {
  if (!replace && PathExists(path.c_str())) {
    error = L"The file " + path + L" exists already; name it with -o to replace it.";
    return false;
  }
  // A new file beside the old one first: a failed write never costs the translator the old file.
  const std::wstring temporary = path + L".new";
  FileHandle file;
  const unsigned char mark[2] = {0xFF, 0xFE};
  // Each step runs only if the one before it worked, and Close is part of the test, so the rename
  // below never starts from a file that failed to write or close.
  bool written = file.Create(temporary.c_str(), 0) && file.Write(mark, 2) &&
                 file.Write(text.data(), static_cast<uint32_t>(text.size() * sizeof(wchar_t))) && file.Close();
  written = written && MovePathLong(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!written) {
    DeleteFileLong(temporary.c_str());
    error = L"The file " + path + L" cannot be written.";
  }
  return written;
}
