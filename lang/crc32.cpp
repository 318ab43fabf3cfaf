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
inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t Fold8(uint32_t crc, const unsigned char* p) {
  const uint64_t word = Load64(p);
  const uint32_t one = static_cast<uint32_t>(word) ^ crc;
  const uint32_t two = static_cast<uint32_t>(word >> 32);
  return kCrc32.t[7][one & 0xFF] ^ kCrc32.t[6][(one >> 8) & 0xFF] ^ kCrc32.t[5][(one >> 16) & 0xFF] ^
         kCrc32.t[4][one >> 24] ^ kCrc32.t[3][two & 0xFF] ^ kCrc32.t[2][(two >> 8) & 0xFF] ^
         kCrc32.t[1][(two >> 16) & 0xFF] ^ kCrc32.t[0][two >> 24];
}

// Long inputs are cut into chunks of kLanes runs of kLaneBytes, whose CRCs are computed side by
// side: one run's look-ups wait on the previous eight bytes, three runs keep the processor busy.
// The runs' CRCs are then joined by shifting them over the bytes that follow them.
constexpr int kLanes = 3;
constexpr size_t kLaneBytes = 2048;
static_assert(kLanes == 3, "Crc32Update folds and joins exactly three runs");

// a * b modulo the polynomial, both in the reflected form (bit 31 is the coefficient of x^0).
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int i = 0; i < 32; ++i) {
    if (a & (0x80000000u >> i)) product ^= b;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial: what running over that many zero bytes multiplies by.
constexpr uint32_t ZeroBytesShift(size_t bytes) {
  uint32_t r = 0x80000000u;
  for (size_t i = 0; i < bytes; ++i) r = (r >> 8) ^ kCrc32.t[0][r & 0xFF];
  return r;
}

constexpr uint32_t kShiftOneLane = ZeroBytesShift(kLaneBytes);
constexpr uint32_t kShiftTwoLanes = ZeroBytesShift(2 * kLaneBytes);
static_assert(MultiplyModP(0x80000000u, 0x12345678u) == 0x12345678u, "x^0 is the unit");

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (count != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = (crc >> 8) ^ kCrc32.t[0][(crc ^ *p++) & 0xFF];
    --count;
  }
  while (count >= kLanes * kLaneBytes) {
    uint32_t a = crc, b = 0, c = 0;
    const unsigned char* pb = p + kLaneBytes;
    const unsigned char* pc = p + 2 * kLaneBytes;
    for (size_t i = 0; i < kLaneBytes; i += 8) {
      a = Fold8(a, p + i);
      b = Fold8(b, pb + i);
      c = Fold8(c, pc + i);
    }
    // the CRC is linear: a run started from zero adds to the shifted CRC of what precedes it
    crc = MultiplyModP(a, kShiftTwoLanes) ^ MultiplyModP(b, kShiftOneLane) ^ c;
    p += kLanes * kLaneBytes;
    count -= kLanes * kLaneBytes;
  }
  while (count >= 8) {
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
