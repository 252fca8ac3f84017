/*
 * Keeps wind zones in a circular doubly linked list and works out how they blow on a box at a
 * given time. A zone's node is embedded in the zone, linked by AddToManager and unlinked by
 * RemoveFromManager or, at the latest, by the destructor. The list is read in two ways: the
 * manager sums the zones' forces at a box, while the IWind implementation copies zones into flat
 * records that carry the radius but no falloff. The two paths have separate pulse formulas, so a
 * change to one does not reach the other.
 */
#include "Runtime/Wind/WindZone.h"

#include <cmath>

#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/Transform.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(WindZone, "WindZone", "", 182, kClassNone, &WindZone::InitializeClass, nullptr,
                                 &WindZone::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(WindZone)

namespace
{
// The listed zones as records for the particles' external forces.
class WindZoneList final : public IWind
{
public:
    size_t GetWindZoneCount() const override
    {
        const WindZoneNode& head = WindManager::GetInstance().GetList();
        size_t count = 0;
        // The head is a sentinel without a zone. In an empty list it points to itself, so the
        // count is 0.
        for (const WindZoneNode* node = head.m_Next; node != &head; node = node->m_Next)
            ++count;
        return count;
    }
    size_t CacheWindZones(float time, CachedWindZone* zones, size_t capacity) const override
    {
        const WindZoneNode& head = WindManager::GetInstance().GetList();
        size_t count = 0;
        // Zones beyond capacity are left out, the latest added first; the return value tells how
        // many records were written.
        for (const WindZoneNode* node = head.m_Next; node != &head && count < capacity; node = node->m_Next)
        {
            const WindZone& zone = *node->m_Zone;
            const GameObject* go = zone.GetGameObjectPtr();
            const Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            CachedWindZone& out = zones[count++];
            // A zone without a transform still gets a record, at the origin and along +z, so the
            // records match GetWindZoneCount. ComputeWindForce returns zero for such a zone
            // instead.
            const Matrix4x4f matrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
            out.position = matrix.GetPosition();
            // This is the object's z axis in the world, not normalized: a z scale of 2 gives a
            // direction of length 2.
            const Vector4f forward = matrix.GetColumn(2);
            out.direction = Vector3f(forward.x, forward.y, forward.z);
            out.mode = zone.GetMode();
            out.radius = zone.GetRadius();
            // No box is known here, so the phase depends on time alone. At time 0 the three
            // cosines sum to 3, and the default settings give 1 * (1 + 0.5 * 0.333 * 3) = 1.4995.
            const float a = time * 3.1415927F * zone.GetWindPulseFrequency();
            out.strength = zone.GetWindMain() * (1.0F + zone.GetWindPulseMagnitude() * 0.333F *
                                                            (std::cos(a) + std::cos(0.375F * a) + std::cos(0.05F * a)));
        }
        return count;
    }
};

WindZoneList s_WindZoneList;
} // namespace

void WindZone::InitializeClass()
{
    // An implementation already in the slot is kept, and CleanupClass likewise clears the slot
    // only if this list is in it.
    if (GetIWind() == nullptr)
        SetIWind(&s_WindZoneList);
}

void WindZone::CleanupClass()
{
    if (GetIWind() == &s_WindZoneList)
        SetIWind(nullptr);
}

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // List walkers get from a node to its zone through this pointer. The links stay null until
    // AddToManager.
    m_Node.m_Zone = this;
}

WindZone::~WindZone()
{
    // Without this the list would keep pointers into freed memory. Remove is static and ignores
    // unlisted nodes, so it also works once the manager's destructor has cleared the links.
    WindManager::Remove(m_Node);
    ThreadedCleanup();
}

void WindZone::Reset()
{
    Behaviour::Reset();
    ResetDefaultValues();
}

