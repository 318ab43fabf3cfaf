#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, as in zlib and ZIP), sliced by eight.
// Crc32Update applies neither the initial value nor the final complement.
#include <cstddef>
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const void* data, size_t count);
