#pragma once
// The scene the render loops' sort benchmarks order: one object per render node, with random
// sorting keys, lightmaps, static batches, meshes, queues 2000-2002, materials and sub-mesh keys.
// Each benchmark then sets what its own loop's comparator reads (distances, depths, sub-shaders).
#include <cstddef>
#include <cstdint>
#include <random>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"

template<class PerObject>
void FillRenderLoopScene(RenderNodeQueue& queue, dynamic_array<RenderObjectData>& objects, size_t count,
                         std::mt19937& random, PerObject&& perObject)
{
    queue.GetNodes().resize_initialized(count, RenderNode());
    queue.SetNodeCount(uint32_t(count));
    objects.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode& node = queue.GetNode(uint32_t(i));
        node.rendererData.m_SortingKey = 0x80008000u + (random() % 3 == 0 ? 1u : 0u);
        node.rendererData.m_LightmapIndex[0] = uint16_t(random() % 4 == 0 ? random() % 8 : 0xFFFF);
        node.rendererData.m_StaticBatchInfo.subMeshCount = random() % 16 == 0 ? 1 : 0;
        node.meshID = uint32_t(random() % 64);
        RenderObjectData& object = objects[i];
        object = RenderObjectData();
        object.nodeIndex = uint32_t(i);
        object.queue = int16_t(2000 + random() % 3);
        object.materialInstanceID = int32_t(random() % 200) - 100;
        object.meshSubsetKey = uint32_t(random() % 32);
        perObject(i, node, object);
    }
}
