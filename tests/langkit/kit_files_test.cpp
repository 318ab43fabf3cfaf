// The files the kit writes from the real Uninstall.exe: the template's records and keys, update
// across a changed English text, and the layout check finding a cut text and the size that
// fits it.
#include <gtest/gtest.h>

#include <map>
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

// The text between two markers of a file.
std::wstring Between(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
  const size_t begin = text.find(from);
  if (begin == std::wstring::npos) return L"";
  const size_t end = text.find(to, begin + from.size());
  return text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

std::wstring WithoutFirstLine(const std::wstring& text) { return text.substr(text.find(L'\n') + 1); }

// An old translation made when the shell check box still read "&Integrate with the shell" and
// the shortcuts' group box "Links" (a control without an id of its own, named by its order), by
// an earlier kit that named group boxes without their order, with the translator's own notes
// and a record of a message that is gone. update carries every other translation and each note
// where it stood, gives the changed texts their new English, keeps the old records as comments
// (";~ ") that a later update reads back, and never names a changed text by another control.
TEST(Update, CarriesTranslationsNotesAndOldRecords) {
  const std::wstring folder = Scratch(L"update");
  std::wstring old = ReadLanguageText(GermanExample());
  const std::wstring newKey = KeyOf(true, L"SETUPDLG", L"&Integrate into shell");
  const std::wstring oldKey = KeyOf(true, L"SETUPDLG", L"&Integrate with the shell");
  const std::wstring goneKey = KeyOf(false, nullptr, L"Old text");
  old = Replaced(old, L"; SETUPDLG, check box 5122: \"&Integrate into shell\"\r\n" + newKey,
                 L"; Hans: wie im Explorer\r\n; SETUPDLG, check box 5122: \"&Integrate with the shell\"\r\n" + oldKey);
  old = Replaced(old, L"; SETUPDLG, group box #2: \"Shortcuts\"\r\n" + KeyOf(true, L"SETUPDLG", L"Shortcuts"),
                 L"; SETUPDLG, group box #2: \"Links\"\r\n" + KeyOf(true, L"SETUPDLG", L"Links"));
  old = Replaced(old, L"; SETUPDLG, group box #3: \"Shell integration\"\r\n" + KeyOf(true, L"SETUPDLG", L"Shell integration"),
                 L"; SETUPDLG, group box: \"Shell\"\r\n" + KeyOf(true, L"SETUPDLG", L"Shell"));
  old = Replaced(old, L"***messages***\r\n", L"***messages***\r\n; \u00dcbersetzung: Hans Muster\r\n");
  old = Replaced(old, L"; SETUPDLG, button 2: \"Cancel\"", L"; Hans: k\u00fcrzer als \"Abbruch\"?\r\n; SETUPDLG, button 2: \"Cancel\"");
  old += L"; Hans: alte Meldung\r\n; message 5130 (a message that is gone): \"Old text\"\r\n" + goneKey +
         L"=\"Alter Text\"\r\n; Ende der \u00dcbersetzung\r\n";
  ASSERT_TRUE(WriteUtf16File(folder + L"\\old.lng", old));

  const KitRun run = RunKit(L"update " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\old.lng") + L" -o " +
                            KitQuoted(folder + L"\\new.lng"));
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const std::wstring updated = ReadLanguageText(folder + L"\\new.lng");
  const size_t marker = updated.find(L"\r\n***messages***\r\n");
  ASSERT_NE(std::wstring::npos, marker);
  // the note of a text whose English has changed stays with its place
  EXPECT_NE(std::wstring::npos, updated.find(L"; Hans: wie im Explorer\r\n; SETUPDLG, check box 5122: \"&Integrate "
                                             L"into shell\"\r\n" + newKey + L"=\"&Integrate into shell\"\r\n"));
  EXPECT_EQ(std::wstring::npos, updated.find(L"\r\n" + oldKey));
  EXPECT_NE(std::wstring::npos, updated.find(L"=\"OK\" ; same\r\n"));
  EXPECT_NE(std::wstring::npos, updated.find(L"=\"102*100\"\r\n")) << "the size record is carried as well";
  // the translator's notes where they stood: before the marker, above their records, at the end
  EXPECT_LT(updated.find(L"\r\n; and translated by hand: the worked example of the README\r\n"), marker);
  EXPECT_NE(std::wstring::npos, updated.find(L"; \u00dcbersetzung: Hans Muster\r\n; text direction:"));
  EXPECT_NE(std::wstring::npos, updated.find(L"; Hans: k\u00fcrzer als \"Abbruch\"?\r\n; SETUPDLG, button 2: \"Cancel\"\r\n"
                                             L"3dbaad00=\"Abbrechen\"\r\n"));
  const size_t trailer = updated.find(L"\r\n; ---- ");
  ASSERT_NE(std::wstring::npos, trailer) << updated;
  EXPECT_LT(updated.find(L"\r\n; Ende der \u00dcbersetzung\r\n"), trailer);

  const std::wstring changed = Between(updated, L"; ---- Texts whose English has changed", L"; ---- Old records");
  EXPECT_NE(std::wstring::npos,
            changed.find(L"; SETUPDLG, check box 5122: the English was \"&Integrate with the shell\" and is now "
                         L"\"&Integrate into shell\"\r\n;~ ; SETUPDLG, check box 5122: \"&Integrate with the shell\"\r\n;~ " +
                         oldKey + L"=\"In den Explorer &einbinden\"\r\n"))
      << changed;
  EXPECT_NE(std::wstring::npos, changed.find(L"; SETUPDLG, group box #2: the English was \"Links\" and is now \"Shortcuts\""))
      << changed;
  EXPECT_EQ(std::wstring::npos, changed.find(L"is now \"File types\"")) << "another control's text";
  const std::wstring unused = Between(updated, L"; ---- Old records", L"\r\n\r\n");
  EXPECT_NE(std::wstring::npos, unused.find(L";~ ; SETUPDLG, group box: \"Shell\"\r\n")) << unused;
  EXPECT_NE(std::wstring::npos, unused.find(L";~ ; Hans: alte Meldung\r\n;~ ; message 5130 (a message that is gone): "
                                            L"\"Old text\"\r\n;~ " + goneKey + L"=\"Alter Text\"\r\n"))
      << unused;

  // a second update reads the kept records back and writes the same file
  const KitRun again = RunKit(L"update " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\new.lng") + L" -o " +
                              KitQuoted(folder + L"\\again.lng"));
  ASSERT_EQ(0u, again.exitCode) << again.output;
  EXPECT_EQ(WithoutFirstLine(updated), WithoutFirstLine(ReadLanguageText(folder + L"\\again.lng")));

  // a kept record whose English is back is carried again
  ASSERT_TRUE(WriteUtf16File(folder + L"\\back.lng", Replaced(updated, L"3dbaad00=\"Abbrechen\"\r\n", L"") +
                                                          L";~ 3dbaad00=\"Abbrechen\"\r\n"));
  ASSERT_EQ(0u, RunKit(L"update " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\back.lng") + L" -o " +
                       KitQuoted(folder + L"\\revived.lng"))
                    .exitCode);
  EXPECT_NE(std::wstring::npos, ReadLanguageText(folder + L"\\revived.lng").find(L"\r\n3dbaad00=\"Abbrechen\"\r\n"));

  // the new file is the old translation with the changed texts to redo
  const KitRun check = RunKit(L"check " + KitQuoted(ProgramPath()) + L" " + KitQuoted(folder + L"\\new.lng"));
  EXPECT_EQ(1u, check.exitCode) << check.output;
  EXPECT_NE(std::wstring::npos, check.output.find(L"3 texts are left in English")) << check.output;
  EXPECT_NE(std::wstring::npos, check.output.find(L"SETUPDLG, check box 5122, \"&Integrate into shell\""));
}

// The kit writes its file whole under a name of its own and then replaces the output in one
// step: a file named like the output with ".new" is the user's and stays, nothing else is left
// beside the output, and a run whose replace fails leaves every file as it was.
TEST(Writes, OnlyTheOutputChangesAndAFailedRunChangesNothing) {
  const std::wstring folder = Scratch(L"writes");
  const std::string users = "the user's own file";
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\out.lng.new", users));
  ASSERT_TRUE(kvxtest::CopyFileTo(GermanExample(), folder + L"\\old.lng"));
  const std::wstring program = KitQuoted(ProgramPath());
  const std::wstring out = KitQuoted(folder + L"\\out.lng");
  for (const std::wstring& command : {L"template " + program + L" -o " + out, L"pseudo " + program + L" -o " + out,
                                      L"update " + program + L" " + KitQuoted(folder + L"\\old.lng") + L" -o " + out}) {
    SCOPED_TRACE(std::string(command.begin(), command.begin() + 8));
    const KitRun run = RunKit(command);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    std::string kept;
    EXPECT_TRUE(kvxtest::ReadFileBytes(folder + L"\\out.lng.new", kept));
    EXPECT_EQ(users, kept);
    EXPECT_EQ((std::vector<std::wstring>{L"old.lng", L"out.lng", L"out.lng.new"}), kvxtest::ListTree(folder));
  }

  // a replace the system refuses: the output is a folder, or a file another program holds
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\taken.lng").c_str(), nullptr));
  HANDLE held = CreateFileW((folder + L"\\out.lng").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  std::map<std::wstring, std::string> before;
  for (const std::wstring& name : kvxtest::ListTree(folder)) kvxtest::ReadFileBytes(folder + L"\\" + name, before[name]);
  for (const wchar_t* target : {L"taken.lng", L"out.lng"}) {
    SCOPED_TRACE(std::string(target, target + wcslen(target)));
    const KitRun run = RunKit(L"pseudo " + program + L" -o " + KitQuoted(folder + L"\\" + std::wstring(target)));
    EXPECT_EQ(3u, run.exitCode) << run.output;
    EXPECT_NE(std::wstring::npos, run.output.find(L"cannot be written; nothing was changed")) << run.output;
    std::map<std::wstring, std::string> after;
    for (const std::wstring& name : kvxtest::ListTree(folder)) kvxtest::ReadFileBytes(folder + L"\\" + name, after[name]);
    EXPECT_EQ(before, after);
  }
  CloseHandle(held);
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

// Size records that ask for enormous or no sizes: the layout check ends at once, says which
// dialogs it could not measure, and the check reports the records.
TEST(Layout, SizeRecordsOutOfReachEndInTime) {
  const std::wstring file = Scratch(L"enormous") + L"\\uninstall.lng";
  const struct {
    const wchar_t* value;
    const wchar_t* shown;  // as the program reads the record
  } sizes[] = {
      // numbers beyond an int are held at its largest, never wrapped into another size
      {L"2147483648*100", L"SETUPDLG at 2147483647*100: not measured"},
      {L"99999999999999999999*100", L"SETUPDLG at 2147483647*100: not measured"},
      {L"100*4294967196", L"SETUPDLG at 100*2147483647: not measured"},
      {L"0*0", L"SETUPDLG at 0*0: not measured"},
      {L"1000*100", L"SETUPDLG at 1000*100: every text fits."},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::string(size.value, size.value + wcslen(size.value)));
    const std::wstring german = ReadLanguageText(GermanExample());
    ASSERT_TRUE(WriteUtf16File(file, Replaced(german, L"9b889d24=\"100*100\"", L"9b889d24=\"" + std::wstring(size.value) + L"\"")));
    const KitRun run = RunKit(L"check --layout " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file), L"", 20000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::wstring::npos, run.output.find(size.shown)) << run.output;
    EXPECT_NE(std::wstring::npos, run.output.find(L"error: line " + std::to_wstring(LineOf(german, L"9b889d24=")) +
                                                  L": the size record of SETUPDLG says"))
        << run.output;
  }
}

}  // namespace
