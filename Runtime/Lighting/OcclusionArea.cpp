/*
 * Registers the occlusion box component, sets its defaults and turns its local size and centre
 * into world values. Both getters look up the Transform on every call and cache nothing; without a
 * game object or a Transform they return the unscaled local values.
 */
#include "Runtime/Lighting/OcclusionArea.h"

#include <cmath>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"

TAVLO_IMPLEMENT_CLASS(OcclusionArea, "OcclusionArea", "", 192, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0F, 1.0F, 1.0F);
    m_Center = Vector3f(0.0F, 0.0F, 0.0F);
    m_IsViewVolume = true;
}

Vector3f OcclusionArea::GetGlobalExtents() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0F, 1.0F, 1.0F);
    // Size (2, -4, 6) under scale (1, 1, 2) gives (1, 2, 6); fabs keeps a mirrored scale from
    // producing negative extents.
    return Vector3f(std::fabs(m_Size.x * scale.x), std::fabs(m_Size.y * scale.y), std::fabs(m_Size.z * scale.z)) * 0.5F;
}

Vector3f OcclusionArea::GetGlobalCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}
