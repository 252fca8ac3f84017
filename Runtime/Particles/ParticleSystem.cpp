/*
 * Controls the playback of a particle system component. Settings go into the read-only state and
 * the modules, while Play, Stop, Pause and Simulate move the flags in m_State. InitializeClass
 * makes the global manager with the list of systems to update. Play puts a system on that list;
 * Pause, Deactivate and Cull take it off. Simulate with a restart works out a start time, steps
 * Update up to the wanted time and leaves the system paused, so a caller that wants it running has
 * to set it playing afterwards. A system culled while unseen notes the time and is caught up when
 * it is seen again.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ParticleSystem, "ParticleSystem", "", 198, kClassSealed,
                                 &ParticleSystem::InitializeClass, nullptr, &ParticleSystem::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
const int kParticleSystemRendererClassID = 199;

// Without a time manager every time is 0, so differences between stop, cull and current times are
// 0 as well.
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Falls back to 0.02 seconds, 50 steps a second, so the prewarm always has a step to divide by
// when there is no time manager.
float FixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02F;
}

// Kept as a named function because CleanupClass compares the player loop's slot with this address
// before it clears the slot.
void BeginUpdateAllSlot()
{
    ParticleSystem::BeginUpdateAll();
}

void EndUpdateAllSlot()
{
    ParticleSystem::EndUpdateAll();
}
} // namespace

// Null before InitializeClass and after CleanupClass, so its users test it first.
ParticleSystemManager* gParticleSystemManager = nullptr;

ParticleSystemManager::ParticleSystemManager() : activeSystems(kMemDynamicArray)
{
    // Room for 32 systems before the list has to grow.
    activeSystems.reserve(32);
    // The seed has a resolution of one second: two runs started within the same second draw the
    // same sequence of seeds.
    const uint32_t seconds = uint32_t(time(nullptr));
    random.SetSeed(seconds);
}

namespace
{
// The receiver arrives as a bare pointer. The cast holds because the callback is registered for
// the ParticleSystem type alone.
void OnParticleSystemTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystem*>(receiver)->TransformChanged(data.GetData<int>());
}
void OnShapeMeshModified(void* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->ShapeMeshChanged(false);
}
void OnShapeMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->ShapeMeshChanged(true);
}
// A message has a negative number until the messages are numbered. Registering is skipped then,
// and InitializeClass has to rely on a later registration.
void RegisterIfNumbered(const MessageIdentifier& message, MessageForwarder::MessagePtr callback)
{
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<ParticleSystem>(), message, callback,
                                                      message.parameterType);
}
} // namespace

void ParticleSystem::ShapeMeshChanged(bool deleted)
{
    // The update job may be sampling the table.
    SyncJobs(true);
    // A deleted mesh also needs the node that ties this system to it; a modified mesh stays linked
    // and only its derived data is out of date.
    if (deleted)
        m_ShapeModule.DidDeleteMesh(m_ShapeMeshNode);
    else
        m_ShapeModule.DidModifyMeshData();
}

// Called when the shape may have got another mesh or another kind. A mesh kind caches its new
// mesh; for the other kinds the node and the cached pointer are both cleared, so no link to the
// former mesh remains.
void ParticleSystem::ShapeMeshSourceChanged()
{
    SyncJobs(true);
    if (m_ShapeModule.IsMeshKind())
    {
        m_ShapeModule.UpdateCachedMesh(m_ShapeMeshNode);
        return;
    }
    m_ShapeMeshNode.Clear();
    m_ShapeModule.cachedMesh = nullptr;
    m_ShapeModule.DidModifyMeshData();
}

namespace
{
// Null both for a transform without a game object and for an object without a particle system.
ParticleSystem* ParticleSystemOnTransform(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// Goes down only through children that carry a system themselves. With A above B above C, where B
// has no system, a change at A does not reach C.
void SetPlayOnAwakeOfSystemsBelow(Transform& transform, bool value)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (ParticleSystem* system = ParticleSystemOnTransform(child))
        {
            system->GetReadOnlyStateForWrite().playOnAwake = value;
            SetPlayOnAwakeOfSystemsBelow(child, value);
        }
    }
}
} // namespace

// Climbs while the direct parent has a system and stops at the first one that has none, the same
// rule by which SetPlayOnAwakeOfSystemsBelow goes down. Without a game object or a parent the
// system is its own root.
ParticleSystem& ParticleSystem::GetRootSystem()
{
    ParticleSystem* root = this;
    GameObject* go = GetGameObjectPtr();
    Transform* top = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    while (top != nullptr && top->GetParent() != nullptr)
    {
        ParticleSystem* above = ParticleSystemOnTransform(*top->GetParent());
        if (above == nullptr)
            break;
        root = above;
        top = top->GetParent();
    }
    return *root;
}

// Reaches further than the direct children: the whole unbroken tree of systems below is set, at
// any depth.
void ParticleSystem::SetPlayOnAwakeDirectChildren(ParticleSystem& system, bool value)
{
    system.m_ReadOnlyState.playOnAwake = value;
    GameObject* go = system.GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        SetPlayOnAwakeOfSystemsBelow(*transform, value);
}

// Starts from the root, so a call on any system of the tree changes its parents and siblings too.
void ParticleSystem::SetPlayOnAwake(bool value)
{
    SetPlayOnAwakeDirectChildren(GetRootSystem(), value);
}

// ---- main settings

void ParticleSystem::SetStartDelay(float value)
{
    // The delay is evaluated in Play on a restart, so a new value does not alter a delay that is
    // already running down.
    m_ReadOnlyState.startDelay.scalar = value;
    m_ReadOnlyState.startDelay.RebuildOptimizedCurves();
}

// Lifetime, speed and gravity mark the settings dirty when they change; size, rotation and delay
// do not. A restart in Play clears the mark.
void ParticleSystem::SetStartLifeTime(float value)
{
    m_InitialModule.startLifetime.scalar = value;
    // The optimized curves are built from the scalar, so they are rebuilt after it is written,
    // here and in the other setters.
    m_InitialModule.startLifetime.RebuildOptimizedCurves();
    m_State.settingsDirty = true;
}

void ParticleSystem::SetStartSpeed(float value)
{
    m_InitialModule.startSpeed.scalar = value;
    m_InitialModule.startSpeed.RebuildOptimizedCurves();
    m_State.settingsDirty = true;
}

void ParticleSystem::SetStartSize(float value)
{
    m_InitialModule.startSize.scalar = value;
    m_InitialModule.startSize.RebuildOptimizedCurves();
}

ColorRGBAf ParticleSystem::GetStartColor() const
{
    const ColorRGBA32 c = m_InitialModule.startColor.maxColor;
    return ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F);
}

// Each channel is clamped to 0 to 1 and rounded to 8 bits, so reading back can differ slightly:
// 0.5 gives 127.5 + 0.5 = 128, which GetStartColor returns as about 0.502.
void ParticleSystem::SetStartColor(const ColorRGBAf& value)
{
    // NaN fails both comparisons and becomes 0.
    const auto channel = [](float v) { return uint8_t((v > 0.0F ? std::min(v, 1.0F) : 0.0F) * 255.0F + 0.5F); };
    // Only the maximum colour is written; a minimum colour set elsewhere stays as it is.
    m_InitialModule.startColor.maxColor =
        ColorRGBA32(channel(value.r), channel(value.g), channel(value.b), channel(value.a));
}

void ParticleSystem::SetStartRotation(float value)
{
    m_InitialModule.startRotation.scalar = value;
    m_InitialModule.startRotation.RebuildOptimizedCurves();
}

// The z angle is the plain start rotation, the same curve SetStartRotation writes.
Vector3f ParticleSystem::GetStartRotation3D() const
{
    return Vector3f(m_InitialModule.startRotationX.scalar, m_InitialModule.startRotationY.scalar,
                    m_InitialModule.startRotation.scalar);
}

void ParticleSystem::SetStartRotation3D(const Vector3f& value)
{
    // In x, y, z order, to match the components of value and what GetStartRotation3D returns.
    MinMaxCurve* curves[3] = {&m_InitialModule.startRotationX, &m_InitialModule.startRotationY,
                              &m_InitialModule.startRotation};
    for (int c = 0; c < 3; ++c)
    {
        curves[c]->scalar = value[c];
        curves[c]->RebuildOptimizedCurves();
    }
}

void ParticleSystem::SetGravityModifier(float value)
{
    m_InitialModule.gravityModifier.scalar = value;
    m_InitialModule.gravityModifier.RebuildOptimizedCurves();
    m_State.settingsDirty = true;
}

void ParticleSystem::SetRandomSeed(uint32_t value)
{
    m_ReadOnlyState.randomSeed = value;
    // With the automatic seed left on, the next restart in Play would draw a new seed over this
    // one.
    m_ReadOnlyState.autoRandomSeed = false;
}

// A disabled module counts as a single tile, whatever tile numbers it still holds.
void ParticleSystem::GetNumTiles(int& x, int& y) const
{
    x = m_UVModule.enabled ? m_UVModule.tilesX : 1;
    y = m_UVModule.enabled ? m_UVModule.tilesY : 1;
}

namespace
{
// Light culling asks every listed system whose lights module is on for its visible lights.
void AddParticleSystemLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                             ActiveLights& active, int& counter, int lightType)
{
    // The list holds the systems being updated, so paused and culled systems add no lights.
    const dynamic_array<ParticleSystem*>* systems = ParticleSystem::GetActiveSystems();
    if (systems == nullptr)
        return;
    for (const ParticleSystem* system : *systems)
    {
        const GameObject* go = system->GetGameObjectPtr();
        if (system->GetLightsModule().enabled && go != nullptr && go->IsActive())
            system->GetLightsModule().AddCustomLights(parameters, results, active, counter, lightType);
    }
}
} // namespace

// May be called repeatedly: the callback is registered once, and CleanupClass takes it off.
void ParticleSystem::RegisterParticleLights()
{
    auto& callbacks = GlobalCallbacks::Get().addCustomLights;
    if (!callbacks.IsRegistered(&AddParticleSystemLights))
        callbacks.Register(&AddParticleSystemLights);
}

// The manager comes first, since the callbacks registered after it read its list.
void ParticleSystem::InitializeClass()
{
    gParticleSystemManager = TAVLO_NEW(ParticleSystemManager, kMemParticles)();
    gPlayerLoopCallbacks.PreLateUpdateParticleSystemBeginUpdateAll = &BeginUpdateAllSlot;
    gPlayerLoopCallbacks.PostLateUpdateParticleSystemEndUpdateAll = &EndUpdateAllSlot;
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&ParticleSystem::CleanupAfterLoad);
    ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface();
    // Hosts that bring the classes up before the messages are numbered register it again once they are.
    RegisterIfNumbered(MessageIdentifier::kTransformChanged, &OnParticleSystemTransformChanged);
    RegisterIfNumbered(MessageIdentifier::kDidModifyMesh, &OnShapeMeshModified);
    RegisterIfNumbered(MessageIdentifier::kDidDeleteMesh, &OnShapeMeshDeleted);
}

// Undoes InitializeClass, with the manager deleted last, after the callbacks that read it are
// gone. The list holds plain pointers, so the systems themselves are not deleted.
void ParticleSystem::CleanupClass()
{
    GlobalCallbacks::Get().addCustomLights.Unregister(&AddParticleSystemLights);
    ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface();
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&ParticleSystem::CleanupAfterLoad);
    // The slot is cleared only while it still holds this function; one that was put there by other
    // code stays.
    if (gPlayerLoopCallbacks.PreLateUpdateParticleSystemBeginUpdateAll == &BeginUpdateAllSlot)
        gPlayerLoopCallbacks.PreLateUpdateParticleSystemBeginUpdateAll = nullptr;
    if (gPlayerLoopCallbacks.PostLateUpdateParticleSystemEndUpdateAll == &EndUpdateAllSlot)
        gPlayerLoopCallbacks.PostLateUpdateParticleSystemEndUpdateAll = nullptr;
    TAVLO_DELETE(gParticleSystemManager, kMemParticles);
    gParticleSystemManager = nullptr;
}

// Null without a manager, so callers must test it. The pointer is to the live list, which
// AddToManager and RemoveFromManager change, so neither may run while a caller walks it.
const dynamic_array<ParticleSystem*>* ParticleSystem::GetActiveSystems()
{
    return gParticleSystemManager != nullptr ? &gParticleSystemManager->activeSystems : nullptr;
}

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_ShapeMeshNode(this)
{
    m_ShapeModule.enabled = false;
    m_ShapeModule.Reset();
    m_EmissionModule.enabled = false;
    m_EmissionModule.Reset();
    // The storage is counted by references, as geometry jobs may hold it too. The methods here use
    // it without a null test until ThreadedCleanup lets it go.
    m_Particles = TAVLO_NEW(ParticleSystemParticles, kMemParticles)();
}

// ThreadedCleanup sets the pointer to null after its release, so running it a second time here
// does not release the storage twice.
ParticleSystem::~ParticleSystem()
{
    ThreadedCleanup();
}

// The jobs must be finished before the mesh data goes, because an update job may still be sampling
// it.
void ParticleSystem::MainThreadCleanup()
{
    SyncJobs(true);
    m_ShapeModule.ReleaseMeshData();
    m_ShapeModule.DidDeleteMesh(m_ShapeMeshNode);
    m_LightsModule.DeleteLightsCache();
    Tavlo::Component::MainThreadCleanup();
}

void ParticleSystem::ThreadedCleanup()
{
    m_ShapeModule.ReleaseMeshData();
    // Geometry jobs still in flight hold the storage; the last holder frees it.
    if (m_Particles != nullptr)
        m_Particles->Release();
    m_Particles = nullptr;
}

// Brings all settings back to their defaults and makes sure there is a renderer beside the system.
void ParticleSystem::SmartReset()
{
    AddParticleSystemRenderer();
    m_ReadOnlyState.Reset();
    // Drawn after the reset above, which would otherwise overwrite the new seed.
    if (gParticleSystemManager != nullptr)
        m_ReadOnlyState.randomSeed = gParticleSystemManager->random.Get();
    m_InitialModule.Reset();
    m_ShapeModule.Reset();
    m_EmissionModule.Reset();
    m_SizeModule.Reset();
    m_RotationModule.Reset();
    m_ColorModule.Reset();
    m_UVModule.Reset();
    m_VelocityModule.Reset();
    m_InheritVelocityModule.Reset();
    m_ForceModule.Reset();
    m_ExternalForcesModule.Reset();
    m_ClampVelocityModule.Reset();
    m_NoiseModule.Reset();
    m_SizeBySpeedModule.Reset();
    m_RotationBySpeedModule.Reset();
    m_ColorBySpeedModule.Reset();
    m_CollisionModule.Reset();
    m_TriggerModule.Reset();
    m_SubModule.Reset();
    m_LightsModule.Reset();
    m_TrailModule.Reset();
}

// Does nothing when the object already has a renderer, so repeated resets add no second one. A
// failure is reported through the error text and logged, and the system goes on without a
// renderer.
void ParticleSystem::AddParticleSystemRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    std::string error;
    AddComponent(*go, kParticleSystemRendererClassID, nullptr, &error);
    if (!error.empty())
        LogString(error.c_str());
}

// The seeds and the cached mesh are set up even for an inactive object. The rest, with playing on
// awake and listing for updates, needs an active object and a mode other than the default one.
void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    if (mode == 16)
        return;
    ResetSeeds();
    if (m_ShapeModule.IsMeshKind())
        m_ShapeModule.UpdateCachedMesh(m_ShapeMeshNode);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || mode == kDefaultAwakeFromLoad || !go->IsActive())
        return;
    // Done before Play, which may run a whole prewarm inside the call and needs to know where the
    // emitter stands.
    UpdateLocalToWorldMatrixAndScales();
    m_State.maxScriptParticleSize = 0.0F;
    m_State.settingsDirty = false;
    if (IsWorldPlaying() && m_ReadOnlyState.playOnAwake)
        Play(true);
    // Covers a system that did not start here but still has particles or was playing. If Play has
    // already listed it, AddToManager returns at once.
    if (GetParticleCount() != 0 || IsPlaying())
        AddToManager();
}

void ParticleSystem::Deactivate(DeactivateOperation)
{
    SyncJobs(true);
    m_State.needRestart = true;
    // Must be set before ClearingSequence, which changes the play state to stopped only when
    // emission has been stopped.
    m_State.stopEmitting = true;
    m_State.stopEmittingTime = CurrentTime();
    ClearingSequence();
    RemoveFromManager();
}

// Refreshes the matrices and scales from the transform, or leaves all of them as they were when
// there is none. Take a parent scaled by 2 and an own scale of 3, without rotation: hierarchy
// scaling gives a matrix scale and emitterScale of 6, local scaling gives 3 for both, and the
// default case keeps the matrix unscaled, with shapeScale 6 and emitterScale 1.
void ParticleSystem::UpdateLocalToWorldMatrixAndScales()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    // The renderer shapes emit from their renderer's place (a skinned one's root bone), scaled as
    // in the hierarchy: their mesh positions are already in that space.
    bool rendererShape = false;
    if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeMeshRenderer && !m_ShapeModule.meshRenderer.IsNull())
    {
        if (MeshRenderer* renderer = static_cast<MeshRenderer*>(m_ShapeModule.meshRenderer))
            if (Transform* place = renderer->GetTransform())
                transform = place, rendererShape = true;
    }
    else if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeSkinnedMeshRenderer &&
             !m_ShapeModule.skinnedMeshRenderer.IsNull())
    {
        if (SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(m_ShapeModule.skinnedMeshRenderer))
            if (Transform* place = renderer->GetActualRootBone())
                transform = place, rendererShape = true;
    }
    Matrix4x4f localToWorld;
    // A renderer shape overrides the chosen scaling mode.
    switch (rendererShape ? int(kScalingHierarchy) : m_ReadOnlyState.scalingMode)
    {
    case kScalingHierarchy:
        localToWorld = transform->GetLocalToWorldMatrix();
        m_State.shapeScale = Vector3f(1, 1, 1);
        m_State.emitterScale = transform->GetWorldScaleLossy();
        break;
    case kScalingLocal:
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
        localToWorld.Scale(transform->GetLocalScale());
        m_State.shapeScale = Vector3f(1, 1, 1);
        m_State.emitterScale = transform->GetLocalScale();
        break;
    default:
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
        m_State.shapeScale = transform->GetWorldScaleLossy();
        m_State.emitterScale = Vector3f(1, 1, 1);
        break;
    }
    m_State.emitterMatrix = localToWorld;
    m_State.localToWorld = localToWorld;
    // Taken from the local rotation in every scaling mode, so the rotation of the parents is not
    // in it.
    QuaternionToMatrix(transform->GetLocalRotation(), m_State.emitterRotationScale);
    // A scale of 0 on an axis leaves a matrix without an inverse; the identity then stands in, so
    // worldToLocal never keeps the inverse of an earlier place.
    if (!InvertMatrix4x4_General3D(m_State.localToWorld.GetPtr(), m_State.worldToLocal.GetPtr()))
        m_State.worldToLocal.SetIdentity();
}

// Moves the renderer's bounds along with the transform between two updates, without waiting for
// the next update to compute them from the particles.
void ParticleSystem::TransformChanged(int)
{
    SyncJobs(false);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>();
    if (renderer == nullptr)
        return;
    // The new matrix into temporaries: the state keeps its own until the next update (only the
    // emitter matrix is refreshed).
    const Matrix4x4f localToWorld = m_State.localToWorld, worldToLocal = m_State.worldToLocal;
    const Matrix3x3f rotation = m_State.emitterRotationScale;
    const Vector3f shapeScale = m_State.shapeScale, particleScale = m_State.emitterScale;
    UpdateLocalToWorldMatrixAndScales();
    const Matrix4x4f moved = m_State.localToWorld;
    // Puts back what UpdateLocalToWorldMatrixAndScales has just overwritten. A field added to that
    // method needs saving and restoring here too, unless it should change at once as emitterMatrix
    // does.
    m_State.localToWorld = localToWorld;
    m_State.worldToLocal = worldToLocal;
    m_State.emitterRotationScale = rotation;
    m_State.shapeScale = shapeScale;
    m_State.emitterScale = particleScale;
    // Goes from the old world place to the new one: first back to local space with the old
    // inverse, then out with the new matrix. After a move of 5 along x, a box from 0 to 1 ends up
    // from 5 to 6.
    const Matrix4x4f delta = moved * worldToLocal;
    AABB box;
    box.FromMinMax(m_State.boundsMin, m_State.boundsMax);
    AABB world = box;
    // The stored bounds are in local space unless the system simulates in world space, so they are
    // taken to the old world place before delta is applied.
    if (m_ReadOnlyState.moveWithTransform != kSimWorld)
        TransformAABB(box, localToWorld, world);
    AABB after;
    TransformAABB(world, delta, after);
    renderer->Update(after);
}

// ---- playback

float ParticleSystem::RandomFromSeed() const
{
    // A fresh generator on each call: the same seed gives the same number, and no shared sequence
    // moves on.
    Rand random;
    random.SetSeed(m_ReadOnlyState.randomSeed);
    return random.GetFloat();
}

// Starts or resumes the system. needRestart decides which: Stop sets it, so the next Play begins
// anew, while Pause clears it, so the next Play carries on with the particles and the time it has.
void ParticleSystem::Play(bool autoPrewarm)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // A sub-emitter is only marked as playing and listed; it gets no prewarm, delay or new seed
    // here. Calling again while it plays changes nothing.
    if (m_State.isSubEmitter)
    {
        if (m_State.playState != kPlayStatePlaying)
        {
            m_State.playState = kPlayStatePlaying;
            m_State.needRestart = true;
            AddToManager();
        }
        return;
    }
    if (m_State.needRestart)
    {
        // Drawn before the delay, the emission state and the particle seeds are derived from it
        // below.
        if (m_ReadOnlyState.autoRandomSeed && gParticleSystemManager != nullptr)
            m_ReadOnlyState.randomSeed = gParticleSystemManager->random.Get();
        m_State.playState = kPlayStatePlaying;
        // Prewarm takes the place of the start delay: with it on, the delay is not evaluated, even
        // when the system does not loop.
        if (m_ReadOnlyState.prewarm)
        {
            // The prewarm calls Play again through Simulate, with autoPrewarm false, which is what
            // ends the recursion.
            if (m_ReadOnlyState.looping && autoPrewarm)
                AutoPrewarm();
        }
        else
            m_State.delayT = m_ReadOnlyState.startDelay.Evaluate(0.0F, RandomFromSeed());
        m_State.t = 0.0F;
        m_State.numLoops = 0;
        m_State.settingsDirty = false;
        m_State.scriptRotation3D = m_State.scriptSize3D = false;
        // Judged from the settings as they stand at the restart, after any prewarm.
        m_State.supportsProcedural = DetermineSupportsProcedural(*this);
        m_State.accumulatedDt = 0.0F;
        m_State.emissionState.Clear(m_ReadOnlyState.randomSeed);
        ResetSeeds();
    }
    // Set again because a prewarm leaves the system paused.
    m_State.playState = kPlayStatePlaying;
    m_State.stopEmitting = false;
    m_State.firstUpdate = true;
    // A culled system stays out of the update until it is seen; its renderer learns where it is.
    if (m_State.culled && CheckSupportsProcedural(*this))
    {
        if (ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>())
        {
            // The matrices come first, as the world bounds depend on them. Without fresh bounds
            // the renderer could not be found visible at its new place.
            UpdateLocalToWorldMatrixAndScales();
            renderer->Update(CalculateWorldBounds());
        }
        Cull();
        return;
    }
    AddToManager();
}

// With kStopEmitting and particles left, the system stays in the playing state and listed, so the
// particles live out their time. Otherwise it is cleared and stopped at once.
void ParticleSystem::Stop(ParticleSystemStopBehavior behavior)
{
    m_State.needRestart = true;
    m_State.stopEmitting = true;
    // Keeps its value only when particles remain: ClearingSequence sets it back to 0.
    m_State.stopEmittingTime = CurrentTime();
    if (behavior == kStopEmitting && GetParticleCount() != 0)
        return;
    ClearingSequence();
}

// Takes the same steps as Stop with kStopEmitting, but clears without reading the renderer.
void ParticleSystem::StopFromJob()
{
    // The job's own system: only its state changes; the time manager is only read, and the
    // renderer's settings are those the frame's first stage read.
    m_State.needRestart = true;
    m_State.stopEmitting = true;
    m_State.stopEmittingTime = CurrentTime();
    if (GetParticleCount() != 0)
        return;
    ClearingSequence(false);
}

// Keeps the particles and the time, and clears needRestart so that Play resumes. Off the list, the
// system no longer ages.
void ParticleSystem::Pause()
{
    m_State.playState = kPlayStatePaused;
    m_State.needRestart = false;
    RemoveFromManager();
}

// Removes the particles only: a system that is emitting keeps playing and fills up again.
void ParticleSystem::Clear()
{
    ClearingSequence();
}

// Shared end of clearing and stopping. The play state becomes stopped only if stopEmitting was set
// beforehand, so callers that mean to stop must set it first.
void ParticleSystem::ClearingSequence(bool onMainThread)
{
    m_Particles->array_resize(0);
    m_State.cullTime = 0.0;
    m_State.stopEmittingTime = 0.0;
    if (m_State.stopEmitting)
        m_State.playState = kPlayStateStopped;
    if (onMainThread)
        CaptureRendererBoundsSettings();
    // After the resize, so the bounds are those of an empty system, and after the renderer's
    // settings have been captured when on the main thread.
    UpdateBounds();
}

// Lets particles of a system that is not playing live on: it is put in the playing state with
// emission off. One that is already playing keeps its emission as it is.
void ParticleSystem::KeepUpdating()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (m_State.playState != kPlayStatePlaying)
    {
        m_State.playState = kPlayStatePlaying;
        m_State.stopEmitting = true;
    }
    AddToManager();
}

// A time of 0 with a restart makes Simulate run one full particle lifetime up to the start of the
// loop.
void ParticleSystem::AutoPrewarm()
{
    if (m_ReadOnlyState.prewarm && m_ReadOnlyState.looping)
        Simulate(0.0F, kSimulateFixedTimeStep | kSimulateRestart);
}

// Without the restart flag, t is stepped on from the present state; with it, the system is cleared
// and brought to time t. Either way it normally ends paused, off the list and with needRestart
// cleared, so Play resumes from there.
void ParticleSystem::Simulate(float t, uint32_t flags)
{
    // A non-finite time would never be stepped through.
    if (!std::isfinite(t))
        return;
    const uint32_t fixed = flags & kSimulateFixedTimeStep;
    if ((flags & kSimulateRestart) == 0)
    {
        // Set to playing for the length of the update, then paused below.
        m_State.playState = kPlayStatePlaying;
        Update(*this, t, fixed, 0);
        m_State.playState = kPlayStatePaused;
        m_State.needRestart = false;
        RemoveFromManager();
        return;
    }
    ResetSeeds();
    m_State.needRestart = true;
    m_State.stopEmitting = true;
    m_State.stopEmittingTime = CurrentTime();
    ClearingSequence();
    // False keeps Play from prewarming, which would lead back into this method.
    Play(false);
    // A looping system with t above 0 is first brought to time 0 and then updated by t. In the
    // other cases t goes into the prewarm parameters.
    const bool whole = t == 0.0F || !m_ReadOnlyState.looping;
    float p = 0.0F;
    if (whole)
    {
        p = t;
        if (m_State.t == 0.0F && m_State.delayT > 0.0F)
        {
            const float remaining = m_State.delayT - t;
            // The delay is used up first. With a delay of 2, t = 3 leaves p = 1 and no delay,
            // while t = 1.25 leaves p = 0 and a delay of 0.75.
            p = remaining > 0.0F ? 0.0F : -remaining;
            m_State.delayT = std::max(remaining, 0.0F);
        }
    }
    float prewarmTime = 0.0F;
    // Emptied before and after the updates, so entries from one call never reach another.
    m_EmitReplay.clear();
    // A system whose particles follow from their ages alone is caught up in closed form.
    const uint32_t procedural = CheckSupportsProcedural(*this) ? uint32_t(kUpdateProcedural) : 0u;
    if (!ComputePrewarmStartParameters(prewarmTime, p))
    {
        // Nothing can be alive at that time, or the step is too small for the numbers: the system
        // ends stopped and empty instead of paused.
        m_State.needRestart = true;
        m_State.stopEmitting = true;
        m_State.stopEmittingTime = CurrentTime();
        ClearingSequence();
        return;
    }
    Update(*this, prewarmTime, fixed | procedural, 0);
    if (!whole)
        Update(*this, t, fixed | procedural, 0);
    m_EmitReplay.clear();
    m_State.playState = kPlayStatePaused;
    m_State.needRestart = false;
    RemoveFromManager();
}

// Finds where to start so that, after outTime, the system stands at t with all particles that can
// still be alive then. With prewarm, t = 0, a duration of 5 and a lifetime of 3, start is -3 and
// wraps to 2 in the loop before; running 3 seconds from there reaches 5, the loop's beginning.
// False means there is nothing to simulate.
bool ParticleSystem::ComputePrewarmStartParameters(float& outTime, float t)
{
    const float fixedDt = FixedDeltaTime();
    const float maxLife = m_InitialModule.startLifetime.FindMinMax().y;
    const float duration = m_ReadOnlyState.lengthInSec;
    // With a duration of 5 and a longest lifetime of 3, the last particle is gone by 8.
    if (!m_ReadOnlyState.looping && t > maxLife + duration)
        return false;
    // A chain of sub-emitters lives on after the last particle of this system.
    const float subLife = m_SubModule.enabled ? CalculateSubEmitterMaximumLifeTime(maxLife, 0) : 0.0F;
    const float life = std::max(maxLife, subLife);
    // The part of t beyond whole fixed steps goes into the run time, so start + outTime is still
    // t.
    const float frac = fmodf(t, fixedDt);
    float start = t - life - frac;
    outTime = life + frac;
    if (!m_ReadOnlyState.prewarm)
    {
        // Without prewarm nothing exists before time 0: for t = 1 and a lifetime of 3, the run
        // starts at 0 and lasts 1 instead of 3.
        start = std::max(start, 0.0F);
        outTime = std::min(outTime, t);
    }
    // Turns system time into the time handed to Update: at a simulation speed of 2, 3 seconds
    // become 1.5. The lower limit keeps a speed of 0 from dividing by zero.
    outTime = outTime / std::max(0.001F, m_ReadOnlyState.simulationSpeed);
    const bool negative = start < 0.0F;
    const float span = std::fabs(start);
    // Adds as many whole durations as it takes to bring start to 0 or above.
    if (negative)
        start += float(int(std::ceil(-start / duration))) * duration;
    const float end = span + start;
    m_State.t = fmodf(start, duration);
    // At 1000000 neighbouring floats lie 0.0625 apart, so adding 0.02 changes nothing and the loop
    // below would never end. Written with negations so that NaN is turned away as well.
    if (!(end + fixedDt > end) || !(start + fixedDt > start))
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                          "likely a too large value.",
                          GetInstanceID());
        return false;
    }
    // The emission is replayed into a local state: only its leftover fraction is wanted, and no
    // particles are made.
    ParticleSystemEmissionState local;
    local.Clear(m_ReadOnlyState.randomSeed);
    float acc = 0.0F;
    if (end > start + 0.0001F)
    {
        const Vector3f zero(0, 0, 0);
        float cur = start;
        do
        {
            const float next = cur + fixedDt;
            // Both ends wrap into the loop, so b can be smaller than a: with a duration of 5, a
            // step from 4.99 to 5.01 gives 4.99 and 0.01.
            const float a = fmodf(cur, duration), b = fmodf(next, duration);
            if (m_EmissionModule.enabled)
            {
                uint64_t rateCount = 0;
                EmissionModule::EmitOverDistance(local, m_EmissionModule.data, zero, a, b, fixedDt, duration);
                EmissionModule::EmitOverTime(local, rateCount, m_EmissionModule.data, a, b, duration);
            }
            cur = next;
        } while (end > cur + 0.0001F);
        acc = local.toEmitAccumulator;
    }
    // For a start before time 0 the accumulator begins with the complement of the leftover: 0.3
    // gives 0.7001, where a later start would take 0.3001.
    m_State.emissionState.toEmitAccumulator = (negative ? 1.0F - acc : acc) + 0.0001F;
    return true;
}

// ---- queries

bool ParticleSystem::CulledExpired(double now) const
{
    // True for a culled system that would have finished by now had it been updated. With a
    // duration of 5 and a lifetime of 3, a non-looping system culled at 2 expires once more than 6
    // seconds have passed. One that was told to stop expires a lifetime after the stop, looping or
    // not.
    if (!m_State.culled)
        return false;
    const float lifetime = m_InitialModule.startLifetime.scalar;
    const float longest = m_ReadOnlyState.lengthInSec + lifetime;
    return (!m_ReadOnlyState.looping && double(m_State.t) + (now - m_State.cullTime) > double(longest)) ||
           (m_State.stopEmitting && now - m_State.stopEmittingTime > double(lifetime));
}

void ParticleSystem::UpdateBoundsAfterScriptEmission()
{
    // A playing system that is seen (or culled and still alive) gets its bounds in its next update.
    if (m_State.playState != kPlayStatePlaying || CulledExpired(CurrentTime()))
        UpdateBounds();
}

bool ParticleSystem::CulledSystemIsStillPlaying(double now) const
{
    return !CulledExpired(now);
}

// Still true after a stop that lets the particles live out; IsEmitting tells the two apart.
bool ParticleSystem::IsPlaying() const
{
    return !CulledExpired(CurrentTime()) && m_State.playState == kPlayStatePlaying;
}

bool ParticleSystem::IsStopped() const
{
    return CulledExpired(CurrentTime()) || m_State.playState == kPlayStateStopped;
}

// A paused system counts as alive even without particles, because only the stopped state is tested
// against the count.
bool ParticleSystem::IsAlive() const
{
    if (CulledExpired(CurrentTime()))
        return false;
    return m_State.playState != kPlayStateStopped || GetParticleCount() != 0;
}

bool ParticleSystem::IsEmitting() const
{
    return !m_State.stopEmitting && !CulledExpired(CurrentTime()) && m_State.playState == kPlayStatePlaying;
}

// ---- manager membership

void ParticleSystem::AddToManager()
{
    // An index of 0 or more means already listed, so a system appears at most once.
    if (m_ManagerIndex >= 0 || gParticleSystemManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = gParticleSystemManager->activeSystems;
    if (!list.push_back(this))
    {
        ErrorStringObject("The particle system could not be listed for updates.", GetInstanceID());
        return;
    }
    m_ManagerIndex = int(list.size() - 1);
    // A negative maximum set by a script reserves nothing.
    const size_t reserve = std::min<size_t>(50000, MaxParticlesAllowed(m_InitialModule.maxNumParticles));
    // Rounded up after the limit of 50000 is applied: 1000 reserves 1024, and 50000 reserves
    // 50016.
    m_Particles->array_reserve(RoundUpMultiple32(reserve));
}

// Fills the gap with the last system instead of moving the rest, so the order of the list changes
// and a walk over it that removes systems must allow for that.
void ParticleSystem::RemoveFromManager()
{
    if (m_ManagerIndex < 0 || gParticleSystemManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = gParticleSystemManager->activeSystems;
    ParticleSystem* last = list.back();
    list[size_t(m_ManagerIndex)] = last;
    last->m_ManagerIndex = m_ManagerIndex;
    list.pop_back();
    // Has to come after the last system gets its new index: when this system is itself the last,
    // that line writes to the same field.
    m_ManagerIndex = -1;
}

// ---- culling

void ParticleSystem::RendererBecameInvisible()
{
    GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    // Only systems that can be caught up from their ages are culled; the others keep updating
    // unseen so as not to lose their history.
    if (renderer == nullptr || renderer->GetSceneHandle() == -1 || m_State.culled || !CheckSupportsProcedural(*this))
        return;
    Cull();
}

void ParticleSystem::Cull()
{
    // Outside a playing world nothing is culled, and the system stays listed.
    if (!IsWorldPlaying())
        return;
    m_State.culled = true;
    m_State.cullTime = CurrentTime();
    RemoveFromManager();
}

double ParticleSystem::CalculateRequiredCatchupTime(double elapsed) const
{
    // Whole loops are dropped: with a duration of 5, 12 seconds away need only 2 seconds of
    // catching up. A non-looping system needs the full time.
    return m_ReadOnlyState.looping ? double(fmodf(float(elapsed), m_ReadOnlyState.lengthInSec)) : elapsed;
}

void ParticleSystem::CatchUp(double t)
{
    // Without the restart flag, so the present particles are carried on. Simulate leaves the
    // system paused and its caller has to play it again.
    Simulate(float(t), kSimulateFixedTimeStep);
}

// Brings a culled system to where it would be now and lists it again, or ends it if it would have
// finished while unseen.
void ParticleSystem::RendererBecameVisible()
{
    if (!m_State.culled)
        return;
    // The expiry is a test of the culled stretch: taken before the system counts as seen.
    const double now = CurrentTime();
    const bool expired = CulledExpired(now);
    // Cleared before Play is called below, which would otherwise cull the system again at once.
    m_State.culled = false;
    if (m_State.playState != kPlayStatePlaying || !IsWorldPlaying())
        return;
    if (expired)
    {
        m_State.needRestart = true;
        m_State.stopEmitting = true;
        m_State.stopEmittingTime = now;
        ClearingSequence();
        return;
    }
    const double elapsed = now - m_State.cullTime;
    const bool stopped = m_State.stopEmitting;
    const double stopTime = m_State.stopEmittingTime;
    double rest = CalculateRequiredCatchupTime(elapsed);
    if (stopTime > m_State.cullTime)
    {
        // Told to stop while unseen: it emitted until then, and only aged after.
        m_State.stopEmitting = false;
        // Culled at 10, told to stop at 12 and seen at 13, a non-looping system emits for 2
        // seconds here and then ages for 1 without emitting.
        const double emitting = CalculateRequiredCatchupTime(stopTime - m_State.cullTime);
        CatchUp(emitting);
        m_State.stopEmitting = true;
        rest = CalculateRequiredCatchupTime(elapsed - emitting);
    }
    CatchUp(rest);
    Play(true);
    // Play has just switched emission on, so a stop given before or during the culled stretch is
    // put back with its time.
    m_State.stopEmitting = stopped;
    m_State.stopEmittingTime = stopTime;
}

// Tells whether the particles can be worked out from their ages alone, with no step by step
// history. Culling and the closed form in Simulate build on this, so a new module that depends on
// earlier steps has to be refused here.
bool ParticleSystem::DetermineSupportsProcedural(const ParticleSystem& system)
{
    const ParticleSystemReadOnlyState& ro = system.m_ReadOnlyState;
    // Particles outside local space and emission by distance depend on the path the emitter took.
    if (ro.moveWithTransform != kSimLocal || system.m_EmissionModule.data.rateOverDistance.scalar != 0.0F)
        return false;
    const bool historyModule = system.m_ExternalForcesModule.enabled || system.m_ClampVelocityModule.enabled ||
                               system.m_RotationBySpeedModule.enabled || system.m_CollisionModule.enabled ||
                               system.m_TriggerModule.enabled || system.m_SubModule.enabled ||
                               system.m_NoiseModule.enabled || system.m_TrailModule.enabled;
    if (historyModule)
        return false;
    if (system.m_InitialModule.enabled && system.m_InitialModule.gravityModifier.minMaxState != kMMCScalar)
        return false;
    // Rotation over lifetime, velocity over lifetime and the force integrate their curves (of at
    // most eight cubic segments each).
    const RotationModule& rotation = system.m_RotationModule;
    // Constants always pass; curves must pass CurvesSupportProcedural. The x and y curves count
    // only with separate axes, since otherwise they are not used.
    if (rotation.enabled)
        for (const MinMaxCurve* curve : {&rotation.curve, &rotation.x, &rotation.y})
            if ((curve == &rotation.curve || rotation.separateAxes) && curve->minMaxState != kMMCScalar &&
                curve->minMaxState != kMMCTwoConstants &&
                !CurvesSupportProcedural(curve->maxCurve, curve->minCurve, curve->minMaxState))
                return false;
    if (system.m_ForceModule.enabled && !system.m_ForceModule.SupportsProcedural())
        return false;
    return !system.m_VelocityModule.enabled || system.m_VelocityModule.SupportsProcedural();
}
