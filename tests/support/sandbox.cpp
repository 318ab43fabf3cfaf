/*
 * Gives test programs what they need around the code under test: paths of fixtures and build
 * output, a rerun of themselves from another folder, child processes in Job objects, files,
 * registry snapshots, and dialogs of other processes. Paths come from the environment or else from
 * the CMakeCache.txt found above the program. The parts feed each other: a started JobProcess
 * supplies the process id that WaitForDialog can filter on, the window found goes to the button
 * and check box functions, and two SnapshotRegistry texts go to DiffSnapshots. RelaunchFrom
 * belongs before the tests, as its result decides whether they run here.
 */
#include "tests/support/sandbox.h"

#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>

#include "core/handles.h"

namespace kvxtest {

// ---------------------------------------------------------------------------------------
// Paths

static std::wstring EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD length = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
  // On a short buffer the call returns the size it needs, which is at least the buffer's. Unset,
  // empty and overlong variables therefore look the same to callers: empty text.
  if (length == 0 || length >= ARRAYSIZE(buffer)) return L"";
  return std::wstring(buffer, length);
}

// ctest hands over Unix paths; inside the prefix the Unix root is drive Z:.
static std::wstring ToWindowsPath(std::wstring path) {
  // "/work/main/" becomes "Z:/work/main/", then "Z:\work\main\", and finally loses its last '\'.
  // The limit of 3 characters further down keeps a drive root such as "Z:\" whole.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// Puts exactly one '\' between the parts unless one of them is empty. Slashes are converted in
// relative only, and only when there is a base to join it to.
static std::wstring Join(const std::wstring& base, const std::wstring& relative) {
  if (relative.empty()) return base;
  if (base.empty()) return relative;
  std::wstring tail = relative;
  std::replace(tail.begin(), tail.end(), L'/', L'\\');
  if (base.back() == L'\\') return base + tail;
  return base + L"\\" + tail;
}

static std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  // A truncated path is reported with a length equal to the buffer's size, so it ends up empty
  // here, just like a failed call. RelaunchFrom checks for that.
  path.resize(length < path.size() ? length : 0);
  return path;
}

