// The kit's files in the real program: the template changes nothing on screen, a template with
// every value replaced shows every replacement (dialogs, the note, the file type names), and
// the pseudo-translation leaves no text of the program in plain English.
#include <gtest/gtest.h>

#include <functional>

#include "lang/language_file.h"
#include "tests/langkit/kit_support.h"
#include "tests/scenarios/installation.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

constexpr DWORD kTimeoutMs = 30000;
// The setup dialog's note: messages 5120 to 5125.
constexpr unsigned kFirstNote = 5120;
constexpr unsigned kLastNote = 5125;

std::wstring ProgramString(unsigned id) {
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  wchar_t text[512] = L"";
  if (program) {
    LoadStringW(program, id, text, 512);
    FreeLibrary(program);
  }
  return text;
}

std::wstring MakeFile(const std::wstring& command, const std::wstring& name) {
  const std::wstring file = kvxtest::MakeScratchFolder(name) + L"\\uninstall.lng";
  const KitRun run = RunKit(command + L" " + KitQuoted(ProgramPath()) + L" -o " + KitQuoted(file));
  EXPECT_EQ(0u, run.exitCode) << run.output;
  return file;
}

// Every record's text wrapped in « », the size and direction records as they are.
std::wstring Wrapped(const std::wstring& text) {
  std::wstring out;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(begin, end - begin);
    const bool layout = line.rfind(L"50a17ae8=", 0) == 0 || line.find(L"=\"100*100\"") == 8;
    if (line.size() > 10 && line[8] == L'=' && line[9] == L'"' && line[0] != L';' && !layout)
      line = line.substr(0, 10) + L"\u00ab" + line.substr(10, line.size() - 11) + L"\u00bb\"";
    out += line + L"\r\n";
    begin = end + 2;
  }
  return out;
}

// Each caption and control text that the English dialog shows, against what the run shows.
void ExpectEach(const DialogTexts& english, const DialogTexts& shown,
                const std::function<bool(const std::wstring& english, const std::wstring& shown)>& holds) {
  ASSERT_EQ(english.texts.size(), shown.texts.size());
  EXPECT_TRUE(holds(english.caption, shown.caption)) << "caption";
  for (size_t i = 0; i < english.texts.size(); ++i) {
    if (english.texts[i].empty()) continue;
    EXPECT_TRUE(holds(english.texts[i], shown.texts[i])) << "control " << english.ids[i];
  }
}

std::wstring Wrap(const std::wstring& text) { return L"\u00ab" + text + L"\u00bb"; }

TEST(KitInProgram, TemplateChangesNothingAndEveryReplacedValueIsShown) {
  const SetupTexts english = RunSetupAndRead(L"");
  ASSERT_TRUE(english.complete);
  const std::wstring templateFile = MakeFile(L"template", L"template");
  const SetupTexts same = RunSetupAndRead(templateFile);
  ASSERT_TRUE(same.complete);
  auto unchanged = [](const std::wstring& e, const std::wstring& s) { return s == e; };
  ExpectEach(english.setup, same.setup, unchanged);
  ExpectEach(english.items, same.items, unchanged);
  ExpectEach(english.done, same.done, unchanged);
  EXPECT_EQ(english.note, same.note);

  const std::wstring replacedFile = templateFile + L".wrapped";
  ASSERT_TRUE(WriteUtf16File(replacedFile, Wrapped(ReadLanguageText(templateFile))));
  const SetupTexts replaced = RunSetupAndRead(replacedFile);
  ASSERT_TRUE(replaced.complete);
  auto wrapped = [](const std::wstring& e, const std::wstring& s) { return s == Wrap(e); };
  ExpectEach(english.setup, replaced.setup, wrapped);
  ExpectEach(english.items, replaced.items, wrapped);
  ExpectEach(english.done, replaced.done, wrapped);
  for (unsigned id = kFirstNote; id <= kLastNote; ++id)
    EXPECT_NE(std::wstring::npos, replaced.note.find(Wrap(ProgramString(id)))) << "note " << id;
  // messages beyond the dialogs: the file type names that setup wrote on OK
  EXPECT_EQ(Wrap(ProgramString(5111)), scenario::ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex", L""));
  EXPECT_EQ(Wrap(ProgramString(5112)), scenario::ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex.ZIP", L""));
}

bool IsPseudo(const std::wstring& shown, const std::wstring& english) {
  return shown.size() > english.size() && shown.front() == L'[' && shown.back() == L']';
}

TEST(KitInProgram, PseudoTranslationLeavesNoTextPlain) {
  const SetupTexts english = RunSetupAndRead(L"");
  ASSERT_TRUE(english.complete);
  const std::wstring pseudoFile = MakeFile(L"pseudo", L"pseudo");
  const SetupTexts pseudo = RunSetupAndRead(pseudoFile);
  ASSERT_TRUE(pseudo.complete);
  auto pseudoOf = [](const std::wstring& e, const std::wstring& s) { return IsPseudo(s, e); };
  ExpectEach(english.setup, pseudo.setup, pseudoOf);
  ExpectEach(english.items, pseudo.items, pseudoOf);
  ExpectEach(english.done, pseudo.done, pseudoOf);
  for (unsigned id = kFirstNote; id <= kLastNote; ++id)
    EXPECT_EQ(std::wstring::npos, pseudo.note.find(ProgramString(id))) << "note " << id;
  EXPECT_NE(std::wstring::npos, pseudo.note.find(L"[")) << "the note is pseudo-translated";

  // the uninstaller's question and its caption
  kvxtest::JobProcess uninstall;
  ASSERT_TRUE(scenario::StartSetup(uninstall, L"", {}));
  kvxtest::FoundWindow box;
  ASSERT_TRUE(kvxtest::WaitForDialog(L"", kTimeoutMs, box, uninstall.ProcessId()));
  EXPECT_TRUE(IsPseudo(box.title, ProgramString(5106))) << std::string(box.title.begin(), box.title.end());
  EXPECT_TRUE(IsPseudo(box.text, ProgramString(5109)));
  ASSERT_TRUE(kvxtest::PressButton(box.window, IDNO));
  EXPECT_TRUE(uninstall.Wait(kTimeoutMs));

  // right to left: the direction record says so, and the program reads it that way
  const std::wstring rtlFile = kvxtest::MakeScratchFolder(L"pseudo-rtl") + L"\\uninstall.lng";
  ASSERT_EQ(0u, RunKit(L"pseudo " + KitQuoted(ProgramPath()) + L" --rtl -o " + KitQuoted(rtlFile)).exitCode);
  LanguageTable table;
  ReadMessagesSection(table, rtlFile.c_str());
  wchar_t direction[16];
  Translate(table, L"LTR", direction, 16, DialogKind, L"LTR");
  EXPECT_STREQ(L"RTL", direction);
}

}  // namespace
