#pragma once
// The component that emits and simulates particles (persistent class 198). It owns the particle
// storage, its stored main settings, its runtime record and one object of each module.
//
// Main thread, except the update job of the frame (Update1), which owns the system's state and
// particles between the two particle stages of the player loop. Every other main-thread user of
// the state, the settings or the particles calls SyncJobs first.
#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleSystemRenderer;
class Transform;

enum ParticleSystemStopBehavior
{
    kStopEmittingAndClear = 0,
    kStopEmitting = 1
};

class ParticleSystem : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(ParticleSystem, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum SimulateFlags
    {
        kSimulateFixedTimeStep = 1,
        kSimulateRestart = 2
    };
    enum UpdateFlags
    {
        kUpdateFixedTimeStep = 1,
        kUpdateProcedural = 2
    };

    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();
    // Light culling hears of the systems' particle lights from the first system that has them on.
    static void RegisterParticleLights();

    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    // Lets the shape mesh's data go and leaves its users (main thread, before destruction).
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Playback (main thread).
    void Play(bool autoPrewarm = true);
    void Stop(ParticleSystemStopBehavior behavior = kStopEmitting);
    void Pause();
    void Clear();
    void Simulate(float t, uint32_t flags);
    bool ComputePrewarmStartParameters(float& outTime, float t);
    void AutoPrewarm();
    void KeepUpdating();
    // Emits count particles at once (main thread, jobs complete).
    void Emit(int count);

    // Particles as scripts exchange them (main thread, jobs complete). Reading or writing keeps the
    // rotation axes and two emit accumulators in the storage from then on. Setting replaces every
    // live particle (a record whose lifetime is below 0 dies at once); emitting one adds a particle
    // given wholly by its record (none with a lifetime of 0 or less, none past the maximum);
    // emitting with parameters starts count particles from the modules and then takes the values
    // the flags select from the record.
    void GetParticlesExternal(ParticleSystemParticle* records, int count);
    void SetParticlesExternal(ParticleSystemParticle* records, int count);
    void EmitParticleExternal(ParticleSystemParticle& record);
    void EmitParticlesExternal(const ParticleSystemEmitParams& params, int count);
    // Custom stream 0 or 1: n values, the stream growing to the live count first (new values zero).
    bool GetCustomParticleData(ParticleCustomData* values, int stream, int n);
    bool SetCustomParticleData(const ParticleCustomData* values, int stream, int n);

    bool IsPlaying() const;
    bool IsPaused() const { return m_State.playState == kPlayStatePaused; }
    bool IsStopped() const;
    bool IsAlive() const;
    bool IsEmitting() const;
    unsigned GetRandomSeed() const { return m_ReadOnlyState.randomSeed; }
    size_t GetParticleCount() const { return m_Particles->array_size(); }
    ParticleSystemParticles& GetParticles(int = 0) { return *m_Particles; }
    const ParticleSystemParticles& GetParticles(int = 0) const { return *m_Particles; }

    // The frame's stages (main thread).
    static void BeginUpdateAll();
    static void EndUpdateAll();
    // Completes the frame's update jobs and their main-thread completion; with true also waits for
    // the geometry jobs. Cheap when nothing is pending.
    static void SyncJobs(bool waitForGeometry = true);
    static void SyncRenderJobs();
    static void OnGeometryJobsScheduled(uint32_t fence);
    static void CleanupAfterLoad();
    // One whole update of dt on the calling thread.
    static void Update(ParticleSystem& system, float dt, uint32_t flags, int rayBudget);

    void AddToManager();
    void RemoveFromManager();
    bool IsInManager() const { return m_ManagerIndex >= 0; }

    // Culling.
    void RendererBecameVisible();
    void RendererBecameInvisible();
    // The transform moved: the renderer's bounds follow at once (the next update recomputes the
    // system's own matrices).
    void TransformChanged(int changeMask);
    // The shape's mesh changed or went: its triangles are made again or dropped (main thread).
    void ShapeMeshChanged(bool deleted);
    bool CulledSystemIsStillPlaying(double now) const;
    void Cull();
    // How much of a culled stretch of time the catch-up simulates: one loop at most when looping.
    double CalculateRequiredCatchupTime(double elapsed) const;
    // Whether the system's particles follow from their ages alone (no history): only such systems
    // are culled while unseen, and their bounds cover every place a particle can reach.
    // The state's bounds as a box in world space.
    AABB CalculateWorldBounds() const;
    static bool DetermineSupportsProcedural(const ParticleSystem& system);
    // How many particles can be alive at once: the rate over the shortest life plus the largest
    // group of bursts that one longest life can span.
    uint64_t CalculateMaxActiveParticles() const;
    uint64_t LimitParticleCount(uint64_t count) const
    {
        return std::min<uint64_t>(uint64_t(uint32_t(m_InitialModule.maxNumParticles)), count);
    }
    static bool CheckSupportsProcedural(const ParticleSystem& system)
    {
        return system.m_State.supportsProcedural && !system.m_State.settingsDirty;
    }

    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return m_ReadOnlyState; }
    ParticleSystemReadOnlyState& GetReadOnlyStateForWrite() { return m_ReadOnlyState; }
    const ParticleSystemState& GetState() const { return m_State; }
    ParticleSystemState& GetStateForWrite() { return m_State; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    ColorModule& GetColorModule() { return m_ColorModule; }
    SizeModule& GetSizeModule() { return m_SizeModule; }
    CollisionModule& GetCollisionModule() { return m_CollisionModule; }
    SubModule& GetSubModule() { return m_SubModule; }
    const SubModule& GetSubModule() const { return m_SubModule; }
    const CollisionModule& GetCollisionModule() const { return m_CollisionModule; }
    const InheritVelocityModule& GetInheritVelocityModule() const { return m_InheritVelocityModule; }
    InheritVelocityModule& GetInheritVelocityModule() { return m_InheritVelocityModule; }
    const TriggerModule& GetTriggerModule() const { return m_TriggerModule; }
    TriggerModule& GetTriggerModule() { return m_TriggerModule; }
    // The trigger lists of the last update, for scripts (main thread): a list's size, 0 unless its
    // action is the callback; its particles as records (at most size); records written back over
    // the particles of entries offset ... offset + count - 1, stopping with an error past the list.
    int GetSafeTriggerParticlesSize(int type) const;
    int GetTriggerParticlesExternal(int type, ParticleSystemParticle* out, int size) const;
    void SetTriggerParticlesExternal(int type, const ParticleSystemParticle* records, int offset, int count);
    const TrailModule& GetTrailModule() const { return m_TrailModule; }
    TrailModule& GetTrailModule() { return m_TrailModule; }
    RotationModule& GetRotationModule() { return m_RotationModule; }
    VelocityModule& GetVelocityModule() { return m_VelocityModule; }
    UVModule& GetUVModule() { return m_UVModule; }
    const UVModule& GetUVModule() const { return m_UVModule; }
    ForceModule& GetForceModule() { return m_ForceModule; }
    ClampVelocityModule& GetClampVelocityModule() { return m_ClampVelocityModule; }
    NoiseModule& GetNoiseModule() { return m_NoiseModule; }
    LightsModule& GetLightsModule() { return m_LightsModule; }
    const LightsModule& GetLightsModule() const { return m_LightsModule; }
    ExternalForcesModule& GetExternalForcesModule() { return m_ExternalForcesModule; }
    const ExternalForcesModule& GetExternalForcesModule() const { return m_ExternalForcesModule; }
    const NoiseModule& GetNoiseModule() const { return m_NoiseModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return m_RotationBySpeedModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return m_SizeBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return m_ColorBySpeedModule; }
    // Play on awake is one setting for a whole chain of systems: the flag goes to the topmost system
    // of this one's parents and to every system below it reached through children that have one.
    void SetPlayOnAwake(bool value);
    bool GetPlayOnAwake() const { return m_ReadOnlyState.playOnAwake; }
    // The topmost system of the chain of parents that have one (this one when its parent has none).
    ParticleSystem& GetRootSystem();
    // Sets the flag on system and on every system below it reached through children that have one.
    static void SetPlayOnAwakeDirectChildren(ParticleSystem& system, bool value);

    // The main settings as scripts read and write them (main thread, update jobs complete). A
    // start value's scalar is its constant; the setters store as given unless said otherwise, and
    // those of values the closed-form update depends on take the system out of it until Play.
    float GetStartDelay() const { return m_ReadOnlyState.startDelay.scalar; }
    void SetStartDelay(float value);
    MinMaxCurve& GetStartDelayCurve() { return m_ReadOnlyState.startDelay; }
    const MinMaxCurve& GetStartDelayCurve() const { return m_ReadOnlyState.startDelay; }
    // A negative speed acts as 0 in the update.
    float GetSimulationSpeed() const { return m_ReadOnlyState.simulationSpeed; }
    void SetSimulationSpeed(float value) { m_ReadOnlyState.simulationSpeed = value; }
    float GetStartLifeTime() const { return m_InitialModule.startLifetime.scalar; }
    void SetStartLifeTime(float value);
    bool GetLoop() const { return m_ReadOnlyState.looping; }
    void SetLoop(bool value) { m_ReadOnlyState.looping = value; }
    bool GetPrewarm() const { return m_ReadOnlyState.prewarm; }
    void SetPrewarm(bool value) { m_ReadOnlyState.prewarm = value; }
    // 0 local, 1 world, 2 custom.
    int GetSimulationSpace() const { return m_ReadOnlyState.moveWithTransform; }
    void SetSimulationSpace(int value) { m_ReadOnlyState.moveWithTransform = value; }
    PPtr<Transform> GetCustomSimulationSpace() const { return m_ReadOnlyState.moveWithCustomTransform; }
    void SetCustomSimulationSpace(PPtr<Transform> value) { m_ReadOnlyState.moveWithCustomTransform = value; }
    int GetScalingMode() const { return m_ReadOnlyState.scalingMode; }
    void SetScalingMode(int value) { m_ReadOnlyState.scalingMode = value; }
    float GetSecPosition() const { return m_State.t; }
    void SetSecPosition(float value) { m_State.t = value; }
    float GetLengthInSec() const { return m_ReadOnlyState.lengthInSec; }
    void SetLengthInSec(float value) { m_ReadOnlyState.lengthInSec = value; }
    float GetStartSpeed() const { return m_InitialModule.startSpeed.scalar; }
    void SetStartSpeed(float value);
    float GetStartSize() const { return m_InitialModule.startSize.scalar; }
    void SetStartSize(float value);
    // Stored in bytes: each channel clamped to [0, 1], scaled to 255 and rounded.
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& value);
    float GetStartRotation() const { return m_InitialModule.startRotation.scalar; }
    void SetStartRotation(float value);
    // x, y and z (z is the plain start rotation).
    Vector3f GetStartRotation3D() const;
    void SetStartRotation3D(const Vector3f& value);
    float GetGravityModifier() const { return m_InitialModule.gravityModifier.scalar; }
    void SetGravityModifier(float value);
    bool GetAutoRandomSeed() const { return m_ReadOnlyState.autoRandomSeed; }
    void SetAutoRandomSeed(bool value) { m_ReadOnlyState.autoRandomSeed = value; }
    // A given seed turns the automatic one off.
    void SetRandomSeed(uint32_t value);
    // A lowered limit takes effect at the next emission.
    int GetMaxNumParticles() const { return m_InitialModule.maxNumParticles; }
    void SetMaxNumParticles(int value) { m_InitialModule.maxNumParticles = value; }
    // The texture sheet's tiles, 1 by 1 while its module is off.
    void GetNumTiles(int& x, int& y) const;
    // The shape's mesh, mesh renderer or skinned mesh renderer now names another object: its
    // prepared triangles are made again from it (main thread).
    void ShapeMeshSourceChanged();
    // The collision events of the last update, for scripts (main thread).
    uint32_t GetSafeCollisionEventSize() const { return uint32_t(m_Particles->collisionEvents.size()); }
    int GetCollisionEventsExternal(int gameObjectInstanceID, MonoParticleCollisionEvent* out, int size) const
    {
        return m_Particles->collisionEvents.GetEvents(gameObjectInstanceID, out, size);
    }
    // The frame's world-collision rays: a system at quality 0 casts every particle; the others
    // share the quality level's budget, each at most its particle count, those at quality 2 only
    // every fifth frame (main thread, before the update jobs).
    static void AssignRayBudgets();
    static bool SystemWannaRayCast(const ParticleSystem& system);
    // It collides with the world and was granted rays for this frame.
    static bool SystemWillRayCast(const ParticleSystem& system);
    int GetRayBudget() const { return m_RayBudget; }
    // Systems listed for the frame's update (tests and the script side read it).
    static const dynamic_array<ParticleSystem*>* GetActiveSystems();

    // Sub-emitters (main thread, the system's update job not running). SetupSubEmitters takes this
    // update's view of each resolved sub-emitter into the state and returns how many there are;
    // CalculateMaximumSubEmitterEmitCount bounds the commands one update of dt can record (0-1024)
    // without changing the state; the playback carries the recorded commands out.
    static int SetupSubEmitters(ParticleSystem& system, ParticleSystemState& state);
    static int CalculateMaximumSubEmitterEmitCount(ParticleSystem& system, ParticleSystemState& state, float dt,
                                                   bool fixedTimeStep, int subEmitterCount);
    static void PlaybackSubEmitterCommandBuffer(ParticleSystem& system, ParticleSystemState& state);
    // One command into the sub-emitter system, cut to its maximum particle count.
    static void Emit(ParticleSystem& system, const SubEmitterEmitCommand& command);
    // The longest a chain of sub-emitters below this system lives after a parent particle of the
    // given lifetime; deeper than a few levels the chain is taken to loop back and is not followed.
    float CalculateSubEmitterMaximumLifeTime(float parentLifeTime, int depth) const;

