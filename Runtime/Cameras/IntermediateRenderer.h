#pragma once
// Renderers that live for one frame without a component: a mesh a script draws, for instance. They
// carry the same render-facing state as component renderers, so culling and the render loops treat
// them alike. A list owns them: the global list is drawn by every camera that sees its renderers and
// emptied once a frame; a camera's list only by that camera, emptied after it rendered. Main thread.
#include <cstdint>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/AssetUser.h"

class Camera;
class Mesh;
class ShaderPropertySheet;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}
    ~IntermediateRenderer() override;

    // The transform and bounds are final from here: a layer above 31 becomes 0, the motion-vector
    // mode is 0 and the renderer counts as visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID, int layer,
                    int castShadows, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return m_Material; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << (uint32_t(m_Layer) & 31u); }
    // The instance identifier of the transform whose position picks the probes; 0 for the renderer's own.
    int GetProbeAnchorInstanceID() const override { return m_ProbeAnchorInstanceID; }
    void SetProbeAnchorInstanceID(int instanceID) { m_ProbeAnchorInstanceID = instanceID; }

    // The values the renderer is drawn with over its material's, kept as the renderer's own copy
    // (a source of the same content as that copy is not copied again). Null until given.
    void CopyCustomPropertiesFrom(ShaderPropertySheet& source);
    const ShaderPropertySheet* GetCustomProperties() const { return m_OwnProperties; }

protected:
    // Points the node at the renderer's own values, which outlive the frame's nodes.
    void FlattenCustomProperties(RenderNode& node) const;

private:
    int m_Material = 0;
    int m_Layer = 0;
    int m_ProbeAnchorInstanceID = 0;
    ShaderPropertySheet* m_OwnProperties = nullptr;
};

class MeshIntermediateRenderer : public IntermediateRenderer, public AssetUser
{
public:
    ~MeshIntermediateRenderer() override { Unlink(); }
    // With a mesh, a sub-mesh index outside its sub-meshes becomes 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, int materialInstanceID, int layer,
                    int castShadows, bool receiveShadows, int subMeshIndex);
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    // No node once the mesh is gone.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    Mesh* GetMesh() const;

    // The mesh goes: the renderer draws nothing from here.
    void OnAssetDeleted() override { m_MeshInstanceID = 0; }
    void OnBoundsChanged() override {}

private:
    // Held by identifier and told when the mesh goes, so that a mesh destroyed before the render is
    // seen as gone.
    int m_MeshInstanceID = 0;
    int m_SubMeshIndex = 0;
};

class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // The list owns the renderer from here.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from start on (start is clamped to the count).
    void Clear(size_t start);
    size_t GetRendererCount() const { return m_SceneNodes.size(); }
    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_SceneNodes = dynamic_array<SceneNode>(kMemDefault);
    dynamic_array<AABB> m_Bounds = dynamic_array<AABB>(kMemDefault);
};

// The list drawn by every camera; emptied once a frame.
IntermediateRenderers& GetGlobalIntermediateRenderers();
// Local bounds from the mesh (all zero without one); to the camera's list, or the global one for null.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int materialInstanceID,
                                                      int layer, int castShadows, bool receiveShadows, int subMeshIndex,
                                                      Camera* camera);
void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera);
