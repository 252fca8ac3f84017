#pragma once
// WindZone (persistent class 182): a component that makes wind, either directional (one wind for
// the scene along the object's forward axis) or spherical (blowing outward from the object over a
// radius). It holds the zone's six settings; every enabled zone on an active game object is listed,
// once and in the order it was added, by the wind manager, which the tree wind, the particles'
// external forces and the trees walk. Settings changes take effect at the next query: nothing is
// cached per zone. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"

enum WindZoneMode
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1
};

class WindZone;

// A zone's link in the wind manager's circular list; unlisted, both links are null.
struct WindZoneNode
{
    WindZoneNode* m_Prev = nullptr;
    WindZoneNode* m_Next = nullptr;
    WindZone* m_Zone = nullptr;

    bool IsInList() const { return m_Prev != nullptr; }
};

class WindZone : public Behaviour
{
    TAVLO_DECLARE_OBJECT(WindZone, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    // The class's life: the wind slot (GetIWind) lists the zones for the particles meanwhile.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    // Mode 0, radius 20, main 1, turbulence 1, pulse magnitude 0.5, pulse frequency 0.01.
    void ResetDefaultValues();
    void AddToManager() override;
    void RemoveFromManager() override;

    // The mode is any stored 32-bit value; every value but 0 is taken as spherical.
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    bool IsListed() const { return m_Node.IsInList(); }

    // The zone's unit direction at the box in x, y, z and its main strength in w, without pulse,
    // turbulence or falloff. A directional zone ignores the box (callers pass AABB::zero). False,
    // with out untouched, where a spherical zone does not reach the box (a radius of 0 or less
    // reaches nothing) or the zone has no transform; false with a zero direction and the main strength where there is
    // no direction to take (a spherical zone aiming at its own place, a zero forward axis).
    bool ComputeWindVector(const AABB& bounds, Vector4f& out) const;
    // ComputeWindVector of a spherical zone standing at a position, for readers that took the
    // zone's placement and settings beforehand; the same bits as asking the zone itself.
    static bool ComputeSphericalWindVector(const Vector3f& position, float radius, float main, const AABB& bounds,
                                           Vector4f& out);
    // The zone's position in the world; false when it has no transform.
    bool GetWorldPosition(Vector3f& position) const;
    // The zone's force at the box at a time (seconds): direction times main strength in x, y, z and
    // turbulence in w, both scaled by the pulse (and a spherical zone's falloff); zero where a
    // spherical zone does not reach the box, and zero in x, y, z where there is no direction.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    int32_t m_Mode = kWindZoneDirectional;
    float m_Radius = 20.0F;
    float m_WindMain = 1.0F;
    float m_WindTurbulence = 1.0F;
    float m_WindPulseMagnitude = 0.5F;
    float m_WindPulseFrequency = 0.01F;
    WindZoneNode m_Node;
};

// The head of the list of enabled zones. Walk from GetList().m_Next until the head comes back.
// One per process, made by the ordered start-up (or on first use) and unlinked from every zone
// still listed by the ordered clean-up.
class WindManager
{
public:
    WindManager();
    ~WindManager();
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

    static WindManager& GetInstance();
    WindZoneNode& GetList() { return m_Head; }
    const WindZoneNode& GetList() const { return m_Head; }
    // Appends the node at the end, unlinking it first when it is listed.
    void Append(WindZoneNode& node);
    static void Remove(WindZoneNode& node);
    // The sum, in list order, of every listed zone's force at the box at the scene's time since
    // load (the time manager's frame time plus its load offset; 0 without a time manager).
    Vector4f ComputeWindForce(const AABB& bounds) const;
    // The same sum at a given time in seconds.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;

private:
    WindZoneNode m_Head;
};