// "C:\a\b" gives "C:\a" and "C:\a" gives "C:\". A drive root gives itself again, so code that
// climbs upwards must compare the result with its input to stop.
static std::wstring ParentFolder(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L"";
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

static bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Without ctest's environment (a test program started by hand through wine): the build
// folder is the nearest folder above the program that holds CMakeCache.txt.
static std::wstring BuildFolderFromModule() {
  std::wstring folder = ParentFolder(ModulePath());
  while (!folder.empty()) {
    if (IsFile(Join(folder, L"CMakeCache.txt"))) return folder;
    std::wstring parent = ParentFolder(folder);
    // Reached at a drive root, which is its own parent; without this test the loop would never
    // end.
    if (parent == folder) break;
    folder = parent;
  }
  return L"";
}

// The environment wins over the search. Nothing is cached, so a change of KVX_BINARY_DIR takes
// effect on the next call.
static std::wstring BuildFolder() {
  std::wstring value = EnvironmentValue(L"KVX_BINARY_DIR");
  return value.empty() ? BuildFolderFromModule() : ToWindowsPath(value);
}

// The source folder as CMakeCache.txt names it ("CMAKE_HOME_DIRECTORY:INTERNAL=/work/main").
static std::wstring SourceFolderFromCache() {
  std::string cache;
  if (!ReadFileBytes(Join(BuildFolder(), L"CMakeCache.txt"), cache)) return L"";
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  size_t at = cache.find(key);
  if (at == std::string::npos) return L"";
  size_t end = cache.find_first_of("\r\n", at);
  // The value runs from behind the key to the end of the line. With the 30-character key at 100
  // and the line end at 140, it takes 140 - 100 - 30 = 10 characters, as in "/work/main".
  std::string value = cache.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  std::wstring wide(value.size() + 1, L'\0');
  // UTF-8 never turns into more UTF-16 units than it has bytes, so the buffer is large enough. The
  // explicit length means that no terminator is counted, and the spare unit keeps &wide[0] valid
  // for an empty value.
  int length = MultiByteToWideChar(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), &wide[0],
                                   static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return ToWindowsPath(wide);
}

std::wstring FixturePath(const std::wstring& relative) {
  std::wstring value = EnvironmentValue(L"KVX_FIXTURES");
  // Without KVX_FIXTURES the fixtures are taken from the source tree that the build folder was
  // configured for.
  std::wstring base = value.empty() ? Join(SourceFolderFromCache(), L"tests\\fixtures") : ToWindowsPath(value);
  return Join(base, relative);
}

std::wstring BinaryPath(const std::wstring& relative) { return Join(BuildFolder(), relative); }

std::wstring ProgramUnderTest() { return BinaryPath(L"program\\Uninstall.exe"); }

// ---------------------------------------------------------------------------------------
// Processes

std::wstring QuoteArgument(const std::wstring& argument) {
  // Backslashes alone need no quoting, since they are literal when no quote follows. An empty
  // argument does need quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  // Backslashes are literal except before a quote, where each one must be doubled.
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // For a\"b one backslash is pending, so 1 * 2 + 1 = 3 are written before the quote: the
      // first two read back as one backslash and the third escapes the quote.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Climbs by recursion to the nearest existing folder and creates the missing ones on the way back.
// True when the folder is already there, false when a file has that name.
static bool CreateFolderWithParents(const std::wstring& folder) {
  if (folder.empty()) return false;
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring parent = ParentFolder(folder);
  // The comparison with folder stops the recursion at a drive root that does not exist, which is
  // its own parent.
  if (!parent.empty() && parent != folder && !CreateFolderWithParents(parent)) return false;
  // A folder that somebody else created since the attribute check counts as success.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Resolves a relative path against the current folder without requiring that it exists. If that
// fails or the result is too long, the path comes back unchanged.
static std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[4096];
  DWORD length = GetFullPathNameW(path.c_str(), ARRAYSIZE(buffer), buffer, nullptr);
  if (length == 0 || length >= ARRAYSIZE(buffer)) return path;
  std::wstring full(buffer, length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

// Compares the text of the full paths, so neither folder has to exist. Links are not followed.
static bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The standard handles made inheritable so that a child writes into the same output (ctest's pipe).
static void InheritStandardHandles(STARTUPINFOW& startup) {
  // The flag makes the child take the three handles below. It also needs CreateProcessW called
  // with handle inheritance on, as both callers do.
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    // GetStdHandle gives null when there is no such handle and INVALID_HANDLE_VALUE when it fails;
    // neither can be marked.
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// The arguments as the caller passes them. The C runtime made argv from the wide command line
// through the ANSI code page; where an argument is still the one of the command line, its wide
// form is taken, so that characters that code page cannot hold survive.
static std::vector<std::wstring> WideArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* original = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  // Starts at 1, because the program's own name is not passed on; the copy gets its own path
  // instead.
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    std::wstring converted;
    int length = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
    if (length > 0) {
      converted.resize(length);
      MultiByteToWideChar(CP_ACP, 0, argv[i], -1, &converted[0], length);
      // The length includes the terminator because -1 was passed as the source length, so the last
      // character is cut off. An argument that cannot be converted stays empty but keeps its
      // place.
      converted.resize(length - 1);
    }
    if (original != nullptr && i < count) {
      char narrow[8192];
      // Repeats the conversion that argv went through. If the caller changed argv, the texts at
      // this position differ and the converted form stays; the same happens when the argument does
      // not fit into narrow.
      int size = WideCharToMultiByte(CP_ACP, 0, original[i], -1, narrow, sizeof(narrow), nullptr, nullptr);
      if (size > 0 && strcmp(narrow, argv[i]) == 0) converted = original[i];
    }
    arguments.push_back(converted);
  }
  // CommandLineToArgvW returns the pointer array and its strings as a single block, so one
  // LocalFree releases them.
  if (original != nullptr) LocalFree(original);
  return arguments;
}

// Set in the copy's environment (and taken out again by the copy), so that a copy never
// copies itself on: a test that asks a copy for yet another folder fails instead of starting
// copies without end.
static const wchar_t kRelaunchedVariable[] = L"KVX_RELAUNCHED_COPY";

// Returns -1 when the program already runs from folder, 99 when no copy could be started, and
// otherwise the exit code of the copy. It blocks until the copy ends.
int RelaunchFrom(const std::wstring& folder, int argc, char** argv) {
  // Runs on the first call only. The variable is removed at once so that programs started by the
  // tests do not inherit it, while the static keeps the answer for later calls.
  static bool relaunchedCopy = [] {
    bool set = GetEnvironmentVariableW(kRelaunchedVariable, nullptr, 0) != 0;
    SetEnvironmentVariableW(kRelaunchedVariable, nullptr);
    return set;
  }();
  std::wstring self = ModulePath();
  if (self.empty()) {
    fprintf(stderr, "RelaunchFrom: no module path (%lu)\n", GetLastError());
    return 99;
  }
  // Has to come before the test of relaunchedCopy: a copy in the right folder takes this way out
  // and goes on with its tests.
  if (SameFolder(ParentFolder(self), folder)) return -1;
  if (relaunchedCopy) {
    fprintf(stderr, "RelaunchFrom: this copy in %ls was asked to run from %ls as well\n",
            ParentFolder(self).c_str(), folder.c_str());
    return 99;
  }

  if (!CreateFolderWithParents(FullPath(folder))) {
    fprintf(stderr, "RelaunchFrom: cannot create %ls (%lu)\n", folder.c_str(), GetLastError());
    return 99;
  }
  size_t slash = self.find_last_of(L"\\/");
  // The copy keeps the program's file name: Z:\build\a_test.exe relaunched from C:\p becomes
  // C:\p\a_test.exe.
  std::wstring copy = Join(FullPath(folder), self.substr(slash + 1));
  // FALSE lets the copy replace one left by an earlier run.
  if (!CopyFileW(self.c_str(), copy.c_str(), FALSE)) {
    fprintf(stderr, "RelaunchFrom: cannot copy to %ls (%lu)\n", copy.c_str(), GetLastError());
    return 99;
  }

  std::wstring commandLine = QuoteArgument(copy);
  for (const std::wstring& argument : WideArguments(argc, argv)) commandLine += L" " + QuoteArgument(argument);

  // Set in this process because CreateProcessW below gets no environment of its own and hands on
  // this one. It is removed again right after the start.
  SetEnvironmentVariableW(kRelaunchedVariable, L"1");
  // Text still buffered here would otherwise appear after the output of the copy, which writes to
  // the same handles.
  fflush(stdout);
  fflush(stderr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  InheritStandardHandles(startup);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into its command line, so it gets a modifiable, terminated buffer and
  // not the string's own data.
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  BOOL started = CreateProcessW(copy.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  // Saved at once, since removing the variable can change the last error.
  DWORD error = GetLastError();
  SetEnvironmentVariableW(kRelaunchedVariable, nullptr);
  if (!started) {
    fprintf(stderr, "RelaunchFrom: cannot start %ls (%lu)\n", copy.c_str(), error);
    return 99;
  }
  UniqueFile process(info.hProcess);
  UniqueFile thread(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  // Stays 99, the value for a failed relaunch, if the exit code cannot be read.
  DWORD code = 99;
  GetExitCodeProcess(info.hProcess, &code);
  return static_cast<int>(code);
}

// The environment of this process with the given names set (or, with an empty value,
// removed), sorted by name without regard to case, as CreateProcessW expects it.
static std::vector<wchar_t> EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  // Windows treats variable names without regard to case, so "Path" and "PATH" must be one entry.
  // A change then replaces the value and the spelling already in the map remains.
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
      return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
  };
  std::map<std::wstring, std::wstring, NoCase> variables;
  if (LPWCH block = GetEnvironmentStringsW()) {
    // The block is a row of terminated strings that ends with an empty one; the step of wcslen + 1
    // leads to the start of the next.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      // Names may start with '=' (the per-drive current folders "=C:=C:\...").
      const wchar_t* equals = wcschr(entry + 1, L'=');
      if (equals == nullptr) continue;
      // For "=C:=C:\work" the search from index 1 finds the '=' at index 3, which gives the name
      // "=C:" and the value "C:\work".
      variables[std::wstring(entry, equals)] = equals + 1;
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& change : changes) {
    if (change.second.empty()) {
      variables.erase(change.first);
    } else {
      variables[change.first] = change.second;
    }
  }
  std::vector<wchar_t> result;
  for (const auto& variable : variables) {
    std::wstring entry = variable.first + L"=" + variable.second;
    result.insert(result.end(), entry.begin(), entry.end());
    result.push_back(L'\0');
  }
  // An environment block ends with an empty string behind the last entry. With no entries at all
  // it still takes two terminators.
  if (result.empty()) result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

// Ends the whole process tree first and closes the job handle last. TerminateJobObject does not
// wait, so files of the ended processes may stay in use for a moment.
JobProcess::~JobProcess() {
  if (job_ != nullptr) TerminateJobObject(job_, 1);
  if (process_ != nullptr) CloseHandle(process_);
  if (port_ != nullptr) CloseHandle(port_);
  if (job_ != nullptr) CloseHandle(job_);
}

// Local owners hold the handles until everything has worked, and the members are set only at the
// end. A failed Start therefore leaves the object unstarted, and it can be called again.
bool JobProcess::Start(const std::wstring& commandLine, const std::wstring& currentFolder,
                       const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
  if (job_ != nullptr) return false;  // one program per JobProcess
  UniqueFile job(CreateJobObjectW(nullptr, nullptr));
  UniqueFile port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!job || !port) return false;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  // The job's own handle serves as the key, which lets Wait recognise its messages by comparing
  // with job_.
  association.CompletionKey = job.get();
  association.CompletionPort = port.get();
  // The port has to be attached before the process joins the job, so that Wait gets the messages
  // of the whole run.
  if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &association,
                               sizeof(association))) {
    return false;
  }
  // Whatever the test leaves running ends with the JobProcess.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  // Also covers a test program that dies without running its destructors: Windows then closes its
  // last job handle, and that ends the tree.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));

  std::vector<wchar_t> block;
  // Without changes the block stays empty and CreateProcessW gets null, which means this process's
  // environment as it is.
  if (!environment.empty()) block = EnvironmentBlock(environment);
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  InheritStandardHandles(startup);
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                      block.empty() ? nullptr : block.data(), currentFolder.empty() ? nullptr : currentFolder.c_str(),
                      &startup, &info)) {
    return false;
  }
  UniqueFile process(info.hProcess);
  UniqueFile thread(info.hThread);
  if (!AssignProcessToJobObject(job.get(), info.hProcess)) {
    // The process is still suspended here and outside the job; left alone it would stay frozen for
    // good.
    TerminateProcess(info.hProcess, 1);
    return false;
  }
  // The first moment at which the program's own code can run.
  ResumeThread(info.hThread);
  // From here the members own the handles, and the destructor closes them.
  job_ = job.release();
  port_ = port.release();
  process_ = process.release();
  processId_ = info.dwProcessId;
  treeEnded_ = false;
  return true;
}

// Reads the job's messages until the one that says no process is left. Other messages, such as a
// process starting or ending, are taken from the port and dropped.
bool JobProcess::Wait(DWORD timeoutMs) {
  // Remembered because that message is consumed when it is read; a second call would wait for it
  // in vain.
  if (treeEnded_) return true;
  if (port_ == nullptr) return false;
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    // Recomputed for each message so that a busy tree cannot stretch the wait: with 500 ms allowed
    // and a message after 120 ms, 380 remain. Past the deadline, 0 still takes a message that is
    // already queued.
    DWORD remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (!GetQueuedCompletionStatus(port_, &message, &key, &overlapped, remaining)) return false;
    // For job notifications the byte count slot carries the message number, not a size.
    if (key == reinterpret_cast<ULONG_PTR>(job_) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
      treeEnded_ = true;
      return true;
    }
  }
}

