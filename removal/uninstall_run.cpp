#include "removal/uninstall_run.h"

#include <windows.h>

#include <cwchar>

#include "core/dyn_array.h"
#include "core/file_system.h"
#include "core/handles.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/safe_format.h"
#include "lang/language_select.h"
#include "settings/ini_store.h"
#include "removal/install_list.h"
#include "core/product_paths.h"
#include "lang/message_box.h"
#include "removal/remove_integration.h"
#include "removal/removal_batch.h"
#include "program/res/resource_ids.h"

constexpr int kEntryCapacity = 4096;

// Some file could only be scheduled for deletion at the next restart.
static bool rebootNeeded = false;

// A file that cannot go now goes at the next restart, under a free name so that a new
// installation into the same folder is not in its way. True when the file was renamed,
// false when the rename was refused and it was scheduled under its own name.
static bool ScheduleAtRestart(const wchar_t* path) {
  rebootNeeded = true;
  wchar_t spare[kEntryCapacity + 16];
  for (int i = 0; i < 1000; ++i) {
    swprintf(spare, kEntryCapacity + 16, L"%ls.%d.tmp", path, i);
    if (GetAttributesLong(spare) == INVALID_FILE_ATTRIBUTES) break;
  }
  bool renamed = MovePathLong(path, spare, 0);
  MovePathLong(renamed ? spare : path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return renamed;
}

// Deletes what the list names, pass after pass, until a pass removes nothing: a folder
// listed before its files goes in a later pass.
static void DeleteListedEntries(FILE* list, const wchar_t* folder, const wchar_t* programName) {
  // Entries (by their place in the list) scheduled under their own names because the rename
  // was refused: they still exist in later passes and are scheduled once only.
  DynArray<uint32_t> scheduled;
  for (;;) {
    int removed = 0;
    uint32_t ordinal = 0;
    wchar_t entry[kEntryCapacity];
    while (ReadListEntry(list, entry, kEntryCapacity)) {
      ++ordinal;
      if (!IsEntryInsideFolder(entry)) continue;
      wchar_t path[kEntryCapacity];
      int folderLength = static_cast<int>(wcslen(folder));
      // a path that does not fit is passed over: cut short it would name something else
      if (folderLength + static_cast<int>(wcslen(entry)) >= kEntryCapacity) continue;
      CopyBounded(path, folder, kEntryCapacity);
      AppendBounded(path, entry, kEntryCapacity);

      DWORD attributes = GetAttributesLong(path);
      SetAttributesLong(path, 0);
      if (IsFolderAttr(attributes)) {
        // only an empty folder goes
        if (RemoveFolderLong(path)) ++removed;
        continue;
      }
      if (DeleteFileLong(path)) {
        ++removed;
        continue;
      }
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // nothing by that name
      // the batch file deletes the program once it has ended, and the list goes at the end
      const wchar_t* name = NamePart(path);
      if (CompareNoCase(name, programName) == 0 || CompareNoCase(name, kListFileName) == 0) continue;
      bool already = false;
      for (uint64_t i = 0; i < scheduled.count && !already; ++i) already = scheduled.data[i] == ordinal;
      if (already) continue;
      if (!ScheduleAtRestart(path)) scheduled.Push(ordinal);
    }
    if (removed == 0) return;
    rewind(list);
  }
}

// Writes the batch file into a private folder of its own and starts the interpreter on it
// from outside the installation folder. Leaves nothing behind when that fails.
static void StartRemovalBatch(const wchar_t* programPath, bool silent) {
  wchar_t batchFolder[kPathCapacity];
  if (!CreatePrivateTempFolder(batchFolder, kPathCapacity)) return;
  wchar_t batchFile[kPathCapacity];
  JoinPath(batchFolder, kBatchFileName, batchFile, kPathCapacity);

  wchar_t folder[kPathCapacity];
  DWORD folderLength = GetCurrentDirectoryW(kPathCapacity, folder);
  bool written = false;
  if (folderLength > 0 && folderLength < static_cast<DWORD>(kPathCapacity)) {
    UniqueStream stream(OpenStreamShared(batchFile, L"wb"));
    if (stream) {
      DynArray<char> text;
      RemovalBatchPaths paths = {programPath, folder, batchFile, batchFolder};
      ComposeRemovalBatch(paths, !silent, text);
      bool ok = fwrite(text.data, 1, static_cast<size_t>(text.count), stream.get()) == text.count;
      written = fclose(stream.release()) == 0 && ok;
    }
  }

  wchar_t commandLine[2 * kPathCapacity + 16];
  bool started = false;
  if (written && BuildInterpreterCommandLine(batchFile, commandLine, 2 * kPathCapacity + 16)) {
    // the interpreter inherits this folder, outside the one it removes
    SetCurrentDirectoryW(L"..");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      started = true;
    }
  }
  if (!started) {
    DeleteFileLong(batchFile);
    RemoveFolderLong(batchFolder);
  }
}

void RunUninstall(const UninstallRequest& request) {
  wchar_t programPath[kPathCapacity];
  if (!GetProgramPath(programPath, kPathCapacity)) return;
  wchar_t folder[kPathCapacity];
  if (!GetProductFolder(folder, kPathCapacity)) return;
  // the list and the help index files are opened by their bare names from here on
  if (!SetCurrentDirectoryW(folder)) return;
  EnsureTrailingBackslash(folder, kPathCapacity);

  if (!request.silent) {
    int answer = ShowMessage(nullptr, MessageText(IDS_UNINSTALL_QUESTION), MessageText(IDS_CAPTION),
                             MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer != IDYES) return;
  }

  UniqueStream list(OpenStreamShared(kListFileName, L"rb"));
  if (!list) {
    // reported in silent runs too: nothing can be removed without the list
    wchar_t message[200];
    FormatTextSafe(message, 200, MessageText(IDS_LIST_MISSING), {kListFileName});
    ShowMessage(nullptr, message, MessageText(IDS_CAPTION), MB_ICONERROR | MB_SETFOREGROUND);
    return;
  }

  // fetched while the language library is still there: it is deleted with the other files
  wchar_t restartNotice[256];
  wchar_t caption[256];
  CopyBounded(restartNotice, MessageText(IDS_RESTART_NOTICE), 256);
  CopyBounded(caption, MessageText(IDS_CAPTION), 256);

  RemoveIntegration(request.msi);
  if (!request.msi) {
    // In INI mode the settings just taken back go to the file now, while it is still there;
    // then the store lets go of it, so that the end of the run does not write the file again
    // into the folder that is being removed.
    SaveIniSettings();
    ReleaseIniSettings();
  }
  UnloadLanguageModule(languageModuleHolder);
  if (request.msi) return;  // the MSI removes the files

  // Files of ours that the list does not name: the help engine's index files, the empty
  // archive templates that setup writes beside the program for the New menu, and the settings
  // file that setup takes over from beside the installer. Left behind, they would keep the
  // installation folder from going.
  static const wchar_t* const kUnlistedFiles[] = {kHelpIndexFileName, kHelpSearchFileName, kKvxTemplateFileName,
                                                  kZipTemplateFileName, kSettingsFileName};
  for (const wchar_t* name : kUnlistedFiles) {
    SetAttributesLong(name, 0);
    DeleteFileLong(name);
  }

  rebootNeeded = false;
  DeleteListedEntries(list.get(), folder, NamePart(programPath));
  list.reset();
  DeleteFileLong(kListFileName);

  if (rebootNeeded && !request.silent)
    ShowMessage(nullptr, restartNotice, caption, MB_ICONINFORMATION | MB_SETFOREGROUND);

  StartRemovalBatch(programPath, request.silent);
}
