/*
 * Simulates a skinned mesh as PhysX cloth. Create welds the mesh into particles, builds a fabric
 * and an actor and replays the stored settings through ApplyConfiguration. SetUpSkinnedBuffers
 * then takes the renderer's skinned vertices as targets and constraints, and
 * ReadBackSkinnedBuffers writes the simulated, possibly faded, result into the same streams.
 * LateUpdate feeds accelerations, advances the fade and carries out wake requests.
 * m_VertexToParticle links mesh vertices to welded particles in both buffer passes, and colliders
 * are handed over as spheres, with capsules naming two of them by index.
 */
#include "Runtime/Physics/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/PhysX/PxCloth.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::Cloth, "Cloth", "Tavlo", 183, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::Cloth)

namespace
{
// The largest float marks a distance as unlimited. SetUpSkinnedBuffers compares against it before
// scaling, since scaling such a value could overflow.
const float kUnconstrained = 3.4028235e38f;
const char* const kAtLeastZero = "value must be greater than or equal to 0";
const char* const kAboveZero = "value must be greater than 0";
const char* const kAtMostOne = "value must be smaller than or equal to 1";
const char* const kAtLeastOne = "value must be greater than or equal to 1";

// Held while an actor and its fabric are released; GetClothMutex gives other code the same lock.
Mutex s_ClothMutex;
// xorshift128, seed 1 (each next word = previous x 1812433253 + 1).
uint32_t s_ClothRand[4] = {1u, 0x6C078966u, 0x714ACB3Fu, 0xDBFFE6DCu};

// The state is shared by every Cloth, so the numbers one instance draws depend on how often the
// others drew before it.
uint32_t NextClothRandom()
{
    uint32_t* s = s_ClothRand;
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// A PhysX pose has no scale, so the root's scale is left out here and multiplied into the particle
// positions in Create.
physx::PxTransform RootPose(const Transform& root)
{
    Vector3f p;
    Quaternionf q;
    root.GetPositionAndRotation(p, q);
    return physx::PxTransform(ToPx(p), physx::PxQuat(q.x, q.y, q.z, q.w));
}

AABB BoundsOf(const physx::PxCloth& actor)
{
    // The factor 1 leaves the box at its exact size. AABB takes centre and half size: a span from
    // 0 to 4 becomes centre 2, extent 2.
    const physx::PxBounds3 b = actor.getWorldBounds(1.0f);
    return AABB(FromPx((b.minimum + b.maximum) * 0.5f), FromPx((b.maximum - b.minimum) * 0.5f));
}

// The range tests of the setters: the bound is stored and the message logged; NaN is refused
// with the test's first message and leaves the stored value.
bool ClampLogged(float& stored, float value, float low, float high, const char* lowMessage, bool lowStrict)
{
    // Tested first because both range comparisons are false for NaN, which would then be stored.
    if (std::isnan(value))
    {
        ErrorString(lowMessage);
        return false;
    }
    if (lowStrict ? value <= low : value < low)
    {
        ErrorString(lowMessage);
        value = low;
    }
    else if (value > high)
    {
        // The message can be fixed because the callers pass either 1 or infinity as the upper
        // bound.
        ErrorString(kAtMostOne);
        value = high;
    }
    stored = value;
    // A clamped value also counts as accepted, since the caller still has to pass the stored bound
    // on to the actor.
    return true;
}

// Positions and normals are read with the same byte stride: with a stride of 24, element 3 starts
// 72 bytes after the base.
const Vector3f& StrideAt(const void* base, size_t stride, size_t i)
{
    return *reinterpret_cast<const Vector3f*>(static_cast<const uint8_t*>(base) + i * stride);
}

void WriteAt(void* base, size_t stride, size_t i, const Vector3f& v)
{
    memcpy(static_cast<uint8_t*>(base) + i * stride, &v, sizeof(Vector3f));
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

namespace Tavlo
{
Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Coefficients(kMemDynamicArray), m_VertexToParticle(kMemVertexData),
      m_ClothTriangles(kMemVertexData), m_ClothVertices(kMemVertexData), m_ClothNormals(kMemVertexData),
      m_SphereColliderIDs(kMemDynamicArray), m_LiveColliderIDs(kMemDynamicArray), m_CollisionSpheres(kMemDynamicArray),
      m_ClothBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_LateUpdateNode(this)
{
    Reset();
}

Cloth::~Cloth()
{
    ThreadedCleanup();
    m_LateUpdateNode.RemoveFromList();
}

void Cloth::MainThreadCleanup()
{
    ThreadedCleanup();
    Behaviour::MainThreadCleanup();
}

// Called by both MainThreadCleanup and the destructor; the renderer ID and the actor pointer are
// zeroed on the first run, so a second one finds nothing to release. The renderer is looked up by
// its stored ID instead of through the game object, and its link is cleared only if it still names
// this cloth.
void Cloth::ThreadedCleanup()
{
    Object* linked = m_LinkedRendererID != 0 ? Object::IDToPointer(m_LinkedRendererID) : nullptr;
    if (auto* renderer = dynamic_pptr_cast<SkinnedMeshRenderer>(linked))
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    m_LinkedRendererID = 0;
    s_ClothMutex.Lock();
    if (m_ClothActor != nullptr)
    {
        // The fabric has to be fetched while the actor still exists. It goes after the actor,
        // which uses it.
        physx::PxClothFabric* fabric = m_ClothActor->getFabric();
        m_ClothActor->release();
        fabric->release();
        m_ClothActor = nullptr;
    }
    s_ClothMutex.Unlock();
}

Mutex& Cloth::GetClothMutex()
{
    return s_ClothMutex;
}

uint32_t* Cloth::GetRandomState()
{
    return s_ClothRand;
}

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", TransferMetaFlags(0x800000));
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", TransferMetaFlags(1));
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}

// Restores the simulation settings only; the constraint coefficients and the collider lists keep
// their contents.
void Cloth::Reset()
{
    Behaviour::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0, 0, 0);
    m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
}

// A stored NaN takes the field's default (the range tests would let it through).
void Cloth::ScrubFields()
{
    const auto scrub = [](float& v, float fallback)
    {
        if (std::isnan(v))
            v = fallback;
    };
    // Accelerations lose infinities as well as NaN, the same rule Finite enforces in their
    // setters.
    const auto scrub3 = [](Vector3f& v)
    {
        for (float* c : {&v.x, &v.y, &v.z})
            if (!std::isfinite(*c))
                *c = 0.0f;
    };
    scrub(m_StretchingStiffness, 1.0f);
    scrub(m_BendingStiffness, 0.0f);
    scrub(m_Damping, 0.0f);
    scrub3(m_ExternalAcceleration);
    scrub3(m_RandomAcceleration);
    scrub(m_WorldVelocityScale, 0.5f);
    scrub(m_WorldAccelerationScale, 1.0f);
    scrub(m_Friction, 0.5f);
    scrub(m_CollisionMassScale, 0.0f);
    scrub(m_SolverFrequency, 120.0f);
    scrub(m_SleepThreshold, 0.1f);
    for (ClothConstrainCoefficients& c : m_Coefficients)
    {
        scrub(c.maxDistance, kUnconstrained);
        scrub(c.collisionSphereDistance, kUnconstrained);
    }
}

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Has to run before ApplyConfiguration, which passes each field to its own setter: a refused
    // NaN would simply stay in the field.
    ScrubFields();
    ApplyConfiguration();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive() && GetEnabled())
    {
        if (m_ClothActor == nullptr)
            Create();
        else
            m_WakeRequested = true;
    }
    else
        Cleanup();
    // The suspension count starts over from the enabled state. A disabled cloth counts as one
    // suspension, the same one that SetEnabled later adds or removes.
    m_SuspendCount = GetEnabled() ? 0 : 1;
    ApplySuspension();
}