// Looks at the first process only; programs that it started may still be running when this returns
// true.
bool JobProcess::WaitProcess(DWORD timeoutMs) {
  return process_ != nullptr && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

// Gives STILL_ACTIVE (259) before Start and while the process runs, so wait first. A program that
// itself ends with 259 looks the same.
DWORD JobProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_ == nullptr || !GetExitCodeProcess(process_, &code)) return STILL_ACTIVE;
  return code;
}

DWORD JobProcess::ProcessId() const { return processId_; }

// ---------------------------------------------------------------------------------------
// Files

std::wstring MakeScratchFolder(const std::wstring& name) {
  std::wstring folder = Join(L"C:\\kvxtest", name);
  // Removes what an earlier run left, so that a test begins with an empty folder.
  DeleteTree(folder);
  if (!CreateFolderWithParents(folder)) {
    // A failure is only reported; the path is returned all the same, and the test fails at its
    // first use of the folder.
    fprintf(stderr, "MakeScratchFolder: cannot create %ls (%lu)\n", folder.c_str(), GetLastError());
  }
  return folder;
}

// Creates or replaces the file with exactly these bytes. When a write fails, the part already
// written stays on disk.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // The full path is needed because a bare name such as "a.txt" has no parent folder in its text.
  CreateFolderWithParents(ParentFolder(FullPath(path)));
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // Writes at most 1 MiB (1 << 20 bytes) at a time, which also keeps the cast from size_t to
    // DWORD in range.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // A write that succeeds with 0 bytes is treated as failure, or the loop would never advance.
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  // Shares reading, writing and deletion, so a file that another process still holds open can be
  // read if that process shares it too.
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) return false;
    // A successful read of 0 bytes marks the end of the file. On a failed read, bytes keeps what
    // had arrived until then.
    if (read == 0) return true;
    bytes.append(buffer, read);
  }
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
  CreateFolderWithParents(ParentFolder(FullPath(to)));
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

