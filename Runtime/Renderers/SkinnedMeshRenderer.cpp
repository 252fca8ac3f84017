#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/BlendShapeAnimationBinding.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(SkinnedMeshRenderer, "SkinnedMeshRenderer", "", 137, kClassNone,
                                 &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass);

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_BlendShapeWeights(kMemRenderer)
{
}

void SkinnedMeshRenderer::InitializeClass()
{
    InitializeBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::CleanupClass()
{
    CleanupBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    // Nothing is skinned on the processor yet.
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.GetPtr();
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
}

uint32_t SkinnedMeshRenderer::GetBlendShapeChannelCount() const
{
    const Mesh* mesh = GetMesh();
    return mesh != nullptr ? uint32_t(mesh->GetBlendShapeData().channels.size()) : 0;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    return index < GetBlendShapeChannelCount() && index < m_BlendShapeWeights.size() ? m_BlendShapeWeights[index]
                                                                                     : 0.0F;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    const uint32_t count = GetBlendShapeChannelCount();
    if (index >= count)
    {
        ErrorStringObject(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(count)).c_str(),
                          GetInstanceID());
        return;
    }
    if (index >= m_BlendShapeWeights.size() && !m_BlendShapeWeights.resize_initialized(count, 0.0F))
        return;
    m_BlendShapeWeights[index] = value;
}

int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t m = std::min<size_t>(GetBlendShapeChannelCount(), m_BlendShapeWeights.size());
    for (size_t i = m; i > 0; --i)
    {
        if (m_BlendShapeWeights[i - 1] > 1e-4F)
            return int(i);
    }
    return 0;
}

int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 1;
}

int SkinnedMeshRenderer::GetSkinningBonesPerVertexCount() const
{
    return GetSkinningBonesPerVertex(GetBonesPerVertexCount());
}
