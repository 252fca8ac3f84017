#include "Runtime/Meshes/BlendShapeData.h"

void ClearBlendShapes(BlendShapeData& data)
{
    data.vertices.clear_dealloc();
    data.shapes.clear_dealloc();
    data.channels.clear_dealloc();
    data.fullWeights.clear_dealloc();
}

int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
    {
        if (data.channels[i].nameHash == nameHash)
            return int(i);
    }
    return -1;
}

const char* GetChannelName(const BlendShapeData& data, int index)
{
    if (index < 0 || size_t(index) >= data.channels.size())
        return "";
    return data.channels[size_t(index)].name.c_str();
}
