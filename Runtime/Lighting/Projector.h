#pragma once
// Projector: a component that projects a material onto the geometry inside its frustum, either in
// perspective (field of view and aspect ratio) or orthographic (size). Its planes and extents are
// kept usable by CheckConsistency after every change.
//
// Enabled projectors are known to the render manager by render queue. While a camera's render
// nodes are extracted each one that touches a visible renderer appends one node; the render loop
// draws it between the objects by queue: every affected renderer again with the projector
// material's passes, after the three projector matrices are loaded into the built-ins.
// Registration and node building: main thread; the node's callbacks run where the loop records.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class SharedMaterialData;
class RenderNodeQueue;
class PerThreadPageAllocator;
struct ShaderPassContext;

// Filled per camera: world space to projector texture space, to distance along the axis over far,
// to depth between near and far, and to the projector's clip space (whose planes cull renderers).
struct ProjectorRenderSettings
{
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f frustumMatrix;
    Material* material = nullptr;
    uint32_t subShaderIndex = 0;
    uint32_t passCount = 0;
};

// A projector node's custom data, in the extraction's page memory: one reference on the
// material's shared data (dropped by the node's clean-up), the settings and the queue indices of
// the renderer nodes to draw again, ascending.
struct ProjectorNodeData
{
    SharedMaterialData* sharedMaterialData = nullptr;
    ProjectorRenderSettings settings;
    int32_t nodeCount = 0;
    int32_t* nodeIndices = nullptr;
};

class Projector : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Projector, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Projector() override { ThreadedCleanup(); }

    // Registers with the render manager under the material's render queue: 2501 without a
    // resolving material or for queue 2000 (projectors draw after the opaque geometry).
    void AddToManager() override;
    void RemoveFromManager() override;
    void Reset() override;
    // Perspective: near at least 0.01, far at least near + 0.01. Orthographic: far at least 0.01
    // from near, on its side. Field of view, aspect ratio and size at least 1e-8 in magnitude.
    void CheckConsistency() override;

    // Installs the node building into the render node extraction; the old names of two fields.
    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The queue AddToManager registers under.
    int CalculateRenderQueue() const;
    Matrix4x4f CalculateProjectionMatrix() const;
    // Projection · flip of z · the transform's world-to-local matrix without scale.
    Matrix4x4f GetProjectorToPerspectiveMatrix() const;
    void SetupProjectorSettings(Material& material, ProjectorRenderSettings& settings) const;

    // Builds the projector's node at nodeIndex of the queue, over the queue's renderer nodes inside
    // the frustum and off the ignored layers; false (no node) without a material, for a camera that
    // does not see the projector's layer or draws with a replacement shader, or when nothing is hit.
    static bool PrepareRenderNode(int renderQueue, uint32_t nodeIndex, Projector& projector, RenderNodeQueue& queue,
                                  PerThreadPageAllocator& allocator);

    float m_NearClipPlane = 0.1F;
    float m_FarClipPlane = 100.0F;
    float m_FieldOfView = 60.0F;
    float m_AspectRatio = 1.0F;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0F;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;

protected:
    void ThreadedCleanup() {}
};

// The projector node's callbacks: draws every affected renderer with each pass of the projector
// material (renderer slots whose shader ignores projectors are skipped), restoring the device's
// view and world matrices afterwards; and drops the node's shared material reference.
void Projector_Render(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext);
void Projector_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
