// The kit's cloth: fabric cooking and the position-based solver of cloth actors.
#include "Kits/PhysX/PxCloth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

namespace physx
{
namespace
{
// Cooks a triangle mesh into distance constraints and tethers, then moves cloth particles against
// them by position-based dynamics. Cooking checks the mesh description before reading from it and
// yields a reference-counted fabric that several cloths can share. A cloth keeps its particles in
// its own frame together with their previous positions; velocity is the difference of the two, so
// whatever shifts a position also changes the next velocity. The scene calls Step on its cloths,
// Step splits the frame into substeps, and Substep integrates, solves the constraints and handles
// collision last. PxRegisterCloth has to run on the physics object before a cloth can be created.
const uint32_t kMaxCollisionSpheres = 32;
// A cloth falls asleep after its particles stay slow for this long.
const float kSleepAfterSeconds = 1.0f;

// The stride leads from triangle to triangle, while the three corners lie packed at its start.
// With 32-bit indices and a stride of 12, corner 1 of triangle 2 is read at byte 2 * 12 + 4 = 28.
// Nothing is range-checked here; isValid does that before cooking.
uint32_t ReadIndex(const PxClothMeshDesc& desc, uint32_t triangle, int corner)
{
    // Widening to size_t before the multiplication keeps a large mesh's byte offset from wrapping
    // at 32 bits on 64-bit targets.
    const auto* base = static_cast<const uint8_t*>(desc.triangles.data) + size_t(triangle) * desc.triangles.stride;
    if (desc.flags & PxMeshFlag::e16_BIT_INDICES)
        return reinterpret_cast<const uint16_t*>(base)[corner];
    return reinterpret_cast<const uint32_t*>(base)[corner];
}

PxVec3 ReadPoint(const PxClothMeshDesc& desc, uint32_t i)
{
    return *reinterpret_cast<const PxVec3*>(static_cast<const uint8_t*>(desc.points.data) +
                                            size_t(i) * desc.points.stride);
}

float ReadInvMass(const PxClothMeshDesc& desc, uint32_t i)
{
    // Without a mass array each particle counts as free with weight 1, so the fabric gets no
    // pinned particles and therefore no tethers.
    if (desc.invMasses.data == nullptr)
        return 1.0f;
    return *reinterpret_cast<const float*>(static_cast<const uint8_t*>(desc.invMasses.data) +
                                           size_t(i) * desc.invMasses.stride);
}

PxVec3 Lerp(const PxVec3& a, const PxVec3& b, float t)
{
    return a + (b - a) * t;
}

// Normalized linear blend of two rotations. A quaternion and its negation describe the same
// rotation, so a is flipped when the dot product is negative; otherwise the blend would take the
// long way round and could pass near zero length, where normalizing breaks down.
PxQuat Nlerp(PxQuat a, const PxQuat& b, float t)
{
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        a = PxQuat(-a.x, -a.y, -a.z, -a.w);
    return PxQuat(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t)
        .getNormalized();
}

// Moves the point out of the sphere (inside-out when outside is false); true when it moved.
bool ProjectSphere(PxVec3& point, const PxVec3& centre, float radius, bool outside)
{
    const PxVec3 d = point - centre;
    const float length2 = d.magnitudeSquared();
    // A point exactly on the surface satisfies both modes and stays put.
    if (outside ? length2 >= radius * radius : length2 <= radius * radius)
        return false;
    const float length = std::sqrt(length2);
    if (length <= 0.0f)
    {
        if (!outside)
            return false;
        // A point at the very centre gives no direction to push along, so it goes straight up by
        // the radius.
        point = centre + PxVec3(0.0f, radius, 0.0f);
        return true;
    }
    // Scales the offset to the radius: with radius 2 and the centre at the origin, a point at (3,
    // 0, 0) is multiplied by 2/3 and lands on (2, 0, 0).
    point = centre + d * (radius / length);
    return true;
}
} // namespace

// The checks go from layout to content: pointers and strides must be accepted before the last loop
// reads indices through them. Quads are refused, so cooking deals with triangles alone. A mesh
// without triangles passes and yields a fabric with no distance constraints.
bool PxClothMeshDesc::isValid() const
{
    if (points.count == 0 || points.data == nullptr || points.stride < sizeof(PxVec3) || quads.count != 0)
        return false;
    // A 16-bit index reaches 65535 at most, so points beyond the first 65536 could not be named.
    if ((flags & PxMeshFlag::e16_BIT_INDICES) && points.count > 65536)
        return false;
    if (invMasses.data != nullptr && invMasses.stride < sizeof(float))
        return false;
    const uint32_t indexSize = (flags & PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    if (triangles.count != 0 && (triangles.data == nullptr || triangles.stride < 3 * indexSize))
        return false;
    // Cooking and solving use these indices directly as array subscripts, so a single index past
    // the last point rejects the whole mesh.
    for (uint32_t t = 0; t < triangles.count; ++t)
        for (int c = 0; c < 3; ++c)
            if (ReadIndex(*this, t, c) >= points.count)
                return false;
    return true;
}

uint32_t PxClothFabric::getNbConstraints(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? uint32_t(m_Phases[type].size()) : 0;
}

// Drops one reference and deletes the fabric with the last one. A cloth takes its reference in its
// constructor and gives it back in its destructor, so the fabric must not be deleted directly
// while a cloth uses it.
void PxClothFabric::release()
{
    if (--m_References == 0)
        delete this;
}

// Builds the fabric in three stages: collect unique edges with the vertices facing them, turn
// those into stretch and bending constraints, then tie free particles to pinned ones. The caller
// receives the fabric and returns it through release; an invalid description gives null and a
// reported error.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravity,
                                   bool useGeodesicTether)
{
    if (!desc.isValid())
    {
        physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                      "PxClothFabricCreate: mesh description is not valid");
        return nullptr;
    }
    auto* fabric = new PxClothFabric(physics);
    const uint32_t n = desc.points.count;
    fabric->m_ParticleCount = n;
    std::vector<PxVec3> points(n);
    std::vector<float> weights(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        points[i] = ReadPoint(desc, i);
        weights[i] = ReadInvMass(desc, i);
    }
    const float g = gravity.magnitude();
    // The direction merely sorts edges into vertical and horizontal, so zero gravity falls back to
    // -Y instead of dividing by zero.
    const PxVec3 down = g > 0.0f ? gravity * (1.0f / g) : PxVec3(0.0f, -1.0f, 0.0f);

