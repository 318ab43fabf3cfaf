/*
 * Takes a textual snapshot of registry and files, compares the expected world with the one after
 * the uninstall, and sorts each differing line into allowed or unexplained. A snapshot is plain
 * text, one key, value or file a line, so the code works on string prefixes and lower-cased
 * copies. Judge indexes both snapshots in a Worlds, then asks Allowance about every added line,
 * since a reason often depends on neighbouring keys. Causes condenses the unexplained rest into
 * labels. ExpectTakeover edits the expected snapshot from the live registry, so it has to run
 * right after the takeover happened and before the product runs again.
 */
#include "tests/scenarios/roundtrip/judge.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/scenarios/installation.h"
#include "tests/scenarios/roundtrip/world.h"
#include "tests/support/sandbox.h"

namespace roundtrip {

namespace {

using scenario::Join;
using scenario::SnapshotLines;

// Class keys are looked for under this machine path, also when a snapshot was asked for by HKCR.
// The closing backslash keeps the Classes key itself from counting as a class.
constexpr wchar_t kClasses[] = L"HKLM\\Software\\Classes\\";

// Works character by character, so the length stays the same and an offset found in the lowered
// text fits the original too.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// A snapshot line taken apart: the key, and the value part after " > " when it is a value.
struct Entry {
  std::wstring key;
  std::wstring value;  // "@ = REG_SZ \"x\"", empty for the key's own line
  bool isValue = false;
};

// Cuts at the first " > ": the line HKLM\Software\Classes\.zip > @ = REG_SZ "x" gives the key
// HKLM\Software\Classes\.zip and the value @ = REG_SZ "x". A line without the separator is a key
// or a file and becomes the key whole.
Entry Parse(const std::wstring& line) {
  Entry entry;
  size_t at = line.find(L" > ");
  entry.isValue = at != std::wstring::npos;
  entry.key = entry.isValue ? line.substr(0, at) : line;
  if (entry.isValue) entry.value = line.substr(at + 3);
  return entry;
}

// The class key below HKCR that a line names ("" when it is not one), in lower case.
std::wstring ClassPath(const std::wstring& key) {
  // HKLM\Software\Classes\.ZIP\ShellNew gives .zip\shellnew. File lines and keys elsewhere give
  // "", which matches none of the class names compared later.
  if (Lower(key).rfind(Lower(kClasses), 0) != 0) return L"";
  return Lower(key.substr(wcslen(kClasses)));
}

bool IsArchiveExtension(const std::wstring& lowerName) {
  for (const std::wstring& extension : ArchiveExtensions()) {
    if (lowerName == extension) return true;
  }
  return false;
}

// What the allowances look at: the expected world and the world after the uninstall.
class Worlds {
 public:
  Worlds(const std::wstring& reference, const std::wstring& after) {
    for (const std::wstring& line : SnapshotLines(reference)) Index(line, before_);
    for (const std::wstring& line : SnapshotLines(after)) Index(line, after_);
  }

  bool KeyBefore(const std::wstring& key) const { return before_.count(Lower(key)) != 0; }
  // The key's values in a world, each as "name = data".
  const std::vector<std::wstring>& ValuesBefore(const std::wstring& key) const { return Values(before_, key); }
  const std::vector<std::wstring>& ValuesAfter(const std::wstring& key) const { return Values(after_, key); }
  // Keys only, not values: a value belongs to its key's entry in the map.
  bool AnythingBelowAfter(const std::wstring& key) const {
    // the keys below one key are neighbours in sorted order, right from its path with a backslash
    std::wstring prefix = Lower(key) + L"\\";
    auto next = after_.lower_bound(prefix);
    return next != after_.end() && next->first.rfind(prefix, 0) == 0;
  }
  // folderLine must end with a backslash, as the folder lines reaching it do. upper_bound steps
  // over the folder's own line, so a hit is something inside it.
  bool FilesBelowAfter(const std::wstring& folderLine) const {
    auto next = fileLines_.upper_bound(Lower(folderLine));
    return next != fileLines_.end() && next->rfind(Lower(folderLine), 0) == 0;
  }

