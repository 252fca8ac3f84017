#pragma once
// Skinned mesh renderers (persistent class 137). Least real so far: the component holds its mesh
// reference and its blend-shape weights, which animation curves named "blendShape.<channel>" drive;
// drawing, bones, bounds and the stored form come with the renderer base. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;

class SkinnedMeshRenderer : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(SkinnedMeshRenderer, Tavlo::Component)
public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override { ThreadedCleanup(); }

    // Register and release the blend-shape weight binding with the animation module.
    static void InitializeClass();
    static void CleanupClass();
    static void UpdateAllSkinnedMeshes();

    // The mesh, loaded from the persistent store when needed; null when there is none.
    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);

    // Bones per vertex: 0 follows the quality level's setting, else 1, 2 or 4 (other values are kept
    // as stored and skinned with 4).
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    // The stored quality when not 0, else the current quality level's "blendWeights".
    int GetBonesPerVertexCount() const;
    // The bones per vertex the skinning kernels run with for this renderer.
    int GetSkinningBonesPerVertexCount() const;

    // The weight when the index is below both the mesh's channel count and the weights stored, else 0.
    float GetBlendShapeWeight(uint32_t index) const;
    // Stores the weight of a channel of the mesh, growing the weights to the channel count (new ones 0)
    // as needed; an index at or past the channel count logs "Array index (%d) is out of bounds (size=%d)".
    void SetBlendShapeWeight(uint32_t index, float value);
    uint32_t GetBlendShapeWeightCount() const { return uint32_t(m_BlendShapeWeights.size()); }
    // 1 + the highest channel (below both counts) whose weight is above 1e-4; 0 when none. Only this
    // many weights are handed to skinning.
    int GetValidBlendShapeWeightCount() const;

private:
    uint32_t GetBlendShapeChannelCount() const;

    PPtr<Mesh> m_Mesh;
    int m_Quality = 0;
    dynamic_array<float> m_BlendShapeWeights;
};