void WindZone::ResetDefaultValues()
{
    // These values repeat the member initializers in the header; change both together, or a reset
    // zone will differ from a new one.
    m_Mode = kWindZoneDirectional;
    m_Radius = 20.0F;
    m_WindMain = 1.0F;
    m_WindTurbulence = 1.0F;
    m_WindPulseMagnitude = 0.5F;
    m_WindPulseFrequency = 0.01F;
}

void WindZone::AddToManager()
{
    WindManager::GetInstance().Append(m_Node);
}

void WindZone::RemoveFromManager()
{
    WindManager::Remove(m_Node);
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    // The list node is not transferred: its links are addresses within the running process, and
    // AddToManager sets them.
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

WindManager::WindManager()
{
    m_Head.m_Prev = &m_Head;
    m_Head.m_Next = &m_Head;
}

WindManager::~WindManager()
{
    WindZoneNode* node = m_Head.m_Next;
    while (node != &m_Head)
    {
        // The successor is read before the links are cleared, as the walk could not go on
        // otherwise.
        WindZoneNode* next = node->m_Next;
        node->m_Prev = nullptr;
        node->m_Next = nullptr;
        node = next;
    }
    m_Head.m_Prev = nullptr;
    m_Head.m_Next = nullptr;
}

namespace
{
RuntimeStatic<WindManager> s_WindManager(kMemPhysics, 16);
} // namespace

WindManager& WindManager::GetInstance()
{
    // Made on first use as well, for zones that come to life before the ordered start-up.
    return *s_WindManager;
}

void WindManager::Append(WindZoneNode& node)
{
    // Unlinking first keeps a zone from being listed twice. Appending A again to the list A, B
    // gives B, A.
    Remove(node);
    node.m_Prev = m_Head.m_Prev;
    node.m_Next = &m_Head;
    // The old tail must be linked before m_Head.m_Prev is overwritten. In an empty list the old
    // tail is the head itself, so this sets m_Head.m_Next.
    m_Head.m_Prev->m_Next = &node;
    m_Head.m_Prev = &node;
}

void WindManager::Remove(WindZoneNode& node)
{
    if (!node.IsInList())
        return;
    node.m_Prev->m_Next = node.m_Next;
    node.m_Next->m_Prev = node.m_Prev;
    // Null links mark the node as unlisted; IsInList looks at m_Prev.
    node.m_Prev = nullptr;
    node.m_Next = nullptr;
}

namespace
{
// Only a directional zone blows along its forward axis; the others skip turning it, a rotation
// per zone and box.
bool GetZonePlacement(const WindZone& zone, Vector3f& position, Vector3f& forward)
{
    GameObject* go = zone.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return false;
    position = transform->GetPosition();
    if (zone.GetMode() == kWindZoneDirectional)
        forward = transform->TransformDirection(Vector3f(0.0F, 0.0F, 1.0F));
    return true;
}

// A quarter of the box's height above its centre.
Vector3f TargetPoint(const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // With centre y 10 and extent y 4 the height is 8 and the point lies at y 12. Shortening this
    // to half the extent could change the last bits of the result.
    return Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25F, c.z);
}

// A radius of 0 or less reaches nothing, said here rather than left to 0 / 0 or a negative
// radius squared; a NaN falloff does not reach either.
bool Reaches(float radius, const Vector3f& position, const AABB& bounds, float& falloff)
{
    // Written as a negation so that a NaN radius is turned away too.
    if (!(radius > 0.0F))
        return false;
    // The falloff is quadratic: with radius 20 and a box 10 away it is 1 - 100 / 400 = 0.75. At a
    // distance of exactly 20 it is 0, which counts as out of reach.
    falloff = 1.0F - CalculateSqrDistance(position, bounds) / (radius * radius);
    return falloff > 0.0F;
}

// False, with a zero direction, where there is no length to divide by (or it is not finite).
bool UnitDirection(const Vector3f& d, Vector3f& out)
{
    const float length = Magnitude(d);
    // The first test catches zero and NaN, the second infinity.
    if (!(length > 0.0F) || !std::isfinite(length))
    {
        out = Vector3f(0.0F, 0.0F, 0.0F);
        return false;
    }
    out = d / length;
    return true;
}
} // namespace

