#pragma once
// One sub-mesh of a mesh drawn many times with one material in the coming frame, once per world
// matrix of a caller's list, through GPU instancing. The renderer's bounds enclose every copy; its
// render nodes carry the matrices (as "tavlo_ObjectToWorldArray") and the caller's properties in one
// sheet shared with the renderer through an atomic count. Created on the main thread; nodes are
// made on extraction jobs.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Camera;
class Material;
class Mesh;
struct ChannelAssigns;
struct RenderMultipleData;

// Fills an empty sheet with a copy of properties (when given) and the matrices as the world-matrix
// array (a sheet array holds at most 1023 of them).
void PrepareSourceInstanceData(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, size_t count,
                               const ShaderPropertySheet* properties);

class InstancedMeshIntermediateRenderer : public IntermediateRenderer
{
public:
    // The instance-data sheet and the count of its holders (the renderer and each node).
    struct SharedInstanceData
    {
        std::atomic<int> refCount{1};
        ShaderPropertySheet sheet{kMemShader};
        void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
    };

    InstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex);
    ~InstancedMeshIntermediateRenderer() override;

    // No node (-1) once the mesh is gone.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const;
    SharedInstanceData& GetInstanceData() { return *m_InstanceData; }

private:
    // Held by identifier, so that a mesh destroyed before the render is seen as gone.
    int m_MeshInstanceID = 0;
    int m_SubMeshIndex = 0;
    SharedInstanceData* m_InstanceData = nullptr;
};

// Creates the renderer and hands it to the camera's list (the scene's for null), which owns it. No
// matrices: no renderer (null), since there is nothing to draw or to bound.
InstancedMeshIntermediateRenderer*
CreateInstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex, Material& material, int castShadows,
                                        bool receiveShadows, int layer, Camera* camera, const Matrix4x4f* matrices,
                                        size_t count, const ShaderPropertySheet* properties);

// Node callbacks: alone the node draws nothing; an instanced run draws each node's matrices in
// chunks through the run's instancing layout; the clean-up drops the node's references.
void DrawInstancedMeshIntermediateRenderer(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                           int subMeshIndex);
void DrawInstancedMeshIntermediateRendererWithInstancing(RenderNodeQueue& queue, const RenderMultipleData& data,
                                                         const ChannelAssigns& channels);
void CleanupInstancedMeshIntermediateRenderer(RenderNodeQueue& queue, uint32_t nodeIndex);
