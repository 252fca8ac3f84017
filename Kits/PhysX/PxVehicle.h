#pragma once
// The physics kit's vehicles: no-drive vehicles on a dynamic actor whose wheels each take a drive
// torque, a brake torque and a steer angle, with one suspension ray per wheel cast through a
// batched scene query and a tire-force function supplied by the caller.
//
// The model (the kit's own): each wheel hangs at its centre offset from the actor's centre of mass
// (the actor's axes) and travels along its suspension direction between its maximum compression
// and droop. The ray starts a radius above the fully compressed wheel and reaches a radius below
// the fully drooped one; the jounce is how far the hit lifts the wheel above its rest place. The
// spring pushes with strength × jounce + damper × jounce rate (never pulls) along the contact's
// up; that force is the tire load. Each update is split into sub-steps by the forward speed of the
// actor; in each, every grounded wheel's longitudinal slip (ωr − v_long) / max(|v_long|, the
// minimum denominator) and lateral slip atan(v_lat / max(|v_long|, the minimum denominator)) go to
// the tire-force function, whose forces push the actor at the tire force point and whose torque
// spins the wheel with the drive and damping; the brake then slows the wheel, stopping it when it
// can. The actor takes the sum as impulses for its next scene step.
//
// Main thread; nothing of a vehicle may be touched while its scene simulates.
#include <cstdint>

#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
// ---- batched scene queries

struct PxQueryHitType
{
    enum Enum : uint32_t
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

// Decides for a query's filter data and a candidate shape's query filter data whether it blocks.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData,
                                                             PxFilterData objectFilterData, const void* constantBlock,
                                                             uint32_t constantBlockSize, uint16_t& hitFlags);
using PxBatchQueryPostFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData,
                                                              PxFilterData objectFilterData, const void* constantBlock,
                                                              uint32_t constantBlockSize, const PxRaycastHit& hit);

struct PxBatchQueryStatus
{
    enum Enum : uint8_t
    {
        ePENDING = 0,
        eSUCCESS = 1,
        eOVERFLOW = 2,
    };
};

struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    uint32_t nbTouches = 0;
    void* userData = nullptr;
    uint8_t queryStatus = PxBatchQueryStatus::ePENDING;
    bool hasBlock = false;
};

// The caller's storage: one result and room for hits per queued ray.
struct PxBatchQueryMemory
{
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    uint32_t raycastTouchBufferSize = 0;
    uint32_t raycastResultBufferSize = 0;
    PxBatchQueryMemory(uint32_t raycastResults, uint32_t sweepResults, uint32_t overlapResults)
        : raycastResultBufferSize(raycastResults)
    {
        (void)sweepResults, (void)overlapResults;
    }
};

struct PxBatchQueryDesc
{
    void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    PxBatchQueryMemory queryMemory;
    PxBatchQueryDesc(uint32_t raycasts, uint32_t sweeps, uint32_t overlaps) : queryMemory(raycasts, sweeps, overlaps) {}
    bool isValid() const
    {
        return queryMemory.userRaycastResultBuffer != nullptr || queryMemory.raycastResultBufferSize == 0;
    }
};

// Rays queued with their filter data and run together by execute, each stopping at the nearest
// shape its pre-filter calls blocking (every shape blocks without one). More rays than the result
// buffer holds are dropped with an error.
class PxBatchQuery
{
public:
    void raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, uint16_t maxTouchHits = 0,
                 uint16_t hitFlags = PxHitFlag::eDEFAULT, const PxFilterData& filterData = PxFilterData(),
                 void* userData = nullptr);
    void execute();
    void release();
    PxBatchQueryPreFilterShader getPreFilterShader() const { return m_Desc.preFilterShader; }
    PxBatchQueryPostFilterShader getPostFilterShader() const { return m_Desc.postFilterShader; }
    const void* getFilterShaderData() const { return m_Desc.filterShaderData; }
    uint32_t getFilterShaderDataSize() const { return m_Desc.filterShaderDataSize; }
    const PxBatchQueryMemory& getUserMemory() const { return m_Desc.queryMemory; }
    void setUserMemory(const PxBatchQueryMemory& memory) { m_Desc.queryMemory = memory; }
    PxScene& getScene() const { return m_Scene; }
    uint32_t getNbQueuedRaycasts() const { return m_Queued; }

