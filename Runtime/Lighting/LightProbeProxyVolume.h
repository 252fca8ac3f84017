#pragma once
// LightProbeProxyVolume: a behaviour that lights large renderers with a grid of interpolated light
// probes. It holds the box, grid resolution and refresh settings; every change of a setting, and
// every request, marks the probe coefficients to be rebuilt at the next manager update. While
// enabled and active it is registered with the proxy-volume manager, which fits its box, picks its
// grid and writes its two SH coefficient textures (LightProbeProxyVolumeManager.h); the volume
// owns those textures and destroys them in its clean-up. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

class Texture3D;
class Transform;
struct LightProbeProxyVolumeSample;

class LightProbeProxyVolume : public Behaviour
{
    TAVLO_DECLARE_OBJECT(LightProbeProxyVolume, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override { ThreadedCleanup(); }

    void Reset() override;
    // Resolutions held to 1..32, the density to [0.01, 1].
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Destroys the two coefficient textures; a volume only disabled keeps them.
    void MainThreadCleanup() override;

    // Stored form: the Behaviour part, then the settings in their stored order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Shader level 40, 3D textures and a 128-bit float format.
    static bool HasHardwareSupport();

    int GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(int mode) { Store(m_BoundingBoxMode, mode); }
    int GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int mode) { Store(m_ResolutionMode, mode); }
    int GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int mode) { Store(m_ProbePositionMode, mode); }
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode) { Store(m_RefreshMode, mode); }
    float GetResolutionProbesPerUnit() const { return m_ResolutionProbesPerUnit; }
    void SetResolutionProbesPerUnit(float density) { Store(m_ResolutionProbesPerUnit, density); }
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    void SetResolutionX(uint32_t value) { Store(m_ResolutionX, value); }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    void SetResolutionY(uint32_t value) { Store(m_ResolutionY, value); }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    void SetResolutionZ(uint32_t value) { Store(m_ResolutionZ, value); }
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    void SetBoundingBoxSize(const Vector3f& size) { StoreVector(m_BoundingBoxSize, size); }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetBoundingBoxOrigin(const Vector3f& origin) { StoreVector(m_BoundingBoxOrigin, origin); }

    // Mode 2 with its size unset (+inf on every axis): size and origin from the renderers of the
    // hierarchy, fitted in local space.
    void ValidateBoundingBoxSettings();

    // World bounds of the probe box of the last manager update.
    const AABB& GetGlobalAABB() const { return m_GlobalAABB; }
    // The probe box of the last update, its extents widened by r / (r - 1) per axis when the probes
    // lie on the cell corners.
    AABB GetProbeAABB() const;
    void GetResolution(uint32_t& x, uint32_t& y, uint32_t& z) const;
    // Modes 0 and 2: the transform's matrix (mode 2 shifted by the origin), true. Mode 1: identity,
    // false.
    bool GetLocalToWorldMatrix(Matrix4x4f& out) const;
    // The inverse of the mode 0 and 2 matrix; mode 1 gives the transform's own.
    Matrix4x4f GetWorldToLocalMatrix() const;
    // The texture of the current set; null when there is none.
    Texture3D* GetSHCoefficientsTexture() const;
    // The record that renderers read: the invalid sample while there is no texture.
    void GetRenderData(LightProbeProxyVolumeSample& out) const;
    uint32_t GetCurrentTextureSet() const { return m_CurrentTextureSet; }
    int GetVolumeTextureID(int set) const { return m_VolumeTextures[set & 1]; }
    Transform* GetTransform() const;
    // The next manager update rebuilds the coefficients.
    void RequestUpdate() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    int GetVolumeIndex() const { return m_VolumeIndex; }

protected:
    void ThreadedCleanup() {}

private:
    friend class LightProbeProxyVolumeManager;

    // A value that differs (a float that is not a number always does) is stored and marks the
    // volume; an equal one changes nothing.
    template<class T>
    void Store(T& member, T value)
    {
        if (member != value)
        {
            member = value;
            m_Dirty = true;
        }
    }
    void StoreVector(Vector3f& member, const Vector3f& value)
    {
        if (member.x != value.x || member.y != value.y || member.z != value.z)
        {
            member = value;
            m_Dirty = true;
        }
    }

    int32_t m_BoundingBoxMode = 0;
    int32_t m_ResolutionMode = 0;
    int32_t m_RefreshMode = 0;
    uint32_t m_ResolutionX = 2;
    uint32_t m_ResolutionY = 2;
    uint32_t m_ResolutionZ = 2;
    float m_ResolutionProbesPerUnit = 0.25f;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t m_ProbePositionMode = 0;

    AABB m_ProbeAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    AABB m_GlobalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint32_t m_EffectiveResolution[3] = {1, 1, 1};
    int16_t m_VolumeIndex = -1;
    bool m_Dirty = true;
    int32_t m_VolumeTextures[2] = {0, 0};
    uint32_t m_CurrentTextureSet = 0;
    // The resolution whose texture creation failed: not tried again until the resolution changes,
    // so the refusal is logged once.
    uint32_t m_RefusedResolution[3] = {0, 0, 0};
};

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
}
