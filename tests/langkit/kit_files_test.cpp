// The files the kit writes from the real Uninstall.exe: the template's records and keys, update
// across a changed English text, and the layout check finding a cut text and the size that
// fits it.
#include <gtest/gtest.h>

#include <set>

#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

std::wstring Scratch(const wchar_t* name) { return kvxtest::MakeScratchFolder(name); }

// The string ids of the program's string table.
std::set<unsigned> ProgramStringIds() {
  std::set<unsigned> ids;
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  for (unsigned id = 0; program && id < 0x10000; ++id) {
    // a string table block holds 16 ids; most blocks do not exist
    if (id % 16 == 0 && !FindResourceW(program, MAKEINTRESOURCEW(id / 16 + 1), RT_STRING)) {
      id += 15;
      continue;
    }
    wchar_t text[8];
    if (LoadStringW(program, id, text, 8) > 0) ids.insert(id);
  }
  if (program) FreeLibrary(program);
  return ids;
}

std::set<unsigned> TemplateMessageIds(const std::wstring& text) {
  std::set<unsigned> ids;
  for (size_t at = text.find(L"\n; message "); at != std::wstring::npos; at = text.find(L"\n; message ", at + 1))
    ids.insert(static_cast<unsigned>(std::stoul(text.substr(at + 11, 5))));
  return ids;
}

// The template holds exactly the program's messages, keys by the language file's own rule, the
// size and direction records, and a text ending in a backslash escaped so that it survives.
TEST(Template, HoldsEveryTextOfTheProgramWithItsKey) {
  const std::wstring folder = Scratch(L"template");
  const std::wstring file = folder + L"\\uninstall.lng";
  const KitRun run = RunKit(L"template " + KitQuoted(ProgramPath()) + L" -o " + KitQuoted(file));
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const std::wstring text = ReadLanguageText(file);
  EXPECT_EQ(ProgramStringIds(), TemplateMessageIds(text));
  EXPECT_NE(std::wstring::npos, text.find(L"\r\n50a17ae8=\"LTR\"\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"\r\n9b889d24=\"100*100\"\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"=\"Extract to <folder>\\\\\"\r\n"));

  // the keys the kit computes for one record of each kind
  EXPECT_EQ(L"92ab48be\r\n", RunKit(L"key message abc").output);
  EXPECT_EQ(L"50a17ae8\r\n", RunKit(L"key direction").output);
  EXPECT_EQ(L"9b889d24\r\n", RunKit(L"key size SETUPDLG").output);
  EXPECT_EQ(L"9b889d24\r\n", RunKit(L"key dialog SETUPDLG \"\"").output);

  // an existing file is replaced only when -o names it
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  const KitRun again = RunKit(L"template " + KitQuoted(ProgramPath()), folder + L"\\sub");
  EXPECT_EQ(0u, again.exitCode) << again.output;
  const KitRun refused = RunKit(L"template " + KitQuoted(ProgramPath()), folder + L"\\sub");
  EXPECT_EQ(3u, refused.exitCode);
  EXPECT_NE(std::wstring::npos, refused.output.find(L"exists already")) << refused.output;
}

// With a language library the dialogs are the library's, the messages the program's.
TEST(Template, FromALanguageLibraryTakesItsDialogsAndTheProgramsMessages) {
  const std::wstring file = Scratch(L"library") + L"\\uninstall.lng";
  const std::wstring library = kvxtest::BinaryPath(L"tests\\lang\\library\\kvxlng.dll");
  const KitRun run = RunKit(L"template " + KitQuoted(library) + L" --program " + KitQuoted(ProgramPath()) + L" -o " +
                            KitQuoted(file));
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const std::wstring text = ReadLanguageText(file);
  EXPECT_NE(std::wstring::npos, text.find(KeyOf(true, L"SETUPDLG", L"Einrichtung (Bibliothek)") +
                                          L"=\"Einrichtung (Bibliothek)\""));
  EXPECT_NE(std::wstring::npos, text.find(L"=\"Do you want to remove Kolvex and all of its components from your computer?\""));
  EXPECT_EQ(std::wstring::npos, text.find(L"Kolvex von diesem Computer entfernen?"));
}