private:
    friend PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);
    PxBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : m_Scene(scene), m_Desc(desc) {}
    struct Ray
    {
        PxVec3 origin, direction;
        float distance;
        PxFilterData filterData;
        void* userData;
    };
    PxScene& m_Scene;
    PxBatchQueryDesc m_Desc;
    Ray* m_Rays = nullptr;
    uint32_t m_Queued = 0;
    uint32_t m_Capacity = 0;
};

// The batched query of a scene; null (with an error) for an unsound description.
PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// ---- the vehicle SDK

class PxSerializationRegistry;
bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry* serializationRegistry = nullptr);
void PxCloseVehicleSDK(PxSerializationRegistry* serializationRegistry = nullptr);
// Whether PxInitVehicleSDK ran without its PxCloseVehicleSDK.
bool PxIsVehicleSDKInitialised();

constexpr uint32_t PX_MAX_NB_WHEELS = 20;

struct PxVehicleWheelData
{
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 0.0f;
    float mToeAngle = 0.0f;
};

struct PxVehicleSuspensionData
{
    float mSpringStrength = 0.0f;
    float mSpringDamperRate = 0.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct PxVehicleTireData
{
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.9049296f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.7295775f;
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    uint32_t mType = 0;
};

struct PxVehicleTireLoadFilterData
{
    float mMinNormalisedLoad = 0.0f;
    float mMinFilteredNormalisedLoad = 0.2308f;
    float mMaxNormalisedLoad = 3.0f;
    float mMaxFilteredNormalisedLoad = 3.0f;
};

// The tire model: from the slips, the wheel and its load, the torque the road puts on the wheel and
// the longitudinal and lateral force magnitudes (along the tire's forward and lateral directions).
using PxVehicleComputeTireForce = void (*)(const void* shaderData, float tireFriction, float longSlip, float latSlip,
                                           float camber, float wheelOmega, float wheelRadius, float recipWheelRadius,
                                           float restTireLoad, float normalisedTireLoad, float tireLoad, float gravity,
                                           float recipGravity, float& wheelTorque, float& tireLongForceMag,
                                           float& tireLatForceMag, float& tireAlignMoment);

// Per-wheel set-up of a vehicle, made for a number of wheels that it keeps.
class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(uint32_t nbWheels);
    void free();
    uint32_t getNbWheels() const { return m_NbWheels; }
    void setWheelData(uint32_t id, const PxVehicleWheelData& data) { m_Wheels[id].wheel = data; }
    const PxVehicleWheelData& getWheelData(uint32_t id) const { return m_Wheels[id].wheel; }
    void setSuspensionData(uint32_t id, const PxVehicleSuspensionData& data) { m_Wheels[id].suspension = data; }
    const PxVehicleSuspensionData& getSuspensionData(uint32_t id) const { return m_Wheels[id].suspension; }
    void setTireData(uint32_t id, const PxVehicleTireData& data) { m_Wheels[id].tire = data; }
    const PxVehicleTireData& getTireData(uint32_t id) const { return m_Wheels[id].tire; }
    void setSuspTravelDirection(uint32_t id, const PxVec3& dir) { m_Wheels[id].travel = dir; }
    const PxVec3& getSuspTravelDirection(uint32_t id) const { return m_Wheels[id].travel; }
    // Offsets from the centre of mass, in the actor's axes.
    void setWheelCentreOffset(uint32_t id, const PxVec3& offset) { m_Wheels[id].centre = offset; }
    const PxVec3& getWheelCentreOffset(uint32_t id) const { return m_Wheels[id].centre; }
    void setSuspForceAppPointOffset(uint32_t id, const PxVec3& offset) { m_Wheels[id].suspensionPoint = offset; }
    const PxVec3& getSuspForceAppPointOffset(uint32_t id) const { return m_Wheels[id].suspensionPoint; }
    void setTireForceAppPointOffset(uint32_t id, const PxVec3& offset) { m_Wheels[id].tirePoint = offset; }
    const PxVec3& getTireForceAppPointOffset(uint32_t id) const { return m_Wheels[id].tirePoint; }
    void setSceneQueryFilterData(uint32_t id, const PxFilterData& data) { m_Wheels[id].filter = data; }
    const PxFilterData& getSceneQueryFilterData(uint32_t id) const { return m_Wheels[id].filter; }
    void setWheelShapeMapping(uint32_t id, int32_t shape) { m_Wheels[id].shapeMapping = shape; }
    int32_t getWheelShapeMapping(uint32_t id) const { return m_Wheels[id].shapeMapping; }
    void disableWheel(uint32_t id) { m_Wheels[id].disabled = true; }
    void enableWheel(uint32_t id) { m_Wheels[id].disabled = false; }
    bool getIsWheelDisabled(uint32_t id) const { return m_Wheels[id].disabled; }
    // Sub-steps of an update: below the forward speed threshold, and at or above it.
    void setSubStepCount(float thresholdLongitudinalSpeed, uint32_t lowForwardSpeedSubStepCount,
                         uint32_t highForwardSpeedSubStepCount);
    float getSubStepThreshold() const { return m_SubStepThreshold; }
    uint32_t getSubStepCount(float forwardSpeed) const;
    void setMinLongSlipDenominator(float value) { m_MinLongSlipDenominator = value > 0.0f ? value : 1.0f; }
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { m_TireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }
    // Wheel trgWheel takes every set-up value of src's wheel srcWheel.
    void copy(const PxVehicleWheelsSimData& src, uint32_t srcWheel, uint32_t trgWheel);

private:
    friend class PxVehicleNoDrive;
    struct Wheel
    {
        PxVehicleWheelData wheel;
        PxVehicleSuspensionData suspension;
        PxVehicleTireData tire;
        PxVec3 travel = PxVec3(0.0f, -1.0f, 0.0f);
        PxVec3 centre, suspensionPoint, tirePoint;
        PxFilterData filter;
        int32_t shapeMapping = -1;
        bool disabled = false;
    };
    uint32_t m_NbWheels = 0;
    Wheel m_Wheels[PX_MAX_NB_WHEELS];
    float m_SubStepThreshold = 5.0f;
    uint32_t m_SubStepsBelow = 3;
    uint32_t m_SubStepsAbove = 1;
    float m_MinLongSlipDenominator = 4.0f;
    PxVehicleTireLoadFilterData m_TireLoadFilter;
};