    // Edges in the order the triangles give them, each once; the triangles on each side of an edge.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> opposite;
    // The map alone would order edges by vertex number. This list keeps the order of first
    // appearance, which matters because SolveDistance applies constraints one after another and
    // its result depends on their order.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        const uint32_t v[3] = {ReadIndex(desc, t, 0), ReadIndex(desc, t, 1), ReadIndex(desc, t, 2)};
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3];
            // A triangle that repeats a vertex has an edge of no extent; it is skipped and the
            // remaining edges still count.
            if (a == b)
                continue;
            // Sorting the two ends makes both triangles of a shared edge hit the same key,
            // although they usually walk it in opposite directions.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto [it, added] = opposite.try_emplace(key);
            if (added)
                edges.push_back(key);
            it->second.push_back(c);
        }
    }
    for (const auto& [a, b] : edges)
    {
        const PxVec3 d = points[b] - points[a];
        const float length = d.magnitude();
        // 0.7071 is the cosine of 45 degrees, so an edge within 45 degrees of gravity is vertical;
        // fabs makes its direction irrelevant. The edge (1, -2, 0) has length 2.236 and a downward
        // part of 2, more than 1.581, and is vertical. A zero-length edge ends up horizontal.
        const bool vertical = length > 0.0f && std::fabs(d.dot(down)) > length * 0.70710678f;
        fabric->m_Phases[vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL].push_back(
            {a, b, length});
        // Bending is a distance constraint between the vertices facing a shared edge. Triangles
        // (0,1,2) and (2,1,3) share edge 1-2, whose list is {0, 3}, so 0 and 3 are held at their
        // cooked distance. A border edge has one entry and adds nothing; three triangles on an
        // edge add up to two constraints. Equal neighbours in the list are skipped, since a
        // particle cannot be constrained to itself.
        const std::vector<uint32_t>& far = opposite[{a, b}];
        for (size_t i = 0; i + 1 < far.size(); ++i)
            if (far[i] != far[i + 1])
                fabric->m_Phases[PxClothFabricPhaseType::eBENDING].push_back(
                    {far[i], far[i + 1], (points[far[i + 1]] - points[far[i]]).magnitude()});
    }

    // Tethers: the nearest pinned particle of each free one, over the edges (Dijkstra from every
    // pinned particle at once) or straight.
    std::vector<uint32_t> pinned;
    for (uint32_t i = 0; i < n; ++i)
        if (weights[i] == 0.0f)
            pinned.push_back(i);
    if (!pinned.empty())
    {
        // Infinity and UINT32_MAX mean that no pinned particle has been found yet.
        std::vector<float> distance(n, INFINITY);
        std::vector<uint32_t> anchor(n, UINT32_MAX);
        // The two modes differ wherever the path bends: with a pin at (0,0), a corner at (3,0) and
        // an end at (3,4), the way over the edges is 3 + 4 = 7, the straight one 5. The shorter
        // value makes a tighter tether.
        if (useGeodesicTether)
        {
            std::vector<std::vector<std::pair<uint32_t, float>>> links(n);
            for (const auto& [a, b] : edges)
            {
                const float length = (points[b] - points[a]).magnitude();
                links[a].push_back({b, length});
                links[b].push_back({a, length});
            }
            using Entry = std::pair<float, uint32_t>;
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            // Starting from all pins at distance zero finds the nearest pin for the whole mesh in
            // one search, because the anchor travels along with the distance.
            for (uint32_t p : pinned)
            {
                distance[p] = 0.0f;
                anchor[p] = p;
                open.push({0.0f, p});
            }
            while (!open.empty())
            {
                const auto [d, i] = open.top();
                open.pop();
                // The queue cannot lower an existing entry, so an improved particle is pushed
                // again and its older, longer entry is discarded here.
                if (d > distance[i])
                    continue;
                for (const auto& [j, length] : links[i])
                    if (d + length < distance[j])
                    {
                        distance[j] = d + length;
                        anchor[j] = anchor[i];
                        open.push({distance[j], j});
                    }
            }
        }
        else
        {
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t p : pinned)
                {
                    const float d = (points[i] - points[p]).magnitude();
                    // The strict comparison keeps the pin with the lower index when two are
                    // equally near.
                    if (d < distance[i])
                    {
                        distance[i] = d;
                        anchor[i] = p;
                    }
                }
        }
        // Pinned particles need no tether. In the geodesic mode a free particle in a piece of mesh
        // without any pin still has no anchor and gets none either.
        for (uint32_t i = 0; i < n; ++i)
            if (weights[i] != 0.0f && anchor[i] != UINT32_MAX)
                fabric->m_Tethers.push_back({i, anchor[i], distance[i]});
    }
    return fabric;
}