bool WindZone::ComputeSphericalWindVector(const Vector3f& position, float radius, float main, const AABB& bounds,
                                          Vector4f& out)
{
    float falloff = 0.0F;
    // The falloff only decides whether the box is reached; the strength in out is not reduced by
    // it.
    if (!Reaches(radius, position, bounds, falloff))
        return false;
    Vector3f n;
    const bool directed = UnitDirection(TargetPoint(bounds) - position, n);
    out = Vector4f(n.x, n.y, n.z, main);
    return directed;
}

bool WindZone::GetWorldPosition(Vector3f& position) const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return false;
    position = transform->GetPosition();
    return true;
}

bool WindZone::ComputeWindVector(const AABB& bounds, Vector4f& out) const
{
    Vector3f p(0, 0, 0), forward(0, 0, 1);
    if (!GetZonePlacement(*this, p, forward))
        return false;
    if (m_Mode != kWindZoneDirectional)
        return ComputeSphericalWindVector(p, m_Radius, m_WindMain, bounds, out);
    Vector3f n;
    const bool directed = UnitDirection(forward, n);
    out = Vector4f(n.x, n.y, n.z, m_WindMain);
    return directed;
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    Vector3f p(0, 0, 0), forward(0, 0, 1);
    if (!GetZonePlacement(*this, p, forward))
        return Vector4f(0, 0, 0, 0);
    const Vector3f& c = bounds.m_Center;
    // The box's x and z shift the phase by 0.1 per unit, so boxes 10 units apart along x are one
    // radian apart in the pulse. Height has no influence.
    const float phase = (c.x * 0.1F + time * 3.1415927F * m_WindPulseFrequency) + 0.1F * c.z;
    // With the default settings, a box at x = z = 0 and time 100, the phase is pi, the cosines sum
    // to about 0.37 and the pulse is about 1.06. At magnitude 0.5 it stays between 0.5005 and
    // 1.4995.
    const float pulse =
        ((std::cos(phase) + std::cos(0.375F * phase)) + std::cos(0.05F * phase)) * 0.333F * m_WindPulseMagnitude + 1.0F;
    Vector3f n;
    if (m_Mode != kWindZoneDirectional)
    {
        float falloff = 0.0F;
        if (!Reaches(m_Radius, p, bounds, falloff))
            return Vector4f(0, 0, 0, 0);
        // The result can be ignored: without a direction n is zero, and the turbulence in w still
        // counts.
        UnitDirection(TargetPoint(bounds) - p, n);
        const float scale = pulse * falloff;
        return Vector4f(n.x * m_WindMain * scale, n.y * m_WindMain * scale, n.z * m_WindMain * scale,
                        m_WindTurbulence * scale);
    }
    UnitDirection(forward, n);
    return Vector4f(n.x * m_WindMain * pulse, n.y * m_WindMain * pulse, n.z * m_WindMain * pulse,
                    m_WindTurbulence * pulse);
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds) const
{
    // Summed in double and converted once, as the other readers of the scene's time do.
    const TimeManager* time = GetTimeManagerPtr();
    return ComputeWindForce(bounds, time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0F);
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds, float time) const
{
    Vector4f sum(0, 0, 0, 0);
    for (const WindZoneNode* node = m_Head.m_Next; node != nullptr && node != &m_Head; node = node->m_Next)
        if (node->m_Zone != nullptr)
        {
            const Vector4f force = node->m_Zone->ComputeWindForce(bounds, time);
            // Opposite winds cancel in x, y, z while turbulence adds up: two facing zones of equal
            // force with turbulence 1 each, at pulse 1, give no direction and 2 in w.
            sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
        }
    return sum;
}
