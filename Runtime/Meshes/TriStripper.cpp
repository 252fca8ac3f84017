/*
 * Builds one strip from a triangle list through Striper and turns strips back into lists. The
 * vector forms of Destripify share a helper that counts the drawable triangles, grows the output
 * once and fills the new tail; the buffer form checks for room before each triangle. Counting and
 * writing use the same degenerate test, which keeps sizes and writes in step.
 */
#include "Runtime/Meshes/TriStripper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Striper.h"

namespace
{
template<class T>
bool IsDegenerate(const T* s)
{
    return s[0] == s[1] || s[0] == s[2] || s[1] == s[2];
}

// Writes the triangle of position i (winding by its parity) at out.
template<class Src, class Dst>
void WriteTriangle(const Src* s, size_t i, Dst* out)
{
    // For the strip 0 1 2 3, position 1 is written as 2 1 3, which winds like the 0 1 2 before it.
    const bool odd = (i & 1U) != 0;
    out[0] = Dst(odd ? s[i + 1] : s[i]);
    out[1] = Dst(odd ? s[i] : s[i + 1]);
    out[2] = Dst(s[i + 2]);
}

template<class Src, class Vector>
void DestripifyInto(const Src* strip, size_t count, Vector& triangles)
{
    // A count lower than the triangles written below would let them run past the vector. The strip
    // 0 1 2 2 3 counts 1, so three entries are added.
    const size_t triangleCount = CountTrianglesInStrip(strip, count);
    size_t write = triangles.size();
    triangles.resize(write + triangleCount * 3, 0);
    for (size_t i = 0; i + 2 < count; ++i)
    {
        if (IsDegenerate(strip + i))
            continue;
        WriteTriangle(strip, i, triangles.data() + write);
        write += 3;
    }
}
} // namespace

bool Stripify(const uint32_t* indices, uint32_t count, TempIndices32& strip)
{
    strip.clear();
    if (count == 0)
        return false;
    Striper striper;
    STRIPERCREATE create;
    create.faceCount = count / 3;
    create.indices32 = indices;
    STRIPERRESULT result;
    // The strip is filled only after this test, so a failure leaves it empty.
    if (!striper.Init(create) || !striper.Compute(result) || result.stripCount != 1)
        return false;
    const uint32_t length = result.stripLengths[0];
    strip.reserve(length);
    strip.assign(result.stripIndices, result.stripIndices + length);
    return true;
}

void Destripify(const uint16_t* strip, size_t count, TempIndices16& triangles)
{
    DestripifyInto(strip, count, triangles);
}

void Destripify(const uint16_t* strip, size_t count, TempIndices32& triangles)
{
    DestripifyInto(strip, count, triangles);
}

void Destripify(const uint32_t* strip, size_t count, TempIndices32& triangles)
{
    DestripifyInto(strip, count, triangles);
}

template<class Src, class Dst>
bool Destripify(const Src* strip, size_t count, Dst* triangles, size_t bufferSize)
{
    size_t write = 0;
    for (size_t i = 0; i + 2 < count; ++i)
    {
        if (IsDegenerate(strip + i))
            continue;
        // write never passes bufferSize, so the subtraction cannot wrap.
        if (bufferSize - write < 3)
        {
            ErrorString("Destripify: the output buffer is too small for the strip's triangles");
            return false;
        }
        WriteTriangle(strip, i, triangles + write);
        write += 3;
    }
    return true;
}

template<class T>
size_t CountTrianglesInStrip(const T* strip, size_t count)
{
    size_t triangles = 0;
    // Adding to i, not subtracting from count, keeps counts below 2 from wrapping.
    for (size_t i = 0; i + 2 < count; ++i)
        triangles += IsDegenerate(strip + i) ? 0 : 1;
    return triangles;
}

// The template bodies live here, so another type pair needs its own line to link.
template bool Destripify<uint32_t, uint32_t>(const uint32_t*, size_t, uint32_t*, size_t);
template bool Destripify<uint16_t, uint32_t>(const uint16_t*, size_t, uint32_t*, size_t);
template bool Destripify<uint16_t, uint16_t>(const uint16_t*, size_t, uint16_t*, size_t);
template size_t CountTrianglesInStrip<uint16_t>(const uint16_t*, size_t);
template size_t CountTrianglesInStrip<uint32_t>(const uint32_t*, size_t);