void Cloth::Deactivate(DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
}

void Cloth::AddToManager()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, -1);
    // The next SetUpSkinnedBuffers puts the particles on the skinned pose, so the cloth does not
    // resume from where it was when it left the manager.
    m_ResetParticles = true;
}

void Cloth::RemoveFromManager()
{
    // Without a manager the node is unlinked directly, so it does not stay in a list after this
    // object is gone.
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
    else
        m_LateUpdateNode.RemoveFromList();
}

void Cloth::SetEnabled(bool enabled)
{
    // Besides saving work, this keeps the suspension count balanced: a repeated disable would add
    // a second suspension that one enable could not remove.
    if (GetEnabled() == enabled)
        return;
    Behaviour::SetEnabled(enabled);
    m_SuspendCount += enabled ? -1 : 1;
    ApplySuspension();
    if (enabled)
    {
        // The cloth fades in from the skinned pose over 0.1 seconds, which hides the particle
        // reset; at 0.02 seconds a frame that takes five frames.
        m_CurrentFade = 0.0f;
        m_TargetFade = 1.0f;
        m_FadeTime = 0.1f;
        m_ResetParticles = true;
        // Does nothing when the actor survived the disabling, since Create returns early if there
        // is one.
        Create();
    }
}

// Calls nest and must be paired: after two suspensions, the first resume leaves the cloth asleep.
void Cloth::SetSuspended(bool suspended)
{
    m_SuspendCount += suspended ? 1 : -1;
    ApplySuspension();
}