// Deletes a file or a folder with its contents. A path that does not exist counts as deleted,
// which lets callers clean up without checking first.
bool DeleteTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // Windows refuses to delete an entry that is marked read-only, so the mark is cleared first.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A folder that is a reparse point, such as a junction, is removed as an entry and not entered;
  // the contents of its target stay.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) != FALSE;
    return DeleteFileW(path.c_str()) != FALSE;
  }
  bool ok = true;
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(Join(path, L"*").c_str(), &data));
  if (find) {
    do {
      if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
      // The recursive call stands before ok so that it also runs after an earlier failure: as much
      // as possible is deleted and the result is still false.
      ok = DeleteTree(Join(path, data.cFileName)) && ok;
    } while (FindNextFileW(find.get(), &data));
  }
  // The search handle keeps the folder in use, so it has to be closed before the folder can be
  // removed.
  find.reset();
  return RemoveDirectoryW(path.c_str()) != FALSE && ok;
}

// Adds the entries below folder to out, with prefix as their path relative to the top. Folders
// carry a trailing '\', so an empty folder shows up and differs from a file of that name.
static void ListInto(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(Join(folder, L"*").c_str(), &data));
  if (!find) return;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    std::wstring relative = prefix + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(relative + L"\\");
      ListInto(Join(folder, data.cFileName), relative + L"\\", out);
    } else {
      out.push_back(relative);
    }
  } while (FindNextFileW(find.get(), &data));
}

