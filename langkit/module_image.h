#pragma once
// A program or language library read as bytes and never loaded: its headers, its sections and
// its resources are found by offsets and sizes that are each checked against the file, so a
// damaged or foreign file is reported as such and nothing is ever read beyond its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A piece of the module's file, wholly inside it.
struct ByteRange {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// A resource type or name: a number, or a name (matched regardless of case, as the system's
// loader matches the upper-case names resource compilers store).
struct ResourceId {
  unsigned number = 0;
  const wchar_t* name = nullptr;  // null: the number
};

enum class Lookup { Found, Missing, Damaged };

class ModuleImage {
 public:
  // Reads the whole file (at most kLargestModule bytes) and checks its headers and section
  // table. False with a sentence in error.
  bool Read(const std::wstring& path, std::wstring& error);

  bool IsLibrary() const { return library_; }
  const std::wstring& Path() const { return path_; }

  // The resource's bytes in the language the system's loader would pick. Damaged: the
  // resource directory or the resource itself reaches outside the file.
  Lookup FindResourceData(const ResourceId& type, const ResourceId& name, ByteRange& data) const;
  // A string of the string table as LoadStringW gives it into a buffer of capacity units: cut
  // at capacity - 1 units and at a null unit. Missing also for an empty string.
  Lookup ReadString(unsigned id, int capacity, std::wstring& text) const;

  static constexpr uint64_t kLargestModule = 64ull << 20;

 private:
  struct Section {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
  };
  // The file offset of the bytes [rva, rva + size), when all of them are stored in the file.
  bool FileOffset(uint32_t rva, uint32_t size, uint64_t& offset) const;
  Lookup FindEntry(uint64_t directory, const ResourceId& id, uint32_t& entryValue) const;
  Lookup FindLanguage(uint64_t directory, uint32_t& dataEntry) const;
  bool InTree(uint64_t offset, uint64_t size) const;
  uint16_t Word(uint64_t offset) const;
  uint32_t Dword(uint64_t offset) const;

  std::wstring path_;
  std::vector<unsigned char> bytes_;
  std::vector<Section> sections_;
  bool library_ = false;
  bool hasResources_ = false;
  bool resourcesOutside_ = false;  // the headers name resources that the file does not store
  uint64_t treeStart_ = 0;  // the file offset of the resource directory
  uint64_t treeSize_ = 0;   // the bytes of its section from there on
};
