// The switches of the installer's "sfxcmd" and of the real command line, as one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/program_shell.h"

namespace {

// One call of NextToken and what it must leave behind. The capacity counts the terminator: with 4,
// "abcdef" is stored as "abc", and with 1 only an empty string fits.
struct TokenCase {
  const wchar_t* text;
  int capacity;
  const wchar_t* token;      // null: no token left
  const wchar_t* remainder;  // where the scan stopped
};

TEST(NextToken, TakesTokensApartLikeTheInstallerWritesThem) {
  const TokenCase cases[] = {
      {L"  abc def", 64, L"abc", L" def"},
      {L"", 64, nullptr, nullptr},
      {L" \t  ", 64, nullptr, nullptr},
      {L"\tabc\tdef", 64, L"abc", L"\tdef"},
      {L"\"a b\" c", 64, L"a b", L" c"},
      {L"a\"b c\"d e", 64, L"ab cd", L" e"},  // a quoted stretch inside a token
      {L"a\"\"b", 64, L"a\"b", L""},          // doubled quote outside quotes
      {L"\"a\"\"b c\" d", 64, L"a\"b c", L" d"},  // doubled quote inside quotes keeps them open
      {L"\"\"", 64, L"\"", L""},
      {L"\"abc def", 64, L"abc def", L""},     // an unclosed quote runs to the end
      {L"abcdef gh", 4, L"abc", L" gh"},       // cut to capacity, the rest still consumed
      {L"abc", 1, L"", L""},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text [" << std::wstring(c.text).c_str() << "]");
    // Filled beforehand so that a call that writes nothing is noticed. The row with capacity 1
    // expects an empty token, not "stale".
    wchar_t token[64] = L"stale";
    const wchar_t* rest = NextToken(c.text, token, c.capacity);
    // With no token left only the null return is checked; the buffer's content is left open.
    if (c.token == nullptr) {
      EXPECT_EQ(rest, nullptr);
      continue;
    }
    // Has to stop the test here, since building a std::wstring from a null pointer below is
    // undefined.
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::wstring(token), c.token);
    EXPECT_EQ(std::wstring(rest), c.remainder);
  }
}

// A null destination with capacity 0 moves past a token without storing it. The blank inside the
// quotes does not end the token, and both blanks after "c" stay in the remainder.
TEST(NextToken, SkipsWithoutDestination) {
  const wchar_t* text = L" \"a b\"c  next";
  const wchar_t* rest = NextToken(text, nullptr, 0);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(std::wstring(rest), L"  next");
}

// The two inputs of a run and the complete state expected after both were parsed. The flags stand
// in the order of the table's heading row.
struct SwitchCase {
  std::wstring sfxcmd;
  std::wstring commandLine;
  std::wstring initText;
  bool silent, msi, noExplorer, setup, uninstall;
};

// The path holds a blank, so the quotes matter. The table's second row leaves them out:
// "Files\Kolvex\Uninstall.exe" then becomes a word of its own, and as it is not a switch,
// uninstall is still expected.
const std::wstring kProgram = L"\"C:\\Program Files\\Kolvex\\Uninstall.exe\"";
// Longer than initText can take: the table expects the first 39 of these 50 letters, and likewise
// 39 of 3000.
const std::wstring kLetters50 = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

