#include "lang/crc32.h"

#include <cstring>

namespace {

// tables[0] is the byte-wise table; tables[k][n] is the CRC of byte n followed by k zero
// bytes, which lets eight bytes be folded in with eight independent look-ups.
struct Crc32Tables {
  uint32_t t[8][256];
};

constexpr Crc32Tables BuildCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables.t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = tables.t[0][n];
    for (int k = 1; k < 8; ++k) {
      c = (c >> 8) ^ tables.t[0][c & 0xFF];
      tables.t[k][n] = c;
    }
  }
  return tables;
}

// Built by the compiler: the program starts with the tables already in place.
constexpr Crc32Tables kCrc32 = BuildCrc32Tables();
static_assert(kCrc32.t[0][1] == 0x77073096u, "byte-wise table of the reflected polynomial");
static_assert(kCrc32.t[0][255] == 0x2D02EF8Du, "byte-wise table of the reflected polynomial");

// Little-endian load; every Windows target is little-endian.
inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t Fold8(uint32_t crc, const unsigned char* p) {
  const uint32_t one = Load32(p) ^ crc;
  const uint32_t two = Load32(p + 4);
  return kCrc32.t[7][one & 0xFF] ^ kCrc32.t[6][(one >> 8) & 0xFF] ^ kCrc32.t[5][(one >> 16) & 0xFF] ^
         kCrc32.t[4][one >> 24] ^ kCrc32.t[3][two & 0xFF] ^ kCrc32.t[2][(two >> 8) & 0xFF] ^
         kCrc32.t[1][(two >> 16) & 0xFF] ^ kCrc32.t[0][two >> 24];
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (count != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = (crc >> 8) ^ kCrc32.t[0][(crc ^ *p++) & 0xFF];
    --count;
  }
  // Unrolled by two: fewer loop branches per byte.
  while (count >= 16) {
    crc = Fold8(crc, p);
    crc = Fold8(crc, p + 8);
    p += 16;
    count -= 16;
  }
  if (count >= 8) {
    crc = Fold8(crc, p);
    p += 8;
    count -= 8;
  }
  while (count != 0) {
    crc = (crc >> 8) ^ kCrc32.t[0][(crc ^ *p++) & 0xFF];
    --count;
  }
  return crc;
}