// Gives each pair the same answer, solved contacts with discrete detection, without looking at the
// attributes or filter data.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes,
                                              PxFilterData, PxPairFlags& pairFlags, const void*, uint32_t)
{
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// Sets the flag that createCloth tests; until then createCloth reports an error and returns null.
void PxRegisterCloth(PxPhysics& physics)
{
    physics.m_ClothRegistered = true;
}

// The particle array must hold as many entries as the fabric has particles, since the count is
// taken from the fabric and not passed in. The entries are copied, so the caller may free the
// array afterwards. The new cloth belongs to no scene until addActor is called.
PxCloth* PxPhysics::createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                                uint32_t flags)
{
    if (!m_ClothRegistered || particles == nullptr || !globalPose.isFinite())
    {
        m_Foundation.error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                           "PxPhysics::createCloth: cloth is not registered, or no particles or pose");
        return nullptr;
    }
    return new PxCloth(*this, fabric, globalPose, particles, flags);
}

// Previous positions start equal to the current ones, which gives the cloth zero initial velocity.
// The reference taken here is what the destructor releases.
PxCloth::PxCloth(PxPhysics& physics, PxClothFabric& fabric, const PxTransform& pose, const PxClothParticle* particles,
                 uint32_t flags)
    : m_Physics(physics), m_Fabric(&fabric), m_Pose(pose), m_TargetPose(pose),
      m_Particles(particles, particles + fabric.getNbParticles()), m_ClothFlags(flags)
{
    ++fabric.m_References;
    m_Previous.resize(m_Particles.size());
    for (size_t i = 0; i < m_Particles.size(); ++i)
        m_Previous[i] = m_Particles[i].pos;
    m_LockData.m_Cloth = this;
}

PxCloth::~PxCloth()
{
    m_Fabric->release();
}

void PxCloth::release()
{
    // The scene keeps a plain pointer, so the cloth has to leave its list before being deleted, or
    // the next StepCloths would follow a dangling pointer.
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    delete this;
}

// Hands out copies, not the live arrays, so edits have no effect until unlock. One lock can be
// held at a time and a second request returns null. The returned object is a member of the cloth:
// the caller must not delete it, and ends the lock by calling unlock on it.
PxClothParticleData* PxCloth::lockParticleData(uint32_t flags)
{
    if (m_IsLocked)
        return nullptr;
    m_IsLocked = true;
    m_LockedForWrite = (flags & PxDataAccessFlag::eWRITABLE) != 0;
    m_Locked = m_Particles;
    m_LockedPrevious.resize(m_Particles.size());
    // Previous weights are filled in from the current particles, as m_Previous holds positions
    // only.
    for (size_t i = 0; i < m_Particles.size(); ++i)
        m_LockedPrevious[i] = PxClothParticle(m_Previous[i], m_Particles[i].invWeight);
    m_LockData.particles = m_Locked.data();
    m_LockData.previousParticles = m_LockedPrevious.data();
    return &m_LockData;
}

void PxClothParticleData::unlock()
{
    PxCloth& cloth = *m_Cloth;
    // A repeated unlock does nothing, so the copies are not written back twice.
    if (!cloth.m_IsLocked)
        return;
    // Changes made under a lock without eWRITABLE are dropped. With it the whole copy is written
    // back, replacing any motion the cloth made in the meantime.
    if (cloth.m_LockedForWrite)
        cloth.setParticles(cloth.m_Locked.data(), cloth.m_LockedPrevious.data());
    cloth.m_IsLocked = false;
    particles = previousParticles = nullptr;
}

// Both arrays must cover all particles. An entry whose current position is not finite is skipped
// and that particle keeps its old state, so one bad value cannot spread through the constraints.
void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    if (current == nullptr)
        return;
    const size_t n = m_Particles.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (!current[i].pos.isFinite())
            continue;
        m_Particles[i] = current[i];
        // A missing or non-finite previous position is replaced by the current one, which puts
        // that particle at rest.
        m_Previous[i] = previous != nullptr && previous[i].pos.isFinite() ? previous[i].pos : current[i].pos;
    }
    wakeUp();
}

