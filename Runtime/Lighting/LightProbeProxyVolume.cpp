/*
 * Holds the settings of a proxy volume and turns them into the matrices, the widened probe box and
 * the record that renderers read. The manager writes the fitted box, the effective resolution, the
 * index and the texture ids into the volume; the getters here only combine that state with the
 * settings and the transform. Their results are therefore those of the last manager update, while
 * the matrices follow the transform as it is now.
 */
#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <limits>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/TextureFormat.h"

TAVLO_IMPLEMENT_CLASS(LightProbeProxyVolume, "LightProbeProxyVolume", "", 259, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

namespace
{
// Marks a size that has not been set. Infinity equals itself, which a NaN does not, so a plain
// equality test can find it.
const Vector3f kUnsetBoxSize(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity());
}

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundingBoxSize(kUnsetBoxSize)
{
}

void LightProbeProxyVolume::Reset()
{
    Super::Reset();
    m_BoundingBoxMode = 0;
    m_ResolutionMode = 0;
    m_RefreshMode = 0;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = kUnsetBoxSize;
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_ProbePositionMode = 0;
    m_Dirty = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Super::CheckConsistency();
    // The setters store values as they are given, so the manager limits them again when it picks
    // the grid.
    for (uint32_t* resolution : {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ})
        *resolution = std::clamp(*resolution, 1u, 32u);
    m_ResolutionProbesPerUnit = std::clamp(m_ResolutionProbesPerUnit, 0.01f, 1.0f);
    ValidateBoundingBoxSettings();
}

bool LightProbeProxyVolume::HasHardwareSupport()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.shaderCaps >= 40 && caps.has3DTexture &&
           (caps.supportsTextureFormat[kTexFormatARGBFloat] || caps.supportsTextureFormat[kTexFormatRGBAFloat]);
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->AddProxyVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    // Reset even when there is no manager any more, so that a handle lookup on this volume gives
    // -1.
    m_VolumeIndex = -1;
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->RemoveProxyVolume(*this);
}

void LightProbeProxyVolume::MainThreadCleanup()
{
    // The textures are held by instance id, so one that no longer resolves to an object is
    // skipped. Zeroing the id leaves nothing to destroy a second time.
    for (int32_t& id : m_VolumeTextures)
    {
        if (Object* texture = Object::IDToPointer(id))
            DestroySingleObject(texture);
        id = 0;
    }
    Super::MainThreadCleanup();
}

Transform* LightProbeProxyVolume::GetTransform() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

void LightProbeProxyVolume::ValidateBoundingBoxSettings()
{
    // Once a fitted size is stored this test fails, so later changes to the hierarchy do not refit
    // the box unless the size is unset again.
    if (m_BoundingBoxMode != 2 || !(m_BoundingBoxSize == kUnsetBoxSize))
        return;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    MinMaxAABB box;
    LightProbeProxyVolumeUtils::ComputeLocalAABBOnHierarchy(transform->GetWorldToLocalMatrix(), *transform, box);
    m_BoundingBoxSize = box.m_Max - box.m_Min;
    m_BoundingBoxOrigin = box.GetCenter();
}

void LightProbeProxyVolume::GetResolution(uint32_t& x, uint32_t& y, uint32_t& z) const
{
    x = m_EffectiveResolution[0];
    y = m_EffectiveResolution[1];
    z = m_EffectiveResolution[2];
}

AABB LightProbeProxyVolume::GetProbeAABB() const
{
    AABB box = m_ProbeAABB;
    if (m_ProbePositionMode == 0)
        for (int axis = 0; axis < 3; ++axis)
        {
            // The factor puts the outermost cell centres on the faces of the unwidened box. With 4
            // probes an extent of 3 becomes 4, the cells are 2 wide and their centres lie at -3,
            // -1, 1 and 3. A single probe has no spacing to preserve, and the factor would divide
            // by zero.
            const uint32_t r = m_EffectiveResolution[axis];
            if (r > 1)
                box.m_Extent[axis] *= float(r) / float(r - 1);
        }
    return box;
}

bool LightProbeProxyVolume::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    const Transform* transform = GetTransform();
    if (m_BoundingBoxMode == 1 || transform == nullptr)
    {
        // The mode 1 box is already fitted in world space, so there is nothing to transform.
        out.SetIdentity();
        return false;
    }
    out = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == 2)
        out.Translate(m_BoundingBoxOrigin);
    return m_BoundingBoxMode == 0 || m_BoundingBoxMode == 2;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToLocalMatrix() const
{
    const Transform* transform = GetTransform();
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    if (m_BoundingBoxMode != 2)
        return worldToLocal;
    Matrix4x4f shift;
    // Undoes GetLocalToWorldMatrix in reverse order: the point goes into the transform's space
    // first, and only then is the origin taken off.
    shift.SetTranslate(-m_BoundingBoxOrigin);
    return shift * worldToLocal;
}

Texture3D* LightProbeProxyVolume::GetSHCoefficientsTexture() const
{
    // The mask keeps the index within the two slots, and the cast gives null when the id belongs
    // to some other kind of object.
    const int32_t id = m_VolumeTextures[m_CurrentTextureSet & 1];
    return id != 0 ? dynamic_pptr_cast<Texture3D>(Object::IDToPointer(id)) : nullptr;
}

void LightProbeProxyVolume::GetRenderData(LightProbeProxyVolumeSample& out) const
{
    const Texture3D* texture = GetSHCoefficientsTexture();
    if (texture == nullptr)
    {
        out.Invalidate();
        return;
    }
    out.texture = int32_t(texture->GetTextureID().m_ID);
    out.texelSize = texture->GetTexelSizeX();
    const AABB box = GetProbeAABB();
    out.center = box.m_Center;
    out.extent = box.m_Extent;
    out.boundingBoxFlag = m_BoundingBoxMode == 0 || m_BoundingBoxMode == 2;
    out.worldToVolume = GetWorldToLocalMatrix();
}
