#include "langkit/commands.h"

#include <map>

#include "core/path_string.h"
#include "lang/language_file.h"
#include "langkit/console.h"
#include "langkit/language_check.h"
#include "langkit/language_file_writer.h"
#include "langkit/pseudo_translation.h"

namespace {

constexpr wchar_t kDefaultOutput[] = L"uninstall.lng";

constexpr wchar_t kUsage[] =
    L"kvxlang: the translator's kit of Kolvex Setup\r\n"
    L"\r\n"
    L"  kvxlang template <Uninstall.exe|kvxlng.dll> [-o uninstall.lng]\r\n"
    L"      writes a complete language file with every text of the program in English\r\n"
    L"  kvxlang check [--layout] [--stats] [--json] <Uninstall.exe|kvxlng.dll> <file.lng>\r\n"
    L"      checks a translation; exit code 0 clean, 1 warnings, 2 errors;\r\n"
    L"      --layout also lists the texts that the dialogs would cut, --stats counts the texts\r\n"
    L"      translated and left in English per dialog, --json prints the report as JSON\r\n"
    L"  kvxlang update <Uninstall.exe|kvxlng.dll> <old.lng> [-o new.lng]\r\n"
    L"      a fresh template that keeps every translation whose English text is unchanged, and\r\n"
    L"      the translator's comments; old records it cannot carry stay as comments at its end\r\n"
    L"  kvxlang pseudo <Uninstall.exe|kvxlng.dll> [--rtl] [-o file.lng]\r\n"
    L"      a pseudo-translation: accented letters, about 35 % longer, in brackets;\r\n"
    L"      --rtl: right to left, the texts read from right to left in mirrored dialogs\r\n"
    L"  kvxlang key message <text> | key dialog <dialog> <text> | key size <dialog> | key direction\r\n"
    L"      the key of one record\r\n"
    L"\r\n"
    L"With a language library, the messages come from Uninstall.exe beside it (or --program <path>).\r\n"
    L"An existing output file is replaced only when -o names it.\r\n";

int Fail(const std::wstring& sentence) {
  PrintError(L"kvxlang: " + sentence + L"\r\n");
  return kCannotRun;
}

// The modules must be open before their texts can be collected: the && skips the second step when
// the first fails, and error then holds the sentence of the step that failed.
bool Load(const Arguments& arguments, KitModules& modules, ProgramTexts& texts, std::wstring& error) {
  if (arguments.positional.empty()) {
    error = L"Name the program (Uninstall.exe) or the language library (kvxlng.dll).";
    return false;
  }
  return OpenKitModules(arguments.positional[0], arguments.program, modules, error) &&
         CollectProgramTexts(modules, texts, error);
}

std::wstring MadeBy(const wchar_t* command, const KitModules& modules) {
  return std::wstring(command) + L" from " + NamePart(modules.dialogPath.c_str());
}

// The third argument of WriteLanguageFile is true only when -o named the file. The default name
// goes in with false, so that a run without -o does not replace a translation already lying there
// as uninstall.lng.
int Write(const Arguments& arguments, const std::wstring& text, const std::wstring& summary) {
  const std::wstring path = arguments.output.empty() ? kDefaultOutput : arguments.output;
  std::wstring error;
  if (!WriteLanguageFile(path, text, !arguments.output.empty(), error)) return Fail(error);
  PrintOut(L"Wrote " + path + L": " + summary + L"\r\n");
  return 0;
}

std::wstring Counted(size_t count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// Counts what a translator works on: size and direction records are in the file too but are left
// out of the number in the summary.
size_t TextCount(const ProgramTexts& texts) {
  size_t count = 0;
  for (const ProgramText& text : texts.texts)
    if (text.kind == RecordKind::DialogText || text.kind == RecordKind::Message) ++count;
  return count;
}

}  // namespace

bool ParseArguments(int argc, wchar_t** argv, Arguments& arguments, std::wstring& error) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    const bool takesValue = a == L"-o" || a == L"--program";
    if (takesValue && i + 1 >= argc) {
      error = a + L" needs a file name after it.";
      return false;
    }
    if (a == L"-o") arguments.output = argv[++i];
    else if (a == L"--program") arguments.program = argv[++i];
    else if (a == L"--rtl") arguments.rtl = true;
    else if (a == L"--layout") arguments.layout = true;
    else if (a == L"--json") arguments.json = true;
    else if (a == L"--stats") arguments.stats = true;
    else if (a.size() > 1 && a[0] == L'-' && !arguments.command.empty() && arguments.command != L"key") {
      error = L"The option " + a + L" is unknown.";
      return false;
    } else if (arguments.command.empty()) arguments.command = a;
    else arguments.positional.push_back(a);
  }
  return true;
}

