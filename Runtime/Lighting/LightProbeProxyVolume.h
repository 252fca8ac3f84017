#pragma once
// LightProbeProxyVolume: a behaviour that lights large renderers with a grid of interpolated light
// probes. It holds the box, grid resolution and refresh settings; every change of a setting, and
// every request, marks the probe coefficients to be rebuilt at the next manager update.
//
// Least real so far: the proxy-volume manager keeps no list of volumes yet, so an enabled volume
// is not registered, its boxes and textures are never computed (the world bounds stay empty), and
// a custom box left unset is not fitted to the hierarchy. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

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
    void AddToManager() override {}
    void RemoveFromManager() override { m_VolumeIndex = -1; }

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

    // World bounds of the probe box of the last manager update.
    const AABB& GetGlobalAABB() const { return m_GlobalAABB; }
    // The next manager update rebuilds the coefficients.
    void RequestUpdate() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    int GetVolumeIndex() const { return m_VolumeIndex; }

protected:
    void ThreadedCleanup() {}

private:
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
    int16_t m_VolumeIndex = -1;
    bool m_Dirty = true;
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
