#pragma once
// A copy of the built program as bytes, with the places of its headers and resources, so that a
// test can damage one field of it exactly. The helpers read a whole program the linker wrote.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kittest {

struct ProgramImage {
  std::string bytes;

  bool Load(const std::wstring& path);
  // File offsets; 0 when the program has no such part.
  size_t FileHeader() const;
  size_t SectionTable() const;
  size_t ResourceSectionHeader() const;
  size_t ResourceStart() const;
  size_t DialogEntry(const char* name) const;  // the data entry of the dialog
  size_t DialogData(const char* name) const;   // the template itself
  size_t DialogSize(const char* name) const;
  size_t StringEntry(unsigned block) const;    // the data entry of a string table block

  // False when the offset is 0 or the field lies beyond the bytes.
  bool SetWord(size_t offset, uint16_t value);
  bool SetDword(size_t offset, uint32_t value);
  bool Cut(size_t size);  // keeps the first size bytes

  uint32_t Dword(size_t offset) const;
  uint16_t Word(size_t offset) const;

 private:
  size_t DataEntry(unsigned type, const char* name, unsigned number) const;
  size_t FileOffset(uint32_t rva) const;
};

}  // namespace kittest