std::vector<std::wstring> ListTree(const std::wstring& folder) {
  std::vector<std::wstring> entries;
  ListInto(folder, L"", entries);
  // The order of enumeration depends on the file system; sorted lists can be compared directly.
  std::sort(entries.begin(), entries.end());
  return entries;
}

static std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures. The explicit length keeps embedded zero characters and leaves
  // out the terminator.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(length > 0 ? length : 0, '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], length, nullptr, nullptr);
  }
  return result;
}

// Writes UTF-8 without a byte order mark and leaves line ends as they are in text.
bool WriteTextFile(const std::wstring& path, const std::wstring& text) { return WriteFileBytes(path, ToUtf8(text)); }

bool ReadTextFile(const std::wstring& path, std::wstring& text) {
  text.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  // An empty file is a valid empty text, but MultiByteToWideChar fails on a length of 0, so it is
  // answered here.
  if (bytes.empty()) return true;
  int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return false;
  text.resize(length);
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
  return true;
}

// ---------------------------------------------------------------------------------------
// Registry

namespace {
// One root with its two accepted spellings. Snapshot lines use the short one, whichever the caller
// wrote.
struct Hive {
  const wchar_t* shortName;
  const wchar_t* longName;
  HKEY root;
};
const Hive kHives[] = {  // not constexpr: the predefined keys are casts from integers
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKU", L"HKEY_USERS", HKEY_USERS},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};
}  // namespace

static bool StartsWithNoCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() &&
         CompareStringOrdinal(text.c_str(), static_cast<int>(start.size()), start.c_str(),
                              static_cast<int>(start.size()), TRUE) == CSTR_EQUAL;
}

// The hive's short name and the path below it, HKCR taken as HKLM\Software\Classes (under
// Wine the classes root is that key alone).
static bool ParseRoot(const std::wstring& path, std::wstring& hiveName, HKEY& root, std::wstring& subKey) {
  for (const Hive& hive : kHives) {
    for (const wchar_t* name : {hive.shortName, hive.longName}) {
      std::wstring n = name;
      // Refuses a name that merely begins like a hive: in "HKLMX\A" the character at index 4 is
      // 'X' and not '\'.
      if (!StartsWithNoCase(path, n) || (path.size() > n.size() && path[n.size()] != L'\\')) continue;
      subKey = path.size() > n.size() ? path.substr(n.size() + 1) : L"";
      while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
      if (hive.root == HKEY_CLASSES_ROOT) {
        hiveName = L"HKLM";
        root = HKEY_LOCAL_MACHINE;
        // "HKCR\.txt" becomes "Software\Classes\.txt" below HKLM, so both ways of naming the key
        // give the same snapshot lines.
        subKey = subKey.empty() ? L"Software\\Classes" : L"Software\\Classes\\" + subKey;
      } else {
        hiveName = hive.shortName;
        root = hive.root;
      }
      return true;
    }
  }
  return false;
}

// ParseRoot for callers that have no use for the hive's name. Trailing '\' characters are gone
// from subKey, which is empty for a bare hive.
bool SplitKeyPath(const std::wstring& path, HKEY& root, std::wstring& subKey) {
  std::wstring hiveName;
  return ParseRoot(path, hiveName, root, subKey);
}

// " 00 7f ff": each byte after a blank, nothing for no data.
static std::wstring Hex(const BYTE* data, DWORD size) {
  std::wstring text;
  // Room for a blank, two digits and the terminator.
  wchar_t piece[4];
  for (DWORD i = 0; i < size; ++i) {
    swprintf(piece, ARRAYSIZE(piece), L" %02x", data[i]);
    text += piece;
  }
  return text;
}