void Cloth::ApplySuspension()
{
    if (m_ClothActor == nullptr)
        return;
    // The flag is set only when the actor was awake, so lifting the suspension does not wake a
    // cloth that had already come to rest by itself.
    if (m_SuspendCount != 0 && !m_ClothActor->isSleeping())
    {
        m_SleepingBySuspend = true;
        m_ClothActor->putToSleep();
    }
    else if (m_SuspendCount == 0 && m_SleepingBySuspend)
    {
        m_SleepingBySuspend = false;
        m_ClothActor->wakeUp();
    }
}

void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    // Must come before the fade settings, because SetEnabled writes its own target and 0.1 second
    // fade time. Fading out does not disable the component; it only blends the result back to the
    // skinned pose.
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_TargetFade = enabled ? 1.0f : 0.0f;
    // A fade time of 0 makes LateUpdate jump straight to the target.
    m_FadeTime = std::isfinite(interpolationTime) ? interpolationTime : 0.0f;
}

void Cloth::Cleanup()
{
    if (m_ClothActor != nullptr)
    {
        s_ClothMutex.Lock();
        physx::PxClothFabric* fabric = m_ClothActor->getFabric();
        m_ClothActor->release();
        fabric->release();
        m_ClothActor = nullptr;
        s_ClothMutex.Unlock();
    }
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    // With a vertex count of 0 a later SetUpSkinnedBuffers no longer matches its mesh and builds
    // the cloth again before using the old mapping.
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
    m_SkinnedVertices = m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
}

void Cloth::Create()
{
    // The renderer skins at once when it gets its cloth link, which hands the buffer back here.
    static bool s_Creating = false;
    // The flag stops the nested call that comes from SetCloth through SetUpSkinnedBuffers; without
    // it the inner call would build an actor halfway through this one.
    if (m_ClothActor != nullptr || s_Creating)
        return;
    // Clears the flag on each of the many early returns below.
    struct Guard
    {
        Guard() { s_Creating = true; }
        ~Guard() { s_Creating = false; }
    } guard;
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    if (renderer->GetCloth() != this)
    {
        // Recorded before the link is made, so ThreadedCleanup can undo the link even if the rest
        // of the build fails.
        m_LinkedRendererID = renderer->GetInstanceID();
        renderer->SetCloth(this);
    }
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = *renderer->GetActualRootBone();
    // A root scaled to nothing would collapse the particles into one point.
    if (Magnitude(root.GetWorldScaleLossy()) < 1.1920929e-7f)
    {
        WarningStringObject("Cannot initialise Cloth: scale is zero!", GetInstanceID());
        return;
    }
    // Starts the root motion from here, so the first LateUpdate does not see a jump from an old
    // position as speed.
    m_LastRootPosition = root.GetPosition();
    // Coefficients belong to the particles of one mesh and are dropped when another replaces it.
    // On the first build after loading the ID is still 0, so the stored coefficients are kept.
    if (m_MeshInstanceID != 0 && Object::IDToPointer(m_MeshInstanceID) != nullptr &&
        m_MeshInstanceID != mesh->GetInstanceID())
        m_Coefficients.clear();
    m_MeshInstanceID = mesh->GetInstanceID();

    // Particles are indexed in 16 bits: a mesh that welds to more of them cannot be a cloth (and
    // one far past that is not worth welding to find out).
    const bool extracted = mesh->GetVertexCount() <= 0x10000 * 64u &&
                           ExtractDataFromMesh(*mesh, m_ClothVertices, m_ClothTriangles, m_VertexToParticle);
    // Exactly 65536 particles still fit, as their indices run from 0 to 65535.
    if (!extracted || m_ClothVertices.size() > 0x10000)
    {
        m_ClothVertices.clear();
        m_ClothTriangles.clear();
        m_VertexToParticle.clear();
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    m_ParticleCount = uint32_t(m_ClothVertices.size());
    m_MeshVertexCount = uint32_t(m_VertexToParticle.size());
    // Welding can merge corners of a triangle and leave it without area. Such a triangle is
    // overwritten by the last one and the array shrinks by three; i stays put because the triangle
    // moved in has not been tested. With 9 indices and a bad first triangle, indices 6 to 8 move
    // to 0 and 6 remain. When the bad one is itself the last, source and target coincide, hence
    // memmove.
    for (size_t i = 0; i + 2 < m_ClothTriangles.size();)
    {
        const uint16_t* t = &m_ClothTriangles[i];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
        {
            const size_t last = m_ClothTriangles.size() - 3;
            memmove(&m_ClothTriangles[i], &m_ClothTriangles[last], 3 * sizeof(uint16_t));
            m_ClothTriangles.resize_uninitialized(last);
        }
        else
            i += 3;
    }
    UpdateNormals();

    m_ClothScene = GetClothingScene();
    physx::PxPhysics* physics = GetDynamicsSDK();
    if (m_ClothScene == nullptr || physics == nullptr)
        return;
    const physx::PxVec3 gravity = m_ClothScene->getGravity();
    const Quaternionf rotation = root.GetRotation();

    dynamic_array<physx::PxClothParticle> particles(kMemTempAlloc);
    particles.resize_initialized(m_ParticleCount);
    // Keeps the coefficients already there and gives added particles the default, so there is one
    // entry per particle from here on.
    m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());
    m_HasFixedParticles = false;
    const Matrix4x4f scale(root.GetWorldScale());
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        // The scale is baked into the positions because the actor's pose cannot carry it.
        m_ClothVertices[i] = scale.MultiplyVector3(m_ClothVertices[i]);
        // A distance of 0 or less gives the particle inverse mass 0, which PhysX holds in place;
        // any positive distance, even 0.01, gives 1 and lets it move.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = physx::PxClothParticle(ToPx(m_ClothVertices[i]), free ? 1.0f : 0.0f);
        anyFree |= free;
        m_HasFixedParticles |= !free;
    }
    if (!anyFree)
    {
        DebugStringToFile("All cloth particles are fixed so the Cloth component is not initialized", 0, "", __LINE__,
                          kLogModeLog, GetInstanceID());
        return;
    }
    physx::PxClothMeshDesc desc;
    // Points and inverse masses are read from the same particle array, each stepping over a whole
    // particle. The triangle stride of 6 bytes is three 16-bit indices.
    desc.points = {m_ParticleCount, sizeof(physx::PxClothParticle), &particles[0].pos};
    desc.invMasses = {m_ParticleCount, sizeof(physx::PxClothParticle), &particles[0].invWeight};
    desc.triangles = {uint32_t(m_ClothTriangles.size() / 3), 6, m_ClothTriangles.data()};
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    // The particles are in the root's space, so gravity is turned into that space before the
    // fabric is built along it.
    const physx::PxQuat q(rotation.x, rotation.y, rotation.z, rotation.w);
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*physics, desc, q.rotateInv(gravity), true);
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    m_ClothActor = physics->createCloth(physx::PxTransform(), *fabric, particles.data(), 0);
    if (m_ClothActor == nullptr)
    {
        fabric->release();
        return;
    }
    // The fabric's reference from its creation stays with the cloth: Cleanup releases it after the actor.
    SetupColliders();
    m_ClothActor->userData = this;
    m_ClothScene->addActor(*m_ClothActor);
    m_SkinnedVertices = m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
    m_ClothBounds = BoundsOf(*m_ClothActor);
    // A new actor starts with the kit's own settings. This has to wait until here, since tethers
    // depend on the fixed particles found above and virtual particles on the cleaned triangle
    // list.
    ApplyConfiguration();
}

