#pragma once
// The chart mask of one GI system ("ecm" file): for every texel of the image its albedo and emission
// are rendered into, the chart the texel belongs to, so that dilation spreads colour only inside a
// chart. The file is the width and height as int32, then width × height int32 chart identifiers row
// after row, in the machine's byte order. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace Geo
{
class IGeoStream;
}

class ChartMask
{
public:
    // A mask of that size (identifiers not initialised); null when the object or its texels cannot
    // be had, or for a negative size.
    static ChartMask* Create(int width, int height);
    // Frees the texels and the object; null is ignored.
    void Release();

    // True for an empty mask (a size with no texels) and for a whole one; false when the size cannot
    // be read, is negative, or fewer identifiers follow than it announces (the texels grow as they
    // arrive, so a lying size costs only what the stream holds). On false the mask keeps no texels.
    bool Load(Geo::IGeoStream& stream);
    bool Save(Geo::IGeoStream& stream) const;

    int GetWidth() const { return m_MaskWidth; }
    int GetHeight() const { return m_MaskHeight; }
    // Null for an empty mask.
    const int32_t* GetChartIds() const { return m_ChartIds.empty() ? nullptr : m_ChartIds.data(); }
    int32_t* GetChartIds() { return m_ChartIds.empty() ? nullptr : m_ChartIds.data(); }

private:
    dynamic_array<int32_t> m_ChartIds{kMemGI};
    int32_t m_MaskWidth = 0;
    int32_t m_MaskHeight = 0;
};