 private:
  using Index_ = std::map<std::wstring, std::vector<std::wstring>>;
  // File lines go to a separate set, and only those of the world after, because no allowance asks
  // about files of the expected world. The address of the map tells which world is being read.
  void Index(const std::wstring& line, Index_& index) {
    if (line.rfind(L"file ", 0) == 0) {
      if (&index == &after_) fileLines_.insert(Lower(line));
      return;
    }
    Entry entry = Parse(line);
    // The lookup creates the entry even for a bare key line, so a key without values still counts
    // as present in KeyBefore.
    auto& values = index[Lower(entry.key)];
    if (entry.isValue) values.push_back(entry.value);
  }
  static const std::vector<std::wstring>& Values(const Index_& index, const std::wstring& key) {
    // Static, so that the reference returned for an absent key outlives the call.
    static const std::vector<std::wstring> none;
    auto found = index.find(Lower(key));
    return found == index.end() ? none : found->second;
  }

  Index_ before_, after_;
  std::set<std::wstring> fileLines_;
};

// The key itself or one below it; both in lower case.
bool IsUnder(const std::wstring& key, const std::wstring& root) {
  // The character after the root must be a backslash: kolvex\shell is under kolvex, but kolvex.zip
  // is not, so callers test such names one by one.
  return key.rfind(root, 0) == 0 && (key.size() == root.size() || key[root.size()] == L'\\');
}

bool IsDefault(const std::wstring& value) { return value.rfind(L"@ = ", 0) == 0; }

// The .kvx owner that the old-style volume names go to, as a snapshot writes its default.
std::wstring VolumeOwner(const Worlds& worlds) {
  for (const std::wstring& value : worlds.ValuesBefore(std::wstring(kClasses) + L".kvx")) {
    // An empty default or one of the product's own ids is no earlier owner; the function then ends
    // with "".
    if (!IsDefault(value) || value == L"@ = REG_SZ \"\"") continue;
    std::wstring lower = Lower(value);
    if (lower == L"@ = reg_sz \"kolvex\"" || lower == L"@ = reg_sz \"kolvex.zip\"") continue;
    // Drops the four characters "@ = ", leaving for example REG_SZ "OtherApp.kvx"; the caller puts
    // them back before comparing.
    return value.substr(4);
  }
  return L"";
}

// The shell extension's handlers are written below these classes of the system; the parent
// keys that the prefix lacks stay, empty, when the handlers go (those of * and Folder's context
// menu handlers are there already).
const wchar_t* const kHandlerParents[] = {
    L"folder\\shellex\\dragdrophandlers", L"drive", L"drive\\shellex", L"drive\\shellex\\dragdrophandlers",
    L"exefile\\shellex",                L"exefile\\shellex\\propertysheethandlers",
};

// The reason a "+" line may stay, or null when none holds. Only additions are ever allowed: a
// line that is gone or changed from the expected world is a loss.
const wchar_t* Allowance(const std::wstring& line, const Worlds& worlds) {
  Entry entry = Parse(line);
  std::wstring path = ClassPath(entry.key);

  // Holds only for a class key that was there before without a default. If it had one, the empty
  // default is a replaced owner and must stay unexplained.
  if (entry.isValue && entry.value == L"@ = REG_SZ \"\"" && (IsArchiveExtension(path) || path == L".rev") &&
      worlds.KeyBefore(entry.key)) {
    bool hadDefault = false;
    for (const std::wstring& value : worlds.ValuesBefore(entry.key)) hadDefault = hadDefault || IsDefault(value);
    if (!hadDefault) return L"a class key that existed without a default value gets its remembered empty type back";
  }
  // Only the key's values are checked here; a new subkey has a "+" line of its own and is judged
  // by itself.
  if (!entry.isValue && worlds.ValuesAfter(entry.key).empty()) {
    for (const wchar_t* parent : kHandlerParents) {
      if (path == parent) return L"an empty parent key of the shell extension's handlers stays";
    }
    if (Lower(entry.key) == L"hklm\\software\\registeredapplications")
      return L"the Default Programs list key stays, without the product's value";
  }
  static const std::wregex volume(LR"(\.k\d\d)");
  if (std::regex_match(path, volume)) {
    std::wstring owner = VolumeOwner(worlds);
    const std::vector<std::wstring>& values = worlds.ValuesAfter(entry.key);
    // The name must hold the owner as its single value and nothing below. With .kvx owned by
    // OtherApp.kvx, both the line of .k00 and its default OtherApp.kvx pass; one extra value or
    // subkey makes both fail.
    bool givenToOwner = !owner.empty() && values.size() == 1 && values[0] == L"@ = " + owner;
    if (givenToOwner && !worlds.AnythingBelowAfter(entry.key) && (!entry.isValue || entry.value == values[0]))
      return L"the old-style volume names go to the program that had .kvx before";
  }
  if (UnderWine() && IsUnder(Lower(entry.key), L"hkcu\\software\\wine\\temporary system parameters"))
    return L"Wine only: the volatile key where Wine's user32 keeps the system parameters of a session (a run killed "
           L"while it starts can make it)";
  if (UnderWine() && line.rfind(L"file ", 0) == 0) {
    // Matches the folder's own line only, because of the closing backslash; a file left inside
    // matches nothing here and also withdraws the allowance from the folder.
    static const std::wregex batchFolder(LR"(file (.*)\\Kvx[0-9A-F]{8}\\)");
    std::wsmatch match;
    if (std::regex_match(line, match, batchFolder) && Lower(match[1].str()) == Lower(TempFolder()) &&
        !worlds.FilesBelowAfter(line))
      return L"Wine only: the empty private folder of the removal batch file (Wine's cmd keeps the running batch "
             L"file open)";
  }
  return nullptr;
}

}  // namespace

std::wstring SnapshotWorld() {
  std::wstring snapshot = kvxtest::SnapshotRegistry(
      {L"HKLM\\Software", L"HKCU\\Software", L"HKLM\\System\\CurrentControlSet\\Control\\Session Manager"});
  const wchar_t* const folders[] = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\ProgramData",
                                    L"C:\\users", L"C:\\kvxtest"};
  std::vector<std::wstring> files;
  for (const wchar_t* folder : folders) {
    for (const std::wstring& entry : kvxtest::ListTree(folder)) files.push_back(std::wstring(L"file ") + folder + L"\\" + entry);
  }
  // Only the file lines are sorted here. Their "f" comes after the "H" and "[" that start registry
  // lines, so appending them agrees with the full sort in ExpectTakeover.
  std::sort(files.begin(), files.end());
  return snapshot + Join(files);
}

