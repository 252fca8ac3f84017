/*
 * Holds the pixel buffer behind a video texture and converts YUYV frames into it through lookup
 * tables built on first use. Until InitVideoMemory has made a buffer, converting and uploading do
 * nothing.
 */
#include "Runtime/Audio/BaseVideoTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

#include <climits>

namespace
{
// Integer colour conversion: table look-ups and additions only, the sums clamped through a table.
struct YuvTables
{
    int adjY[256], adjCrr[256], adjCrg[256], adjCbg[256], adjCbb[256];
    uint8_t clamp[1024];

    YuvTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            // Arithmetic shifts: toward minus infinity for negative values.
            adjY[i] = (298 * (i - 16)) >> 8;
            adjCrr[i] = (409 * (i - 128) + 128) >> 8;
            adjCrg[i] = (208 * (i - 128) + 128) >> 8;
            adjCbg[i] = (100 * (i - 128) + 128) >> 8;
            adjCbb[i] = (516 * (i - 128) + 128) >> 8;
        }
        // Entry 384 stands for 0. The extreme sums land on 107 (384 - 19 - 258) and 918 (384 + 278
        // + 256), so 8-bit inputs stay inside the table.
        for (int i = 0; i < 1024; ++i)
            clamp[i] = uint8_t(i < 384 ? 0 : i < 640 ? i - 384 : 255);
    }
};

const YuvTables& Tables()
{
    static const YuvTables s_Tables;
    return s_Tables;
}

inline void WritePixel(const YuvTables& t, uint8_t* out, int y, int cb, int cr)
{
    // Neutral chroma (128) adds nothing, so y 235 gives 254 in each colour and y 16 gives 0.
    const int yy = t.adjY[y];
    out[0] = 255;
    out[1] = t.clamp[384 + yy + t.adjCrr[cr]];
    out[2] = t.clamp[384 + yy - (t.adjCbg[cb] + t.adjCrg[cr])];
    out[3] = t.clamp[384 + yy + t.adjCbb[cb]];
}
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if (width < 0 || height < 0)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    // Rejected first because height + 1 below is an int addition.
    if (height == INT_MAX)
    {
        ErrorString("integer overflow in addition");
        return;
    }
    // One extra row: 640 x 480 takes 640 * 481 = 307840 pixels, and the image starts 640 pixels
    // in.
    const uint64_t pixels = uint64_t(width) * uint64_t(height + 1);
    if (pixels > UINT32_MAX || pixels > SIZE_MAX / 4)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    // A refused size keeps the old dimensions, but a failed allocation comes after they have
    // changed.
    m_DataWidth = width;
    m_DataHeight = height;
    m_Allocation = static_cast<uint32_t*>(TAVLO_MALLOC_ALIGNED(kMemTexture, size_t(pixels) * 4, 16));
    if (m_Allocation == nullptr)
        return;
    m_ImageBuffer = m_Allocation + width;
    const size_t count = size_t(width) * size_t(height);
    // On a little-endian machine 255 sets the first byte, alpha, and leaves the colours 0: opaque
    // black.
    for (size_t i = 0; i < count; ++i)
        m_ImageBuffer[i] = 255;
    m_DidUpdateThisFrame = true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_Allocation != nullptr)
        TAVLO_FREE(kMemTexture, m_Allocation);
    m_Allocation = nullptr;
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
        return;
    ++m_UploadCount;
    m_DidUpdateThisFrame = true;
}

void BaseVideoTexture::YUYVToRGBA(const uint16_t* pixels, int stride)
{
    if (m_ImageBuffer == nullptr || m_DataHeight <= 0 || m_DataWidth < 2)
        return;
    const YuvTables& t = Tables();
    const int width = m_DataWidth;
    for (int row = 0; row < m_DataHeight; ++row)
    {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels + size_t(row) * size_t(stride));
        // With 3 rows, source row 0 goes to buffer row 2 and source row 2 to buffer row 0.
        uint8_t* out = reinterpret_cast<uint8_t*>(m_ImageBuffer + size_t(m_DataHeight - 1 - row) * size_t(width));
        for (int x = 0; x + 1 < width; x += 2)
        {
            const uint8_t* quad = in + 2 * x;
            WritePixel(t, out + 4 * x, quad[0], quad[1], quad[3]);
            WritePixel(t, out + 4 * x + 4, quad[2], quad[1], quad[3]);
        }
    }
}
