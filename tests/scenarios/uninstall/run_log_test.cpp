// The log that -log=<path> asks for, read back after a real setup and its uninstall: every
// registry change the snapshots see is in it, and it names none they do not see; every file
// the snapshots see come or go is in it too.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/scenarios/installation.h"
#include "tests/scenarios/uninstall/host_link.h"

using namespace scenario;

namespace {

constexpr DWORD kTimeoutMs = 30000;

// The program and its two-line list in folder, nothing else.
void LayOutSmallInstallation(const std::wstring& folder, const std::string& moreEntries = "") {
  kvxtest::DeleteTree(folder);
  ASSERT_TRUE(kvxtest::MakeFolder(folder));
  ASSERT_TRUE(kvxtest::CopyFileTo(kvxtest::ProgramUnderTest(), folder + L"\\Uninstall.exe"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\Uninstall.lst", moreEntries + "Uninstall.exe\r\nUninstall.lst\r\n"));
}

// Runs the program in folder with the arguments and -log=<log>, to its end; its exit code.
DWORD RunWithLog(const std::wstring& folder, const std::wstring& arguments, const std::wstring& log) {
  kvxtest::JobProcess process;
  if (!kvxtest::StartProgramIn(process, folder, arguments + L" \"-log=" + log + L"\"",
                               {{L"sfxcmd", L""}, {L"sfxname", L""}}))
    return kvxtest::kCopyDidNotRun;
  if (!process.Wait(kTimeoutMs)) return kvxtest::kCopyDidNotRun;
  return process.ExitCode();
}

bool LogHolds(const std::wstring& path, const wchar_t* text) {
  std::wstring log;
  return kvxtest::ReadTextFile(path, log) && log.find(text) != std::wstring::npos;
}

std::wstring ShortPath(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? shortPath : L"";
}

std::wstring Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// "HKCR\.zip" as the snapshots name it: Wine keeps HKCR in HKLM\Software\Classes.
std::wstring SnapshotName(const std::wstring& key) {
  if (key.rfind(L"HKCR\\", 0) == 0) return L"HKLM\\Software\\Classes\\" + key.substr(5);
  return key;
}

// What one thing was before the first change the log names and after the last one.
struct NetChange {
  bool firstSeen = false;
  bool before = false;  // present before
  bool after = false;   // present after
  std::wstring was;     // the data before, for a value
  std::wstring now;     // the data after, for a value
};

// The net effect of the log's changes, by thing ("key|view|path" or "value|view|path|name").
struct LogReading {
  std::map<std::wstring, NetChange> things;
  std::set<std::wstring> files;  // "+ file <path>" lines of files and folders made or deleted
  std::wstring unreadable;
};

void Note(LogReading& reading, const std::wstring& id, bool before, const std::wstring& was, bool after,
          const std::wstring& now) {
  NetChange& change = reading.things[id];
  if (!change.firstSeen) {
    change.firstSeen = true;
    change.before = before;
    change.was = was;
  }
  change.after = after;
  change.now = now;
}

// "created value HKCR\.zip > @ = REG_SZ "x" (was ...) (32-bit view)" and the like.
void ReadRegistryLine(std::wstring text, LogReading& reading) {
  const std::wstring viewNote = L" (32-bit view)";
  std::wstring view = L"64";
  if (text.size() > viewNote.size() && text.compare(text.size() - viewNote.size(), viewNote.size(), viewNote) == 0) {
    view = L"32";
    text.resize(text.size() - viewNote.size());
  }
  std::wistringstream words(text);
  std::wstring verb, kind;
  words >> verb >> kind;
  const std::wstring rest = text.substr(verb.size() + kind.size() + 2);
  if (kind == L"key") {
    Note(reading, L"key|" + view + L"|" + SnapshotName(rest), verb != L"created", L"", verb == L"created", L"");
    return;
  }
  const size_t label = rest.find(L" > ");
  if (label == std::wstring::npos) {
    reading.unreadable += text + L"\n";
    return;
  }
  std::wstring value = rest.substr(label + 3);  // "@ = REG_SZ "x" (was ...)"
  std::wstring was;
  const size_t wasAt = value.rfind(L" (was ");
  if (wasAt != std::wstring::npos && value.back() == L')') {
    was = value.substr(wasAt + 6, value.size() - wasAt - 7);
    value.resize(wasAt);
  }
  const size_t equals = value.find(L" = ");
  const std::wstring name = equals == std::wstring::npos ? value : value.substr(0, equals);
  const std::wstring now = equals == std::wstring::npos ? L"" : value.substr(equals + 3);
  Note(reading, L"value|" + view + L"|" + SnapshotName(rest.substr(0, label)) + L"|" + name, verb != L"created", was,
       verb != L"deleted", now);
}

void ReadFileLine(const std::wstring& text, LogReading& reading) {
  std::wistringstream words(text);
  std::wstring verb, kind;
  words >> verb >> kind;
  std::wstring path = text.substr(verb.size() + kind.size() + 2);
  const size_t copied = path.find(L" (copied from ");
  if (copied != std::wstring::npos) path.resize(copied);
  if (kind == L"folder") path += L"\\";
  if (verb == L"created") reading.files.insert(Lower(L"+ file " + path));
  if (verb == L"deleted") reading.files.insert(Lower(L"- file " + path));
}

LogReading ReadLog(const std::wstring& path) {
  LogReading reading;
  std::wstring log;
  if (!kvxtest::ReadTextFile(path, log)) {
    reading.unreadable = L"no log at " + path;
    return reading;
  }
  std::wistringstream lines(log);
  std::wstring line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.size() < 25) continue;
    const std::wstring text = line.substr(25);  // after "yyyy-mm-dd hh:mm:ss.mmm  "
    for (const wchar_t* start : {L"created key ", L"deleted key ", L"created value ", L"changed value ", L"deleted value "}) {
      if (text.rfind(start, 0) == 0) ReadRegistryLine(text, reading);
    }
    for (const wchar_t* start : {L"created file ", L"deleted file ", L"created folder ", L"deleted folder "}) {
      if (text.rfind(start, 0) == 0) ReadFileLine(text, reading);
    }
  }
  return reading;
}

// A line of the 32-bit view shows in the snapshots' 32-bit view ("[32] ..."), or, where the
// view is a key of its own, as the Wow6432Node key of the default view.
std::set<std::wstring> Forms(const std::wstring& sign, bool view32, const std::wstring& key, const std::wstring& rest) {
  std::set<std::wstring> forms = {Lower(sign + (view32 ? L"[32] " : L"") + key + rest)};
  if (!view32) return forms;
  for (const wchar_t* root : {L"HKLM\\Software\\Classes\\", L"HKLM\\Software\\"}) {
    const std::wstring prefix = root;
    if (key.rfind(prefix, 0) != 0) continue;
    forms.insert(Lower(sign + prefix + L"Wow6432Node\\" + key.substr(prefix.size()) + rest));
    break;
  }
  return forms;
}

// The snapshot lines each net change of the registry gives, in every form it may show in.
std::vector<std::set<std::wstring>> ExpectedLines(const LogReading& reading) {
  std::vector<std::set<std::wstring>> expected;
  for (const auto& [id, change] : reading.things) {
    std::wistringstream parts(id);
    std::wstring kind, view, key, name;
    std::getline(parts, kind, L'|');
    std::getline(parts, view, L'|');
    std::getline(parts, key, L'|');
    std::getline(parts, name, L'|');
    const bool view32 = view == L"32";
    const std::wstring label = kind == L"value" ? L" > " + name : L"";
    if (change.before && (!change.after || change.was != change.now))
      expected.push_back(Forms(L"- ", view32, key, label + (kind == L"value" ? L" = " + change.was : L"")));
    if (change.after && (!change.before || change.was != change.now))
      expected.push_back(Forms(L"+ ", view32, key, label + (kind == L"value" ? L" = " + change.now : L"")));
  }
  return expected;
}

// Compares the snapshot difference with what the log names. Wine keeps one copy of most keys
// below HKLM\Software for both registry views, so a "[32] " line of the difference is also
// explained by the same change in the default view.
void ExpectLogMatches(const std::wstring& difference, const LogReading& reading) {
  EXPECT_EQ(L"", reading.unreadable);
  std::set<std::wstring> explained;
  const std::vector<std::set<std::wstring>> expected = ExpectedLines(reading);
  for (const std::set<std::wstring>& forms : expected) explained.insert(forms.begin(), forms.end());
  std::set<std::wstring> seen;
  std::wistringstream lines(difference);
  std::wstring line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    line = Lower(line);
    seen.insert(line);
    if (line.compare(2, 5, L"file ") == 0) {
      EXPECT_TRUE(reading.files.count(line)) << "not in the log: " << line;
      continue;
    }
    if (explained.count(line)) continue;
    const bool view32 = line.compare(2, 5, L"[32] ") == 0;
    EXPECT_TRUE(view32 && explained.count(line.substr(0, 2) + line.substr(7))) << "not in the log: " << line;
  }
  for (const std::set<std::wstring>& forms : expected) {
    bool found = false;
    for (const std::wstring& form : forms) found = found || seen.count(form) > 0;
    EXPECT_TRUE(found) << "in the log, but not in the registry: " << *forms.begin();
  }
}

