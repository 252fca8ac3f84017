#pragma once
// How a render loop cuts its items into render jobs: consecutive ranges of count / jobs + 1 items,
// at least a minimum each, and one range even when there is nothing to draw.
#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct RenderJobRange
{
    uint32_t first = 0;
    uint32_t end = 0;
};

inline void CalculateRenderJobRanges(uint32_t count, int jobCount, uint32_t minPerJob,
                                     dynamic_array<RenderJobRange>& ranges)
{
    const uint32_t jobs = uint32_t(std::max(jobCount, 1));
    const uint32_t perJob = std::max(count / jobs + 1, minPerJob);
    ranges.clear();
    uint32_t start = 0;
    do
    {
        RenderJobRange range;
        range.first = start;
        range.end = std::min(start + perJob, count);
        ranges.push_back(range);
        start = range.end;
    } while (start < count);
}
