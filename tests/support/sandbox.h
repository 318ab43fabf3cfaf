#pragma once
// What test programs share inside their Wine sandbox: fixture and build paths, scratch
// folders, registry snapshots, processes run in a Job object, message-box automation and
// keys locked with a read-only DACL. Every test program runs in a fresh prefix of its own.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace kvxtest {

// Windows paths of the repository's tests/fixtures and of the build folder (environment
// KVX_FIXTURES and KVX_BINARY_DIR, set by ctest), with the relative part appended.
std::wstring FixturePath(const std::wstring& relative = L"");
std::wstring BinaryPath(const std::wstring& relative = L"");
std::wstring ProgramUnderTest();  // BinaryPath(L"program\\Uninstall.exe")

// The code under test takes the product folder from its own module's path. A test program
// that needs a product folder calls this first in main(): when it is not yet running from
// folder, it copies itself there (creating the folder), runs the copy with the same
// arguments, waits, and returns the copy's exit code; when it already runs from there it
// returns -1 and main goes on with the tests. argv may carry arguments of its own (a filter
// for the copy); standard output and error are shared with the copy. A copy that is asked to
// run from yet another folder returns 99 instead of copying itself on.
int RelaunchFrom(const std::wstring& folder, int argc, char** argv);

// A new, empty folder C:\kvxtest\<name> (an older one is deleted first).
std::wstring MakeScratchFolder(const std::wstring& name);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
bool DeleteTree(const std::wstring& path);  // no recycle bin
std::vector<std::wstring> ListTree(const std::wstring& folder);  // relative paths, sorted, folders end in '\'

// Registry snapshot: every key below each root with all its values, in both registry views,
// one line per key and per value, sorted. Roots are written "HKCU\Software\Kolvex",
// "HKLM\Software\Classes\.kvx", "HKCR\..." is taken as HKLM\Software\Classes.
std::wstring SnapshotRegistry(const std::vector<std::wstring>& roots);
// The lines only in a ("- ...") and only in b ("+ ..."), empty when both are equal.
std::wstring DiffSnapshots(const std::wstring& a, const std::wstring& b);

// Snapshots as files (UTF-8), for scripts and for keeping a "before" across a relaunch.
bool WriteTextFile(const std::wstring& path, const std::wstring& text);
bool ReadTextFile(const std::wstring& path, std::wstring& text);

// "HKCU\Software\X" (also HKEY_CURRENT_USER\..., HKLM, HKU, HKCR = HKLM\Software\Classes) into
// its predefined root and the path below it; false for an unknown hive.
bool SplitKeyPath(const std::wstring& path, HKEY& root, std::wstring& subKey);

// Creates the key when needed and writes a text value (REG_SZ unless type says otherwise, the
// terminator included); an empty name is the default value. False when either step fails.
bool WriteRegistryText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                       REGSAM view = 0, DWORD type = REG_SZ);

// Key creation with a DACL that grants only read: KEY_WRITE opens then fail with 5.
bool CreateReadOnlyKey(HKEY root, const std::wstring& path, REGSAM view = 0);
bool UnlockKey(HKEY root, const std::wstring& path, REGSAM view = 0);

// A program started inside a Job object; Wait returns when its whole process tree has ended.
class JobProcess {
 public:
  JobProcess() = default;
  ~JobProcess();  // terminates what is still running
  JobProcess(const JobProcess&) = delete;
  JobProcess& operator=(const JobProcess&) = delete;

  // environment: NAME=value pairs added to (or, with an empty value, removed from) this process's environment.
  bool Start(const std::wstring& commandLine, const std::wstring& currentFolder = L"",
             const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});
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

// A command line argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// Message boxes and dialogs of other processes.
struct FoundWindow {
  HWND window = nullptr;
  std::wstring title;
  std::wstring text;  // the message box's text (control 0xFFFF), empty for other dialogs
};
// Waits for a visible top-level "#32770" window whose title equals title (any title when
// empty), optionally of one process.
bool WaitForDialog(const std::wstring& title, DWORD timeoutMs, FoundWindow& found, DWORD processId = 0);
// A real click: BN_CLICKED from the button, posted. False when there is no such enabled button.
bool PressButton(HWND dialog, int buttonId);
std::wstring ControlText(HWND dialog, int controlId);  // WM_GETTEXT, also for rich edit controls
bool IsChecked(HWND dialog, int controlId);
void SetChecked(HWND dialog, int controlId, bool checked);  // clicks the box when its state differs

}  // namespace kvxtest
