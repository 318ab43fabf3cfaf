#include "removal/removal_batch.h"

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "core/account.h"
#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "core/run_log.h"

// ---------------------------------------------------------------------------------------
// The private folder

namespace {

// Full access for the running user, SYSTEM and the Administrators, and nobody else: protected,
// so nothing is inherited from a temporary folder that everyone may write to.
bool PrivateFolderDescriptor(UniqueLocalMemory& descriptor) {
  UniqueLocalMemory sid;
  if (!CurrentUserSid(sid)) return false;
  wchar_t sddl[256];
  swprintf(sddl, 256, L"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", static_cast<wchar_t*>(sid.get()));
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &made, nullptr)) return false;
  descriptor.reset(made);
  return true;
}

}  // namespace

bool CreatePrivateTempFolder(wchar_t* folder, int capacity) {
  wchar_t tempFolder[kPathCapacity];
  DWORD length = GetTempPathW(kPathCapacity, tempFolder);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return false;
  UniqueLocalMemory descriptor;
  if (!PrivateFolderDescriptor(descriptor)) return false;
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor.get();

  // The name need not be secret: a folder that exists already, whoever made it, is never
  // used; only one made here, with this access, is.
  unsigned seed = (GetCurrentProcessId() << 16) ^ GetTickCount();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"%ls%08X", kBatchFolderPrefix, seed + attempt * 0x9E3779B9u);
    wchar_t candidate[kPathCapacity];
    if (!JoinPath(tempFolder, name, candidate, kPathCapacity)) return false;
    if (CreateFolderLong(candidate, &attributes)) {
      if (CopyBounded(folder, candidate, capacity)) return true;
      RemoveFolderLong(candidate);
      return false;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// The batch text

namespace {

// The path with every "%" doubled; false when it does not fit.
bool DoublePercents(const wchar_t* path, wchar_t* destination, int capacity) {
  int length = 0;
  for (const wchar_t* p = path; *p; ++p) {
    int needed = *p == L'%' ? 2 : 1;
    if (length + needed >= capacity) return false;
    destination[length++] = *p;
    if (*p == L'%') destination[length++] = L'%';
  }
  destination[length] = 0;
  return true;
}

// Converts to the OEM code page; false when a character has no exact form there.
bool ToOemExactly(const wchar_t* text, char* destination, int capacity) {
  if (capacity <= 0) return false;
  UINT codePage = GetOEMCP();
  BOOL usedDefault = FALSE;
  int bytes;
  if (codePage == CP_UTF8) {
    // UTF-8 holds every character but a lone surrogate, which would silently become U+FFFD
    bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, destination, capacity, nullptr, nullptr);
  } else {
    bytes = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, -1, destination, capacity,
                                nullptr, &usedDefault);
  }
  return bytes > 0 && !usedDefault;
}

// cmd reads a path as the system reads a plain one: a name ending in a dot or a blank would be
// another file's ("C:\Kolvex." is C:\Kolvex), so such a form is no form for it.
bool WriteForm(const wchar_t* path, char* destination, int capacity) {
  if (PlainFormMisnames(path)) return false;
  wchar_t doubled[2 * kPathCapacity + 1];
  return DoublePercents(path, doubled, 2 * kPathCapacity + 1) &&
         ToOemExactly(doubled, destination, capacity);
}

// A path in batch form: the text, or empty when it cannot be written.
struct BatchPath {
  char text[4 * kPathCapacity * 2];
  bool ok;
  explicit BatchPath(const wchar_t* path) { ok = path && PathForBatch(path, text, sizeof(text)); }
};

// The batch text as it grows; each piece is one command line or a part of one.
class BatchText {
 public:
  explicit BatchText(DynArray<char>& text) : text_(text) {}
  BatchText& operator<<(const char* piece) {
    size_t length = strlen(piece);
    uint64_t at = text_.count;
    text_.Grow(length);
    memcpy(text_.data + at, piece, length);
    return *this;
  }
  BatchText& operator<<(const BatchPath& path) { return *this << "\"" << path.text << "\""; }

 private:
  DynArray<char>& text_;
};

