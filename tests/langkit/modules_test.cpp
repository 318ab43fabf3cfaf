// kvxlang template fed damaged and foreign program files: each is refused with a sentence and
// exit code 3, in time, and no output file is written; nothing is read beyond the file's end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/langkit/kit_support.h"
#include "tests/langkit/program_image.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

struct Damage {
  const char* name;
  std::function<bool(ProgramImage&)> plant;  // false: the program lacks what the damage needs
  const wchar_t* phrase;                     // the refusal names it
};

const wchar_t kNotModule[] = L"cannot be read as a Windows program or library";
const wchar_t kDamagedDialog[] = L"is damaged: its dialog SETUPDLG";

const Damage kDamages[] = {
    {"header offset beyond the end", [](ProgramImage& p) { return p.SetDword(0x3C, static_cast<uint32_t>(p.bytes.size() + 100)); },
     L"header offset points beyond the end of the file"},
    {"header offset that wraps when added to", [](ProgramImage& p) { return p.SetDword(0x3C, 0xFFFFFFF0u); },
     L"header offset points beyond the end of the file"},
    {"header offset at the last byte", [](ProgramImage& p) { return p.SetDword(0x3C, static_cast<uint32_t>(p.bytes.size() - 1)); },
     L"header offset points beyond the end of the file"},
    {"cut short in the section table", [](ProgramImage& p) { return p.Cut(p.SectionTable() + 40 * 2 + 10); },
     L"ends inside its section table"},
    {"more sections than the file holds", [](ProgramImage& p) { return p.SetWord(p.FileHeader() + 2, 0xFFFF); },
     L"ends inside its section table"},
    {"optional header larger than the file",
     [](ProgramImage& p) { return p.SetWord(p.FileHeader() + 16, 0xFFFF) && p.Cut(0x8000); },
     L"ends inside its section table"},
    {"cut short in the resource directory", [](ProgramImage& p) { return p.Cut(p.ResourceStart() + 40); },
     kDamagedDialog},
    {"cut short in the dialog template", [](ProgramImage& p) { return p.Cut(p.DialogData("SETUPDLG") + 100); },
     kDamagedDialog},
    {"resource section stored beyond the file",
     [](ProgramImage& p) { return p.SetDword(p.ResourceSectionHeader() + 20, 0xFFFFFF00u); }, kDamagedDialog},
    {"resource section whose end wraps",
     [](ProgramImage& p) {
       return p.SetDword(p.ResourceSectionHeader() + 20, 0xFFFFFF00u) &&
              p.SetDword(p.ResourceSectionHeader() + 16, 0x10000u);
     },
     kDamagedDialog},
    {"resource directory with more entries than it holds",
     [](ProgramImage& p) { return p.SetWord(p.ResourceStart() + 14, 0xFFFF); }, kDamagedDialog},
    {"dialog entry whose size reaches beyond the file",
     [](ProgramImage& p) { return p.SetDword(p.DialogEntry("SETUPDLG") + 4, 0x7FFFFFFFu); }, kDamagedDialog},
    {"dialog entry whose address wraps", [](ProgramImage& p) { return p.SetDword(p.DialogEntry("SETUPDLG"), 0xFFFFFFF0u); },
     kDamagedDialog},
    {"dialog with more controls than its template holds",
     [](ProgramImage& p) { return p.SetWord(p.DialogData("SETUPDLG") + 16, 0xFFFF); }, kDamagedDialog},
    {"dialog caption without its end",
     [](ProgramImage& p) {
       const size_t size = p.DialogSize("SETUPDLG");
       return p.SetDword(p.DialogEntry("SETUPDLG") + 4, 40) && size > 40;
     },
     kDamagedDialog},
    {"string table blocks cut short",
     [](ProgramImage& p) {
       bool any = false;
       for (unsigned block = 1; block <= 4096; ++block)
         if (p.StringEntry(block)) any = p.SetDword(p.StringEntry(block) + 4, 6) || any;
       return any;
     },
     L"is damaged: its message"},
};

// No template is written for a refused module.
void ExpectRefused(const std::wstring& module, const wchar_t* phrase, const std::wstring& options = L"") {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"refused");
  const KitRun run =
      RunKit(L"template " + KitQuoted(module) + options + L" -o " + KitQuoted(folder + L"\\uninstall.lng"));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(3u, run.exitCode) << run.output;
  EXPECT_NE(std::wstring::npos, run.output.find(phrase)) << run.output;
  EXPECT_TRUE(kvxtest::ListTree(folder).empty());
}

TEST(Modules, EachDamageIsRefusedWithItsReason) {
  ProgramImage program;
  ASSERT_TRUE(program.Load(ProgramPath()));
  const std::wstring folder = kvxtest::MakeScratchFolder(L"damaged");
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    ProgramImage damaged = program;
    ASSERT_TRUE(d.plant(damaged)) << "the program lacks what the damage needs";
    const std::wstring module = folder + L"\\Uninstall.exe";
    ASSERT_TRUE(kvxtest::WriteFileBytes(module, damaged.bytes));
    ExpectRefused(module, d.phrase);
  }
}

TEST(Modules, ForeignFilesAreRefused) {
  const std::wstring folder = kvxtest::MakeScratchFolder(L"foreign");
  const struct {
    const char* name;
    std::string bytes;
    const wchar_t* phrase;
  } files[] = {
      {"empty", "", kNotModule},
      {"a text file", "; a language file\r\n***messages***\r\n", kNotModule},
      {"a bare MZ header", std::string("MZ") + std::string(62, '\0'), kNotModule},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\foreign.exe", f.bytes));
    ExpectRefused(folder + L"\\foreign.exe", f.phrase);
  }
  // another program and a library of the system (taken for a language library, with the
  // program's messages), and the kit itself
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  ExpectRefused(std::wstring(system) + L"\\notepad.exe", L"has no dialog SETUPDLG");
  ExpectRefused(std::wstring(system) + L"\\comctl32.dll", L"has no dialog SETUPDLG", L" --program " + KitQuoted(ProgramPath()));
  ExpectRefused(std::wstring(system) + L"\\comctl32.dll", L"A language library needs the program beside it");
  ExpectRefused(kvxtest::BinaryPath(L"langkit\\kvxlang.exe"), L"has no dialog SETUPDLG");
}

}  // namespace