// Text with quotes, backslashes and control characters escaped, so one value stays one line.
static std::wstring Quoted(const wchar_t* text, size_t length) {
  std::wstring result = L"\"";
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c == L'"' || c == L'\\') {
      result += L'\\';
      result += c;
    } else if (c < 0x20) {
      wchar_t escape[8];
      // A tab becomes \x09. Because real backslashes are doubled, a value that holds the text \x09
      // itself is shown as \\x09 and stays distinct.
      swprintf(escape, ARRAYSIZE(escape), L"\\x%02x", static_cast<unsigned>(c));
      result += escape;
    } else {
      result += c;
    }
  }
  return result + L"\"";
}

// Gives one value as type and content on a single line. Only the first size bytes of data belong
// to the value; the buffer may be longer.
static std::wstring DescribeValue(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
  size_t units = size / sizeof(wchar_t);
  wchar_t number[64];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The stored terminator is not part of the text; a missing one is shown as it is.
      size_t length = units;
      if (length > 0 && text[length - 1] == L'\0') --length;
      std::wstring result = type == REG_SZ ? L"REG_SZ " : L"REG_EXPAND_SZ ";
      result += Quoted(text, length);
      // Five bytes make two whole characters; the note keeps such a value apart from a well-formed
      // one of four bytes.
      if (size % sizeof(wchar_t) != 0) result += L" (odd size " + std::to_wstring(size) + L")";
      return result;
    }
    case REG_DWORD:
      // A REG_DWORD of another size leaves the switch and is shown raw: the two bytes 01 02 give
      // "type 4 01 02".
      if (size != 4) break;
      swprintf(number, ARRAYSIZE(number), L"REG_DWORD %lu (0x%08lx)", *reinterpret_cast<const DWORD*>(data.data()),
               *reinterpret_cast<const DWORD*>(data.data()));
      return number;
    case REG_QWORD:
      if (size != 8) break;
      swprintf(number, ARRAYSIZE(number), L"REG_QWORD %llu (0x%016llx)",
               *reinterpret_cast<const unsigned long long*>(data.data()),
               *reinterpret_cast<const unsigned long long*>(data.data()));
      return number;
    case REG_MULTI_SZ: {
      std::wstring result = L"REG_MULTI_SZ [";
      size_t start = 0;
      bool first = true;
      // Strings end at each terminator; the list ends at an empty string or the data's end.
      while (start < units) {
        size_t end = start;
        while (end < units && text[end] != L'\0') ++end;
        // For a, 0, b, 0, 0 there are 5 units: "a" ends at 1, "b" at 3, and at 4 an empty string
        // stands at the data's end, which closes the list. An empty string further forward is
        // shown as "".
        if (end == start && end + 1 >= units) break;
        if (!first) result += L", ";
        result += Quoted(text + start, end - start);
        first = false;
        start = end + 1;
      }
      return result + L"]";
    }
    case REG_BINARY:
      return L"REG_BINARY" + Hex(data.data(), size);
    case REG_NONE:
      return L"REG_NONE" + Hex(data.data(), size);
    default:
      break;
  }
  swprintf(number, ARRAYSIZE(number), L"type %lu", type);
  return number + Hex(data.data(), size);
}

// Adds a line for the key and one for each of its values, then does the same for its subkeys by
// recursion. mark stands before the name, so lines from the 32-bit view stay distinguishable.
static void SnapshotKey(HKEY key, const std::wstring& name, REGSAM view, const std::wstring& mark,
                        std::vector<std::wstring>& lines) {
  lines.push_back(mark + name);
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                 &maxValueName, &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    lines.push_back(mark + name + L" (cannot read: error " + std::to_wstring(status) + L")");
    return;
  }
  // The longest name is reported without its terminator, so the buffer needs at least one
  // character more.
  std::vector<wchar_t> valueName(maxValueName + 2);
  std::vector<BYTE> data(maxData + 4);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(valueName.size());
    // The last four bytes are never offered to the API. With a longest value of 10 bytes the
    // buffer has 14 and 10 are offered.
    DWORD size = static_cast<DWORD>(data.size()) - 4;
    DWORD type = 0;
    status = RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // A value grew since the key was measured: measure again.
      valueName.resize(valueName.size() * 2 + 256);
      data.resize(data.size() * 2 + 256);
      // Cancels the loop's ++i so that the same value is read again. At index 0 the unsigned
      // counter wraps round and the increment brings it back to 0.
      --i;
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    // Clears what a longer value read before has left behind this one.
    std::fill(data.begin() + size, data.end(), 0);
    // The default value has an empty name and is shown as a bare @; a value really named @ appears
    // in quotes.
    std::wstring shown = nameLength == 0 ? L"@" : Quoted(valueName.data(), nameLength);
    lines.push_back(mark + name + L" > " + shown + L" = " + DescribeValue(type, data, size));
  }
  // A key name has at most 255 characters, so 256 holds even one added since the key was measured.
  std::vector<wchar_t> subName(maxSubKey + 2 > 256 ? maxSubKey + 2 : 256);
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(subName.size());
    status = RegEnumKeyExW(key, i, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    children.emplace_back(subName.data(), length);
  }
  // The children are opened only after the enumeration is finished, so the recursion never runs in
  // the middle of it.
  for (const std::wstring& child : children) {
    UniqueHkey sub;
    // The view has to be given again at each open, or the recursion could end up in the other one.
    status = RegOpenKeyExW(key, child.c_str(), 0, KEY_READ | view, sub.put());
    if (status != ERROR_SUCCESS) {
      // A child that cannot be opened leaves a line with its error, so a change in access also
      // shows in a comparison.
      lines.push_back(mark + name + L"\\" + child + L" (cannot open: error " + std::to_wstring(status) + L")");
      continue;
    }
    SnapshotKey(sub.get(), name + L"\\" + child, view, mark, lines);
  }
}

