#include "removal/removal_batch.h"

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"

// ---------------------------------------------------------------------------------------
// The private folder

namespace {

// The running user's SID in string form, in memory of the system's.
bool CurrentUserSid(UniqueLocalMemory& sidText) {
  UniqueKernelObject token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  DynArray<unsigned char> buffer;
  buffer.Grow(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data, size, &size)) return false;
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data);
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return false;
  sidText.reset(text);
  return true;
}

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
    JoinPath(tempFolder, name, candidate, kPathCapacity);
    if (CreateFolderLong(candidate, &attributes)) {
      if (static_cast<int>(wcslen(candidate)) < capacity) {
        CopyBounded(folder, candidate, capacity);
        return true;
      }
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

bool WriteForm(const wchar_t* path, char* destination, int capacity) {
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

// Up to five tries to delete the program and remove its folder, until the program is gone.
void AppendRemovalTries(BatchText& out, const BatchPath& program, const BatchPath& folder) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (program.ok) out << "del " << program << "\r\n";
    if (folder.ok) out << "rd " << folder << "\r\n";
    if (program.ok) out << "if not exist " << program << " goto done\r\n";
  }
  out << ":done\r\n";
}

// One line: cmd reads it whole before the batch file is gone, and cannot read a further one.
void AppendSelfRemoval(BatchText& out, const BatchPath& batchFile, const BatchPath& batchFolder) {
  if (batchFile.ok) {
    out << "del " << batchFile;
    if (batchFolder.ok) out << " & rd " << batchFolder;
    out << "\r\n";
  } else if (batchFolder.ok) {
    out << "rd " << batchFolder << "\r\n";
  }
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
  BatchPath program(paths.program);
  BatchPath list(paths.list);
  BatchPath folder(paths.folder);
  BatchPath batchFile(paths.batchFile);
  BatchPath batchFolder(paths.batchFolder);
  BatchText out(text);
  // the program's second start only waits, so that this one has ended when the deletions begin
  if (program.ok) out << program << " /wait\r\n";
  // the list goes only now: a run ended before the batch file started leaves it for the next one
  if (list.ok) out << "del " << list << "\r\n";
  AppendRemovalTries(out, program, folder);
  if (showWarning && program.ok) out << "if exist " << program << " " << program << " /warning\r\n";
  AppendSelfRemoval(out, batchFile, batchFolder);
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
  if (*start) {
    CopyBounded(interpreter, start, kPathCapacity);
    return true;
  }
  UINT folderLength = GetSystemDirectoryW(interpreter, kPathCapacity);
  if (folderLength == 0 || folderLength >= static_cast<UINT>(kPathCapacity)) return false;
  JoinPath(interpreter, L"cmd.exe", interpreter, kPathCapacity);
  return true;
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

// An uninstall ended before its interpreter started leaves its private folder behind: empty,
// or holding the batch file whole or in part. The next uninstall of the same installation takes
// such folders away, but only where the file holds what this installation's uninstall writes
// there, or the start of it: nothing else in the temporary folder is the product's to delete.
bool IsKvxBatchFolderName(const wchar_t* name) {
  const size_t prefixLength = wcslen(kBatchFolderPrefix);
  if (wcslen(name) != prefixLength + 8 || _wcsnicmp(name, kBatchFolderPrefix, prefixLength) != 0) return false;
  for (const wchar_t* p = name + prefixLength; *p; ++p) {
    if (!iswxdigit(*p)) return false;
  }
  return true;
}

// The file holds this installation's batch text for that folder, or a start of it (the run was
// ended while writing it).
bool IsUnstartedBatchOf(const RemovalBatchPaths& paths) {
  constexpr size_t kLargestBatch = 256 * 1024;  // far above any batch text this program writes
  DynArray<char> found;
  if (!ReadWholeFile(paths.batchFile, 0, found, kLargestBatch)) return false;
  for (bool showWarning : {false, true}) {
    DynArray<char> ours;
    ComposeRemovalBatch(paths, showWarning, ours);
    if (found.count <= ours.count && memcmp(ours.data, found.data, static_cast<size_t>(found.count)) == 0) return true;
  }
  return false;
}

void ClearUnstartedBatches(const RemovalBatchPaths& installation) {
  wchar_t mask[kPathCapacity];
  DWORD length = GetTempPathW(kPathCapacity, mask);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return;
  JoinPath(mask, kBatchFolderPrefix, mask, kPathCapacity);
  AppendBounded(mask, L"*", kPathCapacity);
  DirScanner scan;
  scan.SetMask(mask);
  DirEntry entry;
  while (scan.NextEntry(entry)) {
    if (!entry.isDir || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsKvxBatchFolderName(NamePart(entry.fullName)))
      continue;
    wchar_t batchFile[kPathCapacity];
    JoinPath(entry.fullName, kBatchFileName, batchFile, kPathCapacity);
    RemovalBatchPaths paths = installation;
    paths.batchFile = batchFile;
    paths.batchFolder = entry.fullName;
    // an empty folder goes as it is; one that holds anything else stays
    if (GetAttributesLong(batchFile) != INVALID_FILE_ATTRIBUTES) {
      if (!IsUnstartedBatchOf(paths)) continue;
      DeleteFileLong(batchFile);
    }
    RemoveFolderLong(entry.fullName);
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

bool StartRemovalBatch(const wchar_t* programPath, const wchar_t* listPath, const wchar_t* installFolder,
                       bool showWarning) {
  // before this run's own folder is made, which would be empty at first
  ClearUnstartedBatches(RemovalBatchPaths{programPath, listPath, installFolder, nullptr, nullptr});
  wchar_t batchFolder[kPathCapacity];
  if (!CreatePrivateTempFolder(batchFolder, kPathCapacity)) return false;
  wchar_t batchFile[kPathCapacity];
  JoinPath(batchFolder, kBatchFileName, batchFile, kPathCapacity);
  // the interpreter runs in the temporary folder, outside the one it removes, and is given the
  // batch file by its name below there, which holds no "%" whatever the temporary folder's path does
  wchar_t temporaryFolder[kPathCapacity];
  CopyBounded(temporaryFolder, batchFolder, kPathCapacity);
  wchar_t* ownName = NamePart(temporaryFolder);
  wchar_t batchArgument[64];
  JoinPath(ownName, kBatchFileName, batchArgument, 64);
  RemoveNamePart(temporaryFolder);

  RemovalBatchPaths paths = {programPath, listPath, installFolder, batchFile, batchFolder};
  if (WriteBatchFile(batchFile, paths, showWarning) && StartInterpreter(temporaryFolder, batchArgument)) {
    // this program's own current folder leaves the installation folder too
    SetCurrentDirectoryW(temporaryFolder);
    return true;
  }
  DeleteFileLong(batchFile);
  RemoveFolderLong(batchFolder);
  return false;
}