// Up to five tries to delete the program, until it is gone. Only then do the list and the
// folder go: while the program stays, so does the list, and a later uninstall can still remove
// the installation.
void AppendRemovalTries(BatchText& out, const BatchPath& program, const BatchPath& list, const BatchPath& folder) {
  if (!program.ok) return;
  for (int attempt = 0; attempt < 5; ++attempt) {
    out << "del " << program << "\r\n";
    out << "if not exist " << program << " goto done\r\n";
  }
  out << ":done\r\n";
  if (list.ok) out << "if not exist " << program << " del " << list << "\r\n";
  if (folder.ok) out << "if not exist " << program << " rd " << folder << "\r\n";
}

// One line: cmd reads it whole before the batch file is gone, and cannot read a further one.
void AppendSelfRemoval(BatchText& out, const BatchPath& batchFile, const BatchPath& marker,
                       const BatchPath& batchFolder) {
  const char* joint = "";
  for (const BatchPath* file : {&batchFile, &marker}) {
    if (!file->ok) continue;
    out << joint << "del " << *file;
    joint = " & ";
  }
  if (batchFolder.ok) out << joint << "rd " << batchFolder;
  if (batchFolder.ok || *joint) out << "\r\n";
}

// The mark beside a batch file whose interpreter was started: paths.batchFolder\Uninstall_Kvx.Run.
void StartMarkPath(const RemovalBatchPaths& paths, wchar_t* mark) {
  // none when its path does not fit: the batch file then names no mark
  if (!paths.batchFolder || !JoinPath(paths.batchFolder, kBatchStartMarkName, mark, kPathCapacity)) mark[0] = 0;
}

}  // namespace

bool PathForBatch(const wchar_t* path, char* destination, int capacity) {
  if (WriteForm(path, destination, capacity)) return true;
  wchar_t shortPath[kPathCapacity];
  DWORD length = GetShortPathNameW(path, shortPath, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return false;
  return WriteForm(shortPath, destination, capacity);
}

void ComposeRemovalBatch(const RemovalBatchPaths& paths, bool showWarning, DynArray<char>& text) {
  wchar_t markPath[kPathCapacity];
  StartMarkPath(paths, markPath);
  BatchPath program(paths.program);
  BatchPath list(paths.list);
  BatchPath folder(paths.folder);
  BatchPath batchFile(paths.batchFile);
  BatchPath mark(markPath[0] ? markPath : nullptr);
  BatchPath batchFolder(paths.batchFolder);
  BatchText out(text);
  // the program's second start only waits for this run's end, so that the deletions begin the
  // moment it has ended
  if (program.ok) {
    char waitSwitch[32];
    snprintf(waitSwitch, sizeof(waitSwitch), " -%ls%lu\r\n", kAfterRunSwitch, static_cast<unsigned long>(paths.endedRun));
    out << program << waitSwitch;
  }
  // the list goes only with the program: a run ended before then leaves it for the next one
  AppendRemovalTries(out, program, list, folder);
  if (showWarning && program.ok) out << "if exist " << program << " " << program << " /warning\r\n";
  AppendSelfRemoval(out, batchFile, mark, batchFolder);
}

// ---------------------------------------------------------------------------------------
// The interpreter

namespace {

// COMSPEC without quotes around it, or cmd.exe in the system folder when it is missing or empty.
bool FindInterpreter(wchar_t* interpreter) {
  wchar_t value[kPathCapacity];
  DWORD length = GetEnvironmentVariableW(L"COMSPEC", value, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) value[0] = 0;
  // a COMSPEC written in quotes is taken without them: the line quotes it anyway
  wchar_t* start = value;
  while (*start == L' ' || *start == L'"') ++start;
  size_t end = wcslen(start);
  while (end > 0 && (start[end - 1] == L' ' || start[end - 1] == L'"')) start[--end] = 0;
  if (*start) return CopyBounded(interpreter, start, kPathCapacity);
  UINT folderLength = GetSystemDirectoryW(interpreter, kPathCapacity);
  if (folderLength == 0 || folderLength >= static_cast<UINT>(kPathCapacity)) return false;
  return JoinPath(interpreter, L"cmd.exe", interpreter, kPathCapacity);
}

// Writes the whole batch text into the new file; false when any of it did not arrive.
bool WriteBatchFile(const wchar_t* batchFile, const RemovalBatchPaths& paths, bool showWarning) {
  UniqueStream stream(OpenStreamShared(batchFile, L"wb"));
  if (!stream) return false;
  DynArray<char> text;
  ComposeRemovalBatch(paths, showWarning, text);
  bool ok = fwrite(text.data, 1, static_cast<size_t>(text.count), stream.get()) == text.count;
  return fclose(stream.release()) == 0 && ok;
}

// Starts the interpreter hidden, in the temporary folder, on the batch file named relative to it.
bool StartInterpreter(const wchar_t* temporaryFolder, const wchar_t* batchArgument) {
  wchar_t commandLine[2 * kPathCapacity + 16];
  if (!BuildInterpreterCommandLine(batchArgument, commandLine, 2 * kPathCapacity + 16)) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, temporaryFolder, &startup, &process))
    return false;
  UniqueKernelObject thread(process.hThread);
  UniqueKernelObject started(process.hProcess);
  return true;
}

