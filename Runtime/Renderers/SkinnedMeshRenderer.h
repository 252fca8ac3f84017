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

    // The weight when the index is below both the mesh's channel count and the weights stored, else 0.
    float GetBlendShapeWeight(uint32_t index) const;
    // Stores the weight of a channel of the mesh, growing the weights (new ones 0) as needed; an index
    // at or past the channel count logs "Array index (%d) is out of bounds (size=%d)".
    void SetBlendShapeWeight(uint32_t index, float value);
    uint32_t GetBlendShapeWeightCount() const { return uint32_t(m_BlendShapeWeights.size()); }

private:
    uint32_t GetBlendShapeChannelCount() const;

    PPtr<Mesh> m_Mesh;
    dynamic_array<float> m_BlendShapeWeights;
};