void Cloth::UpdateNormals()
{
    m_ClothNormals.resize_initialized(m_ParticleCount, Vector3f(0, 0, 0));
    // The resize only initialises added elements, so the sums of the previous run have to be
    // cleared here.
    std::fill(m_ClothNormals.begin(), m_ClothNormals.end(), Vector3f(0, 0, 0));
    const size_t n = m_ClothVertices.size();
    for (size_t i = 0; i + 2 < m_ClothTriangles.size(); i += 3)
    {
        const uint16_t a = m_ClothTriangles[i], b = m_ClothTriangles[i + 1], c = m_ClothTriangles[i + 2];
        if (a >= n || b >= n || c >= n || a >= m_ClothNormals.size() || b >= m_ClothNormals.size() ||
            c >= m_ClothNormals.size())
            continue;
        // Left at its full length, twice the triangle's area, so large triangles weigh more in the
        // sum: legs of 3 and 4 at a right angle add a vector of length 12.
        const Vector3f face = Cross(m_ClothVertices[b] - m_ClothVertices[a], m_ClothVertices[c] - m_ClothVertices[a]);
        m_ClothNormals[a] += face;
        m_ClothNormals[b] += face;
        m_ClothNormals[c] += face;
    }
    for (Vector3f& normal : m_ClothNormals)
    {
        const float length = Magnitude(normal);
        // A particle without a usable triangle gets a zero normal instead of a division by almost
        // nothing.
        normal = length > 1e-5f ? normal / length : Vector3f(0, 0, 0);
    }
}

