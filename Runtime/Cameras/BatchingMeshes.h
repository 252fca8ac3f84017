#pragma once
// The render-multiple path of mesh render nodes: a run of nodes that share a pass is split into
// static batches (consecutive sub-meshes of one combined mesh, one draw over several ranges),
// dynamic batches (small meshes transformed to world space on the CPU into one chunk of the
// device's dynamic vertex buffer, one draw) and single draws through each node's own callback.
// Runs on the thread that renders, with that thread's device.
#include <cstdint>

#include "Runtime/Cameras/BatchRenderer.h"

class RenderNodeQueue;
class GfxDevice;
class Matrix4x4f;
struct ChannelAssigns;
struct MeshBuffers;
struct SubMesh;
class InstancedPropInfo;

// The render-multiple function of mesh nodes. Instanced runs go whole to the layout's instanced
// draw; the others are split as below.
void RenderMultipleMeshes(RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns& channels);

void RenderMultipleMeshes(RenderNodeQueue& queue, const BatchInstanceData* instances, uint32_t count,
                          const ChannelAssigns& channels, bool allowDynamicBatching);

// One draw of a static batch: the instances' sub-meshes of the combined mesh, ranges that follow on
// merged.
void RenderStaticBatch(GfxDevice& device, const Matrix4x4f& world, const SubMesh* subMeshes, uint32_t subMeshCount,
                       const MeshBuffers& buffers, const BatchInstanceData* instances, uint32_t count,
                       const ChannelAssigns& channels);