TEST(RunLog, SetupAndUninstallLogEveryRegistryChange) {
  CreateDirectoryW(L"C:\\kvxtest", nullptr);
  const std::wstring setupLog = L"C:\\kvxtest\\setup.log";
  const std::wstring uninstallLog = L"C:\\kvxtest\\uninstall.log";
  DeleteFileW(setupLog.c_str());
  DeleteFileW(uninstallLog.c_str());
  kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.7z", L"", L"OtherApp.7z");
  LayOutInstallation();
  const std::wstring before = SnapshotAll();

  kvxtest::JobProcess setup;
  ASSERT_TRUE(StartSetup(setup, L"-setup -log=" + setupLog, {{L"sfxcmd", L"-s"}}));
  ASSERT_TRUE(setup.Wait(kTimeoutMs));
  EXPECT_EQ(0u, setup.ExitCode());
  const std::wstring installed = SnapshotAll();
  ExpectLogMatches(kvxtest::DiffSnapshots(before, installed), ReadLog(setupLog));

  kvxtest::JobProcess uninstall;
  ASSERT_TRUE(kvxtest::StartProgramIn(uninstall, kInstallFolder, L"-s /LOG=" + uninstallLog,
                                      {{L"sfxcmd", L""}, {L"sfxname", L""}}));
  ASSERT_TRUE(uninstall.Wait(kTimeoutMs));
  EXPECT_EQ(0u, uninstall.ExitCode());
  const std::wstring removed = SnapshotAll();
  // the program file, the list and the folder go with the batch file, which keeps no log
  const std::wstring gone = Lower(std::wstring(L"- file ") + kInstallFolder + L"\\");
  std::wstring difference;
  std::wistringstream lines(kvxtest::DiffSnapshots(installed, removed));
  for (std::wstring line; std::getline(lines, line);) {
    const std::wstring lower = Lower(line);
    if (lower != gone + L"uninstall.exe" && lower != gone + L"uninstall.lst" && lower != gone) difference += line + L"\n";
  }
  ExpectLogMatches(difference, ReadLog(uninstallLog));

  std::wstring text;
  ASSERT_TRUE(kvxtest::ReadTextFile(uninstallLog, text));
  for (const wchar_t* expected : {L"started: uninstall, silent", L"the removal batch file deletes the program",
                                  L"ended: exit code 0 (everything removed)"}) {
    EXPECT_NE(text.find(expected), std::wstring::npos) << expected << "\n" << text;
  }
  std::string bytes;
  ASSERT_TRUE(kvxtest::ReadFileBytes(uninstallLog, bytes));
  EXPECT_EQ(0u, bytes.rfind("\xEF\xBB\xBF", 0)) << "UTF-8 with its mark";
}

