#include "Runtime/Meshes/BlendShapeData.h"

void ClearBlendShapes(BlendShapeData& data)
{
    data.vertices.clear_dealloc();
    data.shapes.clear_dealloc();
    data.channels.clear_dealloc();
    data.fullWeights.clear_dealloc();
}