// Teleports the cloth: pose and target become equal, so the next step sees no pose change and
// inertia adds no motion. The particles live in the cloth frame and are carried along unchanged.
void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!pose.isFinite())
        return;
    m_Pose = m_TargetPose = PxTransform(pose.p, pose.q.getNormalized());
    wakeUp();
}

// Unlike setGlobalPose this leaves m_Pose alone; the next Step travels from there to the target
// across its substeps, which lets inertia act. Setting the same pose again does not wake the
// cloth, so it can be called each frame without keeping the cloth awake.
void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!pose.isFinite())
        return;
    m_TargetPose = PxTransform(pose.p, pose.q.getNormalized());
    const PxVec3 moved = m_TargetPose.p - m_Pose.p;
    const PxQuat& a = m_TargetPose.q;
    const PxQuat& b = m_Pose.q;
    if (moved.magnitudeSquared() > 0.0f || a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w)
        wakeUp();
}

// Jumps to the target pose and stops the particles by making both positions equal.
void PxCloth::clearInterpolation()
{
    m_Pose = m_TargetPose;
    for (size_t i = 0; i < m_Particles.size(); ++i)
        m_Previous[i] = m_Particles[i].pos;
}

// Expects one constraint per particle, copied; null removes the whole set.
void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
        m_Motion.clear();
    else
        m_Motion.assign(constraints, constraints + m_Particles.size());
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* out) const
{
    if (out == nullptr || m_Motion.empty())
        return false;
    std::copy(m_Motion.begin(), m_Motion.end(), out);
    return true;
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Particles.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count)
{
    if (count > kMaxCollisionSpheres || (count != 0 && spheres == nullptr))
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxCloth::setCollisionSpheres: more than 32 spheres");
        // After the error the call still goes on with what is usable: the first 32 spheres of a
        // longer list, or none when the pointer is null.
        count = std::min(count, spheres != nullptr ? kMaxCollisionSpheres : 0u);
    }
    m_Spheres.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (spheres[i].pos.isFinite() && std::isfinite(spheres[i].radius))
            m_Spheres.push_back(spheres[i]);
        else
            m_Spheres.push_back({PxVec3(), 0.0f});
    // Capsules past the new count name spheres that are gone.
    m_Capsules.erase(std::remove_if(m_Capsules.begin(), m_Capsules.end(),
                                    [count](const auto& c) { return c.first >= count || c.second >= count; }),
                     m_Capsules.end());
}

// Both indices refer to the current sphere list, so the spheres have to be set first. Using the
// same sphere twice is refused.
bool PxCloth::addCollisionCapsule(uint32_t first, uint32_t second)
{
    const uint32_t count = uint32_t(m_Spheres.size());
    if (first >= count || second >= count || first == second)
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxCloth::addCollisionCapsule: sphere index out of range");
        return false;
    }
    m_Capsules.push_back({first, second});
    return true;
}

// Later capsules move down by one, so indices held by the caller past this one change.
void PxCloth::removeCollisionCapsule(uint32_t index)
{
    if (index < m_Capsules.size())
        m_Capsules.erase(m_Capsules.begin() + index);
}

uint32_t PxCloth::getCollisionSpheres(PxClothCollisionSphere* spheres, uint32_t count) const
{
    const uint32_t n = std::min(count, uint32_t(m_Spheres.size()));
    std::copy(m_Spheres.begin(), m_Spheres.begin() + n, spheres);
    return n;
}

// The capacity is counted in capsules, and the output needs room for two indices for each of them.
uint32_t PxCloth::getCollisionCapsules(uint32_t* indices, uint32_t capsuleCount) const
{
    const uint32_t n = std::min(capsuleCount, uint32_t(m_Capsules.size()));
    for (uint32_t i = 0; i < n; ++i)
    {
        indices[2 * i] = m_Capsules[i].first;
        indices[2 * i + 1] = m_Capsules[i].second;
    }
    return n;
}

// Each virtual particle is four numbers: three particle indices and the row of weights that blends
// them, so many can share a row. An out-of-range group is dropped by itself, which can leave fewer
// virtual particles than were passed.
void PxCloth::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const PxVec3* weights)
{
    m_VirtualIndices.clear();
    m_VirtualWeights.assign(weights, weights != nullptr ? weights + weightCount : weights);
    if (indices == nullptr)
        return;
    const uint32_t n = getNbParticles();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t* v = indices + size_t(i) * 4;
        if (v[0] < n && v[1] < n && v[2] < n && v[3] < weightCount)
            m_VirtualIndices.insert(m_VirtualIndices.end(), v, v + 4);
    }
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT)
        m_Stretch[type] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? m_Stretch[type] : PxClothStretchConfig();
}

void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~uint32_t(flag));
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_ClothFlags = value ? (m_ClothFlags | flag) : (m_ClothFlags & ~uint32_t(flag));
}