// What a vehicle's wheels do now.
class PxVehicleWheelsDynData
{
public:
    uint32_t getNbWheels() const { return m_NbWheels; }
    void setToRestState();
    void setWheelRotationSpeed(uint32_t id, float speed) { m_Wheels[id].omega = speed; }
    float getWheelRotationSpeed(uint32_t id) const { return m_Wheels[id].omega; }
    void setWheelRotationAngle(uint32_t id, float angle) { m_Wheels[id].angle = angle; }
    float getWheelRotationAngle(uint32_t id) const { return m_Wheels[id].angle; }
    void setUserData(uint32_t id, void* data) { m_Wheels[id].userData = data; }
    void* getUserData(uint32_t id) const { return m_Wheels[id].userData; }
    void setTireForceShaderData(uint32_t id, const void* data) { m_Wheels[id].tireShaderData = data; }
    const void* getTireForceShaderData(uint32_t id) const { return m_Wheels[id].tireShaderData; }
    void setTireForceShaderFunction(PxVehicleComputeTireForce function) { m_TireForce = function; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_TireForce; }

private:
    friend class PxVehicleNoDrive;
    friend struct VehicleUpdater;
    struct Wheel
    {
        float omega = 0.0f;
        float angle = 0.0f;
        float jounce = 0.0f;
        bool hadJounce = false;
        void* userData = nullptr;
        const void* tireShaderData = nullptr;
    };
    uint32_t m_NbWheels = 0;
    Wheel m_Wheels[PX_MAX_NB_WHEELS];
    PxVehicleComputeTireForce m_TireForce = nullptr;
};

struct PxVehicleTypes
{
    enum Enum : uint32_t
    {
        eNODRIVE = 3,
    };
};