// ---------------------------------------------------------------------------------------
// Batch files that never ran

// A path as every run of the installation writes it, whatever name started the program (a short
// name, another case, a link on the way): the plain form of its final path, or the path itself
// when the system cannot tell it. False when neither fits a path.
[[nodiscard]] bool CanonicalForm(const wchar_t* path, wchar_t* canonical) {
  wchar_t finalPath[kFinalPathCapacity];
  if (FinalPathOf(path, finalPath, kFinalPathCapacity) && PlainFinalPath(finalPath, canonical, kPathCapacity)) return true;
  return CopyBounded(canonical, path, kPathCapacity);
}



// An uninstall ended before its interpreter started leaves its private folder behind: empty,
// or holding the batch file whole or in part. The next uninstall of the same installation takes
// such folders away, but only where the file holds what this installation's uninstall writes
// there, or the start of it: nothing else in the temporary folder is the product's to delete.
// A run marks its folder before it starts the interpreter, and holds the folder while it works
// there, so that no other uninstall takes away a batch file that is about to run or running.
bool IsKvxBatchFolderName(const wchar_t* name) {
  const size_t prefixLength = wcslen(kBatchFolderPrefix);
  if (wcslen(name) != prefixLength + 8 || CompareNoCaseN(name, kBatchFolderPrefix, static_cast<int>(prefixLength)) != 0)
    return false;
  for (const wchar_t* p = name + prefixLength; *p; ++p) {
    if (!iswxdigit(*p)) return false;
  }
  return true;
}

// The process id that a batch text found begins by waiting for (what of it was written), or 0.
uint32_t RunWaitedFor(const DynArray<char>& found, const RemovalBatchPaths& paths) {
  DynArray<char> head;
  RemovalBatchPaths none = paths;
  none.endedRun = 0;
  ComposeRemovalBatch(none, false, head);
  const char* zero = head.count > 0 ? static_cast<const char*>(memchr(head.data, '\r', static_cast<size_t>(head.count))) : nullptr;
  if (!zero) return 0;
  const size_t prefix = static_cast<size_t>(zero - head.data) - 1;  // up to the id's one digit
  if (found.count < prefix || memcmp(found.data, head.data, prefix) != 0) return 0;
  uint64_t id = 0;
  for (size_t at = prefix; at < found.count && at < prefix + 10 && found.data[at] >= '0' && found.data[at] <= '9'; ++at)
    id = id * 10 + static_cast<uint64_t>(found.data[at] - '0');
  return id <= 0xFFFFFFFFu ? static_cast<uint32_t>(id) : 0;
}

