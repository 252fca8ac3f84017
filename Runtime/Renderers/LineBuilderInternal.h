#pragma once
// What the line builder's sources share of their helpers.
#include <algorithm>

#include "Runtime/Renderers/LineBuilder.h"

inline int ClampCount(int count)
{
    return std::clamp(count, 0, kMaxLineCornerOrCapVertices);
}
