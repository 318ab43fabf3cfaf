#include "lang/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint32_t BytewiseCrc(uint32_t crc, const unsigned char* p, size_t count) {
  while (count--) {
    crc ^= *p++;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// The check value of the standard CRC-32.
TEST(Crc32Update, CheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(0xCBF43926u, ~Crc32Update(0xFFFFFFFFu, text, std::strlen(text)));
  EXPECT_EQ(0x12345678u, Crc32Update(0x12345678u, text, 0));
}

// Every length and alignment agrees with the plain byte-wise rule, also when the data is
// fed in two pieces; long inputs take the path that joins runs computed side by side.
TEST(Crc32Update, MatchesBytewiseAtAnyAlignmentAndLength) {
  std::mt19937 random(20261218);
  std::vector<unsigned char> buffer(40000 + 16);
  for (auto& b : buffer) b = static_cast<unsigned char>(random());
  for (int round = 0; round < 3000; ++round) {
    const size_t offset = random() % 16;
    const size_t length = round < 64 ? static_cast<size_t>(round) : random() % (round % 4 ? 4096 : 40000);
    const unsigned char* data = buffer.data() + offset;
    const uint32_t start = random();
    const uint32_t expected = BytewiseCrc(start, data, length);
    ASSERT_EQ(expected, Crc32Update(start, data, length)) << "offset " << offset << " length " << length;
    const size_t split = length ? random() % length : 0;
    ASSERT_EQ(expected, Crc32Update(Crc32Update(start, data, split), data + split, length - split))
        << "offset " << offset << " length " << length << " split " << split;
  }
}

// Every length from 0 to 20000 agrees with the plain rule, the start address moving through
// all eight alignments: every way a length splits into an unaligned head, side-by-side chunks,
// eight-byte steps and a tail.
TEST(Crc32Update, MatchesBytewiseForEveryLengthUpTo20000) {
  std::mt19937 random(20261219);
  std::vector<unsigned char> buffer(20000 + 8);
  for (auto& b : buffer) b = static_cast<unsigned char>(random());
  const uint32_t start = random();
  uint32_t expected[8];  // the plain CRC of the first `length` bytes from each offset
  for (uint32_t& crc : expected) crc = start;
  for (size_t length = 0; length <= 20000; ++length) {
    const size_t offset = (length / 8) % 8;
    ASSERT_EQ(expected[offset], Crc32Update(start, buffer.data() + offset, length))
        << "offset " << offset << " length " << length;
    for (size_t o = 0; o < 8; ++o) expected[o] = BytewiseCrc(expected[o], buffer.data() + o + length, 1);
  }
}

}  // namespace
