#include "Runtime/GfxDevice/Instancing.h"

#include <algorithm>
#include <cmath>

uint32_t ClampMaxInstances(uint32_t arrayLength)
{
    return std::min<uint32_t>(arrayLength, kMaxInstancesPerChunk);
}

float QuantizeLODFade(float fade)
{
    if (fade <= 0.0F)
        return -fade;
    const float steps = std::min(std::floor(fade * 16.0F), 15.0F);
    return steps * 0.0625F;
}

void PartitionInstances(const InstancingPropertyKey* propertyKeys, const InstancingMeshKey* meshKeys, uint32_t count,
                        uint32_t maxInstances, dynamic_array<InstancingFillRange>& fillRanges,
                        dynamic_array<InstancingDrawGroup>& drawGroups)
{
    fillRanges.resize_uninitialized(0);
    drawGroups.resize_uninitialized(0);
    if (count == 0 || maxInstances == 0)
        return;
    uint32_t fillStart = 0;
    uint32_t fillOffset = 0;
    uint32_t drawStart = 0;
    uint32_t base = 0;
    bool extract = true;
    InstancingPropertyKey propertyKey = propertyKeys[0];
    InstancingMeshKey meshKey = meshKeys[0];
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        const uint32_t next = i + 1;
        const bool full = (next - fillStart) + fillOffset == maxInstances;
        const bool meshChanged = !(meshKeys[next] == meshKey);
        if (full || !(propertyKeys[next] == propertyKey))
        {
            const uint32_t closed = next - fillStart;
            fillRanges.push_back({fillStart, closed, fillOffset});
            propertyKey = propertyKeys[next];
            fillOffset = full ? 0 : fillOffset + closed;
            fillStart = next;
        }
        if (full || meshChanged)
        {
            const uint32_t closed = next - drawStart;
            drawGroups.push_back({drawStart, closed, base, extract});
            base = full ? 0 : base + closed;
            meshKey = meshKeys[next];
            extract = meshChanged;
            drawStart = next;
        }
    }
    fillRanges.push_back({fillStart, count - fillStart, fillOffset});
    drawGroups.push_back({drawStart, count - drawStart, base, extract});
}
