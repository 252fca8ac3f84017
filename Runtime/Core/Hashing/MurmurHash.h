#pragma once
// The MurmurHash family. Lengths are signed 32-bit byte counts as in the published functions;
// multi-byte words are read little-endian from buffers of any alignment. Pure and thread-safe.
// These have C++ linkage on purpose: a system library exports C symbols of the same names.
#include <cstdint>

uint32_t MurmurHash1(const void* key, int len, uint32_t seed);
uint32_t MurmurHash1Aligned(const void* key, int len, uint32_t seed);
uint32_t MurmurHash2(const void* key, int len, uint32_t seed);
uint64_t MurmurHash64A(const void* key, int len, uint64_t seed); // for 64-bit platforms
uint64_t MurmurHash64B(const void* key, int len, uint64_t seed); // for 32-bit platforms; differs from 64A
uint32_t MurmurHash2A(const void* key, int len, uint32_t seed);
uint32_t MurmurHashNeutral2(const void* key, int len, uint32_t seed);
uint32_t MurmurHashAligned2(const void* key, int len, uint32_t seed);

void MurmurHash3_x86_32(const void* key, int len, uint32_t seed, void* out);  // 4 bytes
void MurmurHash3_x86_128(const void* key, int len, uint32_t seed, void* out); // 16 bytes
void MurmurHash3_x64_128(const void* key, int len, uint32_t seed, void* out); // 16 bytes
