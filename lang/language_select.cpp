#include "lang/language_select.h"

#include <cstring>
#include <cwchar>

#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_identity.h"
#include "core/path_string.h"
#include "core/product_names.h"

LanguageModuleHolder languageModuleHolder;

namespace {

constexpr int kMessageCapacity = 512;
constexpr int kRingSize = 8;

// Null until LoadLanguageModule has run; the accessors then answer with the program itself.
HMODULE resourceModule = nullptr;
HMODULE programModule = nullptr;

wchar_t messageRing[kRingSize][kMessageCapacity];
int messageRingIndex = 0;

// Resource-only libraries are mapped as data where the system does that reliably (NT 6 and
// later, or 5.x with service pack 2): none of the library's code then runs in the program.
bool CanLoadAsDataFile() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.wServicePackMajor >= 2);
}

}  // namespace

HMODULE ResourceModule() { return resourceModule ? resourceModule : GetModuleHandleW(nullptr); }

HMODULE ProgramModule() { return programModule ? programModule : GetModuleHandleW(nullptr); }

// HKCU\Software\Kolvex\General, value LanguageFolder
void ResolveInLanguageFolder(const wchar_t* source, wchar_t* destination, int capacity) {
  if (capacity < 1) return;
  if (destination != source && !CopyBounded(destination, source, capacity)) {
    destination[0] = 0;
    return;
  }

  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageFolderKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return;
  wchar_t folder[kPathCapacity];
  DWORD bytes = (kPathCapacity - 1) * sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), L"LanguageFolder", nullptr, nullptr, reinterpret_cast<BYTE*>(folder),
                       &bytes) != ERROR_SUCCESS)
    return;
  // the value need not be terminated
  folder[bytes / sizeof(wchar_t)] = 0;
  // an empty value names no folder (it would make the current folder the language folder)
  if (!folder[0]) return;

  wchar_t expanded[kPathCapacity];
  const DWORD expandedLength = ExpandEnvironmentStringsW(folder, expanded, kPathCapacity);
  if (expandedLength == 0 || expandedLength > static_cast<DWORD>(kPathCapacity)) return;
  // only a folder named from a drive's root or a share: a relative one would let whatever lies
  // in the current folder supply the texts
  if (!IsAbsolutePath(expanded)) return;
  // the folder as the system reads the user's path ("C:\Lang." is C:\Lang), so that every later
  // call, plain or long, names the same files
  wchar_t candidate[kPathCapacity];
  const DWORD fullLength = GetFullPathNameW(expanded, kPathCapacity, candidate, nullptr);
  if (fullLength == 0 || fullLength >= static_cast<DWORD>(kPathCapacity)) return;
  // a copy whose path does not fit whole leaves the program's own: a cut name is another file
  if (!EnsureTrailingBackslash(candidate, kPathCapacity) || !AppendBounded(candidate, NamePart(source), kPathCapacity))
    return;
  // only a file of a disk, told by what the path reaches: a folder, a device or a pipe of that
  // name leaves the program's own. The path stays as the user's setting spells it (a short form
  // there is what reaches the help viewer through the ANSI code page).
  wchar_t found[kPathCapacity];
  // one too long for the destination leaves it the program's own
  if (FindDiskFile(candidate, found, kPathCapacity)) (void)CopyBounded(destination, candidate, capacity);
}

void LoadLanguageModule(LanguageModuleHolder& holder, HMODULE program) {
  UnloadLanguageModule(holder);
  programModule = program;
  resourceModule = program;

  wchar_t path[kPathCapacity];
  const DWORD length = GetModuleFileNameW(program, path, kPathCapacity);
  // a cut path names some other folder
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity) ||
      !ReplaceNamePart(path, kLanguageLibraryName, kPathCapacity))
    return;
  ResolveInLanguageFolder(path, path, kPathCapacity);

  HMODULE library = CanLoadAsDataFile() ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)
                                        : LoadLibraryW(path);
  if (library) {
    holder.library.reset(library);
    resourceModule = library;
  }
}

void UnloadLanguageModule(LanguageModuleHolder& holder) {
  if (!holder.IsLoaded()) return;
  resourceModule = programModule;
  holder.library.reset();
}

void LoadLanguageFile(LanguageTable& table, const wchar_t* fileName) {
  wchar_t path[kPathCapacity];
  ResolveInLanguageFolder(fileName, path, kPathCapacity);
  ReadMessagesSection(table, path);
  DetectLayoutDirection(table);
  if (table.rightToLeft) SetProcessDefaultLayout(LAYOUT_RTL);
}

void DetectLayoutDirection(LanguageTable& table) {
  if (FindResourceW(ResourceModule(), L"RTL", RT_DIALOG)) {
    table.rightToLeft = true;
    return;
  }
  wchar_t direction[1024];
  Translate(table, L"LTR", direction, 1024, DialogKind, L"LTR");
  table.rightToLeft = std::wcscmp(direction, L"RTL") == 0;
}

const wchar_t* MessageText(unsigned id) {
  messageRingIndex = messageRingIndex == kRingSize - 1 ? 0 : messageRingIndex + 1;
  wchar_t* text = messageRing[messageRingIndex];
  std::memset(text, 0, sizeof messageRing[0]);
  // with a language file, the file translates the program's own English strings
  if (IsLanguageFileLoaded(languageTable)) {
    LoadStringW(ProgramModule(), id, text, kMessageCapacity);
  } else if (LoadStringW(ResourceModule(), id, text, kMessageCapacity) == 0) {
    LoadStringW(ProgramModule(), id, text, kMessageCapacity);
  }
  Translate(languageTable, text, text, kMessageCapacity, MessageKind, nullptr);
  return text;
}