void PxCloth::setDampingCoefficient(const PxVec3& d)
{
    if (d.isFinite())
        m_Damping = PxVec3(std::clamp(d.x, 0.0f, 1.0f), std::clamp(d.y, 0.0f, 1.0f), std::clamp(d.z, 0.0f, 1.0f));
}

void PxCloth::setInertiaScale(float scale)
{
    if (std::isfinite(scale))
        m_InertiaScale = scale;
}

void PxCloth::setFrictionCoefficient(float friction)
{
    if (std::isfinite(friction))
        m_Friction = std::clamp(friction, 0.0f, 1.0f);
}

void PxCloth::setCollisionMassScale(float scale)
{
    if (std::isfinite(scale) && scale >= 0.0f)
        m_CollisionMassScale = scale;
}

void PxCloth::setSolverFrequency(float frequency)
{
    if (std::isfinite(frequency) && frequency >= 1.0f)
        m_Frequency = frequency;
}

void PxCloth::setSleepLinearVelocity(float velocity)
{
    if (std::isfinite(velocity) && velocity >= 0.0f)
        m_SleepVelocity = velocity;
}

// The acceleration is in the cloth's own frame, as Substep adds it to gravity already rotated
// there. Only a real change wakes the cloth, so repeating the same value lets it fall asleep.
void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    if (!acceleration.isFinite())
        return;
    if (acceleration.x != m_ExternalAcceleration.x || acceleration.y != m_ExternalAcceleration.y ||
        acceleration.z != m_ExternalAcceleration.z)
        wakeUp();
    m_ExternalAcceleration = acceleration;
}

// The quiet counter must be cleared too; otherwise a cloth woken after a long rest would fall
// asleep again on its first slow substep.
void PxCloth::wakeUp()
{
    m_Sleeping = false;
    m_QuietSubsteps = 0;
}

// Inflation scales the box about its centre, 1 being the tight fit. An extent from 2 to 4 with
// inflation 1.5 has centre 3 and half size 1.5, giving 1.5 to 4.5. A cloth without particles
// yields a point at its pose.
PxBounds3 PxCloth::getWorldBounds(float inflation) const
{
    PxBounds3 box;
    if (m_Particles.empty())
    {
        box.minimum = box.maximum = m_Pose.p;
        return box;
    }
    box.minimum = PxVec3(INFINITY, INFINITY, INFINITY);
    box.maximum = PxVec3(-INFINITY, -INFINITY, -INFINITY);
    for (const PxClothParticle& p : m_Particles)
    {
        const PxVec3 w = m_Pose.transform(p.pos);
        for (int a = 0; a < 3; ++a)
        {
            box.minimum[a] = std::min(box.minimum[a], w[a]);
            box.maximum[a] = std::max(box.maximum[a], w[a]);
        }
    }
    const PxVec3 centre = (box.minimum + box.maximum) * 0.5f;
    const PxVec3 half = (box.maximum - box.minimum) * (0.5f * inflation);
    box.minimum = centre - half;
    box.maximum = centre + half;
    return box;
}

void PxCloth::Step(float dt, const PxVec3& sceneGravity)
{
    // A cloth that is not simulated still follows its target pose rigidly. Writing the test as
    // !(dt > 0) turns away NaN as well as zero and negative times.
    if (m_Sleeping || (m_ActorFlags & PxActorFlag::eDISABLE_SIMULATION) || !(dt > 0.0f))
    {
        m_Pose = m_TargetPose;
        return;
    }
    // The frequency is in substeps per second: 1/60 s at 300 gives 5. The cap applies before
    // rounding so the conversion stays in range, and a very short frame still gets one substep.
    const uint32_t substeps = std::max(1u, uint32_t(std::lround(std::min(dt * m_Frequency, 10000.0f))));
    const float h = dt / float(substeps);
    const PxTransform start = m_Pose;
    const PxVec3 gravity = (m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) ? PxVec3() : sceneGravity;
    for (uint32_t s = 0; s < substeps && !m_Sleeping; ++s)
    {
        const float t0 = float(s) / float(substeps), t1 = float(s + 1) / float(substeps);
        // Both ends are interpolated from the frame's start pose, so rounding does not build up
        // over the substeps and one substep ends where the next begins.
        const PxTransform from(Lerp(start.p, m_TargetPose.p, t0), Nlerp(start.q, m_TargetPose.q, t0));
        const PxTransform to(Lerp(start.p, m_TargetPose.p, t1), Nlerp(start.q, m_TargetPose.q, t1));
        Substep(h, from, to, gravity);
    }
    // Lands exactly on the target. If the cloth fell asleep partway, the rest of the pose change
    // carries it rigidly.
    m_Pose = m_TargetPose;
}

