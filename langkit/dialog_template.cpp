#include "langkit/dialog_template.h"

#include <cstring>

namespace {

constexpr size_t kClassicHeader = 18;  // style, extended style, count, x, y, cx, cy
constexpr size_t kExtendedHeader = 26;  // version, signature, help id, then as classic
constexpr size_t kClassicItem = 18;
constexpr size_t kExtendedItem = 24;
constexpr uint16_t kOrdinal = 0xFFFF;

// Walks a template the way the system's dialog code reads it, never past its end.
class TemplateWalk {
 public:
  TemplateWalk(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  bool Skip(size_t count) {
    if (count > size_ - at_) return false;
    at_ += count;
    return true;
  }
  bool Word(uint16_t& value) {
    if (2 > size_ - at_) return false;
    value = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  uint32_t DwordAt(size_t offset) const {
    uint32_t value = 0;
    std::memcpy(&value, bytes_ + offset, 4);
    return value;
  }
  // A null-terminated string of units.
  bool String() {
    for (uint16_t unit = 1; unit != 0;)
      if (!Word(unit)) return false;
    return true;
  }
  // A string, an ordinal (0xFFFF and a number) or nothing (0), as for a menu or a class.
  bool NameOrOrdinal() {
    uint16_t first = 0;
    if (2 > size_ - at_) return false;
    std::memcpy(&first, bytes_ + at_, 2);
    if (first == 0) return Skip(2);
    if (first == kOrdinal) return Skip(4);
    return String();
  }
  // Controls begin on a DWORD boundary.
  bool Align() { return Skip((4 - at_ % 4) % 4); }
  size_t At() const { return at_; }

 private:
  const unsigned char* bytes_;
  size_t size_;
  size_t at_ = 0;
};

bool WholeControl(TemplateWalk& walk, bool extended) {
  if (!walk.Align() || !walk.Skip(extended ? kExtendedItem : kClassicItem)) return false;
  if (!walk.NameOrOrdinal()) return false;  // the class
  if (!walk.NameOrOrdinal()) return false;  // the text (or a resource ordinal)
  uint16_t dataSize = 0;
  // the creation data: its size in bytes, read in whole units after the size word
  return walk.Word(dataSize) && walk.Skip(dataSize & ~1u);
}

}  // namespace

bool IsWholeDialogTemplate(const unsigned char* bytes, size_t size) {
  TemplateWalk walk(bytes, size);
  uint16_t version = 0;
  uint16_t signature = 0;
  if (size < kClassicHeader) return false;
  std::memcpy(&version, bytes, 2);
  std::memcpy(&signature, bytes + 2, 2);
  const bool extended = version == 1 && signature == kOrdinal;
  if (extended && size < kExtendedHeader) return false;
  const uint32_t style = walk.DwordAt(extended ? 12 : 0);
  uint16_t count = 0;
  std::memcpy(&count, bytes + (extended ? 16 : 8), 2);
  walk.Skip(extended ? kExtendedHeader : kClassicHeader);
  if (!walk.NameOrOrdinal() || !walk.NameOrOrdinal() || !walk.String()) return false;  // menu, class, caption
  if (style & DS_SETFONT) {
    // the point size; an extended template adds weight, italic and character set
    if (!walk.Skip(extended ? 6 : 2) || !walk.String()) return false;
  }
  for (uint16_t i = 0; i < count; ++i)
    if (!WholeControl(walk, extended)) return false;
  return true;
}

Lookup DialogTemplate::Read(const ModuleImage& module, const wchar_t* name) {
  ByteRange bytes;
  const Lookup found = module.FindResourceData({5 /* RT_DIALOG */, nullptr}, {0, name}, bytes);
  if (found != Lookup::Found) return found;
  if (!IsWholeDialogTemplate(bytes.data, bytes.size)) return Lookup::Damaged;
  // a zero DWORD after it, so that even a reader that looks one unit further finds nothing
  words_.assign(bytes.size / 4 + 2, 0);
  std::memcpy(words_.data(), bytes.data, bytes.size);
  return Lookup::Found;
}
