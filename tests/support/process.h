#pragma once
// Processes of a test program: programs started in a Job object, the program under test
// started from an installation folder, and copies of the test program itself run from
// another folder (the code under test takes the product folder from its own module's path).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace kvxtest {

// NAME=value pairs added to (or, with an empty value, removed from) this process's environment.
using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// A command line argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// A program started inside a Job object; Wait returns when its whole process tree has ended.
// It shares this program's standard handles (ctest's output).
class JobProcess {
 public:
  JobProcess() = default;
  ~JobProcess();  // terminates what is still running
  JobProcess(const JobProcess&) = delete;
  JobProcess& operator=(const JobProcess&) = delete;

  bool Start(const std::wstring& commandLine, const std::wstring& currentFolder = L"",
             const Environment& environment = {});
  bool Wait(DWORD timeoutMs);        // the whole tree ended in time
  bool WaitProcess(DWORD timeoutMs); // the first process ended in time
  DWORD ExitCode() const;            // of the first process
  DWORD ProcessId() const;

 private:
  HANDLE job_ = nullptr;
  HANDLE port_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  bool treeEnded_ = false;
};

// Starts "<folder>\Uninstall.exe <arguments>" (a copy of the program under test laid out
// there) with folder as its current folder.
bool StartProgramIn(JobProcess& process, const std::wstring& folder, const std::wstring& arguments,
                    const Environment& environment = {});

// What RunCopy gives when the copy could not be made or started, or did not end in time.
constexpr DWORD kCopyDidNotRun = 0xFFFFFFFF;
// Copies this test program to copyPath (making its folder) and runs the copy with arguments
// (a command line tail, already quoted) and the environment changes, in a Job object that
// ends whatever the copy leaves running; waits up to timeoutMs for the copy to end. The copy's
// exit code, or kCopyDidNotRun.
DWORD RunCopy(const std::wstring& copyPath, const std::wstring& arguments, const Environment& environment = {},
              DWORD timeoutMs = INFINITE);

// A test program that needs a product folder calls this first in main(): when it is not yet
// running from folder, it runs a copy of itself there (RunCopy) with the same arguments and
// returns the copy's exit code, or 99 when the copy did not run or ended with a code that is
// no non-negative int (a crash's); when it already runs from there it returns -1 and main goes
// on with the tests. argv may carry arguments of its own (a filter for the copy). A copy that
// is asked to run from yet another folder returns 99 instead of copying itself on.
int RelaunchFrom(const std::wstring& folder, int argc, char** argv);

}  // namespace kvxtest