// The file, read through its handle, holds this installation's batch text for that folder, or
// a start of it (the run was ended while writing it).
bool HoldsUnstartedBatchOf(HANDLE file, const RemovalBatchPaths& paths) {
  constexpr DWORD kLargestBatch = 256 * 1024;  // far above any batch text this program writes
  DynArray<char> found;
  for (;;) {
    const uint64_t at = found.count;
    found.Grow(65536);
    DWORD read = 0;
    if (!ReadFile(file, found.data + at, 65536, &read, nullptr)) return false;
    found.count = at + read;
    if (found.count > kLargestBatch) return false;
    if (read == 0) break;
  }
  RemovalBatchPaths written = paths;
  written.endedRun = RunWaitedFor(found, paths);
  for (bool showWarning : {false, true}) {
    DynArray<char> ours;
    ComposeRemovalBatch(written, showWarning, ours);
    if (found.count <= ours.count && memcmp(ours.data, found.data, static_cast<size_t>(found.count)) == 0) return true;
  }
  return false;
}

// The names in an opened folder, as the folder's handle lists them ("." and ".." left out):
// how many there are, and the first.
uint32_t ListOpenedFolder(HANDLE folder, wchar_t* firstName, int capacity) {
  firstName[0] = 0;
  uint32_t names = 0;
  alignas(8) unsigned char buffer[16 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;; kind = FileFullDirectoryInfo) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer, sizeof(buffer))) return names;
    for (size_t at = 0;;) {
      const FILE_FULL_DIR_INFO* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + at);
      const size_t length = entry->FileNameLength / sizeof(wchar_t);
      const bool dots = (length == 1 && entry->FileName[0] == L'.') ||
                        (length == 2 && entry->FileName[0] == L'.' && entry->FileName[1] == L'.');
      if (!dots && ++names == 1 && length < static_cast<size_t>(capacity)) {
        wmemcpy(firstName, entry->FileName, length);
        firstName[length] = 0;
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Opens name below the folder whose final path is folderFinal, as the entry itself, and only
// when it is exactly that: no link, no other place. False otherwise.
bool OpenExactly(const wchar_t* folderPath, const wchar_t* folderFinal, const wchar_t* name, DWORD access,
                 DWORD share, UniqueFile& handle) {
  wchar_t path[kPathCapacity];
  if (!JoinPath(folderPath, name, path, kPathCapacity)) return false;
  const bool opened = OpenPath(path, PathReach::Entry, access, handle, share);
  wchar_t finalPath[kFinalPathCapacity];
  const DWORD attributes = opened ? HandleAttributes(handle.get()) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         GetFinalPath(handle.get(), finalPath, kFinalPathCapacity) && SpellsFinalPath(folderFinal, name, finalPath);
}

// Deletes the opened private folder's batch file when it is exactly this installation's
// unstarted one; false, with everything left, otherwise.
bool DeleteUnstartedBatch(const wchar_t* folderPath, const wchar_t* folderFinal, const wchar_t* name,
                          const RemovalBatchPaths& installation) {
  if (CompareStringOrdinal(name, -1, kBatchFileName, -1, TRUE) != CSTR_EQUAL) return false;
  UniqueFile batch;
  // nobody writes or deletes it while it is read and decided on
  if (!OpenExactly(folderPath, folderFinal, name, GENERIC_READ | DELETE, FILE_SHARE_READ, batch) ||
      !IsPlainDiskFile(batch.get()))
    return false;
  // the folder as its run wrote it: in the form every run writes it
  wchar_t writtenFolder[kPathCapacity];
  wchar_t batchFile[kPathCapacity];
  if (!CanonicalForm(folderPath, writtenFolder) || !JoinPath(writtenFolder, kBatchFileName, batchFile, kPathCapacity))
    return false;
  RemovalBatchPaths paths = installation;
  paths.batchFile = batchFile;
  paths.batchFolder = writtenFolder;
  if (!HoldsUnstartedBatchOf(batch.get(), paths) || !DeleteThrough(batch.get())) return false;
  LogFileChange(FileChange::Deleted, false, batchFile);
  return true;  // gone as the handle closes
}

// One private folder of an ended run, decided on what it opened: the folder itself (no link)
// in the temporary folder, holding nothing or exactly this installation's unstarted batch file.
void ClearIfUnstarted(const wchar_t* tempPath, const wchar_t* tempFinal, const wchar_t* name,
                      const RemovalBatchPaths& installation) {
  UniqueFile folder;
  if (!OpenExactly(tempPath, tempFinal, name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, folder) ||
      !(HandleAttributes(folder.get()) & FILE_ATTRIBUTE_DIRECTORY))
    return;
  wchar_t folderPath[kPathCapacity];
  wchar_t folderFinal[kFinalPathCapacity];
  if (!JoinPath(tempPath, name, folderPath, kPathCapacity) || !GetFinalPath(folder.get(), folderFinal, kFinalPathCapacity))
    return;
  wchar_t only[MAX_PATH];
  const uint32_t names = ListOpenedFolder(folder.get(), only, MAX_PATH);
  // anything else, the mark of a started run among it, stays
  if (names > 1 || (names == 1 && !DeleteUnstartedBatch(folderPath, folderFinal, only, installation))) return;
  if (DeleteThrough(folder.get())) LogFileChange(FileChange::Deleted, true, folderPath);
}

void ClearUnstartedBatches(const RemovalBatchPaths& installation) {
  wchar_t tempPath[kPathCapacity];
  DWORD length = GetTempPathW(kPathCapacity, tempPath);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return;
  wchar_t tempFinal[kFinalPathCapacity];
  if (!FinalPathOf(tempPath, tempFinal, kFinalPathCapacity)) return;
  wchar_t mask[kPathCapacity];
  DirScanner scan;
  if (!JoinPath(tempPath, kBatchFolderPrefix, mask, kPathCapacity) || !AppendBounded(mask, L"*", kPathCapacity) ||
      !scan.SetMask(mask))
    return;
  DirEntry entry;
  while (scan.NextEntry(entry)) {
    const wchar_t* name = NamePart(entry.fullName);
    if (entry.isDir && IsKvxBatchFolderName(name)) ClearIfUnstarted(tempPath, tempFinal, name, installation);
  }
}

}  // namespace