void Cloth::SetupColliders()
{
    if (m_ClothActor == nullptr)
        return;
    m_SphereColliderIDs.clear();
    m_LiveColliderIDs.clear();
    m_SphereColliderIDs.reserve(2 * (m_CapsuleColliders.size() + m_SphereColliders.size()));
    dynamic_array<std::pair<uint32_t, uint32_t>> capsules(kMemTempAlloc);
    const auto listed = [this](int id) -> int
    {
        for (size_t i = 0; i < m_SphereColliderIDs.size(); ++i)
            if (m_SphereColliderIDs[i] == id)
                return int(i);
        return -1;
    };
    // Gives a sphere its index in the kit's list. A sphere named by several pairs is listed once
    // and they share the index; -1 means the reference is empty or its object is gone.
    const auto add = [&](const PPtr<SphereCollider>& collider) -> int
    {
        const int id = collider.GetInstanceID();
        if (id == 0 || collider.GetPtr() == nullptr)
            return -1;
        const int at = listed(id);
        if (at >= 0)
            return at;
        m_SphereColliderIDs.push_back(id);
        m_LiveColliderIDs.push_back(id);
        return int(m_SphereColliderIDs.size() - 1);
    };
    for (const SpherePair& pair : m_SphereColliders)
    {
        const int first = add(pair.first);
        const int second = add(pair.second);
        // A pair with only one usable sphere still collides as that sphere, just without a capsule
        // joining it to another.
        if (first >= 0 && second >= 0 && first != second)
            capsules.push_back({uint32_t(first), uint32_t(second)});
    }
    // Capsule ends are numbered after the plain spheres, two for each capsule: with 3 spheres the
    // first capsule joins 3 and 4, the next 5 and 6. UpdateColliders has to append them in this
    // same order.
    uint32_t k = uint32_t(m_SphereColliderIDs.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (capsule.GetInstanceID() != 0 && capsule.GetPtr() != nullptr)
        {
            capsules.push_back({k, k + 1});
            m_LiveColliderIDs.push_back(capsule.GetInstanceID());
            k += 2;
        }
    UpdateColliders();
    // The lists replace what the kit held.
    while (m_ClothActor->getNbCollisionCapsules() != 0)
        m_ClothActor->removeCollisionCapsule(m_ClothActor->getNbCollisionCapsules() - 1);
    // Spheres go in before the capsules, which refer to them by index. The cast relies on Vector4f
    // matching the kit's sphere layout, centre first and radius last.
    m_ClothActor->setCollisionSpheres(reinterpret_cast<const physx::PxClothCollisionSphere*>(m_CollisionSpheres.data()),
                                      uint32_t(m_CollisionSpheres.size()));
    for (const auto& [first, second] : capsules)
        m_ClothActor->addCollisionCapsule(first, second);
}

void Cloth::UpdateColliders()
{
    // A listed collider destroyed since the set-up would shift every sphere after it, so the
    // capsules would name the wrong ones: set the lists up again.
    for (int id : m_LiveColliderIDs)
        if (Object::IDToPointer(id) == nullptr)
        {
            SetupColliders();
            return;
        }
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    // Scale is left out because the particles already contain it; the sphere positions and radii
    // must be in the same world-sized units.
    const Matrix4x4f toLocal = renderer->GetActualRootBone()->GetWorldToLocalMatrixNoScale();
    for (int id : m_SphereColliderIDs)
        if (SphereCollider* sphere = PPtr<SphereCollider>(id).GetPtr())
            m_CollisionSpheres.push_back(
                Vector4f(toLocal.MultiplyPoint3(sphere->GetGlobalCenter()), sphere->GetGlobalRadius()));
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
        if (CapsuleCollider* capsule = reference.GetPtr())
        {
            float radius = 0.0f, length = 0.0f;
            capsule->GetGlobalExtents(Vector3f(1, 1, 1), radius, length);
            // The capsule lies along x in its own space, so a length of 2 puts the two end spheres
            // at x = 1 and x = -1.
            const float half = length * 0.5f;
            Matrix4x4f m = toLocal;
            m *= capsule->CalculateTransform();
            m_CollisionSpheres.push_back(Vector4f(m.MultiplyPoint3(Vector3f(half, 0, 0)), radius));
            m_CollisionSpheres.push_back(Vector4f(m.MultiplyPoint3(Vector3f(-half, 0, 0)), radius));
        }
}

// Sends each stored value through its setter, which clamps it again and passes it to the actor if
// there is one. The external and random accelerations and the world velocity scale are absent
// because LateUpdate reads them from the fields.
void Cloth::ApplyConfiguration()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetBendingStiffness(float value)
{
    // The value is stored before the actor is looked at, so settings made without an actor take
    // effect when Create applies them. The setters below follow the same pattern.
    if (!ClampLogged(m_BendingStiffness, value, 0.0f, 1.0f, kAtLeastZero, false) || m_ClothActor == nullptr)
        return;
    physx::PxClothStretchConfig config = m_ClothActor->getStretchConfig(physx::PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_ClothActor->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (!ClampLogged(m_StretchingStiffness, value, 0.0f, 1.0f, kAboveZero, true) || m_ClothActor == nullptr)
        return;
    // The vertical and horizontal phases share one stretching stiffness; bending is a phase of its
    // own with its own setter.
    for (const auto phase : {physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothFabricPhaseType::eHORIZONTAL})
    {
        physx::PxClothStretchConfig config = m_ClothActor->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_ClothActor->setStretchConfig(phase, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    // Tethers tie free particles to fixed ones, so they stay off in a cloth without fixed
    // particles whatever the stored choice.
    if (m_ClothActor != nullptr)
        m_ClothActor->setTetherConfig(physx::PxClothTetherConfig{value && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_ClothActor != nullptr)
        m_ClothActor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    if (ClampLogged(m_Damping, value, 0.0f, 1.0f, kAtLeastZero, false) && m_ClothActor != nullptr)
        m_ClothActor->setDampingCoefficient(physx::PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetWorldAccelerationScale(float value)
{
    if (std::isnan(value))
        return;
    m_WorldAccelerationScale = value;
    if (m_ClothActor != nullptr)
        m_ClothActor->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    if (ClampLogged(m_Friction, value, 0.0f, 1.0f, kAtLeastZero, false) && m_ClothActor != nullptr)
        m_ClothActor->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    // Twice the largest float is infinity, so in effect there is no upper bound.
    if (ClampLogged(m_CollisionMassScale, value, 0.0f, kUnconstrained * 2.0f, kAtLeastZero, false) &&
        m_ClothActor != nullptr)
        m_ClothActor->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_ClothActor != nullptr)
        m_ClothActor->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_ClothActor == nullptr)
        return;
    // One extra collision point is placed at the centre of each triangle, as a third of each
    // corner.
    const physx::PxVec3 weight(0.33333334f, 0.33333334f, 0.33333334f);
    if (!value)
    {
        m_ClothActor->setVirtualParticles(0, nullptr, 1, &weight);
        return;
    }
    const uint32_t count = uint32_t(m_ClothTriangles.size() / 3);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(size_t(count) * 4);
    for (uint32_t t = 0; t < count; ++t)
    {
        indices[t * 4 + 0] = m_ClothTriangles[t * 3 + 0];
        indices[t * 4 + 1] = m_ClothTriangles[t * 3 + 1];
        indices[t * 4 + 2] = m_ClothTriangles[t * 3 + 2];
        // The fourth number picks the weight set, and only set 0 exists.
        indices[t * 4 + 3] = 0;
    }
    m_ClothActor->setVirtualParticles(count, indices.data(), 1, &weight);
}

void Cloth::SetSolverFrequency(float value)
{
    if (ClampLogged(m_SolverFrequency, value, 1.0f, kUnconstrained * 2.0f, kAtLeastOne, false) &&
        m_ClothActor != nullptr)
        m_ClothActor->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    if (ClampLogged(m_SleepThreshold, value, 0.0f, kUnconstrained * 2.0f, kAtLeastZero, false) &&
        m_ClothActor != nullptr)
        m_ClothActor->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (!Finite(value))
        return;
    // The actor is not touched here: the flag makes LateUpdate wake it, and an unchanged value
    // leaves a resting cloth asleep.
    if (value != m_ExternalAcceleration)
        m_WakeRequested = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!Finite(value))
        return;
    if (value != m_RandomAcceleration)
        m_WakeRequested = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (std::isnan(value))
        return;
    if (value != m_WorldVelocityScale)
        m_WakeRequested = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    if (coefficients == nullptr)
        return;
    // The caller's array must hold an entry for each current particle, not for each mesh vertex.
    // The new distances reach the actor with the next SetUpSkinnedBuffers.
    for (size_t i = 0; i < m_Coefficients.size(); ++i)
    {
        const ClothConstrainCoefficients& c = coefficients[i];
        m_Coefficients[i].maxDistance = std::isnan(c.maxDistance) ? kUnconstrained : c.maxDistance;
        m_Coefficients[i].collisionSphereDistance =
            std::isnan(c.collisionSphereDistance) ? kUnconstrained : c.collisionSphereDistance;
    }
}

void Cloth::SetUpSkinnedBuffers(void* vertices, void* normals, void* /*tangents*/, size_t stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || vertices == nullptr)
        return;
    // Runs when the renderer's mesh was swapped or no cloth has been built yet.
    if (mesh->GetInstanceID() != m_MeshInstanceID || mesh->GetVertexCount() != m_MeshVertexCount)
    {
        // The buffer is the new mesh's: a live actor built for another vertex count would index
        // past it, so it is built again, and nothing is written until it is.
        if (m_ClothActor != nullptr && mesh->GetVertexCount() != m_MeshVertexCount)
            Cleanup();
        m_SkinnedVertices = m_SkinnedNormals = nullptr;
        Create();
    }
    // Create may have failed or been refused as a nested call; the streams are then left as the
    // renderer skinned them.
    if (m_ClothActor == nullptr || mesh->GetVertexCount() != m_MeshVertexCount)
        return;
    Transform& root = *renderer->GetActualRootBone();
    const physx::PxTransform pose = RootPose(root);
    // A target pose moves the actor there during simulation, so the root's movement acts on the
    // cloth, unlike the direct setGlobalPose used for resets.
    m_ClothActor->setTargetPose(pose);
    const uint32_t n = m_MeshVertexCount;
    if (m_ResetParticles || !IsWorldPlaying())
    {
        m_ResetParticles = false;
        if (physx::PxClothParticleData* data = m_ClothActor->lockParticleData())
        {
            // Starting from a copy keeps each particle's inverse mass while only its position is
            // replaced. The lock is given back before setParticles writes to the actor.
            dynamic_array<physx::PxClothParticle> scratch(kMemTempAlloc);
            scratch.assign(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            for (uint32_t i = 0; i < n; ++i)
                scratch[m_VertexToParticle[i]].pos = ToPx(StrideAt(vertices, stride, i));
            // Passing the same array as current and previous positions leaves the particles
            // without velocity. The pose and interpolation are reset too, so the root's jump does
            // not fling them.
            m_ClothActor->setParticles(scratch.data(), scratch.data());
            m_ClothActor->setGlobalPose(pose);
            m_ClothActor->clearInterpolation();
        }
    }
    const Vector3f lossy = root.GetWorldScaleLossy();
    // Distances are single numbers, so an uneven scale is averaged: (1, 2, 3) gives 2.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<physx::PxClothParticleMotionConstraint> scratch(kMemTempAlloc);
    scratch.resize_initialized(m_ParticleCount);
    bool anyMotion = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        float radius = m_Coefficients[p].maxDistance;
        if (radius < kUnconstrained)
        {
            radius *= s;
            anyMotion = true;
        }
        scratch[p].pos = ToPx(StrideAt(vertices, stride, i));
        scratch[p].radius = radius;
    }
    // During a fade the constraints are needed even if no particle is limited, because
    // ReadBackSkinnedBuffers takes the skinned positions from them.
    if (anyMotion || m_CurrentFade != 1.0f)
        m_ClothActor->setMotionConstraints(scratch.data());
    else if (m_ClothActor->getNbMotionConstraints() != 0)
        m_ClothActor->setMotionConstraints(nullptr);

    bool anySeparation = false;
    if (normals != nullptr)
    {
        const float L = Magnitude(mesh->GetBounds().m_Extent);
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            // Sets a sphere behind the skinned vertex that the particle may not enter. With
            // maximum distance 0.5, collision distance 0.1 and scale 1, r is 1 and q is 1.1, so
            // the sphere's surface lies 0.1 behind the vertex. The mesh's half diagonal caps r,
            // which also keeps an unlimited distance finite.
            const float r = std::min(L, 2.0f * m_Coefficients[p].maxDistance);
            const float q = m_Coefficients[p].collisionSphereDistance + r;
            const Vector3f position = StrideAt(vertices, stride, i) - StrideAt(normals, stride, i) * q;
            scratch[p].pos = ToPx(position);
            // An unlimited collision distance keeps q at the largest float, so that particle alone
            // does not switch separation on.
            if (q < kUnconstrained)
            {
                scratch[p].radius = r * s;
                anySeparation = true;
            }
            else
                scratch[p].radius = r;
        }
    }
    if (anySeparation)
        m_ClothActor->setSeparationConstraints(scratch.data());
    else if (m_ClothActor->getNbSeparationConstraints() != 0)
        m_ClothActor->setSeparationConstraints(nullptr);

    // Kept for ReadBackSkinnedBuffers, which writes the result into these same streams.
    m_SkinnedVertices = vertices;
    m_SkinnedNormals = normals;
    m_SkinnedStride = stride;
    // Colliders may have moved relative to the root, so the spheres are sent again; the capsules
    // stay valid because the order of the spheres does not change.
    UpdateColliders();
    if (!m_CollisionSpheres.empty())
        m_ClothActor->setCollisionSpheres(
            reinterpret_cast<const physx::PxClothCollisionSphere*>(m_CollisionSpheres.data()),
            uint32_t(m_CollisionSpheres.size()));
}

void Cloth::ReadBackSkinnedBuffers()
{
    if (m_SkinnedVertices == nullptr || m_ClothActor == nullptr || !GetEnabled())
        return;
    physx::PxClothParticleData* data = m_ClothActor->lockParticleData();
    if (data == nullptr)
        return;
    const uint32_t n = m_MeshVertexCount;
    dynamic_array<physx::PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    // Evaluated left to right: the buffer is sized before the constraints are copied into it, and
    // if a step fails the simulated positions are used unblended.
    const bool blend = m_CurrentFade != 1.0f && m_ClothActor->getNbMotionConstraints() != 0 &&
                       motion.resize_uninitialized(m_ClothActor->getNbMotionConstraints()) &&
                       m_ClothActor->getMotionConstraints(motion.data());
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        const Vector3f simulated = FromPx(data->particles[p].pos);
        // The constraint positions are the skinned pose. At a fade of 0.25, skinned x = 0 and
        // simulated x = 1 give 0.25.
        m_ClothVertices[p] =
            blend ? FromPx(motion[p].pos) * (1.0f - m_CurrentFade) + simulated * m_CurrentFade : simulated;
        WriteAt(m_SkinnedVertices, m_SkinnedStride, i, m_ClothVertices[p]);
    }
    if (m_SkinnedNormals != nullptr)
    {
        // Must follow the loop above, since the normals come from the positions it stored.
        // Vertices welded into one particle get the same normal, so seams stay smooth.
        UpdateNormals();
        for (uint32_t i = 0; i < n; ++i)
            WriteAt(m_SkinnedNormals, m_SkinnedStride, i, m_ClothNormals[m_VertexToParticle[i]]);
    }
    data->unlock();
    m_ClothBounds = BoundsOf(*m_ClothActor);
    // The streams belong to the renderer's skinning of this frame: a later frame that does not
    // hand them over again (the renderer not skinned, its buffer replaced) must not be written.
    m_SkinnedVertices = m_SkinnedNormals = nullptr;
}

void Cloth::LateUpdate()
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_ClothActor != nullptr)
    {
        Vector3f acceleration;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Takes 23 random bits to a fraction u from 0 to about 1, which the next line spreads
            // over -1 to 1: u = 0.25 adds half the random acceleration.
            const float u = float(NextClothRandom() & 0x7FFFFF) * 1.1920930e-7f;
            acceleration[axis] = m_ExternalAcceleration[axis] + m_RandomAcceleration[axis] * (1.0f - 2.0f * u);
        }
        const Vector3f root = renderer->GetActualRootBone()->GetPosition();
        if (m_HasFixedParticles && dt > 0.0f)
        {
            // Points against the root's motion and grows with the square of its speed, like air
            // drag: 0.1 units in 0.02 seconds is a speed of 5, so at scale 0.5 the cloth gets
            // 12.5. The test on dt avoids dividing by zero in a paused frame.
            const Vector3f v = (m_LastRootPosition - root) * (1.0f / dt);
            acceleration += v * Magnitude(v) * m_WorldVelocityScale;
        }
        m_LastRootPosition = root;
        // A result that is not finite is skipped, and the actor keeps the acceleration set before.
        if (Finite(acceleration))
            m_ClothActor->setExternalAcceleration(ToPx(acceleration));
    }
    if (m_CurrentFade != m_TargetFade)
    {
        // Written as a negated test so that a NaN time also ends the fade at once. Otherwise a
        // step is dt / m_FadeTime, 0.2 for 0.02 over 0.1 seconds, and min or max stops it at the
        // target.
        if (!(m_FadeTime > 0.0f))
            m_CurrentFade = m_TargetFade;
        else if (m_CurrentFade > m_TargetFade)
            m_CurrentFade = std::max(m_TargetFade, m_CurrentFade - dt / m_FadeTime);
        else
            m_CurrentFade = std::min(m_TargetFade, m_CurrentFade + dt / m_FadeTime);
    }
    // A wake request does not override a suspension; ApplySuspension wakes the actor when the last
    // one ends.
    if (m_ClothActor != nullptr && m_WakeRequested && !m_SleepingBySuspend)
        m_ClothActor->wakeUp();
    m_WakeRequested = false;
}

// For a root that was moved in one jump: the actor takes the new pose directly, carrying its
// particles along without inertia, and the stored position follows so that LateUpdate sees no
// speed.
void Cloth::ClearTransformMotion()
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    Transform& root = *renderer->GetActualRootBone();
    if (m_ClothActor != nullptr)
        m_ClothActor->setGlobalPose(RootPose(root));
    m_LastRootPosition = root.GetPosition();
}
} // namespace Tavlo
