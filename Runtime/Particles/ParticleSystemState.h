#pragma once
// The particle system's stored main settings (read by the update jobs, never written by them) and
// its runtime playback and simulation record (never stored). The record is written by the main
// thread, and by the system's own update job between the frame's two particle stages.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

class Transform;

enum ParticleSystemSimulationSpace
{
    kSimLocal = 0,
    kSimWorld = 1,
    kSimCustom = 2
};

enum ParticleSystemScalingMode
{
    kScalingHierarchy = 0,
    kScalingLocal = 1,
    kScalingShape = 2
};

enum ParticleSystemPlayState
{
    kPlayStateStopped = 0,
    kPlayStatePlaying = 1,
    kPlayStatePaused = 2
};

// Whether the reader found the field it was last asked for (readers that cannot miss: always).
template<class TransferFunction>
bool LastFieldWasRead(const TransferFunction& transfer)
{
    if constexpr (requires { transfer.LastFieldWasRead(); })
        return transfer.LastFieldWasRead();
    return true;
}

struct ParticleSystemReadOnlyState
{
    ParticleSystemReadOnlyState() { Reset(); }
    void Reset();
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(simulationSpeed, "simulationSpeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        // Versions 1 and older store the delay as a plain number.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        {
            float delay = startDelay.scalar;
            transfer.Transfer(delay, "startDelay");
            if (LastFieldWasRead(transfer))
                startDelay.SetConstant(delay);
        }
        else
            transfer.Transfer(startDelay, "startDelay");
        transfer.Align();
        // Versions 4 and older store a switch, true for the local space.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
        {
            bool local = moveWithTransform == kSimLocal;
            transfer.Transfer(local, "moveWithTransform");
            if (LastFieldWasRead(transfer))
                moveWithTransform = local ? kSimLocal : kSimWorld;
        }
        else
            transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
        // Versions 1 and older had no scaling mode: they scaled by the shape.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            scalingMode = kScalingShape;
        else
            transfer.Transfer(scalingMode, "scalingMode");
        int seed = int(randomSeed);
        transfer.Transfer(seed, "randomSeed");
        randomSeed = uint32_t(seed);
        // Versions 3 and older had no switch: a seed of 0 (or none) asked for a new one each play.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
            autoRandomSeed = LastFieldWasRead(transfer) ? randomSeed == 0 : true;
    }

    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    uint32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    int moveWithTransform;
    int scalingMode;
    PPtr<Transform> moveWithCustomTransform;
};

// The emission's carried fraction of a particle and spacing of the last step's rate particles.
struct ParticleSystemEmissionState
{
    void Clear(uint32_t seed)
    {
        particleSpacing = 0.0F;
        toEmitAccumulator = 0.0F;
        random.SetSeed(seed);
    }

    float particleSpacing = 0.0F;
    float toEmitAccumulator = 0.0F;
    Rand random;
};

// A plane the collision module tests against: q is on it when normal·q + d = 0.
struct ParticleCollisionPlane
{
    Vector3f normal;
    float d;
    int transformInstanceID;
};

// One update's view of a sub-emitter, taken on the main thread before the update job so that the
// job never reads the child system: its emission, and for birth sub-emitters its start lifetime
// multiplier, its start delay (drawn once from its seed) and how long it emits (the largest float
// when it loops).
struct ParticleSystemSubEmitterData
{
    ParticleSystemEmissionData emission;
    float startLifetime = 0.0F;
    float startDelay = 0.0F;
    float lengthInSec = 0.0F;
    int inheritFlags = 0;
};

// One emission a parent particle asks of a sub-emitter, recorded in the parent's update job and
// carried out on the main thread after it. Positions and velocities are in world space.
struct SubEmitterEmitCommand
{
    ParticleSystemEmissionState emissionState;
    Vector3f position;
    Vector3f velocity;
    ColorRGBA32 color;
    Vector3f size;
    Vector3f rotation;
    Vector3f axisOfRotation;
    int subEmitterIndex;
    int numToEmit;
    int numContinuous;
    float deltaTime;
    float time;
    // Seconds since it was recorded.
    float age;
};