int RunHelp() {
  PrintOut(kUsage);
  return 0;
}

int RunTemplate(const Arguments& arguments) {
  KitModules modules;
  ProgramTexts texts;
  std::wstring error;
  if (!Load(arguments, modules, texts, error)) return Fail(error);
  const bool rtl = texts.libraryRtl;
  const std::wstring file = BuildLanguageFile(texts, MadeBy(L"template", modules), [rtl](const ProgramText& text) {
    // a library that marks its language right to left is right to left with any file
    if (text.kind == RecordKind::Direction && rtl) return RecordValue{L"RTL", L""};
    return EnglishValue(text);
  });
  return Write(arguments, file, Counted(TextCount(texts), L"text", L"texts") + L" in English.");
}

int RunPseudo(const Arguments& arguments) {
  KitModules modules;
  ProgramTexts texts;
  std::wstring error;
  if (!Load(arguments, modules, texts, error)) return Fail(error);
  const bool rtl = arguments.rtl || texts.libraryRtl;
  const std::wstring file = BuildLanguageFile(texts, MadeBy(L"pseudo", modules), [rtl](const ProgramText& text) {
    if (text.kind == RecordKind::Direction) return RecordValue{rtl ? L"RTL" : L"LTR", L""};
    if (text.kind == RecordKind::Size || text.nature == TextNature::Verbatim) return EnglishValue(text);
    return RecordValue{PseudoTranslate(text.english, rtl), L""};
  });
  return Write(arguments, file, Counted(TextCount(texts), L"text", L"texts") + L" pseudo-translated" +
                                    (rtl ? L", right to left." : L"."));
}

int RunCheck(const Arguments& arguments) {
  if (arguments.positional.size() != 2) return Fail(L"check needs the program (or library) and the language file.");
  KitModules modules;
  ProgramTexts texts;
  std::wstring error;
  if (!Load(arguments, modules, texts, error)) return Fail(error);
  Report report;
  if (!CheckLanguageFile(modules, texts, arguments.positional[1], arguments.layout, report, error)) return Fail(error);
  PrintOut(arguments.json ? report.Json() : report.Text(arguments.stats));
  return report.ExitCode();
}

// The number of words is compared before any of them is read. A size record has the key of an
// empty text in its dialog, and the direction record that of the text LTR in a dialog named LTR,
// the same pair that the program looks up at start-up.
int RunKey(const Arguments& arguments) {
  const std::vector<std::wstring>& p = arguments.positional;
  wchar_t key[10] = {};
  if (p.size() == 2 && p[0] == L"message") TranslationKey(MessageKind, nullptr, p[1].c_str(), key);
  else if (p.size() == 3 && p[0] == L"dialog") TranslationKey(DialogKind, p[1].c_str(), p[2].c_str(), key);
  else if (p.size() == 2 && p[0] == L"size") TranslationKey(DialogKind, p[1].c_str(), L"", key);
  else if (p.size() == 1 && p[0] == L"direction") TranslationKey(DialogKind, L"LTR", L"LTR", key);
  else return Fail(L"key needs: message <text>, dialog <dialog> <text>, size <dialog> or direction.");
  // The buffer starts zeroed, so an empty first unit means that no key was made.
  if (!key[0]) return Fail(L"That text is too long for a key.");
  PrintOut(std::wstring(key) + L"\r\n");
  return 0;
}