bool BuildInterpreterCommandLine(const wchar_t* batchArgument, wchar_t* commandLine, int capacity) {
  // the interpreter expands "%NAME%" on its command line, quoted or not: no "%" may reach it
  if (wcschr(batchArgument, L'%')) return false;
  wchar_t interpreter[kPathCapacity];
  if (!FindInterpreter(interpreter)) return false;
  int needed = swprintf(commandLine, capacity, L"\"%ls\" /c \"\"%ls\"\"", interpreter, batchArgument);
  return needed > 0 && needed < capacity;
}

namespace {

// The installation's paths in the form every run writes them, so that a batch file of an ended
// run is known whatever name started it.
struct CanonicalInstallation {
  wchar_t program[kPathCapacity];
  wchar_t list[kPathCapacity];
  wchar_t folder[kPathCapacity];

  bool whole;  // each fits a path

  CanonicalInstallation(const wchar_t* programPath, const wchar_t* listPath, const wchar_t* installFolder)
      : whole(CanonicalForm(programPath, program) && CanonicalForm(listPath, list) &&
              CanonicalForm(installFolder, folder)) {}
  RemovalBatchPaths Paths(const wchar_t* batchFile, const wchar_t* batchFolder) const {
    return RemovalBatchPaths{program, list, folder, batchFile, batchFolder, GetCurrentProcessId()};
  }
};

// Writes an empty file: the mark that the interpreter of the folder's batch file is started.
bool WriteStartMark(const wchar_t* batchFolder) {
  wchar_t mark[kPathCapacity];
  if (!JoinPath(batchFolder, kBatchStartMarkName, mark, kPathCapacity)) return false;
  FILE* stream = OpenStreamShared(mark, L"wb");
  return stream && fclose(stream) == 0;
}

void RemoveBatchFolder(const wchar_t* batchFolder, const wchar_t* batchFile) {
  wchar_t mark[kPathCapacity];
  DeleteFileLong(batchFile);
  if (JoinPath(batchFolder, kBatchStartMarkName, mark, kPathCapacity)) DeleteFileLong(mark);
  RemoveFolderLong(batchFolder);
}

// Writes the batch file, starts the interpreter on it and marks it started. The private folder is
// held meanwhile by the caller (a handle that reads it and lets nobody delete it), so that no
// other uninstall's sweep takes it away, empty or with the batch file not yet marked; the mark
// keeps it from them once this run has ended. A run ended before the start leaves no mark.
bool WriteAndStart(const RemovalBatchPaths& paths, bool showWarning, const wchar_t* temporaryFolder,
                   const wchar_t* batchArgument) {
  if (!WriteBatchFile(paths.batchFile, paths, showWarning) || !StartInterpreter(temporaryFolder, batchArgument))
    return false;
  WriteStartMark(paths.batchFolder);  // the batch file's first line waits for this run: the mark is there before it ends
  return true;
}

// A new private folder, held. A sweep of another uninstall may take a folder between its making
// and its holding: then another is made.
bool CreateHeldFolder(wchar_t* folder, UniqueFile& hold) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!CreatePrivateTempFolder(folder, kPathCapacity)) return false;
    if (OpenPath(folder, PathReach::Entry, FILE_LIST_DIRECTORY, hold, FILE_SHARE_READ | FILE_SHARE_WRITE)) return true;
  }
  return false;
}

}  // namespace

