#pragma once
// Conversions between triangle lists and triangle strips. In a strip s, position i draws
// (s[i], s[i+1], s[i+2]) when i is even and (s[i+1], s[i], s[i+2]) when odd, so every triangle keeps
// one winding; a position whose three indices are not pairwise different draws nothing and is
// skipped everywhere here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"

typedef std::vector<uint16_t, stl_allocator<uint16_t, kMemTempAlloc, 16>> TempIndices16;
typedef std::vector<uint32_t, stl_allocator<uint32_t, kMemTempAlloc, 16>> TempIndices32;

// One strip from a triangle list (a remainder of one or two indices is ignored). Empties the
// output first; false for no indices and for a mesh that is not manifold, with the output empty.
bool Stripify(const uint32_t* indices, uint32_t count, TempIndices32& strip);

// Append the strip's triangles after what the output already holds.
void Destripify(const uint16_t* strip, size_t count, TempIndices16& triangles);
void Destripify(const uint16_t* strip, size_t count, TempIndices32& triangles);
void Destripify(const uint32_t* strip, size_t count, TempIndices32& triangles);

// Writes the strip's triangles to the start of a buffer of bufferSize entries, never past it: a
// triangle that does not fit is left out with everything after it, the failure is logged and the
// result is false. Sized with CountTrianglesInStrip, the buffer always fits.
template<class Src, class Dst>
bool Destripify(const Src* strip, size_t count, Dst* triangles, size_t bufferSize);

template<class T>
size_t CountTrianglesInStrip(const T* strip, size_t count);
