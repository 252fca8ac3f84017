/*
 * Sets a renderer's starting flags and bounds, and refreshes the bounds on request only while a
 * dirty flag is set.
 */
#include "Runtime/Cameras/BaseRenderer.h"

#include "Runtime/Shaders/SharedShaderPropertySheet.h"

BaseRenderer::BaseRenderer(RendererType type)
{
    // For type 1 the word starts as 1 + 64 + 256 + 1024 = 1345.
    m_RendererFlags = (uint32_t(type) & kRendererTypeMask) | (1u << kCastShadowsShift) | kReceiveShadowsBit |
                      (1u << kMotionVectorsShift);
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.prevWorldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
}

std::atomic<int> BaseRenderer::s_CustomPropertiesHolders{0};

BaseRenderer::~BaseRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    // Runs after the release because it only clears the pointer and, if that was set, lowers the
    // holder count.
    SetCustomProperties(nullptr);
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