void PxCloth::Substep(float h, const PxTransform& from, const PxTransform& to, const PxVec3& gravity)
{
    // The frame's move, undone in the cloth frame as far as inertia keeps the world motion.
    const PxTransform delta = to.getInverse() * from;
    const bool moved = delta.p.magnitudeSquared() > 0.0f || delta.q.w < 1.0f;
    const PxVec3 a = to.q.rotateInv(gravity) + m_ExternalAcceleration;
    PxVec3 keep;
    // Damping is stated per 1/60 s and converted to the substep length, so it does not depend on
    // the solver frequency. Damping 0.2 at 300 substeps per second keeps 0.8^0.2 = 0.956 each
    // time, and five of those give 0.8 again.
    for (int axis = 0; axis < 3; ++axis)
        keep[axis] = std::pow(1.0f - std::min(m_Damping[axis], 0.999f), h * 60.0f);
    float fastest2 = 0.0f;
    const size_t n = m_Particles.size();
    for (size_t i = 0; i < n; ++i)
    {
        PxClothParticle& p = m_Particles[i];
        PxVec3& previous = m_Previous[i];
        if (moved && m_InertiaScale != 0.0f)
        {
            // Inertia scale 1 leaves the particle in its world place while the frame moves on; 0
            // lets it ride with the pose. The previous position gets the same treatment, or the
            // change of frame would itself count as velocity.
            p.pos = Lerp(p.pos, delta.transform(p.pos), m_InertiaScale);
            previous = Lerp(previous, delta.transform(previous), m_InertiaScale);
        }
        // Zero inverse weight means pinned: gravity and velocity are not applied, and equal
        // positions keep the particle at zero velocity.
        if (p.invWeight == 0.0f)
        {
            previous = p.pos;
            continue;
        }
        const PxVec3 v = p.pos - previous;
        // Verlet step: position plus the damped last move plus a * h^2. The solvers below change
        // the position but not the previous one, so their corrections feed into the next substep's
        // velocity.
        const PxVec3 next = p.pos + PxVec3(v.x * keep.x, v.y * keep.y, v.z * keep.z) + a * (h * h);
        previous = p.pos;
        p.pos = next;
    }
    static const PxClothFabricPhaseType::Enum kPhases[] = {
        PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL, PxClothFabricPhaseType::eBENDING};
    // One pass per substep, so a higher solver frequency also means a stiffer cloth. Later solvers
    // can undo part of earlier ones, which is why the order counts: collision comes last and has
    // the final word over stretch and tethers.
    for (PxClothFabricPhaseType::Enum phase : kPhases)
        SolveDistance(m_Fabric->m_Phases[phase], m_Stretch[phase].stiffness);
    SolveTethers();
    SolveMotionAndSeparation();
    Collide();
    if (!m_VirtualIndices.empty())
        CollideVirtual();
    for (size_t i = 0; i < n; ++i)
        if (m_Particles[i].invWeight != 0.0f)
            fastest2 = std::max(fastest2, (m_Particles[i].pos - m_Previous[i]).magnitudeSquared());
    // Speed is measured in the cloth frame after all corrections, so a hanging cloth held by its
    // constraints counts as still. At 300 substeps per second about 300 quiet ones in a row are
    // needed, and one fast particle restarts the count. A sleep velocity of 0 prevents sleep,
    // since no speed is below it.
    const float fastest = std::sqrt(fastest2) / h;
    if (fastest < m_SleepVelocity)
    {
        if (float(++m_QuietSubsteps) * h >= kSleepAfterSeconds)
            m_Sleeping = true;
    }
    else
        m_QuietSubsteps = 0;
}

// Moves both ends along their connecting line in proportion to inverse weight. With rest length 1,
// actual length 1.5, equal weights and stiffness 1, each end moves 0.25; if one is pinned, the
// other moves the full 0.5. Results are written in place, so later constraints see them.
void PxCloth::SolveDistance(const std::vector<PxClothFabric::Constraint>& constraints, float stiffness)
{
    if (!(stiffness > 0.0f))
        return;
    stiffness = std::min(stiffness, 1.0f);
    for (const PxClothFabric::Constraint& c : constraints)
    {
        PxClothParticle& a = m_Particles[c.a];
        PxClothParticle& b = m_Particles[c.b];
        const float w = a.invWeight + b.invWeight;
        // Two pinned ends cannot move, and the division by w below would fail.
        if (w == 0.0f)
            continue;
        const PxVec3 d = b.pos - a.pos;
        const float length = d.magnitude();
        // Coinciding ends have no direction to be pushed apart along.
        if (length <= 1e-12f)
            continue;
        const PxVec3 correction = d * ((length - c.restLength) / length * stiffness / w);
        a.pos += correction * a.invWeight;
        b.pos += correction * -b.invWeight;
    }
}

// Tethers act one way: they pull a particle back when it strays too far from its anchor and leave
// it alone when slack. With length 2, stretch limit 1.1 and stiffness 0.5, a particle 2.5 away
// exceeds the limit 2.2 by 0.3 and is pulled in by 0.15.
void PxCloth::SolveTethers()
{
    if (!(m_Tether.stiffness > 0.0f))
        return;
    const float stiffness = std::min(m_Tether.stiffness, 1.0f);
    for (const PxClothFabric::Tether& t : m_Fabric->m_Tethers)
    {
        PxClothParticle& p = m_Particles[t.particle];
        // The tethers were cooked from the mesh's weights, but the cloth's particles carry their
        // own, which can change later. A tether rests while its anchor is free, because just one
        // end is moved here.
        if (p.invWeight == 0.0f || m_Particles[t.anchor].invWeight != 0.0f)
            continue;
        const PxVec3 d = p.pos - m_Particles[t.anchor].pos;
        const float length = d.magnitude();
        const float limit = t.length * m_Tether.stretchLimit;
        if (length > limit && length > 0.0f)
            p.pos += d * (-(length - limit) / length * stiffness);
    }
}