protected:
    void ThreadedCleanup();

private:
    struct Step;
    // An emission asked for at once starts an active object's system playing, with nothing emitted
    // by its rate from then on, and joins the manager's update.
    void StartPlayingForImmediateEmission();
    static void UpdateFunction(void* system);
    static void Update0(ParticleSystem& system, float dt, uint32_t flags);
    static void Update1(ParticleSystem& system, float dt, uint32_t flags, int rayBudget);
    static void Update2(ParticleSystem& system);
    void Update1Incremental(float dt, uint32_t flags);
    void StartParticles(float t, float dt, uint64_t rateCount, uint64_t count, float stepsAfter);
    // The closed form of a system whose particles follow from their ages alone: each emitting step
    // only adds a record of what it emitted, and the particles are made again from the records.
    void StartParticlesProcedural(float t, float dt, uint64_t rateCount, uint64_t count);
    void UpdateProcedural();
    // Starts the particles [from, from + started) at playback time t under the emission matrix, the
    // first rateCount of them spread over the step dt as es spaced them; started loses those pre-aged
    // past their lifetime.
    void StartModules(const ParticleSystemEmissionState& es, const Vector3f& emitterVelocity,
                      const Matrix4x4f& emission, size_t from, float dt, float t, uint64_t rateCount, float stepsAfter,
                      size_t& started);
    // The step's modules before the move, over [from, to) with one step length a lane: gravity
    // (the module velocity starts afresh), rotation, velocity over lifetime, inherited velocity,
    // force, the velocity limit and rotation by speed.
    void UpdateModulesPreSimulation(size_t from, size_t to, const float dt[4]);
    // The step's modules after the move, from the particle `from` on.
    void UpdateModulesPostSimulation(size_t from, float dt);
    void SimulateParticles(float dt, size_t from = 0);
    // The start speed (when applyStartSpeed) and the emitter's inherited velocity given to the
    // particles from `from` on, born at playback time t.
    void StartVelocity(const Vector3f& emitterVelocity, size_t from, float t, bool applyStartSpeed);
    // The state's bounds handed to the renderer now, under the transform as it stands, so that
    // culling sees particles a script gave in this frame.
    void UpdateRendererBoundsNow();
    // After a script emission: bounds now unless the next update will make them.
    void UpdateBoundsAfterScriptEmission();
    // The script's wish for 3D rotation and 3D size from one given particle (NaN counts as set).
    void KeepScriptStreams(const ParticleSystemParticle& record, bool rotation, bool size);
    // A sub-emitter's view for one update of its parent: its particle arrays exist and it emits only
    // through its parent's commands from now on.
    void InitSubEmitterData(ParticleSystemSubEmitterData& data, int inheritFlags, bool birth);
    void KillDead(size_t from, uint64_t* emitted);
    // "OnParticleTrigger" to the system's scripts, then every age held to just past the end.
    void SendTriggerEvents();
    // The frame's collision and trigger messages to scripts, with object creation and destruction
    // held off; the trigger lists are emptied.
    void SendCollisionMessages();
    // Adds the y and z sizes while a module wants them, and stops using them once none does.
    void AllocateSizeAxes();
    bool RotatesParticles() const { return m_RotationModule.enabled || m_RotationBySpeedModule.enabled; }
    // Dead particles stay until their trails are empty (trails that outlive their particles).
    bool KeepsTrailedDead() const
    {
        return m_TrailModule.enabled && !m_TrailModule.dieWithParticles && m_Particles->UsesTrails();
    }
    void UpdateBounds();
    // The renderer's settings the bounds depend on, read on the main thread for the update job.
    void CaptureRendererBoundsSettings();
    void CatchUp(double t);
    // Off the main thread the renderer is not looked up (its settings as last read stand).
    void ClearingSequence(bool onMainThread = true);
    void UpdateLocalToWorldMatrixAndScales();
    // The rigid body (3D, else 2D) that moves a world-space emitter, on it or an ancestor, unless
    // kinematic: its velocity and place for the update (main thread, before the job).
    void UpdateVelocityState();
    // Particles keep rotations about x and y while the main module starts them with three.
    void KeepStartRotationAxes();
    // Restarts the modules' random sequences, this system's and then its sub-emitters'.
    void ResetSeeds();
    bool CulledExpired(double now) const;
    void StopFromJob();
    float RandomFromSeed() const;
    void AddParticleSystemRenderer();
    // A refused growth is named once per system (main thread): at the script's call that asked for
    // it, so the error stands before what the script logs next; growth refused in the update's jobs
    // when the update finishes.
    void ReportRefusedGrowth();

    ParticleSystemParticles* m_Particles = nullptr;
    // The system in its shape mesh's users.
    UserListNode m_ShapeMeshNode;
    // What each emitting step of a closed-form update emitted.
    struct ParticleSystemEmitReplay
    {
        float emitTime;
        float age;
        float fraction;
        float interval;
        uint32_t count;
        uint64_t continuousCount;
    };
    dynamic_array<ParticleSystemEmitReplay> m_EmitReplay{kMemParticles};
    ParticleSystemReadOnlyState m_ReadOnlyState;
    ParticleSystemState m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule m_SizeModule;
    RotationModule m_RotationModule;
    ColorModule m_ColorModule;
    UVModule m_UVModule;
    VelocityModule m_VelocityModule;
    InheritVelocityModule m_InheritVelocityModule;
    ForceModule m_ForceModule;
    ExternalForcesModule m_ExternalForcesModule;
    ClampVelocityModule m_ClampVelocityModule;
    NoiseModule m_NoiseModule;
    SizeBySpeedModule m_SizeBySpeedModule;
    RotationBySpeedModule m_RotationBySpeedModule;
    ColorBySpeedModule m_ColorBySpeedModule;
    CollisionModule m_CollisionModule;
    TriggerModule m_TriggerModule;
    SubModule m_SubModule;
    LightsModule m_LightsModule;
    TrailModule m_TrailModule;
    float m_JobDeltaTime = 1.0F;
    // The time manager's step settings as the frame's first stage saw them, for the update job.
    float m_FixedDeltaTime = 0.02F;
    float m_MaxParticleDeltaTime = 0.03F;
    struct RendererBoundsSettings
    {
        bool present = false;
        int renderMode = 0;
        float lengthScale = 0.0F;
        float velocityScale = 0.0F;
        float meshExtent = 0.0F;
        float pivotMargin = 0.0F;
    } m_RendererBounds;
    int m_RayBudget = 0;
    int m_CollisionQualitySeen = 0;
    int m_RayCastInterval = 0;
    int m_RayCastCountdown = 0;
    int m_ManagerIndex = -1;
    bool m_GrowthRefusedReported = false;
    bool m_GrowthRefused = false;
};

