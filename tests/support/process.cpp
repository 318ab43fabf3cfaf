#include "tests/support/process.h"

#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>

#include "core/handles.h"
#include "tests/support/files.h"
#include "tests/support/prefix.h"

namespace kvxtest {

std::wstring QuoteArgument(const std::wstring& argument) {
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

namespace {

// The standard handles made inheritable so that a child writes into the same output (ctest's pipe).
void InheritStandardHandles(STARTUPINFOW& startup) {
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// The environment of this process with the given names set (or, with an empty value,
// removed), sorted by name without regard to case, as CreateProcessW expects it.
std::vector<wchar_t> EnvironmentBlock(const Environment& changes) {
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
      return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
  };
  std::map<std::wstring, std::wstring, NoCase> variables;
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      // Names may start with '=' (the per-drive current folders "=C:=C:\...").
      const wchar_t* equals = wcschr(entry + 1, L'=');
      if (equals == nullptr) continue;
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
  if (result.empty()) result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

// The arguments as the caller passes them. The C runtime made argv from the wide command line
// through the ANSI code page; where an argument is still the one of the command line, its wide
// form is taken, so that characters that code page cannot hold survive.
std::vector<std::wstring> WideArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* original = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    std::wstring converted;
    int length = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
    if (length > 0) {
      converted.resize(length);
      MultiByteToWideChar(CP_ACP, 0, argv[i], -1, &converted[0], length);
      converted.resize(length - 1);
    }
    if (original != nullptr && i < count) {
      char narrow[8192];
      int size = WideCharToMultiByte(CP_ACP, 0, original[i], -1, narrow, sizeof(narrow), nullptr, nullptr);
      if (size > 0 && strcmp(narrow, argv[i]) == 0) converted = original[i];
    }
    arguments.push_back(converted);
  }
  if (original != nullptr) LocalFree(original);
  return arguments;
}

}  // namespace

JobProcess::~JobProcess() {
  if (job_ != nullptr) TerminateJobObject(job_, 1);
  if (process_ != nullptr) CloseHandle(process_);
  if (port_ != nullptr) CloseHandle(port_);
  if (job_ != nullptr) CloseHandle(job_);
}

bool JobProcess::Start(const std::wstring& commandLine, const std::wstring& currentFolder,
                       const Environment& environment) {
  if (job_ != nullptr) return false;  // one program per JobProcess
  UniqueFile job(CreateJobObjectW(nullptr, nullptr));
  UniqueFile port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!job || !port) return false;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = job.get();
  association.CompletionPort = port.get();
  if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &association,
                               sizeof(association))) {
    return false;
  }
  // Whatever the test leaves running ends with the JobProcess.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));

  std::vector<wchar_t> block;
  if (!environment.empty()) block = EnvironmentBlock(environment);
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  InheritStandardHandles(startup);
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that nothing it starts escapes the job. Wine on a busy
  // machine now and then refuses a start with ERROR_INTERNAL_ERROR before the program ran any
  // code of its own (a few in a thousand round trips); Windows has no such refusal. Tried again.
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                       block.empty() ? nullptr : block.data(), currentFolder.empty() ? nullptr : currentFolder.c_str(),
                       &startup, &info)) {
      break;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 2) return false;
    Sleep(200);
  }
  UniqueFile process(info.hProcess);
  UniqueFile thread(info.hThread);
  if (!AssignProcessToJobObject(job.get(), info.hProcess)) {
    TerminateProcess(info.hProcess, 1);
    return false;
  }
  ResumeThread(info.hThread);
  job_ = job.release();
  port_ = port.release();
  process_ = process.release();
  processId_ = info.dwProcessId;
  treeEnded_ = false;
  return true;
}

bool JobProcess::Wait(DWORD timeoutMs) {
  if (treeEnded_) return true;
  if (port_ == nullptr) return false;
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    DWORD remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (!GetQueuedCompletionStatus(port_, &message, &key, &overlapped, remaining)) return false;
    if (key == reinterpret_cast<ULONG_PTR>(job_) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
      treeEnded_ = true;
      return true;
    }
  }
}

