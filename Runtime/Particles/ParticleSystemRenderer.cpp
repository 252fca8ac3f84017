#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ParticleSystemRenderer, "ParticleSystemRenderer", "", 199, kClassSealed,
                                 &ParticleSystemRenderer::InitializeClass, nullptr,
                                 &ParticleSystemRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

uint32_t ParticleVertexStride(uint32_t mask)
{
    static const uint8_t kBytes[14] = {12, 12, 16, 4, 8, 16, 16, 12, 12, 12, 8, 16, 16, 16};
    uint32_t stride = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1u << bit))
            stride += kBytes[bit];
    return stride;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
    m_WorldBounds.FromMinMax(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_Geometry.viewMatrix.SetIdentity();
    m_Geometry.worldToClip.SetIdentity();
    UpdateVertexInputLayout();
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    UpdateVertexInputLayout();
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_Data = ParticleSystemRendererData();
    UpdateVertexInputLayout();
}

void ParticleSystemRenderer::UpdateVertexInputLayout()
{
    // Without custom streams the built-in layout: position, normal, colour, one texture set.
    uint32_t mask = m_Data.useCustomVertexStreams ? uint32_t(m_Data.vertexStreamMask) & kParticleStreamAll
                                                  : uint32_t(kParticleStreamDefault);
    mask |= kParticleStreamPosition;
    m_Data.activeStreamMask = mask;
    m_Data.vertexStride = uint16_t(ParticleVertexStride(mask));
}

void ParticleSystemRenderer::Update(const AABB& worldBounds)
{
    m_WorldBounds = worldBounds;
    BoundsChanged();
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        m_TransformInfo.transformType = transform->GetTransformType();
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    m_TransformInfo.worldAABB = m_WorldBounds;
    Matrix4x4f worldToLocal;
    if (!InvertMatrix4x4_General3D(m_TransformInfo.worldMatrix.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    TransformAABB(m_WorldBounds, worldToLocal, m_TransformInfo.localAABB);
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameInvisible();
}

void ParticleSystemRenderer::InitializeClass()
{
}
void ParticleSystemRenderer::CleanupClass()
{
}

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue&, const DeprecatedSourceData&)
{
    return -1;
}