// The component of the persistent type on the game object or, failing that, on its nearest
// ancestor; null when neither has one or the type is unknown.
Tavlo::Component* FindComponentInGameObjectOrAncestors(GameObject& gameObject, int persistentTypeID);

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    const int scalingModeBefore = m_ReadOnlyState.scalingMode;
    m_ReadOnlyState.Transfer(transfer);
    m_ReadOnlyState.CheckConsistency();
    auto module = [&transfer](auto& value, const char* name)
    {
        transfer.Transfer(value, name);
        value.CheckConsistency();
    };
    module(m_InitialModule, "InitialModule");
    module(m_ShapeModule, "ShapeModule");
    module(m_EmissionModule, "EmissionModule");
    module(m_SizeModule, "SizeModule");
    module(m_RotationModule, "RotationModule");
    module(m_ColorModule, "ColorModule");
    module(m_UVModule, "UVModule");
    module(m_VelocityModule, "VelocityModule");
    module(m_InheritVelocityModule, "InheritVelocityModule");
    module(m_ForceModule, "ForceModule");
    module(m_ExternalForcesModule, "ExternalForcesModule");
    module(m_ClampVelocityModule, "ClampVelocityModule");
    module(m_NoiseModule, "NoiseModule");
    module(m_SizeBySpeedModule, "SizeBySpeedModule");
    module(m_RotationBySpeedModule, "RotationBySpeedModule");
    module(m_ColorBySpeedModule, "ColorBySpeedModule");
    module(m_CollisionModule, "CollisionModule");
    module(m_TriggerModule, "TriggerModule");
    module(m_SubModule, "SubModule");
    module(m_LightsModule, "LightsModule");
    module(m_TrailModule, "TrailModule");
    if (transfer.IsReading())
    {
        m_State.supportsProcedural = DetermineSupportsProcedural(*this);
        m_State.settingsDirty = true;
        m_State.scalingModeChanged |= m_ReadOnlyState.scalingMode != scalingModeBefore;
        // Versions 1 and older kept the inherited velocity in the main module.
        if (transfer.IsVersionSmallerOrEqual(1) && m_InitialModule.inheritVelocity > 0.0F)
        {
            m_InheritVelocityModule.enabled = true;
            m_InheritVelocityModule.m_Curve.SetConstant(m_InitialModule.inheritVelocity);
        }
    }
}
