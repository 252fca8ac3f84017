#include "Runtime/Lighting/Projector.h"

#include <cmath>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Shaders/Material.h"

TAVLO_IMPLEMENT_CLASS(Projector, "Projector", "", 119, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
const float kMinimumPlaneGap = 0.01F;
const float kMinimumExtent = 1e-8F;

float AtLeastInMagnitude(float value)
{
    if (std::fabs(value) >= kMinimumExtent)
        return value;
    return value < 0.0F ? -kMinimumExtent : kMinimumExtent;
}
} // namespace

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1F;
    m_FarClipPlane = 100.0F;
    m_FieldOfView = 60.0F;
    m_AspectRatio = 1.0F;
    m_Orthographic = false;
    m_OrthographicSize = 10.0F;
    m_IgnoreLayers = 0;
    m_Material = PPtr<Material>();
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < kMinimumPlaneGap)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - kMinimumPlaneGap
                                                              : m_NearClipPlane + kMinimumPlaneGap;
    }
    else
    {
        if (m_NearClipPlane < kMinimumPlaneGap)
            m_NearClipPlane = kMinimumPlaneGap;
        if (m_FarClipPlane < m_NearClipPlane + kMinimumPlaneGap)
            m_FarClipPlane = m_NearClipPlane + kMinimumPlaneGap;
    }
    m_FieldOfView = AtLeastInMagnitude(m_FieldOfView);
    m_AspectRatio = AtLeastInMagnitude(m_AspectRatio);
    m_OrthographicSize = AtLeastInMagnitude(m_OrthographicSize);
}