class PxVehicleWheels
{
public:
    uint32_t getVehicleType() const { return m_Type; }
    PxRigidDynamic* getRigidDynamicActor() { return m_Actor; }
    const PxRigidDynamic* getRigidDynamicActor() const { return m_Actor; }
    uint32_t getNbWheels() const { return mWheelsSimData.getNbWheels(); }
    // The forward speed of the actor (along its z axis) and its sideways speed (along x).
    float computeForwardSpeed() const;
    float computeSidewaysSpeed() const;

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

protected:
    friend struct VehicleUpdater;
    friend void PxVehicleSuspensionRaycasts(PxBatchQuery*, uint32_t, PxVehicleWheels**, uint32_t, PxRaycastQueryResult*,
                                            const bool*);
    PxRigidDynamic* m_Actor = nullptr;
    uint32_t m_Type = PxVehicleTypes::eNODRIVE;
    // The results of the last suspension raycasts, one per wheel, or null before any.
    PxRaycastQueryResult* m_Raycasts = nullptr;
};

// A vehicle whose wheels are driven, braked and steered one by one.
class PxVehicleNoDrive : public PxVehicleWheels
{
public:
    static PxVehicleNoDrive* allocate(uint32_t nbWheels);
    void free();
    // Takes the set-up (the wheel count must match) and the actor it acts on.
    void setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData);
    // Wheels at rest, torques and steer angles zero.
    void setToRestState();
    void setDriveTorque(uint32_t id, float torque) { m_Drive[id] = torque; }
    void setBrakeTorque(uint32_t id, float torque) { m_Brake[id] = torque; }
    void setSteerAngle(uint32_t id, float angle) { m_Steer[id] = angle; }
    float getDriveTorque(uint32_t id) const { return m_Drive[id]; }
    float getBrakeTorque(uint32_t id) const { return m_Brake[id]; }
    float getSteerAngle(uint32_t id) const { return m_Steer[id]; }

private:
    friend struct VehicleUpdater;
    PxVehicleNoDrive() = default;
    float m_Drive[PX_MAX_NB_WHEELS] = {};
    float m_Brake[PX_MAX_NB_WHEELS] = {};
    float m_Steer[PX_MAX_NB_WHEELS] = {};
};

// The state of one wheel after an update, filled by PxVehicleUpdates.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    uint32_t tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    uint32_t nbWheelQueryResults = 0;
};

struct PxVehicleConcurrentUpdateData;

// The friction of each tire type on each drivable surface type.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes);
    void setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials,
               const uint32_t* drivableSurfaceTypes);
    void release();
    void setTypePairFriction(uint32_t surfaceType, uint32_t tireType, float value);
    float getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;
    uint32_t getNbSurfaceTypes() const { return m_NbSurfaces; }
    uint32_t getNbTireTypes() const { return m_NbTires; }

private:
    PxVehicleDrivableSurfaceToTireFrictionPairs() = default;
    uint32_t m_MaxTires = 0, m_MaxSurfaces = 0, m_NbTires = 0, m_NbSurfaces = 0;
    float* m_Pairs = nullptr;
};

// One ray per enabled wheel of each vehicle (or of those selected), results in wheel order with
// each vehicle's wheel count rounded up to four; a vehicle whose rays no longer fit is not cast
// (its wheels are in the air).
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, uint32_t nbVehicles, PxVehicleWheels** vehicles,
                                 uint32_t nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast = nullptr);
// Suspension, wheel and tire forces of every vehicle over the time step, from its last raycasts;
// fills each vehicle's wheel query results (when given and long enough).
void PxVehicleUpdates(float timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs,
                      uint32_t nbVehicles, PxVehicleWheels** vehicles,
                      PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      PxVehicleConcurrentUpdateData* vehicleConcurrentUpdates = nullptr);
// The sprung masses that balance the total mass over the wheels placed at the offsets about the
// centre of mass, with gravity along axis gravityDirection (0 x, 1 y, 2 z). Up to three wheels are
// solved exactly; more are solved in the least-squares sense of equal loads corrected for balance.
void PxVehicleComputeSprungMasses(uint32_t nbSprungMasses, const PxVec3* sprungMassCoordinates,
                                  const PxVec3& centreOfMass, float totalMass, uint32_t gravityDirection,
                                  float* sprungMasses);
} // namespace physx
