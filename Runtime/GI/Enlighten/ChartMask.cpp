/*
 * Holds a grid of int32 chart identifiers and moves it to and from a stream in one layout: width,
 * height, then the identifiers. A mask is allocated by Create and freed by Release under the same
 * memory label, while Load refills an existing mask in place. Save checks that the array agrees
 * with the two sizes before it writes any identifier.
 */
#include "Runtime/GI/Enlighten/ChartMask.h"

#include <algorithm>

#include "Kits/Enlighten/GeoStream.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// Identifiers read at a time.
constexpr size_t kChartIdsAtATime = size_t(1) << 14;
} // namespace

ChartMask* ChartMask::Create(int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    ChartMask* mask = TAVLO_NEW(ChartMask, kMemGI)();
    if (mask == nullptr)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    if (count > 0 && !mask->m_ChartIds.resize_uninitialized(count, kExactResize))
    {
        mask->Release();
        return nullptr;
    }
    mask->m_MaskWidth = width;
    mask->m_MaskHeight = height;
    return mask;
}

void ChartMask::Release()
{
    TAVLO_DELETE(this, kMemGI);
}

bool ChartMask::Load(Geo::IGeoStream& stream)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, sizeof width, 1) != 1 || stream.Read(&height, sizeof height, 1) != 1)
        return false;
    if (width < 0 || height < 0)
    {
        m_ChartIds.clear_dealloc();
        return false;
    }
    m_MaskWidth = width;
    m_MaskHeight = height;
    m_ChartIds.clear_dealloc();
    const size_t count = size_t(width) * size_t(height);
    // The array grows by at most 16384 identifiers a step, so 40000 of them arrive as 16384, 16384
    // and 7232.
    for (size_t done = 0; done < count;)
    {
        const size_t take = std::min(kChartIdsAtATime, count - done);
        if (!m_ChartIds.resize_uninitialized(done + take) ||
            stream.Read(m_ChartIds.data() + done, sizeof(int32_t), take) != take)
        {
            m_ChartIds.clear_dealloc();
            m_MaskWidth = m_MaskHeight = 0;
            return false;
        }
        done += take;
    }
    return true;
}

// The writes stop at the first that fails, so after a false the stream may already hold the size
// or part of the identifiers.
bool ChartMask::Save(Geo::IGeoStream& stream) const
{
    const size_t count = size_t(m_MaskWidth) * size_t(m_MaskHeight);
    return stream.Write(&m_MaskWidth, sizeof m_MaskWidth, 1) == 1 &&
           stream.Write(&m_MaskHeight, sizeof m_MaskHeight, 1) == 1 &&
           (count == 0 ||
            (m_ChartIds.size() == count && stream.Write(m_ChartIds.data(), sizeof(int32_t), count) == count));
}
