#include "Runtime/Cameras/BaseRenderer.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

BaseRenderer::BaseRenderer(RendererType type)
{
    m_RendererFlags = (uint32_t(type) & kRendererTypeMask) | (1u << kCastShadowsShift) | kReceiveShadowsBit |
                      (1u << kMotionVectorsShift);
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.prevWorldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
}

const AABB& BaseRenderer::GetWorldAABB()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        ClearDirtyFlags();
    }
    return m_TransformInfo.worldAABB;
}

const AABB& BaseRenderer::GetLocalAABB()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        ClearDirtyFlags();
    }
    return m_TransformInfo.localAABB;
}

BaseRenderer::~BaseRenderer()
{
    ClearCustomProperties();
}

void BaseRenderer::CopyCustomPropertiesFrom(ShaderPropertySheet& properties)
{
    const uint32_t hash = properties.ComputeHash();
    if (m_CustomProperties != nullptr && m_CustomProperties->GetHash() == hash)
        return;
    if (m_CustomProperties == nullptr)
        m_CustomProperties = TAVLO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    m_CustomProperties->CopyFrom(properties);
    m_CustomProperties->ComputeHash();
}

void BaseRenderer::ClearCustomProperties()
{
    if (m_CustomProperties == nullptr)
        return;
    ShaderPropertySheet* sheet = m_CustomProperties;
    m_CustomProperties = nullptr;
    TAVLO_DELETE(sheet, kMemShader);
}