// Returns the keys and values below the roots as sorted text, one entry to a line. Two calls
// around an action, compared by DiffSnapshots, show what the action changed.
std::wstring SnapshotRegistry(const std::vector<std::wstring>& roots) {
  std::vector<std::wstring> lines;
  for (const std::wstring& rootPath : roots) {
    std::wstring hiveName, subKey;
    HKEY root = nullptr;
    if (!ParseRoot(rootPath, hiveName, root, subKey)) {
      lines.push_back(L"(unknown root " + rootPath + L")");
      continue;
    }
    // Built from the parsed parts, so "HKEY_CURRENT_USER\X" and "HKCU\X" produce the same lines.
    std::wstring name = subKey.empty() ? hiveName : hiveName + L"\\" + subKey;
    // The 32-bit view differs only below HKLM\Software.
    bool bothViews = root == HKEY_LOCAL_MACHINE && (StartsWithNoCase(subKey + L"\\", L"Software\\"));
    struct View {
      REGSAM sam;
      const wchar_t* mark;
    };
    const View views[] = {{KEY_WOW64_64KEY, L""}, {KEY_WOW64_32KEY, L"[32] "}};
    for (const View& view : views) {
      // Outside HKLM\Software the second pass would only repeat the first one under another mark.
      if (view.sam == KEY_WOW64_32KEY && !bothViews) continue;
      UniqueHkey key;
      LONG status = RegOpenKeyExW(root, subKey.empty() ? nullptr : subKey.c_str(), 0, KEY_READ | view.sam, key.put());
      if (status == ERROR_FILE_NOT_FOUND) continue;  // a missing root gives no lines
      if (status != ERROR_SUCCESS) {
        lines.push_back(view.mark + name + L" (cannot open: error " + std::to_wstring(status) + L")");
        continue;
      }
      SnapshotKey(key.get(), name, view.sam, view.mark, lines);
    }
  }
  // Makes the text independent of enumeration order and of the order of roots. Overlapping roots
  // list the same entries twice, and the next step removes the duplicates, which needs sorted
  // input.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\n";
  return text;
}

static std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // Lets a snapshot that was stored with CR LF line ends compare equal to a fresh one.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  // DiffSnapshots merges two lists and depends on this order, so its input texts need not be
  // sorted themselves.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Lists lines found only in a with "- " and lines found only in b with "+ "; an empty result means
// no difference. A changed value shows up as one line of each kind.
std::wstring DiffSnapshots(const std::wstring& a, const std::wstring& b) {
  std::vector<std::wstring> before = SplitLines(a), after = SplitLines(b);
  std::wstring diff;
  size_t i = 0, j = 0;
  // A merge of the two sorted lists keeps the lines of one key together.
  while (i < before.size() || j < after.size()) {
    // With A, B before and B, C after: A is smaller than B and gives "- A", B matches and advances
    // both sides, and C is left over as "+ C".
    if (j == after.size() || (i < before.size() && before[i] < after[j])) {
      diff += L"- " + before[i++] + L"\n";
    } else if (i == before.size() || after[j] < before[i]) {
      diff += L"+ " + after[j++] + L"\n";
    } else {
      ++i;
      ++j;
    }
  }
  return diff;
}

// Opens or creates the key and replaces its DACL by the one in sddl; owner and group stay as they
// are. The caller finds the reason for a failure in GetLastError.
static bool SetKeyDacl(HKEY root, const std::wstring& path, REGSAM view, bool create, const wchar_t* sddl) {
  UniqueHkey key;
  LONG status;
  if (create) {
    status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | WRITE_DAC | view, nullptr, key.put(), nullptr);
  } else {
    // WRITE_DAC alone is requested, because a key locked for reading would refuse more. Its owner
    // holds this right implicitly, which is what lets UnlockKey work.
    status = RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC | view, key.put());
  }
  if (status != ERROR_SUCCESS) {
    // Registry functions return their error and do not set the last error, so it is passed on by
    // hand.
    SetLastError(status);
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  // Comes after LocalFree so that the freeing cannot disturb the reported status.
  SetLastError(status);
  return status == ERROR_SUCCESS;
}