void ExpectTakeover(std::wstring& reference, const std::wstring& extension) {
  const std::wstring key = std::wstring(kClasses) + extension;
  std::vector<std::wstring> lines;
  for (const std::wstring& line : SnapshotLines(reference)) {
    Entry entry = Parse(line);
    // Only the old default and the key's own line are replaced. Other values and subkeys, such as
    // ShellNew, stay expected as they were.
    bool oldDefault = entry.isValue && Lower(entry.key) == Lower(key) && IsDefault(entry.value);
    if (!oldDefault && Lower(line) != Lower(key)) lines.push_back(line);
  }
  // The intruder's own keys and the default it gave the class key, as the snapshot writes them.
  for (const std::wstring& line : SnapshotLines(kvxtest::SnapshotRegistry({L"HKCR\\" + IntruderId(extension)}))) {
    lines.push_back(line);
  }
  for (const std::wstring& line : SnapshotLines(kvxtest::SnapshotRegistry({L"HKCR\\" + extension}))) {
    Entry entry = Parse(line);
    // The live key may already hold things setup wrote, so just the key line and its default are
    // taken over; anything more would make the product's leftovers part of the expected world.
    if (Lower(entry.key) == Lower(key) && (!entry.isValue || IsDefault(entry.value))) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  // Duplicates arise when the intruder's keys were in the reference already; unique removes only
  // neighbours, hence the sort first.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  reference = Join(lines);
}

namespace {

// A file line of what the world planted in the installation folder, which stays there.
bool IsKeptByTheWorld(const std::wstring& line, const std::vector<std::wstring>& kept) {
  // Compares whole lines, so a kept folder does not cover what lies inside it; each such path has
  // to be listed too.
  for (const std::wstring& path : kept) {
    if (Lower(line) == Lower(L"file " + path)) return true;
  }
  return false;
}

}  // namespace

Judgement Judge(const std::wstring& reference, const std::wstring& after, const std::vector<std::wstring>& kept) {
  Worlds worlds(reference, after);
  Judgement judgement;
  for (const std::wstring& line : SnapshotLines(kvxtest::DiffSnapshots(reference, after))) {
    const bool added = line.rfind(L"+ ", 0) == 0;
    // A "-" line never gets a reason, so a loss is always unexplained. A changed value appears as
    // a "-" and a "+" line, and its "-" half alone is enough to fail the verdict.
    const wchar_t* why = added ? Allowance(line.substr(2), worlds) : nullptr;
    if (added && !why && IsKeptByTheWorld(line.substr(2), kept))
      why = L"a link the world planted in the installation folder stays, and the folder with it";
    if (why != nullptr) {
      judgement.allowed += line + L"    (" + why + L")\n";
    } else {
      judgement.unexplained += line + L"\n";
    }
  }
  return judgement;
}

// Expects lines as Judge writes them, with a two-character mark in front. The set merges repeats
// and orders the labels: two lost files and a lost .zip owner give "earlier owner lost (.zip);
// files lost".
std::wstring Causes(const std::wstring& unexplained) {
  std::set<std::wstring> causes;
  // Unlike the pattern in Allowance, this one also takes keys below a volume name, so
  // .k00\shellnew is grouped with the volume names and not with the new-file entries.
  static const std::wregex volume(LR"(\.k\d\d(\\.*)?)");
  for (const std::wstring& line : SnapshotLines(unexplained)) {
    bool added = line[0] == L'+';
    std::wstring body = line.substr(2);
    if (body.rfind(L"file ", 0) == 0) {
      std::wstring file = Lower(body);
      if (!added) {
        causes.insert(L"files lost");
      } else if (file.find(L"\\start menu\\") != std::wstring::npos || file.find(L"\\desktop\\") != std::wstring::npos) {
        causes.insert(L"shortcuts left");
      } else if (file.rfind(L"file " + Lower(TempFolder()) + L"\\", 0) == 0) {
        causes.insert(L"batch file left in the temporary folder");
      } else {
        causes.insert(L"files left");
      }
      continue;
    }
    Entry entry = Parse(body);
    std::wstring key = Lower(entry.key);
    std::wstring path = ClassPath(entry.key);
    std::wstring extension = path.substr(0, path.find(L'\\'));
    std::wstring value = Lower(entry.value);
    // The first match wins, so special cases come before general ones:
    // kolvex\shellex\contextmenuhandlers is also under kolvex, but is reported as a shell
    // extension leftover.
    if (path.find(L"shellex\\") != std::wstring::npos || path.rfind(L"clsid\\{6a2f0c31-", 0) == 0 ||
        (key.find(L"shell extensions\\approved") != std::wstring::npos && value.find(L"{6a2f0c31-") == 0)) {
      causes.insert(L"shell extension registration left");
    } else if (IsUnder(path, L"kolvex") || IsUnder(path, L"kolvex.zip") || IsUnder(path, L"kolvex.rev")) {
      causes.insert(L"program identifier left");
    } else if (key.find(L"app paths\\kolvex.exe") != std::wstring::npos ||
               key.find(L"uninstall\\kolvex archiver") != std::wstring::npos) {
      causes.insert(L"program registration left");
    } else if (key == L"hklm\\software\\registeredapplications") {
      causes.insert(L"Default Programs entry left");
    } else if (IsUnder(key, L"hkcu\\software\\kolvex")) {
      causes.insert(L"product key of the user left");
    } else if (IsUnder(key, L"hklm\\software\\kolvex") || IsUnder(key, L"[32] hklm\\software\\kolvex")) {
      causes.insert(L"product key of the machine left");
    } else if (std::regex_match(path, volume)) {
      causes.insert(L"old-style volume names changed");
    } else if (path.find(L"\\shellnew") != std::wstring::npos) {
      causes.insert(L"new-file entry changed (" + extension + L")");
    } else if (extension == L".rev") {
      // Asked before the archive types, so that .rev keeps a label of its own whatever that list
      // holds.
      causes.insert(L".rev changed");
    } else if (IsArchiveExtension(extension) && entry.isValue && IsDefault(entry.value) && !added) {
      // Only a default that is gone counts as a lost owner. If .zip went from WinZip.File to
      // Kolvex, the "-" line lands here and the "+" line under "class key changed".
      causes.insert(L"earlier owner lost (" + extension + L")");
    } else if (IsArchiveExtension(extension)) {
      causes.insert(L"class key changed (" + extension + L")");
    } else {
      // Cut to 100 characters, so that a long path or value does not swamp the list of causes.
      causes.insert(L"other: " + body.substr(0, 100));
    }
  }
  std::wstring text;
  for (const std::wstring& cause : causes) text += (text.empty() ? L"" : L"; ") + cause;
  return text;
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and Windows' own does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// GetTempPathW ends its result with a backslash; without it, callers can append exactly one, or
// compare with a path cut before its separator.
std::wstring TempFolder() {
  wchar_t folder[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, folder);
  std::wstring text = folder;
  while (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

}  // namespace roundtrip
