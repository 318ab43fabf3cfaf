#include "langkit/language_file_writer.h"

#include <windows.h>

#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/path_string.h"
#include "langkit/kit_modules.h"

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
    L"; - Lines of your own that begin with a semicolon stay where they are when kvxlang update",
    L";   renews the file for a new version; records it cannot carry stay at its end after \";~ \".",
};

constexpr wchar_t kMarkerLine[] = L"***messages***";
constexpr wchar_t kFirstLine[] = L"; Kolvex Setup language file (uninstall.lng), made by kvxlang ";

// What follows the closing quotation mark is escaped as well: a line break or a backslash there
// (written \n or \\ in the old file) must stay on the record's line as it was.
std::wstring RecordLineOf(const ProgramText& text, const RecordValue& value) {
  return text.key + L"=\"" + EscapeText(value.text) + L"\"" + EscapeText(value.afterQuote);
}

}  // namespace

bool IsKitHeaderLine(const std::wstring& line) {
  if (line == L";" || line.rfind(kFirstLine, 0) == 0) return true;
  for (const wchar_t* header : kHeader)
    if (line == header) return true;
  return false;
}

RecordValue EnglishValue(const ProgramText& text) {
  switch (text.kind) {
    case RecordKind::Direction: return {L"LTR", L""};
    case RecordKind::Size: return {L"100*100", L""};
    default: return {text.english, L""};
  }
}

std::wstring BuildLanguageFile(const ProgramTexts& texts, const std::wstring& madeBy, const ValueFor& valueFor,
                               const CarriedLines* carried, size_t* recordsEnd) {
  std::wstring file = std::wstring(kFirstLine) + madeBy + L"\r\n;\r\n";
  for (const wchar_t* line : kHeader) file += std::wstring(line) + L"\r\n";
  if (carried && !carried->header.empty()) {
    file += L"\r\n";
    for (const std::wstring& line : carried->header) file += line + L"\r\n";
  }
  file += L"\r\n";
  const size_t marker = file.size();
  file += kMarkerLine;
  file += L"\r\n";
  for (const ProgramText& text : texts.texts) {
    // a blank line before each dialog and before the messages, for the eye
    if (text.kind == RecordKind::Size || (text.kind == RecordKind::Message && &text > &texts.texts[0] &&
                                          (&text)[-1].kind != RecordKind::Message))
      file += L"\r\n";
    if (carried && carried->above)
      for (const std::wstring& line : carried->above(text)) file += line + L"\r\n";
    file += CommentFor(text) + L"\r\n" + RecordLineOf(text, valueFor(text)) + L"\r\n";
  }
  if (recordsEnd) *recordsEnd = file.size() - marker;
  if (!carried) return file;
  if (!carried->closing.empty()) file += L"\r\n";
  for (const std::wstring& line : carried->closing) file += line + L"\r\n";
  if (!carried->trailer.empty()) file += L"\r\n" + carried->trailer;
  return file;
}

namespace {

// A folder of the kit's own beside the output, made under a name nothing else uses: making a
// folder is refused when the name exists, so nothing of the user's is ever opened, let alone
// cut short, on the way to the one replace.
bool MakeScratchFolder(const std::wstring& output, std::wstring& folder) {
  // the output's folder with its separator
  const std::wstring parent = output.substr(0, static_cast<size_t>(NamePart(output.c_str()) - output.c_str()));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    folder = parent + L"~kvxlang." + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(attempt) + L".tmp";
    if (folder.size() + 16 >= static_cast<size_t>(kPathCapacity)) return false;
    if (CreateFolderLong(folder.c_str())) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
  FileHandle file;
  const unsigned char mark[2] = {0xFF, 0xFE};
  const uint64_t bytes = text.size() * sizeof(wchar_t);
  if (bytes > 0xFFFFFFF0u) return false;
  return file.Create(path.c_str(), 0) && file.Write(mark, 2) &&
         file.Write(text.data(), static_cast<uint32_t>(bytes)) && file.Close();
}

}  // namespace

bool WriteLanguageFile(const std::wstring& path, const std::wstring& text, bool replace, std::wstring& error) {
  error = L"The file " + path + L" cannot be written; nothing was changed.";
  const std::wstring full = FullPath(path);
  if (!replace && PathExists(full.c_str())) {
    error = L"The file " + path + L" exists already; name it with -o to replace it.";
    return false;
  }
  std::wstring folder;
  if (!MakeScratchFolder(full, folder)) return false;
  const std::wstring temporary = folder + L"\\" + NamePart(full.c_str());
  // One step from the complete new file to its name; without -o, a file that appeared there
  // meanwhile is not replaced either.
  const bool written = WriteUtf16(temporary, text) &&
                       MovePathLong(temporary.c_str(), full.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!written) DeleteFileLong(temporary.c_str());
  RemoveFolderLong(folder.c_str());
  return written;
}