// A log that cannot be opened, or that would lie inside the installation folder the uninstall
// removes, is no log: the runs go on as they would without one.
TEST(RunLog, LogThatCannotBeKeptChangesNothingElse) {
  LayOutInstallation();
  const std::wstring before = SnapshotAll();
  kvxtest::JobProcess setup;
  ASSERT_TRUE(StartSetup(setup, L"-setup \"-log=C:\\kvxtest\\no such folder\\setup.log\"", {{L"sfxcmd", L"-s"}}));
  ASSERT_TRUE(setup.Wait(kTimeoutMs));
  EXPECT_EQ(0u, setup.ExitCode());
  EXPECT_NE(L"", kvxtest::DiffSnapshots(before, SnapshotAll())) << "setup ran";

  const std::wstring inside = std::wstring(kInstallFolder) + L"\\uninstall.log";
  kvxtest::JobProcess uninstall;
  ASSERT_TRUE(kvxtest::StartProgramIn(uninstall, kInstallFolder, L"-s \"-log=" + inside + L"\"",
                                      {{L"sfxcmd", L""}, {L"sfxname", L""}}));
  ASSERT_TRUE(uninstall.Wait(kTimeoutMs));
  EXPECT_EQ(0u, uninstall.ExitCode());
  EXPECT_FALSE(FileExists(kInstallFolder)) << "a log inside would have kept the folder";
}