// Read for everyone and nothing else; protected, so that no inherited entry grants more.
bool WriteRegistryText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                       REGSAM view, DWORD type) {
  // Creates the key when it is missing, with just the right to set values.
  UniqueHkey key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The stored size includes the terminator: "ab" takes (2 + 1) * 2 = 6 bytes.
  return RegSetValueExW(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Also works on an existing key, whose DACL is then replaced. UnlockKey has to be called before
// the key can be written again.
bool CreateReadOnlyKey(HKEY root, const std::wstring& path, REGSAM view) {
  return SetKeyDacl(root, path, view, true, L"D:P(A;;KR;;;WD)");
}

// The key has to exist. Everyone gets full access; the DACL is not marked as protected here,
// unlike the one set by CreateReadOnlyKey.
bool UnlockKey(HKEY root, const std::wstring& path, REGSAM view) {
  return SetKeyDacl(root, path, view, false, L"D:(A;;KA;;;WD)");
}

// ---------------------------------------------------------------------------------------
// Dialogs of other processes

static std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000,
                           &copied)) {
    return L"";
  }
  // The reply counts characters without the terminator. Should it report more than the buffer
  // holds, the text is cut to the buffer's size less one.
  text.resize(copied < text.size() ? copied : text.size() - 1);
  return text;
}

namespace {
// Carries the search conditions into the EnumWindows callback and the window found back out of it.
struct DialogSearch {
  const std::wstring* title;
  DWORD processId;
  HWND found;
};
}  // namespace

// Returns TRUE to go on to the next window and FALSE once one has matched, which ends the
// enumeration. "#32770" is the window class of standard dialogs, message boxes included.
static BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
  DialogSearch& search = *reinterpret_cast<DialogSearch*>(parameter);
  wchar_t className[64];
  if (GetClassNameW(window, className, ARRAYSIZE(className)) == 0 || wcscmp(className, L"#32770") != 0) return TRUE;
  // A box is ready once it shows: its text and buttons are set before that.
  if (!IsWindowVisible(window)) return TRUE;
  if (search.processId != 0) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId) return TRUE;
  }
  if (!search.title->empty()) {
    wchar_t title[512];
    int length = GetWindowTextW(window, title, ARRAYSIZE(title));
    // The whole title has to match, case included; part of a title is not enough.
    if (search.title->compare(0, std::wstring::npos, title, length) != 0) return TRUE;
  }
  search.found = window;
  return FALSE;
}

// Searches the top-level windows every 10 ms until a visible dialog matches. An empty title or a
// processId of 0 leaves that condition out. On a timeout found is left reset.
bool WaitForDialog(const std::wstring& title, DWORD timeoutMs, FoundWindow& found, DWORD processId) {
  found = FoundWindow();
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    DialogSearch search = {&title, processId, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      found.window = search.found;
      wchar_t text[512];
      int length = GetWindowTextW(search.found, text, ARRAYSIZE(text));
      found.title.assign(text, length > 0 ? length : 0);
      // A dialog without a control of this id is still found, only with empty text.
      if (HWND message = GetDlgItem(search.found, 0xFFFF)) found.text = WindowText(message);
      return true;
    }
    // Checked after the search, so even a timeout of 0 looks once.
    if (GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
}

// True means that the click was queued, not that the dialog has handled it; wait for its effect
// separately. A missing or disabled button gives false.
bool PressButton(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  if (button == nullptr || !IsWindowEnabled(button)) return false;
  // Posted and not sent, so this returns at once even if the handler opens another modal dialog.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

std::wstring ControlText(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  return control == nullptr ? L"" : WindowText(control);
}

// False as well for a missing control, a window that does not answer, and the third, indeterminate
// state.
bool IsChecked(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  DWORD_PTR state = 0;
  if (control == nullptr || !SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state)) {
    return false;
  }
  return state == BST_CHECKED;
}

void SetChecked(HWND dialog, int controlId, bool checked) {
  HWND control = GetDlgItem(dialog, controlId);
  // A box that is already in the wanted state is left alone, so the dialog's handler does not run
  // a second time.
  if (control == nullptr || IsChecked(dialog, controlId) == checked) return;
  // Set the box, then tell the dialog as a click would, so that its own handler runs.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), reinterpret_cast<LPARAM>(control),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

}  // namespace kvxtest
