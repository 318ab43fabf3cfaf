#include "langkit/module_image.h"

#include <windows.h>

#include <cwctype>

#include "core/file_handle.h"

namespace {

// Fixed places of the Windows image format.
constexpr uint64_t kHeaderOffsetField = 0x3C;
constexpr uint64_t kFileHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr int kStringsPerBlock = 16;

// offset + size within total, in arithmetic that cannot wrap.
bool Fits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

bool SameName(const wchar_t* wanted, const unsigned char* stored, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    const wchar_t c = static_cast<wchar_t>(stored[2 * i] | (stored[2 * i + 1] << 8));
    if (wanted[i] == 0 || std::towupper(wanted[i]) != std::towupper(c)) return false;
  }
  return wanted[length] == 0;
}

}  // namespace

uint16_t ModuleImage::Word(uint64_t offset) const {
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

uint32_t ModuleImage::Dword(uint64_t offset) const {
  return static_cast<uint32_t>(Word(offset)) | (static_cast<uint32_t>(Word(offset + 2)) << 16);
}

bool ModuleImage::Read(const std::wstring& path, std::wstring& error) {
  path_ = path;
  bytes_.clear();
  sections_.clear();
  hasResources_ = false;
  resourcesOutside_ = false;
  DynArray<char> file;
  if (!ReadWholeFile(path.c_str(), FileHandle::ShareWrite, file, kLargestModule)) {
    error = L"The module " + path + L" cannot be read, or is larger than " +
            std::to_wstring(kLargestModule >> 20) + L" MB.";
    return false;
  }
  bytes_.assign(file.data, file.data + file.count);
  const uint64_t total = bytes_.size();
  const std::wstring notModule = L"The module " + path + L" cannot be read as a Windows program or library: ";
  if (total < kHeaderOffsetField + 4 || bytes_[0] != 'M' || bytes_[1] != 'Z') {
    error = notModule + L"it does not begin with a program header.";
    return false;
  }
  const uint64_t pe = Dword(kHeaderOffsetField);
  if (!Fits(pe, 4 + kFileHeaderSize, total) || Dword(pe) != 0x00004550u) {
    error = notModule + L"its header offset points " +
            (Fits(pe, 4, total) ? std::wstring(L"to no image header.") : L"beyond the end of the file.");
    return false;
  }
  const uint64_t fileHeader = pe + 4;
  const uint64_t sectionCount = Word(fileHeader + 2);
  const uint64_t optionalSize = Word(fileHeader + 16);
  library_ = (Word(fileHeader + 18) & IMAGE_FILE_DLL) != 0;
  const uint64_t optional = fileHeader + kFileHeaderSize;
  const uint64_t sectionTable = optional + optionalSize;
  if (!Fits(optional, optionalSize, total) || !Fits(sectionTable, sectionCount * kSectionHeaderSize, total)) {
    error = notModule + L"the file ends inside its section table.";
    return false;
  }
  for (uint64_t i = 0; i < sectionCount; ++i) {
    const uint64_t s = sectionTable + i * kSectionHeaderSize;
    sections_.push_back({Dword(s + 12), Dword(s + 16), Dword(s + 20)});
  }

  // PE32 and PE32+ keep their data directories at different places.
  const uint16_t magic = optionalSize >= 2 ? Word(optional) : 0;
  const uint64_t countField = magic == 0x20b ? 108 : 92;
  const uint64_t directories = countField + 4;
  if ((magic != 0x10b && magic != 0x20b) || optionalSize < directories + (kResourceDirectoryIndex + 1) * 8 ||
      Dword(optional + countField) <= kResourceDirectoryIndex)
    return true;  // no resources: every lookup finds nothing
  const uint64_t entry = optional + directories + kResourceDirectoryIndex * 8;
  const uint32_t rva = Dword(entry);
  if (rva == 0 || Dword(entry + 4) == 0) return true;
  resourcesOutside_ = true;  // until a section is found that stores them
  // The directory's own size is often understated; its entries may reach to its section's end.
  for (const Section& section : sections_) {
    if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) continue;
    const uint64_t start = static_cast<uint64_t>(section.rawOffset) + (rva - section.virtualAddress);
    if (start >= total) break;
    const uint64_t end = static_cast<uint64_t>(section.rawOffset) + section.rawSize;
    treeStart_ = start;
    treeSize_ = (end < total ? end : total) - start;
    hasResources_ = true;
    resourcesOutside_ = false;
    break;
  }
  return true;
}

bool ModuleImage::FileOffset(uint32_t rva, uint32_t size, uint64_t& offset) const {
  for (const Section& section : sections_) {
    if (rva < section.virtualAddress) continue;
    const uint64_t into = rva - section.virtualAddress;
    if (!Fits(into, size, section.rawSize)) continue;
    offset = section.rawOffset + into;
    return Fits(offset, size, bytes_.size());
  }
  return false;
}

bool ModuleImage::InTree(uint64_t offset, uint64_t size) const { return Fits(offset, size, treeSize_); }