bool JobProcess::WaitProcess(DWORD timeoutMs) {
  return process_ != nullptr && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

DWORD JobProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_ == nullptr || !GetExitCodeProcess(process_, &code)) return STILL_ACTIVE;
  return code;
}

DWORD JobProcess::ProcessId() const { return processId_; }

bool StartProgramIn(JobProcess& process, const std::wstring& folder, const std::wstring& arguments,
                    const Environment& environment) {
  std::wstring commandLine = L"\"" + JoinPath(folder, L"Uninstall.exe") + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  return process.Start(commandLine, folder, environment);
}

DWORD RunCopy(const std::wstring& copyPath, const std::wstring& arguments, const Environment& environment,
              DWORD timeoutMs) {
  const std::wstring self = ThisProgram();
  const std::wstring copy = FullPath(copyPath);
  if (!MakeFolder(FolderOf(copy))) {
    fprintf(stderr, "RunCopy: cannot create the folder of %ls (%lu)\n", copy.c_str(), GetLastError());
    return kCopyDidNotRun;
  }
  if (!CopyFileW(self.c_str(), copy.c_str(), FALSE)) {
    fprintf(stderr, "RunCopy: cannot copy %ls to %ls (%lu)\n", self.c_str(), copy.c_str(), GetLastError());
    return kCopyDidNotRun;
  }
  std::wstring commandLine = QuoteArgument(copy);
  if (!arguments.empty()) commandLine += L" " + arguments;
  // What this program wrote so far comes before the copy's output.
  fflush(stdout);
  fflush(stderr);
  JobProcess process;
  if (!process.Start(commandLine, L"", environment)) {
    fprintf(stderr, "RunCopy: cannot start %ls (%lu)\n", copy.c_str(), GetLastError());
    return kCopyDidNotRun;
  }
  if (!process.WaitProcess(timeoutMs)) {
    fprintf(stderr, "RunCopy: %ls did not end within %lu ms\n", copy.c_str(), timeoutMs);
    return kCopyDidNotRun;
  }
  return process.ExitCode();
}

namespace {
// Set in the copy's environment (and taken out again by the copy), so that a copy never
// copies itself on: a test that asks a copy for yet another folder fails instead of starting
// copies without end.
constexpr wchar_t kRelaunchedVariable[] = L"KVX_RELAUNCHED_COPY";
}  // namespace

int RelaunchFrom(const std::wstring& folder, int argc, char** argv) {
  static bool relaunchedCopy = [] {
    bool set = GetEnvironmentVariableW(kRelaunchedVariable, nullptr, 0) != 0;
    SetEnvironmentVariableW(kRelaunchedVariable, nullptr);
    return set;
  }();
  const std::wstring self = ThisProgram();
  if (self.empty()) {
    fprintf(stderr, "RelaunchFrom: no module path (%lu)\n", GetLastError());
    return 99;
  }
  if (SameFolder(FolderOf(self), folder)) return -1;
  if (relaunchedCopy) {
    fprintf(stderr, "RelaunchFrom: this copy in %ls was asked to run from %ls as well\n", FolderOf(self).c_str(),
            folder.c_str());
    return 99;
  }
  std::wstring arguments;
  for (const std::wstring& argument : WideArguments(argc, argv)) {
    if (!arguments.empty()) arguments += L" ";
    arguments += QuoteArgument(argument);
  }
  const std::wstring copy = JoinPath(FullPath(folder), self.substr(self.find_last_of(L"\\/") + 1));
  const DWORD code = RunCopy(copy, arguments, {{kRelaunchedVariable, L"1"}});
  if (code == kCopyDidNotRun) return 99;
  // A code that is no non-negative int (a crash's exception code) must not read as "go on
  // here": the caller would run the tests a second time, from the wrong folder.
  if (code > static_cast<DWORD>(INT_MAX)) {
    fprintf(stderr, "RelaunchFrom: the copy ended with 0x%08lx\n", code);
    return 99;
  }
  return static_cast<int>(code);
}

}  // namespace kvxtest