TEST(ParseSwitches, SetsRunOptionsAndModesFromBothSources) {
  const std::vector<SwitchCase> cases = {
      // sfxcmd, command line, initText, silent, msi, noExplorer, setup, uninstall
      {L"", kProgram, L"", false, false, false, false, true},
      {L"", L"C:\\Program Files\\Kolvex\\Uninstall.exe", L"", false, false, false, false, true},
      {L"", kProgram + L" word", L"", false, false, false, false, true},  // not a switch
      {L"", kProgram + L" -S", L"", true, false, false, false, true},
      {L"", kProgram + L" /s", L"", true, false, false, false, true},
      {L"", kProgram + L" -s1", L"", true, false, false, false, true},
      {L"", kProgram + L" -s-", L"", true, false, false, false, true},
      {L"", kProgram + L" -sx", L"", false, false, false, false, false},
      {L"", kProgram + L" -setup", L"", false, false, false, true, false},
      {L"", kProgram + L"\t/SETUPNOW", L"", false, false, false, true, false},
      {L"", kProgram + L" -setu", L"", false, false, false, false, false},
      {L"", kProgram + L" \"-setup\"", L"", false, false, false, true, false},
      {L"", kProgram + L" -S -setup -msi -noexplorer -init1101", L"1101", true, true, true, true, false},
      {L"", kProgram + L" -noex", L"", false, false, true, false, false},
      {L"", kProgram + L" -NOEXPLORERX", L"", false, false, true, false, false},
      {L"", kProgram + L" -noe", L"", false, false, false, false, false},
      // -msi alone, or with -s and -log=, is the MSI package's uninstall; with any other switch
      // the other switch decides
      {L"", kProgram + L" -msi", L"", false, true, false, false, true},
      {L"", kProgram + L" -msi -s", L"", true, true, false, false, true},
      {L"", kProgram + L" /S /MSI -log=C:\\x.log", L"", true, true, false, false, true},
      {L"", kProgram + L" -msix", L"", false, true, false, false, true},
      {L"", kProgram + L" -setup -msi -s", L"", true, true, false, true, false},
      {L"", kProgram + L" -msi -noexplorer", L"", false, true, true, false, false},
      {L"", kProgram + L" -msi -foo", L"", false, true, false, false, false},
      {L"", kProgram + L" -ms", L"", false, false, false, false, false},
      {L"", kProgram + L" -INIT" + kLetters50, kLetters50.substr(0, 39), false, false, false, false, false},
      {L"", kProgram + L" -init" + std::wstring(3000, L'q'), std::wstring(39, L'q'), false, false, false, false,
       false},
      {L"", kProgram + L" -init", L"", false, false, false, false, false},
      {L"", kProgram + L" -initABC -init12", L"12", false, false, false, false, false},  // the last one counts
      {L"", kProgram + L" \"-init1 2 3\"", L"1 2 3", false, false, false, false, false},
      {L"", kProgram + L" -init\"a b\"c", L"a bc", false, false, false, false, false},
      {L"", kProgram + L" -init\"\"a\"\"", L"\"a\"", false, false, false, false, false},
      {L"", kProgram + L" \"-inita\"\"b\"", L"a\"b", false, false, false, false, false},
      {L"", kProgram + L" -", L"", false, false, false, false, false},
      {L"", kProgram + L" /", L"", false, false, false, false, false},
      {L"", kProgram + L" -foo", L"", false, false, false, false, false},
      // The installer's variable can only add silent.
      {L"-s", kProgram + L" -setup", L"", true, false, false, true, false},
      {L"-S", kProgram, L"", true, false, false, false, true},
      {L"-setup", kProgram, L"", false, false, false, false, true},
      {L"-msi -noexplorer -init123 -foo", kProgram, L"", false, false, false, false, true},
      {L"-msi", kProgram + L" -s", L"", true, false, false, false, true},
      {L"-foo", kProgram + L" -s", L"", true, false, false, false, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "sfxcmd [" << c.sfxcmd.c_str() << "] command line ["
                                    << c.commandLine.substr(0, 120).c_str() << "]");
    RunOptions runOptions = {};
    RequestedModes modes = {};
    ParseSwitches(c.sfxcmd.c_str(), SwitchSource::Installer, runOptions, modes);
    ParseSwitches(c.commandLine.c_str(), SwitchSource::CommandLine, runOptions, modes);
    EXPECT_EQ(std::wstring(runOptions.initText), c.initText);
    EXPECT_EQ(runOptions.silent, c.silent);
    EXPECT_EQ(runOptions.msi, c.msi);
    EXPECT_EQ(runOptions.noExplorer, c.noExplorer);
    EXPECT_EQ(modes.setup, c.setup);
    EXPECT_EQ(modes.uninstall, c.uninstall);
  }
}

// A setup request, once made, is never taken back by a later parse.
TEST(ParseSwitches, NeverClearsASetupRequest) {
  RunOptions options = {};
  RequestedModes modes = {};
  modes.setup = modes.uninstall = true;
  ParseSwitches(L"x", SwitchSource::CommandLine, options, modes);
  EXPECT_TRUE(modes.setup);
  EXPECT_TRUE(modes.uninstall);
  ParseSwitches(L"x -foo", SwitchSource::Installer, options, modes);
  EXPECT_TRUE(modes.setup);
  EXPECT_FALSE(modes.uninstall);
}

// The parser only parses: -wait and -warning are acts for the run, kept in their order, and
// only from the command line.
TEST(ParseSwitches, WaitAndWarningAreActsOfTheRunInTheirOrder) {
  RunOptions options = {};
  RequestedModes modes = {};
  const DWORD start = GetTickCount();
  ParseSwitches(L"-wait -warning", SwitchSource::Installer, options, modes);
  ParseSwitches(L"x /warning -waiting /WAIT", SwitchSource::CommandLine, options, modes);
  EXPECT_LT(GetTickCount() - start, 1000u) << "nothing waits while the switches are read";
  ASSERT_EQ(modes.actCount, 3);
  EXPECT_EQ(modes.acts[0], SwitchAct::Warning);
  EXPECT_EQ(modes.acts[1], SwitchAct::Wait);
  EXPECT_EQ(modes.acts[2], SwitchAct::Wait);
  EXPECT_FALSE(modes.uninstall);
}

// The log's path is read whole from the switch, beyond a switch's own length, up to a path's:
// one that does not fit is no log at all, never a cut name of another file.
TEST(ParseSwitches, LogPathIsTakenWholeOrNotAtAll) {
  struct Case {
    std::wstring switchText;
    std::wstring logPath;
  } cases[] = {
      {L"-log=C:\\Logs\\kvx.log", L"C:\\Logs\\kvx.log"},
      {L"\"/LOG=C:\\My Logs\\kvx.log\"", L"C:\\My Logs\\kvx.log"},
      {L"-log=C:\\" + std::wstring(1500, L'a') + L"\\kvx.log", L"C:\\" + std::wstring(1500, L'a') + L"\\kvx.log"},
      {L"-log=C:\\" + std::wstring(2044, L'a'), L"C:\\" + std::wstring(2044, L'a')},
      {L"-log=C:\\" + std::wstring(kPathCapacity - 4, L'a'), L"C:\\" + std::wstring(kPathCapacity - 4, L'a')},
      {L"-log=C:\\" + std::wstring(kPathCapacity - 3, L'a'), L""},
      {L"-log=", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.switchText.size() << " units");
    RunOptions options = {};
    RequestedModes modes = {};
    ParseSwitches((kProgram + L" -s " + c.switchText + L" -setup").c_str(), SwitchSource::CommandLine, options, modes);
    EXPECT_EQ(c.logPath, options.logPath);
    EXPECT_TRUE(modes.setup) << "the switches after it are read as ever";
  }
}

}  // namespace