class SharedLightData;

struct ParticleSystemState
{
    ParticleSystemState();
    ParticleSystemState(const ParticleSystemState&) = delete;
    ParticleSystemState& operator=(const ParticleSystemState&) = delete;
    ~ParticleSystemState()
    {
        ClearSubEmitterCommandBuffer();
        ClearWindZones();
        ReleaseLightTemplate();
    }

    // Frees this update's sub-emitter views and command buffer.
    void ClearSubEmitterCommandBuffer();
    // Frees this update's wind zones.
    void ClearWindZones();
    // Drops this update's reference on the lights module's template.
    void ReleaseLightTemplate();
    // The global index of a sub-emitter of a kind (births, then collisions, then deaths).
    int SubEmitterGlobalIndex(int type, int index) const
    {
        return index + (type >= 1 ? birthSubEmitterCount : 0) + (type >= 2 ? collisionSubEmitterCount : 0);
    }

    // Advances the playback time by dt: wraps once by the duration when looping, else clamps to it;
    // every pending sub-emitter command has waited dt longer.
    void Tick(const ParticleSystemReadOnlyState& ro, float dt);

    // Simulation time received but not yet stepped.
    float accumulatedDt = 0.0F;
    // Start delay still to wait; the playback time stands still until it is 0.
    float delayT = 0.0F;
    int playState = kPlayStateStopped;
    bool needRestart = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool supportsProcedural = false;
    bool settingsDirty = false;
    // Particles given by scripts turned about three axes or sized per axis: the storage keeps those
    // streams in use although no module asks for them, until the next Play.
    bool scriptRotation3D = false;
    bool scriptSize3D = false;
    bool scalingModeChanged = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    double stopEmittingTime = 0.0;
    // Cycles completed.
    int numLoops = 0;
    int64_t rayBudget = 0;
    // Where the next step's round robin of world casts starts.
    uint64_t nextParticleToRaycast = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f emitterMatrix;
    Matrix4x4f worldToLocal;
    Matrix3x3f emitterRotationScale;
    Vector3f previousEmitterPosition = Vector3f(0, 0, 0);
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f shapeScale = Vector3f(1, 1, 1);
    Vector3f emitterScale = Vector3f(1, 1, 1);
    Vector3f boundsMin = Vector3f(0, 0, 0);
    Vector3f boundsMax = Vector3f(0, 0, 0);
    float maxScriptParticleSize = 0.0F;
    // Playback time within the cycle, seconds.
    float t = 0.0F;
    // Rigid-body tracking of the emitter in world space.
    bool usesRigidBody = false;
    Vector3f rigidBodyPreviousPosition = Vector3f(0, 0, 0);
    Vector3f rigidBodyPosition = Vector3f(0, 0, 0);
    Vector3f rigidBodyVelocity = Vector3f(0, 0, 0);
    ParticleSystemEmissionState emissionState;
    // The collision planes of this update, in simulation space once the job has cached them.
    ParticleCollisionPlane collisionPlanes[6];
    int collisionPlaneCount = 0;
    // This update's sub-emitters (births, collisions, deaths), set up before the update job.
    dynamic_array<ParticleSystemSubEmitterData> subEmitters;
    int birthSubEmitterCount = 0;
    int collisionSubEmitterCount = 0;
    int deathSubEmitterCount = 0;
    // Commands recorded by the update job; a full buffer drops further ones.
    SubEmitterEmitCommand* subEmitterCommands = nullptr;
    int subEmitterCommandCount = 0;
    int subEmitterCommandCapacity = 0;
    // Commands that found the buffer full (or missing) since the system was made, kept for checks.
    uint64_t subEmitterCommandsDropped = 0;
    // The wind zones of this update, taken before the update job; none outside an update.
    CachedWindZone* windZones = nullptr;
    uint64_t windZoneCount = 0;
    float windTime = 0.0F;
    bool windZonesRefusedReported = false;
    // The lights module's template light record of this update (one reference); null outside one.
    SharedLightData* lightTemplate = nullptr;
    bool lightBitsRefusedReported = false;
};