// The uninstall refuses a log that would lie in the installation folder by where the opened log
// would be, whatever spells the way there: "\\?\", "\\.\", the folder's short name, a dot the
// system drops, a subfolder, a link to the folder or a file link into it. A folder beside it
// whose name begins with its name is no folder of the installation.
TEST(RunLog, LogInTheInstallationFolderIsRefusedWhereverItsNameLeads) {
  const std::wstring folder = L"C:\\kvxtest\\Log Product Folder";
  ASSERT_NO_FATAL_FAILURE(LayOutSmallInstallation(folder));
  const std::wstring shortFolder = ShortPath(folder);
  ASSERT_NE(L"", shortFolder);
  ASSERT_TRUE(kvxtest::MakeFolder(L"C:\\kvxtest\\log-links"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\inside.log", ""));
  const bool linked = MakeHostLink(L"C:\\kvxtest", L"log-folder-link", folder) &&
                      MakeHostLink(L"C:\\kvxtest\\log-links", L"linked.log", folder + L"\\inside.log");
  struct Case {
    const wchar_t* label;
    std::wstring log;
    bool refused;
  } cases[] = {
      {L"long form", L"\\\\?\\" + folder + L"\\kvx.log", true},
      {L"device form", L"\\\\.\\" + folder + L"\\kvx.log", true},
      {L"short name", shortFolder + L"\\kvx.log", true},
      {L"trailing dot", folder + L".\\kvx.log", true},
      {L"subfolder", folder + L"\\logs\\kvx.log", true},
      {L"folder link", L"C:\\kvxtest\\log-folder-link\\kvx.log", true},
      {L"file link", L"C:\\kvxtest\\log-links\\linked.log", true},
      {L"a folder beside it", folder + L" Logs\\kvx.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!linked && wcsstr(c.label, L"link")) continue;
    ASSERT_NO_FATAL_FAILURE(LayOutSmallInstallation(folder, "logs\\\\x.txt\r\nlogs\r\ninside.log\r\n"));
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\logs\\x.txt", "x"));
    ASSERT_TRUE(kvxtest::WriteFileBytes(folder + L"\\inside.log", ""));
    ASSERT_TRUE(kvxtest::MakeFolder(folder + L" Logs"));
    EXPECT_EQ(0u, RunWithLog(folder, L"-s", c.log));
    EXPECT_FALSE(FileExists(folder)) << "a log inside would have kept the folder: " << c.log;
    EXPECT_EQ(!c.refused, LogHolds(c.log, L"ended: exit code 0")) << c.log;
  }
}

// A log path longer than a switch is taken whole: the log is written under its whole name and
// under no cut one. One too long for a path is no log, and no file is made for it.
TEST(RunLog, LongLogPathIsTakenWholeOrRefusedWithNoFileMade) {
  const std::wstring product = L"C:\\kvxtest\\long-log-product";
  ASSERT_NO_FATAL_FAILURE(LayOutSmallInstallation(product));
  const std::wstring base = kvxtest::MakeScratchFolder(L"long-log");
  // (a folder deep enough for a log too long for a path is more than Wine's host paths hold:
  // that one's folder is not there, and the run must still make no file for it)
  for (size_t folders : {4u, 9u, 17u}) {
    std::wstring folder = base;
    for (size_t i = 0; i < folders; ++i) folder += L"\\" + std::wstring(240, static_cast<wchar_t>(L'a' + i));
    const std::wstring log = folder + L"\\" + std::wstring(196, L'l') + L".log";
    const bool whole = log.size() < 4096;  // the program's path capacity
    if (whole) {
      ASSERT_TRUE(kvxtest::MakeFolder(folder));
    }
    SCOPED_TRACE(std::to_wstring(log.size()) + L" units");
    // an unknown switch: no main job, only the log
    EXPECT_EQ(0u, RunWithLog(product, L"-nothing", log));
    EXPECT_EQ(whole, LogHolds(log, L"started: no main job"));
    std::vector<std::wstring> files;
    for (const std::wstring& entry : kvxtest::ListTree(base)) {
      if (entry.back() != L'\\') files.push_back(entry.substr(entry.rfind(L'\\') + 1));
    }
    EXPECT_EQ(whole ? std::vector<std::wstring>{std::wstring(196, L'l') + L".log"} : std::vector<std::wstring>{},
              files);
    kvxtest::DeleteTree(base);
    ASSERT_TRUE(kvxtest::MakeFolder(base));
  }
}

// A device, a pipe nobody reads, a folder or a read-only file as the log never delays or stops
// the run: it ends as it would without a log; nothing reaches the pipe, and the read-only file
// is as it was (also under Wine, where the tests' account may write it all the same).
TEST(RunLog, DeviceFolderOrReadOnlyFileAsTheLogNeverStopsTheRun) {
  const std::wstring folder = L"C:\\kvxtest\\odd-log-product";
  const std::wstring readOnly = L"C:\\kvxtest\\read-only.log";
  ASSERT_TRUE(kvxtest::MakeFolder(L"C:\\kvxtest\\log-a-folder"));
  ASSERT_TRUE(kvxtest::WriteFileBytes(readOnly, "kept"));
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const wchar_t kPipe[] = L"\\\\.\\pipe\\kvx-log-nobody-reads";
  HANDLE pipe = CreateNamedPipeW(kPipe, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
  for (const std::wstring& log : {std::wstring(L"NUL"), std::wstring(kPipe), std::wstring(L"C:\\kvxtest\\log-a-folder"),
                                  readOnly}) {
    SCOPED_TRACE(log);
    ASSERT_NO_FATAL_FAILURE(LayOutSmallInstallation(folder));
    EXPECT_EQ(0u, RunWithLog(folder, L"-s", log)) << "the run did not end, or not as without a log";
    EXPECT_FALSE(FileExists(folder));
  }
  DWORD written = 0;
  PeekNamedPipe(pipe, nullptr, 0, nullptr, &written, nullptr);
  EXPECT_EQ(0u, written) << "the pipe was written as the log";
  CloseHandle(pipe);
  std::string bytes;
  EXPECT_TRUE(kvxtest::ReadFileBytes(readOnly, bytes));
  EXPECT_EQ("kept", bytes);
  SetFileAttributesW(readOnly.c_str(), 0);
}

}  // namespace