// An old translation made when the shell check box still read "&Integrate with the shell":
// update carries every other translation, gives that text its new English, and lists the old
// English and translation at the end; a record of a text that is gone is listed too.
TEST(Update, CarriesTranslationsAndListsAChangedEnglishText) {
  const std::wstring folder = Scratch(L"update");
  std::wstring old = ReadLanguageText(GermanExample());
  const std::wstring newKey = KeyOf(true, L"SETUPDLG", L"&Integrate into shell");
  const std::wstring oldKey = KeyOf(true, L"SETUPDLG", L"&Integrate with the shell");
  old = Replaced(old, L"; SETUPDLG, check box 5122: \"&Integrate into shell\"\r\n" + newKey,
                 L"; SETUPDLG, check box 5122: \"&Integrate with the shell\"\r\n" + oldKey);
  old += L"; message 5130 (a message that is gone): \"Old text\"\r\n" + KeyOf(false, nullptr, L"Old text") +
         L"=\"Alter Text\"\r\n";
  ASSERT_TRUE(WriteUtf16File(folder + L"\\old.lng", old));

  const KitRun run = RunKit(L"update " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\old.lng") + L" -o " +
                            KitQuoted(folder + L"\\new.lng"));
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const std::wstring updated = ReadLanguageText(folder + L"\\new.lng");
  EXPECT_NE(std::wstring::npos, updated.find(newKey + L"=\"&Integrate into shell\"\r\n"));
  EXPECT_EQ(std::wstring::npos, updated.find(L"\r\n" + oldKey));
  EXPECT_NE(std::wstring::npos, updated.find(L"=\"Abbrechen\"\r\n"));
  EXPECT_NE(std::wstring::npos, updated.find(L"=\"OK\" ; same\r\n"));
  EXPECT_NE(std::wstring::npos, updated.find(L"=\"102*100\"\r\n")) << "the size record is carried as well";
  const size_t changed = updated.find(L"; SETUPDLG, check box 5122: the English was \"&Integrate with the shell\" "
                                      L"and is now \"&Integrate into shell\"\r\n;   the old translation (line ");
  ASSERT_NE(std::wstring::npos, changed) << run.output;
  EXPECT_NE(std::wstring::npos, updated.find(L"\"In den Explorer &einbinden\"", changed));
  EXPECT_NE(std::wstring::npos, updated.find(L"; message 5130, English \"Old text\""));

  // the new file is the old translation with that one text to redo
  const KitRun check = RunKit(L"check " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\new.lng"));
  EXPECT_EQ(1u, check.exitCode) << check.output;
  EXPECT_NE(std::wstring::npos, check.output.find(L"1 text is left in English")) << check.output;
  EXPECT_NE(std::wstring::npos, check.output.find(L"SETUPDLG, check box 5122, \"&Integrate into shell\""));
}

// The template fits today's dialogs; a plainly too long check box text is found, and the size
// record the report proposes makes it fit.
TEST(Layout, FindsACutTextAndTheSizeThatFitsIt) {
  const std::wstring folder = Scratch(L"layout");
  const std::wstring file = folder + L"\\uninstall.lng";
  ASSERT_EQ(0u, RunKit(L"template " + KitQuoted(ProgramPath()) + L" -o " + KitQuoted(file)).exitCode);
  const KitRun english = RunKit(L"check --layout " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
  EXPECT_EQ(std::wstring::npos, english.output.find(L"would be cut")) << english.output;
  EXPECT_NE(std::wstring::npos, english.output.find(L"SETUPDLG at 100*100: every text fits.")) << english.output;

  std::wstring german = ReadLanguageText(GermanExample());
  german = Replaced(german, L"\"In den Explorer &einbinden\"", L"\"In den Windows-Explorer und seine Menüs &einbinden\"");
  ASSERT_TRUE(WriteUtf16File(file, german));
  const KitRun cut = RunKit(L"check --layout " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
  EXPECT_EQ(1u, cut.exitCode) << cut.output;
  const std::wstring line = L"line " + std::to_wstring(LineOf(german, L"In den Windows-Explorer")) +
                            L": SETUPDLG, check box 5122 \"In den Windows-Explorer und seine Menüs &einbinden\" "
                            L"would be cut: it lacks ";
  const size_t at = cut.output.find(line);
  ASSERT_NE(std::wstring::npos, at) << cut.output;
  const size_t record = cut.output.find(L"the size record ", at);
  ASSERT_NE(std::wstring::npos, record) << cut.output;
  const std::wstring size = cut.output.substr(record + 16, cut.output.find(L' ', record + 16) - record - 16);
  EXPECT_NE(L"100*100", size);

  ASSERT_TRUE(WriteUtf16File(file, Replaced(german, L"9b889d24=\"100*100\"", L"9b889d24=\"" + size + L"\"")));
  const KitRun fits = RunKit(L"check --layout " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
  EXPECT_EQ(0u, fits.exitCode) << fits.output;
  EXPECT_NE(std::wstring::npos, fits.output.find(L"SETUPDLG at " + size + L": every text fits.")) << fits.output;
}

}  // namespace