void PxCloth::SolveMotionAndSeparation()
{
    const size_t n = m_Particles.size();
    if (!m_Motion.empty())
        for (size_t i = 0; i < n; ++i)
        {
            const PxClothParticleMotionConstraint& c = m_Motion[i];
            // A radius from 3.4e38 up, just below the largest float, leaves the particle
            // unlimited; the negated comparison also catches NaN.
            if (!c.pos.isFinite() || !(c.radius < 3.4e38f))
                continue;
            // With no radius the particle is placed exactly on the position. Weight is not tested
            // in this loop, so a motion constraint moves pinned particles too, unlike the
            // separation loop below.
            if (c.radius <= 0.0f)
                m_Particles[i].pos = c.pos;
            else
                ProjectSphere(m_Particles[i].pos, c.pos, c.radius, false);
        }
    if (!m_Separation.empty())
        for (size_t i = 0; i < n; ++i)
        {
            const PxClothParticleSeparationConstraint& c = m_Separation[i];
            if (m_Particles[i].invWeight != 0.0f && c.pos.isFinite() && c.radius > 0.0f && c.radius < 3.4e38f)
                ProjectSphere(m_Particles[i].pos, c.pos, c.radius, true);
        }
}

// The deepest collider containing the point: where to move it, and how far.
bool PxCloth::PushOut(PxVec3& point, PxVec3& normal, float& depth) const
{
    // Solves one collider per call, the one with the deepest overlap; on a tie the earlier one
    // stays. When the result is false, point and normal are left untouched.
    depth = 0.0f;
    PxVec3 best = point;
    const auto consider = [&](const PxVec3& centre, float radius)
    {
        const PxVec3 d = point - centre;
        const float length = d.magnitude();
        // The comparison with depth makes later colliders replace the best one only when the point
        // lies deeper in them. Testing !(radius > 0) passes over the placeholders of
        // setCollisionSpheres.
        if (!(radius > 0.0f) || length >= radius || radius - length <= depth)
            return;
        depth = radius - length;
        normal = length > 0.0f ? d * (1.0f / length) : PxVec3(0.0f, 1.0f, 0.0f);
        best = centre + normal * radius;
    };
    const size_t sphereCount = m_Spheres.size();
    for (size_t s = 0; s < sphereCount; ++s)
        consider(m_Spheres[s].pos, m_Spheres[s].radius);
    for (const auto& [i, j] : m_Capsules)
    {
        const PxClothCollisionSphere& a = m_Spheres[i];
        const PxClothCollisionSphere& b = m_Spheres[j];
        const PxVec3 axis = b.pos - a.pos;
        const float length2 = axis.magnitudeSquared();
        // Closest point on the capsule's axis, clamped to its ends; spheres with the same centre
        // give t = 0. The radius is blended with the same t, so the capsule tapers: radii 1 and 3
        // at t = 0.25 give 1.5.
        const float t = length2 > 0.0f ? std::clamp((point - a.pos).dot(axis) / length2, 0.0f, 1.0f) : 0.0f;
        consider(a.pos + axis * t, a.radius + (b.radius - a.radius) * t);
    }
    if (depth <= 0.0f)
        return false;
    point = best;
    return true;
}

void PxCloth::Collide()
{
    // Capsules are built on spheres, so without spheres there is nothing to hit.
    if (m_Spheres.empty())
        return;
    const bool swept = (m_ClothFlags & PxClothFlag::eSWEPT_CONTACT) != 0;
    const size_t n = m_Particles.size();
    for (size_t i = 0; i < n; ++i)
    {
        PxClothParticle& p = m_Particles[i];
        if (p.invWeight == 0.0f)
            continue;
        PxVec3 normal;
        float depth;
        bool hit = PushOut(p.pos, normal, depth);
        // The path is examined only if the particle ends outside all colliders. This sweep covers
        // spheres; capsules are tested at the end position alone.
        if (!hit && swept)
        {
            // A fast particle that crossed a sphere within the substep stops on its near side.
            const PxVec3 path = p.pos - m_Previous[i];
            const float length2 = path.magnitudeSquared();
            for (size_t s = 0; s < m_Spheres.size() && length2 > 0.0f; ++s)
            {
                const PxClothCollisionSphere& sphere = m_Spheres[s];
                // Finds the point of the path nearest the centre. From (-5,0,0) to (5,0,0) past a
                // radius 1 sphere at the origin, t is 0.5 and the path runs through the centre;
                // the particle is set back to (-1,0,0), on the side it came from.
                const float t = std::clamp((sphere.pos - m_Previous[i]).dot(path) / length2, 0.0f, 1.0f);
                PxVec3 closest = m_Previous[i] + path * t;
                if ((closest - sphere.pos).magnitudeSquared() < sphere.radius * sphere.radius)
                {
                    normal = m_Previous[i] - sphere.pos;
                    const float l = normal.magnitude();
                    normal = l > 0.0f ? normal * (1.0f / l) : PxVec3(0.0f, 1.0f, 0.0f);
                    p.pos = sphere.pos + normal * sphere.radius;
                    hit = true;
                    break;
                }
            }
        }
        if (!hit || m_Friction <= 0.0f)
            continue;
        // Friction takes away that share of the move along the surface.
        const PxVec3 move = p.pos - m_Previous[i];
        // Removing the part along the normal leaves the sliding motion. A move of (0.3, -0.1, 0)
        // on a surface facing up slides by 0.3, and friction 0.5 takes back 0.15. The previous
        // position stays, so the next velocity shrinks as well.
        const PxVec3 tangent = move - normal * move.dot(normal);
        p.pos += tangent * -m_Friction;
    }
}