// One level of the resource directory: the value of the entry that matches id.
Lookup ModuleImage::FindEntry(uint64_t directory, const ResourceId& id, uint32_t& entryValue) const {
  if (!InTree(directory, kDirectoryHeaderSize)) return Lookup::Damaged;
  const uint64_t at = treeStart_ + directory;
  const uint64_t named = Word(at + 12);
  const uint64_t count = named + Word(at + 14);
  if (!InTree(directory + kDirectoryHeaderSize, count * kDirectoryEntrySize)) return Lookup::Damaged;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t e = at + kDirectoryHeaderSize + i * kDirectoryEntrySize;
    const uint32_t name = Dword(e);
    if ((name & kHighBit) == 0) {
      if (id.name == nullptr && name == id.number) {
        entryValue = Dword(e + 4);
        return Lookup::Found;
      }
      continue;
    }
    if (id.name == nullptr) continue;
    const uint64_t string = name & ~kHighBit;
    if (!InTree(string, 2)) return Lookup::Damaged;
    const uint16_t length = Word(treeStart_ + string);
    if (!InTree(string + 2, 2ull * length)) return Lookup::Damaged;
    if (SameName(id.name, &bytes_[treeStart_ + string + 2], length)) {
      entryValue = Dword(e + 4);
      return Lookup::Found;
    }
  }
  return Lookup::Missing;
}

// The language level: the languages the system's loader prefers, else the first there is.
Lookup ModuleImage::FindLanguage(uint64_t directory, uint32_t& dataEntry) const {
  const unsigned preferred[] = {0, GetUserDefaultUILanguage(), GetUserDefaultLangID(), 0x409};
  for (unsigned language : preferred) {
    const Lookup found = FindEntry(directory, {language, nullptr}, dataEntry);
    if (found != Lookup::Missing) return found;
  }
  if (!InTree(directory, kDirectoryHeaderSize)) return Lookup::Damaged;
  const uint64_t at = treeStart_ + directory;
  if (Word(at + 12) + Word(at + 14) == 0) return Lookup::Missing;
  if (!InTree(directory + kDirectoryHeaderSize, kDirectoryEntrySize)) return Lookup::Damaged;
  dataEntry = Dword(at + kDirectoryHeaderSize + 4);
  return Lookup::Found;
}

Lookup ModuleImage::FindResourceData(const ResourceId& type, const ResourceId& name, ByteRange& data) const {
  if (!hasResources_) return resourcesOutside_ ? Lookup::Damaged : Lookup::Missing;
  uint32_t typeEntry = 0;
  uint32_t nameEntry = 0;
  uint32_t dataEntry = 0;
  Lookup found = FindEntry(0, type, typeEntry);
  if (found != Lookup::Found) return found;
  // the type and name levels lead to directories, the language level to the data entry
  if ((typeEntry & kHighBit) == 0) return Lookup::Damaged;
  found = FindEntry(typeEntry & ~kHighBit, name, nameEntry);
  if (found != Lookup::Found) return found;
  if ((nameEntry & kHighBit) == 0) return Lookup::Damaged;
  found = FindLanguage(nameEntry & ~kHighBit, dataEntry);
  if (found != Lookup::Found) return found;
  if ((dataEntry & kHighBit) != 0 || !InTree(dataEntry, kDataEntrySize)) return Lookup::Damaged;
  const uint64_t entry = treeStart_ + dataEntry;
  const uint32_t rva = Dword(entry);
  const uint32_t size = Dword(entry + 4);
  uint64_t offset = 0;
  if (!FileOffset(rva, size, offset)) return Lookup::Damaged;
  data.data = bytes_.data() + offset;
  data.size = size;
  return Lookup::Found;
}

Lookup ModuleImage::ReadString(unsigned id, int capacity, std::wstring& text) const {
  text.clear();
  ByteRange block;
  const Lookup found = FindResourceData({6 /* RT_STRING */, nullptr}, {id / kStringsPerBlock + 1, nullptr}, block);
  if (found != Lookup::Found) return found;
  // sixteen counted strings, each its length in units and then its units
  size_t at = 0;
  for (unsigned i = 0; i <= id % kStringsPerBlock; ++i) {
    if (!Fits(at, 2, block.size)) return Lookup::Damaged;
    const size_t length = static_cast<size_t>(block.data[at] | (block.data[at + 1] << 8));
    at += 2;
    if (!Fits(at, 2 * length, block.size)) return Lookup::Damaged;
    if (i < id % kStringsPerBlock) {
      at += 2 * length;
      continue;
    }
    for (size_t u = 0; u < length && text.size() + 1 < static_cast<size_t>(capacity); ++u) {
      const wchar_t c = static_cast<wchar_t>(block.data[at + 2 * u] | (block.data[at + 2 * u + 1] << 8));
      if (c == 0) break;
      text += c;
    }
  }
  return text.empty() ? Lookup::Missing : Lookup::Found;
}
