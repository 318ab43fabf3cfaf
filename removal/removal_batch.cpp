#include "removal/removal_batch.h"

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"

// ---------------------------------------------------------------------------------------
// The private folder

// The running user's SID in string form, freed with LocalFree.
static wchar_t* CurrentUserSid() {
  // held, not closed by hand: the buffer's growth may leave by exhausted memory
  UniqueFile token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return nullptr;
  wchar_t* sidText = nullptr;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  DynArray<unsigned char> buffer;
  if (size > 0) {
    buffer.Grow(size);
    if (GetTokenInformation(token.get(), TokenUser, buffer.data, size, &size)) {
      const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data);
      if (!ConvertSidToStringSidW(user->User.Sid, &sidText)) sidText = nullptr;
    }
  }
  return sidText;
}

bool CreatePrivateTempFolder(wchar_t* folder, int capacity) {
  wchar_t tempFolder[kPathCapacity];
  DWORD length = GetTempPathW(kPathCapacity, tempFolder);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return false;

  wchar_t* sid = CurrentUserSid();
  if (!sid) return false;
  // protected: nothing is inherited from a temporary folder that everyone may write to
  wchar_t sddl[256];
  swprintf(sddl, 256, L"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", sid);
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor;

  // The name need not be secret: a folder that exists already, whoever made it, is never
  // used; only one made here, with this access, is.
  bool made = false;
  unsigned seed = (GetCurrentProcessId() << 16) ^ GetTickCount();
  for (unsigned attempt = 0; attempt < 100 && !made; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"%ls%08X", kBatchFolderPrefix, seed + attempt * 0x9E3779B9u);
    wchar_t candidate[kPathCapacity];
    JoinPath(tempFolder, name, candidate, kPathCapacity);
    if (CreateFolderLong(candidate, &attributes)) {
      if (static_cast<int>(wcslen(candidate)) < capacity) {
        CopyBounded(folder, candidate, capacity);
        made = true;
      } else {
        RemoveFolderLong(candidate);
        break;
      }
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  LocalFree(descriptor);
  return made;
}

// ---------------------------------------------------------------------------------------
// The batch text

// The path with every "%" doubled; false when it does not fit.
static bool DoublePercents(const wchar_t* path, wchar_t* destination, int capacity) {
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
static bool ToOemExactly(const wchar_t* text, char* destination, int capacity) {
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

static bool WriteForm(const wchar_t* path, char* destination, int capacity) {
  wchar_t doubled[2 * kPathCapacity + 1];
  return DoublePercents(path, doubled, 2 * kPathCapacity + 1) &&
         ToOemExactly(doubled, destination, capacity);
}

bool PathForBatch(const wchar_t* path, char* destination, int capacity) {
  if (WriteForm(path, destination, capacity)) return true;
  wchar_t shortPath[kPathCapacity];
  DWORD length = GetShortPathNameW(path, shortPath, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return false;
  return WriteForm(shortPath, destination, capacity);
}

// A path in batch form: the text, or empty when it cannot be written.
struct BatchPath {
  char text[4 * kPathCapacity * 2];
  bool ok;
  explicit BatchPath(const wchar_t* path) { ok = path && PathForBatch(path, text, sizeof(text)); }
};

static void Append(DynArray<char>& text, const char* piece) {
  size_t length = strlen(piece);
  uint64_t at = text.count;
  text.Grow(length);
  memcpy(text.data + at, piece, length);
}

static void AppendQuoted(DynArray<char>& text, const BatchPath& path) {
  Append(text, "\"");
  Append(text, path.text);
  Append(text, "\"");
}

void ComposeRemovalBatch(const RemovalBatchPaths& paths, bool showWarning, DynArray<char>& text) {
  BatchPath program(paths.program);
  BatchPath folder(paths.folder);
  BatchPath batchFile(paths.batchFile);
  BatchPath batchFolder(paths.batchFolder);

  // the program's second start only waits, so that this one has ended when the deletions begin
  if (program.ok) {
    AppendQuoted(text, program);
    Append(text, " /wait\r\n");
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (program.ok) {
      Append(text, "del ");
      AppendQuoted(text, program);
      Append(text, "\r\n");
    }
    if (folder.ok) {
      Append(text, "rd ");
      AppendQuoted(text, folder);
      Append(text, "\r\n");
    }
    if (program.ok) {
      Append(text, "if not exist ");
      AppendQuoted(text, program);
      Append(text, " goto done\r\n");
    }
  }
  Append(text, ":done\r\n");
  if (showWarning && program.ok) {
    Append(text, "if exist ");
    AppendQuoted(text, program);
    Append(text, " ");
    AppendQuoted(text, program);
    Append(text, " /warning\r\n");
  }
  // One line: cmd reads it whole before the batch file is gone, and cannot read a further one.
  if (batchFile.ok) {
    Append(text, "del ");
    AppendQuoted(text, batchFile);
    if (batchFolder.ok) {
      Append(text, " & rd ");
      AppendQuoted(text, batchFolder);
    }
    Append(text, "\r\n");
  } else if (batchFolder.ok) {
    Append(text, "rd ");
    AppendQuoted(text, batchFolder);
    Append(text, "\r\n");
  }
}

// ---------------------------------------------------------------------------------------
// The interpreter

bool BuildInterpreterCommandLine(const wchar_t* batchFile, wchar_t* commandLine, int capacity) {
  wchar_t interpreter[kPathCapacity];
  interpreter[0] = 0;
  DWORD length = GetEnvironmentVariableW(L"COMSPEC", interpreter, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) interpreter[0] = 0;
  // a COMSPEC written in quotes is taken without them: the line quotes it anyway
  wchar_t* start = interpreter;
  while (*start == L' ' || *start == L'"') ++start;
  size_t end = wcslen(start);
  while (end > 0 && (start[end - 1] == L' ' || start[end - 1] == L'"')) start[--end] = 0;
  if (!*start) {
    UINT folderLength = GetSystemDirectoryW(interpreter, kPathCapacity);
    if (folderLength == 0 || folderLength >= static_cast<UINT>(kPathCapacity)) return false;
    JoinPath(interpreter, L"cmd.exe", interpreter, kPathCapacity);
    start = interpreter;
  }
  int needed = swprintf(commandLine, capacity, L"\"%ls\" /c \"\"%ls\"\"", start, batchFile);
  return needed > 0 && needed < capacity;
}