bool StartRemovalBatch(const wchar_t* programPath, const wchar_t* listPath, const wchar_t* installFolder,
                       bool showWarning) {
  const CanonicalInstallation installation(programPath, listPath, installFolder);
  if (!installation.whole) return false;
  // before this run's own folder is made, which would be empty at first
  ClearUnstartedBatches(installation.Paths(nullptr, nullptr));
  wchar_t created[kPathCapacity];
  UniqueFile hold;
  if (!CreateHeldFolder(created, hold)) return false;
  // written as the next run will know it, whatever form the temporary folder's variable takes
  wchar_t batchFolder[kPathCapacity];
  wchar_t batchFile[kPathCapacity];
  // the interpreter runs in the temporary folder, outside the one it removes, and is given the
  // batch file by its name below there, which holds no "%" whatever the temporary folder's path does
  wchar_t temporaryFolder[kPathCapacity];
  wchar_t batchArgument[64];
  if (!CanonicalForm(created, batchFolder) || !JoinPath(batchFolder, kBatchFileName, batchFile, kPathCapacity) ||
      !CopyBounded(temporaryFolder, batchFolder, kPathCapacity) ||
      !JoinPath(NamePart(temporaryFolder), kBatchFileName, batchArgument, 64)) {
    hold.reset();
    RemoveFolderLong(created);
    return false;
  }
  RemoveNamePart(temporaryFolder);

  if (WriteAndStart(installation.Paths(batchFile, batchFolder), showWarning, temporaryFolder, batchArgument)) {
    // this program's own current folder leaves the installation folder too
    SetCurrentDirectoryW(temporaryFolder);
    return true;
  }
  hold.reset();
  RemoveBatchFolder(batchFolder, batchFile);
  return false;
}

// ---------------------------------------------------------------------------------------
// The program's second start

namespace {

constexpr DWORD kLongestRunEndMs = 60 * 1000;

// Whether the opened process runs this program's file (whatever name started either).
bool RunsThisProgram(HANDLE process) {
  wchar_t image[kPathCapacity];
  DWORD length = kPathCapacity;
  wchar_t programPath[kPathCapacity];
  if (!QueryFullProcessImageNameW(process, 0, image, &length) || !GetProgramPath(programPath, kPathCapacity))
    return false;
  wchar_t imageFinal[kFinalPathCapacity];
  wchar_t programFinal[kFinalPathCapacity];
  return FinalPathOf(image, imageFinal, kFinalPathCapacity) &&
         FinalPathOf(programPath, programFinal, kFinalPathCapacity) && IsSameFinalPath(imageFinal, programFinal);
}

}  // namespace

void WaitForUninstallToEnd(uint32_t processId) {
  if (processId == GetCurrentProcessId()) return;  // a run never waits for its own end
  UniqueKernelObject process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process || !RunsThisProgram(process.get())) return;
  WaitForSingleObject(process.get(), kLongestRunEndMs);
}
