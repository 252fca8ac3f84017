#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/TextureFormat.h"

TAVLO_IMPLEMENT_CLASS(LightProbeProxyVolume, "LightProbeProxyVolume", "", 259, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

namespace
{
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
    for (uint32_t* resolution : {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ})
        *resolution = std::clamp(*resolution, 1u, 32u);
    m_ResolutionProbesPerUnit = std::clamp(m_ResolutionProbesPerUnit, 0.01f, 1.0f);
}

bool LightProbeProxyVolume::HasHardwareSupport()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.shaderCaps >= 40 && caps.has3DTexture &&
           (caps.supportsTextureFormat[kTexFormatARGBFloat] || caps.supportsTextureFormat[kTexFormatRGBAFloat]);
}
