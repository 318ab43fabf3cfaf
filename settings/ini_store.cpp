#include "settings/ini_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/allocation.h"
#include "core/dyn_array.h"
#include "core/errors.h"
#include "core/file_handle.h"
#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_names.h"
#include "core/product_paths.h"
#include "settings/data_folder.h"
#include "settings/text_reader.h"

namespace {

bool iniTried = false;
bool iniMode = false;
wchar_t iniPath[kPathCapacity] = L"";
DynArray<IniEntry> iniEntries;
bool saveSettings = true;
bool registryIntegration = true;
// The file was read only in part: writing the store back would drop what was not read.
bool loadIncomplete = false;
// A ScopedRegistryStore holds the registry in place of the INI store.
bool registryForced = false;
// The store holds what the file does not yet: it is saved before the registry changes next.
bool unsaved = false;
uint32_t storeGeneration = 0;

const wchar_t* HivePrefix(HKEY hive) {
  if (hive == HKEY_CURRENT_USER) return L"HKCU\\";
  if (hive == HKEY_LOCAL_MACHINE) return L"HKLM\\";
  return L"";  // the no-hive of the Global entries
}

wchar_t* CopyText(const wchar_t* text, size_t length) {
  wchar_t* copy = static_cast<wchar_t*>(AllocateOrRaise((length + 1) * sizeof(wchar_t)));
  wmemcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

wchar_t* CopyText(const wchar_t* text) { return CopyText(text, wcslen(text)); }

void FreeEntry(IniEntry& entry) {
  std::free(entry.key);
  std::free(entry.value);
  entry.key = nullptr;
  entry.value = nullptr;
}

// Appends an entry that takes over the two texts; they are freed when the store cannot grow.
void AppendEntry(wchar_t* key, wchar_t* value, IniValueKind kind) {
  struct Guard {
    wchar_t* key;
    wchar_t* value;
    ~Guard() {
      std::free(key);
      std::free(value);
    }
  } guard{key, value};
  uint64_t index = iniEntries.count;
  try {
    iniEntries.Grow(1);
  } catch (...) {
    iniEntries.count = index;  // nothing was added; the store stays usable
    throw;
  }
  iniEntries.data[index] = IniEntry{key, value, kind};
  guard.key = nullptr;
  guard.value = nullptr;
}

const IniEntry* FindEntry(const wchar_t* key) {
  for (uint64_t i = 0; i < iniEntries.count; ++i)
    if (wcscmp(iniEntries.data[i].key, key) == 0) return &iniEntries.data[i];
  return nullptr;
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix, size_t prefixLength) {
  return wcsncmp(text, prefix, prefixLength) == 0;
}

// Removes the entries whose key equals the key, or begins with it when prefixOnly is set;
// the others keep their order.
void RemoveMatching(const wchar_t* key, bool prefixOnly) {
  size_t keyLength = wcslen(key);
  uint64_t kept = 0;
  for (uint64_t i = 0; i < iniEntries.count; ++i) {
    IniEntry& entry = iniEntries.data[i];
    bool match = prefixOnly ? StartsWith(entry.key, key, keyLength) : wcscmp(entry.key, key) == 0;
    if (match) {
      FreeEntry(entry);
      unsaved = true;
    } else {
      iniEntries.data[kept++] = entry;
    }
  }
  iniEntries.count = kept;
}

void ClearEntries() {
  for (uint64_t i = 0; i < iniEntries.count; ++i) FreeEntry(iniEntries.data[i]);
  iniEntries.Clear();
}

bool IsExistingFile(const wchar_t* path) {
  if (!path[0]) return false;
  DWORD attributes = GetAttributesLong(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !IsFolderAttr(attributes);
}

// The file beside the program, else the one in the data folder; empty when there is none.
void FindIniFile() {
  if (GetProductFilePath(kSettingsFileName, iniPath, kPathCapacity) && IsExistingFile(iniPath)) return;
  wchar_t dataFolder[kPathCapacity];
  if (GetDataFolder(dataFolder, kPathCapacity)) {
    if (JoinPath(dataFolder, kSettingsFileName, iniPath, kPathCapacity) && IsExistingFile(iniPath)) return;
  }
  iniPath[0] = 0;
}

// One line of the file: entries begin with an ASCII letter and hold a "=". Keys that do not
// fit an INI key are left out rather than cut, so two long keys never become one.
void ParseLine(const wchar_t* line) {
  if (!IsAsciiLetter(line[0])) return;
  const wchar_t* equals = wcschr(line, L'=');
  if (!equals) return;
  size_t keyLength = static_cast<size_t>(equals - line);
  if (keyLength >= static_cast<size_t>(kIniKeyCapacity)) return;
  const wchar_t* value = equals + 1;
  size_t valueLength = wcslen(value);
  IniValueKind kind = IniValueKind::Plain;
  if (value[0] == L'"') {
    kind = IniValueKind::Quoted;
    ++value;
    --valueLength;
    if (valueLength > 0 && value[valueLength - 1] == L'"') --valueLength;
  } else if (wcsncmp(value, L"bin:", 4) == 0) {
    kind = IniValueKind::Binary;
    value += 4;
    valueLength -= 4;
  }
  wchar_t* keyCopy = CopyText(line, keyLength);
  wchar_t* valueCopy = nullptr;
  try {
    valueCopy = CopyText(value, valueLength);
  } catch (...) {
    std::free(keyCopy);
    throw;
  }
  AppendEntry(keyCopy, valueCopy, kind);
}

bool ReadGlobalFlag(const wchar_t* name) {
  wchar_t key[kIniKeyCapacity];
  const wchar_t* text = BuildIniKey(kIniNoHive, L"Global", name, key) ? IniFind(key) : nullptr;
  return text ? ParseDecimal(text) != 0 : true;
}

void WriteGlobalFlag(const wchar_t* name, bool on) {
  wchar_t key[kIniKeyCapacity];
  if (!BuildIniKey(kIniNoHive, L"Global", name, key)) return;
  IniSet(key, on ? L"1" : L"0", IniValueKind::Plain);
}

int CompareUnits(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    unsigned ua = static_cast<uint16_t>(*a);
    unsigned ub = static_cast<uint16_t>(*b);
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
}

int CompareEntryKeys(const void* a, const void* b) {
  const IniEntry* ea = *static_cast<const IniEntry* const*>(a);
  const IniEntry* eb = *static_cast<const IniEntry* const*>(b);
  return CompareUnits(ea->key, eb->key);
}

// Collects the file's text in blocks so that a large store is not written a piece per call.
class IniWriter {
 public:
  explicit IniWriter(FileHandle& file) : file_(file) {}
  void Put(const wchar_t* text, size_t length) {
    while (length > 0) {
      size_t room = kBufferUnits - used_;
      size_t n = length < room ? length : room;
      wmemcpy(buffer_ + used_, text, n);
      used_ += n;
      text += n;
      length -= n;
      if (used_ == kBufferUnits) Flush();
    }
  }
  void Put(const wchar_t* text) { Put(text, wcslen(text)); }
  // True when every byte reached the file.
  bool Flush() {
    if (used_ > 0 && ok_) ok_ = file_.Write(buffer_, static_cast<uint32_t>(used_ * sizeof(wchar_t)));
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr size_t kBufferUnits = 16384;
  FileHandle& file_;
  wchar_t buffer_[kBufferUnits];
  size_t used_ = 0;
  bool ok_ = true;
};

// A name beside the INI file that nothing uses yet.
bool MakeTemporaryName(wchar_t* name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[48];
    swprintf(suffix, 48, L".%lu-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (!CopyBounded(name, iniPath, kPathCapacity) || !AppendBounded(name, suffix, kPathCapacity)) return false;
    if (GetAttributesLong(name) == INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}

// A process that is gone; one that cannot be opened for another reason is taken as running.
bool ProcessHasEnded(DWORD processId) {
  if (processId == GetCurrentProcessId()) return false;
  UniqueKernelObject process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// The process id of a temporary name of MakeTemporaryName (".<id>-<attempt>.tmp" after the
// INI file's own name); false for any other name.
bool TemporaryNameProcess(const wchar_t* name, const wchar_t* iniName, DWORD& processId) {
  const size_t iniLength = wcslen(iniName);
  if (CompareNoCaseN(name, iniName, static_cast<int>(iniLength)) != 0 || name[iniLength] != L'.') return false;
  const wchar_t* p = name + iniLength + 1;
  uint64_t id = 0;
  int digits = 0;
  for (; IsAsciiDigit(*p) && digits < 10; ++p, ++digits) id = id * 10 + static_cast<uint64_t>(*p - L'0');
  if (digits == 0 || id > 0xFFFFFFFFull || *p++ != L'-' || !IsAsciiDigit(*p)) return false;
  while (IsAsciiDigit(*p)) ++p;
  if (CompareNoCase(p, L".tmp") != 0) return false;
  processId = static_cast<DWORD>(id);
  return true;
}

// A save ended by a kill leaves its temporary file beside the INI file, where it would keep
// the installation folder from going at the uninstall: those of processes that have ended go.
void RemoveAbandonedTemporaryFiles() {
  wchar_t mask[kPathCapacity];
  DirScanner scanner;
  if (!CopyBounded(mask, iniPath, kPathCapacity) || !AppendBounded(mask, L".*.tmp", kPathCapacity) ||
      !scanner.SetMask(mask))
    return;
  DirEntry entry;
  const wchar_t* iniName = NamePart(iniPath);
  while (scanner.NextEntry(entry)) {
    DWORD processId = 0;
    if (!entry.isDir && TemporaryNameProcess(NamePart(entry.fullName), iniName, processId) && ProcessHasEnded(processId))
      DeleteFileLong(entry.fullName);
  }
}

bool ReplaceFile(const wchar_t* from, const wchar_t* to) {
  return MovePathLong(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

bool IniHandles(HKEY hive, const wchar_t* settingPath) {
  LoadIniSettings();
  if (!iniMode || registryForced) return false;
  if (hive != HKEY_CURRENT_USER && hive != HKEY_LOCAL_MACHINE && hive != kIniNoHive) return false;
  return !(settingPath && settingPath[0] == L'\\');
}

bool BuildIniKey(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName, wchar_t* key) {
  return CopyBounded(key, HivePrefix(hive), kIniKeyCapacity) &&
         AppendBounded(key, settingPath ? settingPath : L"", kIniKeyCapacity) &&
         JoinPath(key, valueName ? valueName : L"", key, kIniKeyCapacity);
}

const wchar_t* IniFind(const wchar_t* key) {
  const IniEntry* entry = FindEntry(key);
  return entry ? entry->value : nullptr;
}

void IniSet(const wchar_t* key, const wchar_t* value, IniValueKind kind) {
  if (!value) value = L"";
  for (uint64_t i = 0; i < iniEntries.count; ++i) {
    IniEntry& entry = iniEntries.data[i];
    if (wcscmp(entry.key, key) != 0) continue;
    if (entry.kind == kind && wcscmp(entry.value, value) == 0) return;  // nothing changes
    unsaved = true;
    wchar_t* copy = CopyText(value);  // before the old value goes, in case memory runs out
    std::free(entry.value);
    entry.value = copy;
    entry.kind = kind;
    return;
  }
  wchar_t* keyCopy = CopyText(key);
  wchar_t* valueCopy = nullptr;
  try {
    valueCopy = CopyText(value);
  } catch (...) {
    std::free(keyCopy);
    throw;
  }
  AppendEntry(keyCopy, valueCopy, kind);
  unsaved = true;
}

void IniRemove(HKEY hive, const wchar_t* settingPath, const wchar_t* valueName) {
  wchar_t key[kIniKeyCapacity];
  if (!BuildIniKey(hive, settingPath, valueName, key)) return;
  // an empty value name means the key itself: every entry of it and of its subkeys
  RemoveMatching(key, !valueName || !valueName[0]);
}

namespace {

constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";

// One terminated text without line breaks: what a quoted entry gives back byte for byte.
bool IsQuotableText(const uint8_t* data, DWORD size) {
  if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0) return false;
  const DWORD units = size / sizeof(wchar_t);
  for (DWORD i = 0; i < units; ++i) {
    wchar_t c = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if ((c == 0) != (i + 1 == units) || c == L'\r' || c == L'\n') return false;
  }
  return true;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// The binary form's text: "<type>:" unless REG_BINARY, then two hex digits a byte.
void BinaryForm(DWORD type, const uint8_t* data, DWORD size, DynArray<wchar_t>& text) {
  wchar_t prefix[16] = L"";
  if (type != REG_BINARY) swprintf(prefix, 16, L"%lu:", static_cast<unsigned long>(type));
  size_t prefixLength = wcslen(prefix);
  text.Grow(prefixLength + 2 * static_cast<uint64_t>(size) + 1);
  wmemcpy(text.data, prefix, prefixLength);
  wchar_t* out = text.data + prefixLength;
  for (DWORD i = 0; i < size; ++i) {
    *out++ = kHexDigits[data[i] >> 4];
    *out++ = kHexDigits[data[i] & 0x0F];
  }
  *out = 0;
}

bool ParseBinaryForm(const wchar_t* text, DWORD& type, DynArray<uint8_t>& bytes) {
  type = REG_BINARY;
  const wchar_t* colon = wcschr(text, L':');
  if (colon) {
    if (colon == text) return false;
    uint64_t number = 0;
    for (const wchar_t* p = text; p < colon; ++p) {
      if (!IsAsciiDigit(*p) || number > 0xFFFFFFFFull / 10) return false;
      number = number * 10 + static_cast<uint64_t>(*p - L'0');
    }
    if (number > 0xFFFFFFFFull) return false;
    type = static_cast<DWORD>(number);
    text = colon + 1;
  }
  size_t length = wcslen(text);
  if (length % 2 != 0) return false;
  bytes.Clear();
  bytes.Grow(length / 2);
  for (size_t i = 0; i < length / 2; ++i) {
    int high = HexValue(text[2 * i]);
    int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.data[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

void IniSetValue(const wchar_t* key, DWORD type, const void* data, DWORD size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (type == REG_DWORD && size == sizeof(uint32_t)) {
    uint32_t number = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | static_cast<uint32_t>(bytes[3]) << 24;
    wchar_t text[20];
    IntToDecimal(static_cast<int64_t>(number), text, 20);
    IniSet(key, text, IniValueKind::Plain);
  } else if (type == REG_SZ && IsQuotableText(bytes, size)) {
    DynArray<wchar_t> text(size / sizeof(wchar_t));
    std::memcpy(text.data, bytes, size);
    IniSet(key, text.data, IniValueKind::Quoted);
  } else {
    DynArray<wchar_t> text;
    BinaryForm(type, bytes, size, text);
    IniSet(key, text.data, IniValueKind::Binary);
  }
}

bool IniFindValue(const wchar_t* key, DWORD& type, DynArray<uint8_t>& bytes) {
  const IniEntry* entry = FindEntry(key);
  if (!entry) return false;
  switch (entry->kind) {
    case IniValueKind::Plain: {
      uint32_t number = static_cast<uint32_t>(ParseDecimal(entry->value));
      type = REG_DWORD;
      bytes.Clear();
      bytes.Grow(sizeof(number));
      for (int i = 0; i < 4; ++i) bytes.data[i] = static_cast<uint8_t>(number >> (8 * i));
      return true;
    }
    case IniValueKind::Quoted: {
      size_t units = wcslen(entry->value) + 1;
      type = REG_SZ;
      bytes.Clear();
      bytes.Grow(units * sizeof(wchar_t));
      for (size_t i = 0; i < units; ++i) {
        bytes.data[2 * i] = static_cast<uint8_t>(entry->value[i] & 0xFF);
        bytes.data[2 * i + 1] = static_cast<uint8_t>(entry->value[i] >> 8);
      }
      return true;
    }
    case IniValueKind::Binary:
      break;
  }
  return ParseBinaryForm(entry->value, type, bytes);
}

bool IniNamesUnder(HKEY hive, const wchar_t* settingPath, StringList& names) {
  wchar_t prefix[kIniKeyCapacity];
  if (!BuildIniKey(hive, settingPath, L"", prefix)) return false;
  size_t prefixLength = wcslen(prefix);
  bool found = false;
  for (uint64_t i = 0; i < iniEntries.count; ++i) {
    if (!StartsWith(iniEntries.data[i].key, prefix, prefixLength)) continue;
    AddString(names, iniEntries.data[i].key + prefixLength);
    found = true;
  }
  return found;
}

bool IniAnyUnder(HKEY hive, const wchar_t* settingPath) {
  wchar_t key[kIniKeyCapacity];
  if (!BuildIniKey(hive, settingPath, L"", key)) return false;
  size_t keyLength = wcslen(key);
  for (uint64_t i = 0; i < iniEntries.count; ++i)
    if (StartsWith(iniEntries.data[i].key, key, keyLength)) return true;
  return false;
}

void LoadIniSettings() {
  if (iniMode || iniTried) return;
  iniTried = true;
  ++storeGeneration;
  registryIntegration = true;
  saveSettings = true;
  loadIncomplete = false;
  FindIniFile();
  if (!iniPath[0]) return;  // registry mode for the whole run
  RemoveAbandonedTemporaryFiles();
  try {
    StringList lines;
    // A file that cannot be opened or read to its end leaves the run in registry mode.
    if (!ReadTextLines(iniPath, lines)) {
      iniPath[0] = 0;
      return;
    }
    while (const wchar_t* line = NextString(lines)) ParseLine(line);
  } catch (...) {
    // memory ran out: go on with the entries read so far, and never write them back
    errorReporter.RecordOutOfMemory();
    loadIncomplete = true;
  }
  iniMode = true;
  unsaved = true;  // the first save writes the file as the store holds it, sorted and normalised
  bool appData = ReadGlobalFlag(L"AppData");
  registryIntegration = ReadGlobalFlag(L"Integration");
  saveSettings = ReadGlobalFlag(L"SaveSettings");
  WriteGlobalFlag(L"AppData", appData);
  WriteGlobalFlag(L"Integration", registryIntegration);
  WriteGlobalFlag(L"SaveSettings", saveSettings);
}

bool SaveIniSettings() {
  if (!iniMode || !saveSettings || loadIncomplete) return false;
  DynArray<IniEntry*> sorted;
  sorted.Grow(iniEntries.count);
  for (uint64_t i = 0; i < iniEntries.count; ++i) sorted.data[i] = &iniEntries.data[i];
  HeapSortElements(sorted.data, static_cast<size_t>(sorted.count), sizeof(IniEntry*), CompareEntryKeys);

  wchar_t temporary[kPathCapacity];
  if (!MakeTemporaryName(temporary)) return false;
  bool written = false;
  {
    // A file created here and abandoned (a failed write, an exception) is deleted as the
    // handle goes away; the old INI file is replaced only by a complete new one.
    FileHandle file;
    if (!file.Create(temporary, FileHandle::ShareRead)) return false;
    static const uint8_t kMark[2] = {0xFF, 0xFE};
    bool ok = file.Write(kMark, sizeof(kMark));
    {
      IniWriter writer(file);
      for (uint64_t i = 0; i < sorted.count && ok; ++i) {
        const IniEntry& entry = *sorted.data[i];
        writer.Put(entry.key);
        writer.Put(L"=");
        if (entry.kind == IniValueKind::Quoted) writer.Put(L"\"");
        if (entry.kind == IniValueKind::Binary) writer.Put(L"bin:");
        writer.Put(entry.value);
        if (entry.kind == IniValueKind::Quoted) writer.Put(L"\"");
        writer.Put(L"\r\n");
      }
      ok = ok && writer.Flush();
    }
    if (!ok) return false;  // the handle deletes the temporary file
    written = file.Close();
  }
  if (!written || !ReplaceFile(temporary, iniPath)) {
    DeleteFileLong(temporary);
    return false;
  }
  unsaved = false;
  return true;
}

void SaveIniChangesBeforeRegistryChange() {
  if (iniMode && unsaved) SaveIniSettings();
}

void ReleaseIniSettings() {
  iniTried = false;
  ++storeGeneration;
  if (iniMode) {
    ClearEntries();
    iniMode = false;
  }
  iniPath[0] = 0;
  saveSettings = true;
  registryIntegration = true;
  loadIncomplete = false;
  unsaved = false;
}

bool IsIniMode() {
  LoadIniSettings();
  return iniMode;
}

const wchar_t* IniFilePath() { return iniMode ? iniPath : L""; }

const IniEntry* IniEntries(size_t& count) {
  count = static_cast<size_t>(iniEntries.count);
  return iniEntries.data;
}

bool IsRegistryIntegrationOn() {
  LoadIniSettings();
  return registryIntegration || registryForced;
}

bool IsStoreKeptForLaterRuns() {
  LoadIniSettings();
  return !iniMode || registryForced || (saveSettings && !loadIncomplete);
}

ScopedRegistryStore::ScopedRegistryStore() : previous_(registryForced) {
  LoadIniSettings();  // decided first, so that the scope's end finds the store as it was
  registryForced = true;
  ++storeGeneration;
}

ScopedRegistryStore::~ScopedRegistryStore() {
  registryForced = previous_;
  ++storeGeneration;
}

uint32_t SettingsStoreGeneration() { return storeGeneration; }

void HeapSortElements(void* elements, size_t count, size_t elementSize,
                      int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  void* scratchMemory = AllocateOrRaise(elementSize);
  uint8_t* scratch = static_cast<uint8_t*>(scratchMemory);
  uint8_t* base = static_cast<uint8_t*>(elements);
  auto at = [&](size_t i) { return base + i * elementSize; };
  auto swap = [&](size_t i, size_t j) {
    std::memcpy(scratch, at(i), elementSize);
    std::memcpy(at(i), at(j), elementSize);
    std::memcpy(at(j), scratch, elementSize);
  };
  auto siftDown = [&](size_t root, size_t end) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && compare(at(child), at(child + 1)) < 0) ++child;
      if (compare(at(root), at(child)) >= 0) return;
      swap(root, child);
      root = child;
    }
  };
  for (size_t i = count / 2; i-- > 0;) siftDown(i, count);
  for (size_t end = count - 1; end > 0; --end) {
    swap(0, end);
    siftDown(0, end);
  }
  std::free(scratchMemory);
}
