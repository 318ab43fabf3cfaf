#include "tests/langkit/program_image.h"

#include <cstring>

#include "tests/support/sandbox.h"

namespace kittest {

uint32_t ProgramImage::Dword(size_t offset) const {
  uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

uint16_t ProgramImage::Word(size_t offset) const {
  uint16_t value = 0;
  if (offset + 2 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}

bool ProgramImage::Load(const std::wstring& path) { return kvxtest::ReadFileBytes(path, bytes) && bytes.size() > 0x40; }

size_t ProgramImage::FileHeader() const { return Dword(0x3C) + 4; }
size_t ProgramImage::SectionTable() const { return FileHeader() + 20 + Word(FileHeader() + 16); }

size_t ProgramImage::ResourceSectionHeader() const {
  for (size_t i = 0; i < Word(FileHeader() + 2); ++i) {
    const size_t header = SectionTable() + 40 * i;
    if (header + 6 <= bytes.size() && bytes.compare(header, 6, std::string(".rsrc\0", 6)) == 0) return header;
  }
  return 0;
}

size_t ProgramImage::ResourceStart() const {
  const size_t header = ResourceSectionHeader();
  return header ? Dword(header + 20) : 0;
}

size_t ProgramImage::FileOffset(uint32_t rva) const {
  for (size_t i = 0; i < Word(FileHeader() + 2); ++i) {
    const size_t header = SectionTable() + 40 * i;
    const uint32_t va = Dword(header + 12);
    if (rva >= va && rva - va < Dword(header + 16)) return Dword(header + 20) + (rva - va);
  }
  return 0;
}

// The three levels of the resource directory (read with bounds: the fuzz test damages images): type, name (a string or a number), language.
size_t ProgramImage::DataEntry(unsigned type, const char* name, unsigned number) const {
  const size_t root = ResourceStart();
  if (root == 0) return 0;
  size_t directory = root;
  for (int level = 0; level < 3; ++level) {
    const size_t count = static_cast<size_t>(Word(directory + 12)) + Word(directory + 14);
    size_t next = 0;
    for (size_t i = 0; i < count && next == 0; ++i) {
      const size_t entry = directory + 16 + 8 * i;
      const uint32_t id = Dword(entry);
      bool match = level == 2;  // the first language
      if (level == 0) match = id == type;
      if (level == 1 && name && (id & 0x80000000u)) {
        const size_t string = root + (id & 0x7FFFFFFFu);
        std::string stored;
        for (size_t c = 0; c < Word(string) && string + 2 + 2 * c < bytes.size(); ++c)
          stored += static_cast<char>(bytes[string + 2 + 2 * c]);
        match = stored == name;
      }
      if (level == 1 && !name) match = id == number;
      if (match) next = root + (Dword(entry + 4) & 0x7FFFFFFFu);
    }
    if (next == 0) return 0;
    directory = next;
  }
  return directory;
}

size_t ProgramImage::DialogEntry(const char* name) const { return DataEntry(5, name, 0); }
size_t ProgramImage::StringEntry(unsigned block) const { return DataEntry(6, nullptr, block); }

size_t ProgramImage::DialogData(const char* name) const {
  const size_t entry = DialogEntry(name);
  return entry ? FileOffset(Dword(entry)) : 0;
}

size_t ProgramImage::DialogSize(const char* name) const {
  const size_t entry = DialogEntry(name);
  return entry ? Dword(entry + 4) : 0;
}

bool ProgramImage::SetWord(size_t offset, uint16_t value) {
  if (offset == 0 || offset + 2 > bytes.size()) return false;
  std::memcpy(&bytes[offset], &value, 2);
  return true;
}

bool ProgramImage::SetDword(size_t offset, uint32_t value) {
  if (offset == 0 || offset + 4 > bytes.size()) return false;
  std::memcpy(&bytes[offset], &value, 4);
  return true;
}

bool ProgramImage::Cut(size_t size) {
  if (size == 0 || size >= bytes.size()) return false;
  bytes.resize(size);
  return true;
}

}  // namespace kittest