// Tests blended points inside triangles, so a collider can be caught between the particles. It
// runs after Collide, on corners that have already been pushed out themselves.
void PxCloth::CollideVirtual()
{
    if (m_Spheres.empty())
        return;
    for (size_t v = 0; v + 3 < m_VirtualIndices.size(); v += 4)
    {
        const uint32_t* index = &m_VirtualIndices[v];
        const PxVec3& w = m_VirtualWeights[index[3]];
        PxClothParticle* corner[3] = {&m_Particles[index[0]], &m_Particles[index[1]], &m_Particles[index[2]]};
        PxVec3 point = corner[0]->pos * w.x + corner[1]->pos * w.y + corner[2]->pos * w.z;
        PxVec3 normal;
        float depth;
        const PxVec3 before = point;
        if (!PushOut(point, normal, depth))
            continue;
        // The corners share the correction by weight, so the weighted point reaches the surface.
        const float sum =
            w.x * w.x * corner[0]->invWeight + w.y * w.y * corner[1]->invWeight + w.z * w.z * corner[2]->invWeight;
        // Happens when the corners that carry weight are pinned; none could take up the
        // correction.
        if (sum <= 0.0f)
            continue;
        // Dividing by the sum makes the blended point move by exactly the wanted amount. With
        // three weights of 1/3 and inverse weights of 1 the sum is 1/3, the correction is tripled,
        // and each corner moves 3 * 1/3 = 1 times the push.
        const PxVec3 correction = (point - before) * (1.0f / sum);
        for (int k = 0; k < 3; ++k)
        {
            corner[k]->pos += correction * (w[k] * corner[k]->invWeight);
            // Friction on each corner by its share of the contact.
            const PxVec3 move = corner[k]->pos - m_Previous[index[k]];
            const PxVec3 tangent = move - normal * move.dot(normal);
            // A corner with a third of the weight or more gets full friction; one with 0.1 gets 30
            // percent of it.
            corner[k]->pos += tangent * -(m_Friction * std::min(1.0f, 3.0f * w[k]));
        }
    }
}

// The scene stores a pointer and does not copy the cloth. A cloth can be in one scene at a time,
// and a simulating scene refuses, as growing m_Cloths would invalidate a loop walking over it.
bool PxScene::addActor(PxCloth& cloth)
{
    if (cloth.m_Scene != nullptr || m_Simulating)
    {
        m_Physics.getFoundation().error(
            PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
            "PxScene::addActor: cloth already belongs to a scene, or the scene is simulating");
        return false;
    }
    cloth.m_Scene = this;
    m_Cloths.push_back(&cloth);
    return true;
}

// A cloth of another scene, or of none, is ignored. The remaining cloths keep their order, but
// those behind it move down one place in getActors.
void PxScene::removeActor(PxCloth& cloth)
{
    if (cloth.m_Scene != this)
        return;
    m_Cloths.erase(std::remove(m_Cloths.begin(), m_Cloths.end(), &cloth), m_Cloths.end());
    cloth.m_Scene = nullptr;
}

// Copies out a window of the list and returns how many were written. With 5 cloths, start 2 and
// size 2 deliver numbers 2 and 3; a start past the end returns 0, which lets a caller page until
// nothing comes back.
uint32_t PxScene::getActors(uint16_t types, PxCloth** buffer, uint32_t size, uint32_t start) const
{
    if ((types & PxActorTypeFlag::eCLOTH) == 0 || buffer == nullptr)
        return 0;
    uint32_t written = 0;
    for (size_t i = start; i < m_Cloths.size() && written < size; ++i)
        buffer[written++] = m_Cloths[i];
    return written;
}

// Passes the scene's gravity in world space; Step drops it for cloths with gravity disabled and
// Substep rotates it into the cloth frame.
void PxScene::StepCloths(float dt)
{
    for (PxCloth* cloth : m_Cloths)
        cloth->Step(dt, m_Gravity);
}
} // namespace physx
