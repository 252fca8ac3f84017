// The physics kit's no-drive vehicles: set-up data, suspension raycasts and the update that turns
// springs, wheel spin and the caller's tire forces into impulses on the actor (see PxVehicle.h).
#include "Kits/PhysX/PxVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace physx
{
namespace
{
// Serves only as the mark that PxInitVehicleSDK has run: nothing in the raycasts or the update
// reads it.
PxPhysics* s_VehicleSDK = nullptr;

// Counterpart of the malloc plus placement new used by the allocate functions: the destructor must
// be called by hand before the memory goes back, and a plain delete would not match the
// allocation. Null is accepted.
template<class T>
void FreeObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    std::free(object);
}

PxVec3 Normalised(const PxVec3& v)
{
    // A vector too short to have a direction gives the zero vector instead of a division by nearly
    // zero, so a degenerate normal or travel direction cancels the terms built on it rather than
    // spreading NaN.
    const float length = v.magnitude();
    return length > 1e-12f ? v * (1.0f / length) : PxVec3();
}
} // namespace

bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry*)
{
    // Keeps the address only, and a second call simply replaces the first.
    s_VehicleSDK = &physics;
    return true;
}

void PxCloseVehicleSDK(PxSerializationRegistry*)
{
    s_VehicleSDK = nullptr;
}

bool PxIsVehicleSDKInitialised()
{
    return s_VehicleSDK != nullptr;
}

// ---- set-up data

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(uint32_t nbWheels)
{
    // Run and PxVehicleComputeSprungMasses hold stack arrays of PX_MAX_NB_WHEELS entries, so a
    // larger wheel count must never get into the set-up data.
    if (nbWheels > PX_MAX_NB_WHEELS)
        return nullptr;
    void* memory = std::malloc(sizeof(PxVehicleWheelsSimData));
    PxVehicleWheelsSimData* data = memory != nullptr ? new (memory) PxVehicleWheelsSimData() : nullptr;
    if (data != nullptr)
        data->m_NbWheels = nbWheels;
    return data;
}

void PxVehicleWheelsSimData::free()
{
    // The object destroys itself, so it must have come from allocate, and the caller's pointer is
    // dead afterwards.
    FreeObject(this);
}

void PxVehicleWheelsSimData::setSubStepCount(float thresholdLongitudinalSpeed, uint32_t lowForwardSpeedSubStepCount,
                                             uint32_t highForwardSpeedSubStepCount)
{
    // Written as a negated comparison so that a NaN threshold is rejected too. One bad argument
    // leaves all three settings as they were, and a count of zero never reaches the division of
    // the time step in Run.
    if (!(thresholdLongitudinalSpeed > 0.0f) || lowForwardSpeedSubStepCount == 0 || highForwardSpeedSubStepCount == 0)
        return;
    m_SubStepThreshold = thresholdLongitudinalSpeed;
    // A bound keeps a script's count from stalling the step.
    m_SubStepsBelow = std::min<uint32_t>(lowForwardSpeedSubStepCount, 255);
    m_SubStepsAbove = std::min<uint32_t>(highForwardSpeedSubStepCount, 255);
}

uint32_t PxVehicleWheelsSimData::getSubStepCount(float forwardSpeed) const
{
    // The sign is dropped, so reversing counts like driving forward. With a threshold of 5 and
    // counts 3 and 1, a speed of -4 gives 3 sub-steps and a speed of exactly 5 gives 1.
    return std::fabs(forwardSpeed) < m_SubStepThreshold ? m_SubStepsBelow : m_SubStepsAbove;
}

void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, uint32_t srcWheel, uint32_t trgWheel)
{
    // Only the per-wheel entry moves across; settings of the whole vehicle, such as the sub-step
    // counts, stay as they are. Both indices must be valid, as nothing is checked here.
    m_Wheels[trgWheel] = src.m_Wheels[srcWheel];
}

void PxVehicleWheelsDynData::setToRestState()
{
    for (uint32_t i = 0; i < m_NbWheels; ++i)
    {
        m_Wheels[i].omega = 0.0f;
        m_Wheels[i].angle = 0.0f;
        m_Wheels[i].jounce = 0.0f;
        // With no earlier jounce on record, the next Suspension call takes the damper rate as zero
        // instead of measuring it against the 0 written above.
        m_Wheels[i].hadJounce = false;
    }
}

// ---- the vehicle

PxVehicleNoDrive* PxVehicleNoDrive::allocate(uint32_t nbWheels)
{
    if (nbWheels > PX_MAX_NB_WHEELS)
        return nullptr;
    void* memory = std::malloc(sizeof(PxVehicleNoDrive));
    if (memory == nullptr)
        return nullptr;
    PxVehicleNoDrive* vehicle = new (memory) PxVehicleNoDrive();
    // Both halves must carry the same count: Run loops over the simulation data's count and
    // indexes the dynamic data with it.
    vehicle->mWheelsSimData.m_NbWheels = nbWheels;
    vehicle->mWheelsDynData.m_NbWheels = nbWheels;
    return vehicle;
}

void PxVehicleNoDrive::free()
{
    FreeObject(this);
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData)
{
    // The actor is taken even when the wheel data below is refused. Data with another wheel count
    // is ignored without notice, which keeps the two counts set in allocate equal.
    m_Actor = vehActor;
    if (wheelsData.getNbWheels() == mWheelsSimData.getNbWheels())
        mWheelsSimData = wheelsData;
}

void PxVehicleNoDrive::setToRestState()
{
    // Clears wheel state and the caller's drive, brake and steer inputs; the actor's own velocity
    // is left alone.
    mWheelsDynData.setToRestState();
    std::fill(std::begin(m_Drive), std::end(m_Drive), 0.0f);
    std::fill(std::begin(m_Brake), std::end(m_Brake), 0.0f);
    std::fill(std::begin(m_Steer), std::end(m_Steer), 0.0f);
}

float PxVehicleWheels::computeForwardSpeed() const
{
    if (m_Actor == nullptr)
        return 0.0f;
    // Turning the world velocity into the actor's frame makes z the forward axis, the same axis
    // Suspension steers from. The result is negative in reverse.
    return m_Actor->getGlobalPose().q.rotateInv(m_Actor->getLinearVelocity()).z;
}

float PxVehicleWheels::computeSidewaysSpeed() const
{
    if (m_Actor == nullptr)
        return 0.0f;
    // The x axis is sideways here, matching the lateral direction of an unsteered wheel on flat
    // ground: up (y) cross forward (z) gives x.
    return m_Actor->getGlobalPose().q.rotateInv(m_Actor->getLinearVelocity()).x;
}

// ---- friction table

PxVehicleDrivableSurfaceToTireFrictionPairs*
PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes)
{
    // The limit of 256 each way also keeps the size product small: at most 65536 floats, far from
    // overflowing 32 bits.
    if (maxNbTireTypes == 0 || maxNbSurfaceTypes == 0 || maxNbTireTypes > 256 || maxNbSurfaceTypes > 256)
        return nullptr;
    void* memory = std::malloc(sizeof(PxVehicleDrivableSurfaceToTireFrictionPairs));
    if (memory == nullptr)
        return nullptr;
    auto* pairs = new (memory) PxVehicleDrivableSurfaceToTireFrictionPairs();
    pairs->m_Pairs = static_cast<float*>(std::malloc(sizeof(float) * maxNbTireTypes * maxNbSurfaceTypes));
    if (pairs->m_Pairs == nullptr)
    {
        // The table pointer is null at this point, so only the object itself has to be given back.
        FreeObject(pairs);
        return nullptr;
    }
    pairs->m_MaxTires = maxNbTireTypes;
    pairs->m_MaxSurfaces = maxNbSurfaceTypes;
    // The full capacity is filled, not just the part setup puts in use, so a pair that is never
    // set reads as friction 1.
    std::fill(pairs->m_Pairs, pairs->m_Pairs + maxNbTireTypes * maxNbSurfaceTypes, 1.0f);
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes,
                                                        const PxMaterial**, const uint32_t*)
{
    // Chooses how much of the allocated table is in use; it neither resizes nor clears it. Counts
    // above the capacity are cut down to it, so later index checks against these counts also keep
    // within the allocation.
    m_NbTires = std::min(nbTireTypes, m_MaxTires);
    m_NbSurfaces = std::min(nbSurfaceTypes, m_MaxSurfaces);
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    // The table goes first because its pointer lives in the object freed on the next line.
    std::free(m_Pairs);
    FreeObject(this);
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(uint32_t surfaceType, uint32_t tireType,
                                                                      float value)
{
    // Pairs outside the counts given to setup are dropped silently, so setup has to come first.
    // Rows are spaced by the capacity, not by the count in use: with room for 4 tires, surface 2
    // and tire 1 land at 2 * 4 + 1 = 9, and a later setup with other counts does not move them.
    if (surfaceType < m_NbSurfaces && tireType < m_NbTires)
        m_Pairs[surfaceType * m_MaxTires + tireType] = value;
}

float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const
{
    if (surfaceType < m_NbSurfaces && tireType < m_NbTires)
        return m_Pairs[surfaceType * m_MaxTires + tireType];
    // An unknown pair gets the same neutral value that allocate fills in.
    return 1.0f;
}

// ---- sprung masses

void PxVehicleComputeSprungMasses(uint32_t nbSprungMasses, const PxVec3* sprungMassCoordinates,
                                  const PxVec3& centreOfMass, float totalMass, uint32_t gravityDirection,
                                  float* sprungMasses)
{
    // Entries of the output beyond PX_MAX_NB_WHEELS are not written, and with no masses at all the
    // output is untouched.
    const uint32_t n = std::min(nbSprungMasses, PX_MAX_NB_WHEELS);
    if (n == 0)
        return;
    // Balance: the masses sum to the total and have no moment about the centre of mass along the
    // two axes across gravity. Of the masses that balance, the one nearest equal shares (the
    // minimum-norm correction of total / n through the normal equations).
    const int a0 = gravityDirection == 0 ? 1 : 0;
    // Together a0 and a1 are the two axes that are not gravity's: 1 and 2 for direction 0, 0 and 2
    // for direction 1, 0 and 1 for direction 2.
    const int a1 = gravityDirection == 2 ? 1 : 2;
    double rows[3][PX_MAX_NB_WHEELS];
    for (uint32_t i = 0; i < n; ++i)
    {
        const PxVec3 d = sprungMassCoordinates[i] - centreOfMass;
        rows[0][i] = 1.0;
        rows[1][i] = d[a0];
        rows[2][i] = d[a1];
    }
    const double share = double(totalMass) / n;
    // What the equal shares miss in each balance condition. Two wheels at +1 and -2 along one axis
    // with a total of 1500 get 750 each; their moment is 750 - 1500 = -750, so that residual is
    // +750 while the sum's is 0.
    double residual[3] = {double(totalMass), 0.0, 0.0};
    for (int r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < n; ++i)
            residual[r] -= rows[r][i] * share;
    // Every entry is the dot product of two condition rows, which reduces the problem to three
    // unknowns however many wheels there are.
    double gram[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            gram[r][c] = 0.0;
            for (uint32_t i = 0; i < n; ++i)
                gram[r][c] += rows[r][i] * rows[c][i];
        }
    // Gauss elimination with pivoting; a row left without a pivot (wheels in a line) constrains
    // nothing.
    double y[3] = {0.0, 0.0, 0.0};
    int pivotOf[3] = {-1, -1, -1};
    double m[3][4];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m[r][c] = gram[r][c];
        m[r][3] = residual[r];
    }
    bool usedRow[3] = {false, false, false};
    for (int c = 0; c < 3; ++c)
    {
        int best = -1;
        // Pivots at or below this size count as zero. For wheels in a line a column can end up
        // with nothing but rounding noise, and dividing by that would give huge masses.
        double bestValue = 1e-9;
        for (int r = 0; r < 3; ++r)
            if (!usedRow[r] && std::fabs(m[r][c]) > bestValue)
            {
                best = r;
                bestValue = std::fabs(m[r][c]);
            }
        if (best < 0)
            continue;
        usedRow[best] = true;
        pivotOf[c] = best;
        // The column is cleared from every other row, above as well as below, so no back
        // substitution is needed and each unknown can be read from its own pivot row.
        for (int r = 0; r < 3; ++r)
            if (r != best && m[r][c] != 0.0)
            {
                const double f = m[r][c] / m[best][c];
                for (int k = 0; k < 4; ++k)
                    m[r][k] -= f * m[best][k];
            }
    }
    // An unknown without a pivot keeps its zero and so adds no correction.
    for (int c = 0; c < 3; ++c)
        if (pivotOf[c] >= 0)
            y[c] = m[pivotOf[c]][3] / m[pivotOf[c]][c];
    // Each wheel's correction is the multipliers weighted by its own column. In the example of +1
    // and -2 they are 83.3 for the sum and 166.7 for the moment, giving 750 + 83.3 + 166.7 = 1000
    // and 750 + 83.3 - 333.3 = 500: the sum is 1500 and the moments cancel.
    for (uint32_t i = 0; i < n; ++i)
        sprungMasses[i] = float(share + rows[0][i] * y[0] + rows[1][i] * y[1] + rows[2][i] * y[2]);
}

// ---- raycasts

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, uint32_t nbVehicles, PxVehicleWheels** vehicles,
                                 uint32_t nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast)
{
    if (batchQuery == nullptr || vehicles == nullptr || sceneQueryResults == nullptr)
        return;
    uint32_t used = 0;
    for (uint32_t v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels* vehicle = vehicles[v];
        if (vehicle == nullptr)
            continue;
        // Cleared before any reason to skip, so a vehicle left out of this pass cannot keep
        // results from an earlier one. Suspension treats a null pointer as all wheels in the air.
        vehicle->m_Raycasts = nullptr;
        const uint32_t wheels = vehicle->getNbWheels();
        // Result slots are handed out in blocks of four: 4 wheels take 4 slots, 6 take 8. The
        // caller's buffer has to be sized for the rounded counts.
        const uint32_t slots = (wheels + 3) & ~3u;
        // A skipped vehicle uses up no slots, so the next one starts where this one would have,
        // and a smaller vehicle may still fit after a larger one did not.
        if ((vehiclesToRaycast != nullptr && !vehiclesToRaycast[v]) || vehicle->m_Actor == nullptr ||
            used + slots > nbSceneQueryResults)
            continue;
        PxRaycastQueryResult* results = sceneQueryResults + used;
        used += slots;
        const PxRigidDynamic& actor = *vehicle->m_Actor;
        const PxTransform pose = actor.getGlobalPose();
        // Wheel offsets are measured from the centre of mass, not from the actor's origin, here
        // and in Run.
        const PxVec3 centre = pose.transform(actor.getCMassLocalPose().p);
        // The rays go through the query in one batch: hand the query this vehicle's results.
        PxBatchQueryMemory memory = batchQuery->getUserMemory();
        PxBatchQueryMemory mine = memory;
        mine.userRaycastResultBuffer = results;
        mine.raycastResultBufferSize = slots;
        batchQuery->setUserMemory(mine);
        // Resets the padding slots as well, so none of the block holds a hit from an earlier use
        // of the buffer.
        for (uint32_t w = 0; w < slots; ++w)
            results[w] = PxRaycastQueryResult();
        for (uint32_t w = 0; w < wheels; ++w)
        {
            const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
            const PxVehicleSuspensionData& suspension = sim.getSuspensionData(w);
            const float radius = sim.getWheelData(w).mRadius;
            const PxVec3 travel = Normalised(pose.q.rotate(sim.getSuspTravelDirection(w)));
            const PxVec3 rest = centre + pose.q.rotate(sim.getWheelCentreOffset(w));
            // The ray starts at the top of the fully compressed wheel and ends at the bottom of
            // the fully drooped one. With compression 0.3, droop 0.1 and radius 0.5 it starts 0.8
            // before the rest centre and is 1.4 long.
            const PxVec3 start = rest - travel * (suspension.mMaxCompression + radius);
            const float length = suspension.mMaxCompression + suspension.mMaxDroop + 2.0f * radius;
            // Every wheel takes its place in the batch, so that results stay in wheel order; a
            // disabled wheel's filter data (all zero) makes it meet nothing.
            batchQuery->raycast(start, travel, std::isfinite(length) && length > 0.0f ? length : 0.0f, 0,
                                PxHitFlag::eDEFAULT, sim.getSceneQueryFilterData(w), nullptr);
        }
        batchQuery->execute();
        // The batch must be executed while this vehicle's memory is still set; only then does the
        // caller's own memory go back in.
        batchQuery->setUserMemory(memory);
        // Points into the caller's buffer without copying, so that buffer must stay alive and
        // unchanged until PxVehicleUpdates has used it.
        vehicle->m_Raycasts = results;
    }
}

// ---- the update

struct VehicleUpdater
{
    PxVehicleNoDrive& vehicle;
    PxRigidDynamic& actor;
    float dt;
    // Only its magnitude is used, as an input to the tire function; the update does not add
    // gravity to the velocity.
    PxVec3 gravity;
    PxWheelQueryResult* results;
    uint32_t nbResults;

    // The actor's velocity as the sub-steps change it, and the inverse world inertia.
    PxVec3 linear, angular, centre;
    PxTransform pose;
    PxQuat massFrame;
    PxVec3 inverseInertia;
    float inverseMass = 0.0f;

    // The inertia is diagonal only in the mass frame, so the torque is turned into that frame,
    // scaled axis by axis and turned back.
    PxVec3 InverseInertiaTimes(const PxVec3& torque) const
    {
        const PxVec3 local = massFrame.rotateInv(torque);
        return massFrame.rotate(
            PxVec3(local.x * inverseInertia.x, local.y * inverseInertia.y, local.z * inverseInertia.z));
    }

    struct TireOutput
    {
        float torque = 0.0f, longitudinal = 0.0f, lateral = 0.0f;
    };

    // What Suspension finds for one wheel. It is filled once per update and then read unchanged by
    // every sub-step and by Report; a wheel in the air has only travel set.
    struct Contact
    {
        bool grounded = false;
        PxVec3 point, normal, forward, lateral, travel;
        float jounce = 0.0f;
        float load = 0.0f;
        PxShape* shape = nullptr;
        PxRigidActor* actor = nullptr;
    };

    void Run()
    {
        PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
        PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
        const uint32_t wheels = sim.getNbWheels();
        pose = actor.getGlobalPose();
        const PxTransform massPose = actor.getCMassLocalPose();
        centre = pose.transform(massPose.p);
        massFrame = pose.q * massPose.q;
        const PxVec3 inertia = actor.getMassSpaceInertiaTensor();
        // A zero inertia or mass stands for an axis or body that cannot be moved, so its inverse
        // becomes zero instead of infinity.
        inverseInertia = PxVec3(inertia.x > 0.0f ? 1.0f / inertia.x : 0.0f, inertia.y > 0.0f ? 1.0f / inertia.y : 0.0f,
                                inertia.z > 0.0f ? 1.0f / inertia.z : 0.0f);
        inverseMass = actor.getMass() > 0.0f ? 1.0f / actor.getMass() : 0.0f;
        linear = actor.getLinearVelocity();
        angular = actor.getAngularVelocity();
        // Kept so that only the change made by the springs and tires is handed to the actor at the
        // end.
        const PxVec3 startLinear = linear, startAngular = angular;
        const bool kinematic = (actor.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;

        Contact contacts[PX_MAX_NB_WHEELS];
        PxVec3 suspensionImpulse, suspensionAngular;
        // The springs act once for the whole time step and before the tires, because the tires
        // need each wheel's load and should see the velocity the springs leave behind.
        for (uint32_t w = 0; w < wheels; ++w)
            Suspension(w, contacts[w], suspensionImpulse, suspensionAngular);
        linear += suspensionImpulse * inverseMass;
        angular += InverseInertiaTimes(suspensionAngular);

        const uint32_t steps = std::max<uint32_t>(1, sim.getSubStepCount(pose.q.rotateInv(linear).z));
        // Only velocities and wheel spin advance per sub-step; pose, contact points and loads stay
        // fixed. A step of 0.015 with 3 sub-steps gives 0.005 each.
        const float h = dt / float(steps);
        const float denominator = sim.getMinLongSlipDenominator();
        float longSlips[PX_MAX_NB_WHEELS] = {}, latSlips[PX_MAX_NB_WHEELS] = {};
        for (uint32_t step = 0; step < steps; ++step)
        {
            // Impulses are gathered over all wheels and applied after the wheel loop, so every
            // wheel sees the same body velocity and the order of wheels does not favour one of
            // them.
            PxVec3 impulse, angularImpulse;
            for (uint32_t w = 0; w < wheels; ++w)
            {
                if (sim.getIsWheelDisabled(w))
                    continue;
                const PxVehicleWheelData& wheel = sim.getWheelData(w);
                PxVehicleWheelsDynData::Wheel& state = dyn.m_Wheels[w];
                const float inertiaOfWheel = wheel.mMOI > 0.0f ? wheel.mMOI : 1.0f;
                float tireTorque = 0.0f;
                float torqueSlope = 0.0f;
                const Contact& c = contacts[w];
                const float r = wheel.mRadius;
                // Tire calls the function pointer unchecked, so this test must guard each use.
                // Without a tire function the wheel still spins from drive, damping and brake.
                const bool touching = c.grounded && c.load > 0.0f && dyn.m_TireForce != nullptr;
                float vLong = 0.0f, latSlip = 0.0f, across = 1.0f;
                if (touching)
                {
                    const PxVec3 velocity = linear + angular.cross(c.point - centre);
                    vLong = velocity.dot(c.forward);
                    // The floor keeps slip finite near standstill. With a denominator of 4, a body
                    // speed of 0.5 and a wheel surface speed of 2.5, the slip is (2.5 - 0.5) / 4 =
                    // 0.5 instead of 4.
                    across = std::max(std::fabs(vLong), denominator);
                    latSlip = std::atan(velocity.dot(c.lateral) / across);
                    const TireOutput now = Tire(w, c, (state.omega * r - vLong) / across, latSlip, state.omega, r);
                    tireTorque = now.torque;
                    // How the tire's torque answers the wheel's own spin, for an implicit step:
                    // a stiff tire would otherwise make the explicit spin oscillate.
                    const float ds = 1e-3f;
                    const TireOutput nudged =
                        Tire(w, c, (state.omega * r - vLong) / across + ds, latSlip, state.omega, r);
                    // The nudge measures torque per unit of slip, and r / across turns that into
                    // torque per unit of spin. A positive slope is cut to zero, so the term can
                    // only add to the effective inertia below and never bring it near zero.
                    torqueSlope = std::min(0.0f, (nudged.torque - now.torque) / ds * (r / across));
                }
                // Spin: drive, tire and damping, implicit in the damping and the tire's slope.
                const float drive = vehicle.m_Drive[w];
                const float damping = std::max(0.0f, wheel.mDampingRate);
                // Backward Euler solved for the change in spin: damping and tire slope act at the
                // new spin, so they move into the divisor. With inertia 1, h 0.01, damping 0.25
                // and slope -100 the divisor is 1 + 0.01 * 100.25 = 2.0025, about halving the
                // change.
                const float effective = inertiaOfWheel + h * (damping - torqueSlope);
                float omega = state.omega + h * (drive + tireTorque - damping * state.omega) / effective;
                const float brake = std::fabs(vehicle.m_Brake[w]);
                const float brakeStep = h * brake / inertiaOfWheel;
                // The brake may stop the wheel but not turn it backwards. With a brake step of 1,
                // a spin of 0.6 becomes 0, 5 becomes 4 and -5 becomes -4.
                omega = std::fabs(omega) <= brakeStep ? 0.0f : omega - std::copysign(brakeStep, omega);
                state.omega = std::isfinite(omega) ? omega : 0.0f;
                if (touching)
                {
                    // The body takes the force of the wheel's new spin, so that wheel and body
                    // agree on the slip they end the sub-step with.
                    const float longSlip = (state.omega * r - vLong) / across;
                    const TireOutput applied = Tire(w, c, longSlip, latSlip, state.omega, r);
                    const PxVec3 force = c.forward * applied.longitudinal + c.lateral * applied.lateral;
                    const PxVec3 at = centre + pose.q.rotate(sim.getTireForceAppPointOffset(w));
                    impulse += force * h;
                    angularImpulse += (at - centre).cross(force) * h;
                    // Overwritten each sub-step, so Report shows the slip of the last one.
                    longSlips[w] = longSlip;
                    latSlips[w] = latSlip;
                }
                // Wrapping to one turn keeps the angle from growing until a float can no longer
                // resolve small steps. The sign of the spin carries over.
                state.angle = std::fmod(state.angle + state.omega * h, 6.2831853f);
            }
            linear += impulse * inverseMass;
            angular += InverseInertiaTimes(angularImpulse);
        }

        // A kinematic actor is not pushed, yet its wheels have already spun and are still
        // reported.
        if (!kinematic)
        {
            const PxVec3 dv = linear - startLinear;
            const PxVec3 dw = angular - startAngular;
            if (dv.isFinite() && dw.isFinite() && (dv.magnitudeSquared() > 0.0f || dw.magnitudeSquared() > 0.0f))
            {
                // The differences are already velocities, so they go in as velocity changes and
                // mass is not applied twice. When nothing changed the calls are skipped, which
                // also avoids their wake flag.
                actor.addForce(dv, PxForceMode::eVELOCITY_CHANGE, true);
                actor.addTorque(dw, PxForceMode::eVELOCITY_CHANGE, true);
            }
        }
        Report(contacts, longSlips, latSlips);
    }

    TireOutput Tire(uint32_t w, const struct Contact& c, float longSlip, float latSlip, float omega, float r) const
    {
        const PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
        const float g = gravity.magnitude();
        TireOutput out;
        float moment = 0.0f;
        dyn.m_TireForce(dyn.m_Wheels[w].tireShaderData, 1.0f, longSlip, latSlip, 0.0f, omega, r,
                        r > 0.0f ? 1.0f / r : 0.0f, 0.0f, 0.0f, c.load, g, g > 0.0f ? 1.0f / g : 0.0f, out.torque,
                        out.longitudinal, out.lateral, moment);
        // The tire function comes from the caller; one non-finite result drops the whole output,
        // so that neither wheel spin nor body velocity is spoiled by it.
        if (!std::isfinite(out.torque) || !std::isfinite(out.longitudinal) || !std::isfinite(out.lateral))
            out = TireOutput();
        return out;
    }

    // The spring of wheel w from its ray: its impulse over the whole update.
    void Suspension(uint32_t w, Contact& c, PxVec3& impulse, PxVec3& angularImpulse)
    {
        const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
        PxVehicleWheelsDynData::Wheel& state = vehicle.mWheelsDynData.m_Wheels[w];
        const PxVehicleSuspensionData& suspension = sim.getSuspensionData(w);
        const float radius = sim.getWheelData(w).mRadius;
        // Set before the early returns because Report draws the suspension line for wheels in the
        // air as well.
        c.travel = Normalised(pose.q.rotate(sim.getSuspTravelDirection(w)));
        const PxRaycastQueryResult* ray = vehicle.m_Raycasts != nullptr ? &vehicle.m_Raycasts[w] : nullptr;
        if (sim.getIsWheelDisabled(w) || ray == nullptr || !ray->hasBlock)
        {
            state.hadJounce = false;
            state.jounce = -suspension.mMaxDroop;
            return;
        }
        // Zero when the wheel sits at its rest centre, positive when compressed. With compression
        // 0.3 and radius 0.5, a hit at 1.3 gives 0.3 + 1.0 - 1.3 = 0, and a hit at 1.2 gives 0.1.
        const float jounce = suspension.mMaxCompression + 2.0f * radius - ray->block.distance;
        // The negated form also sends a NaN distance down the in-air path.
        if (!(jounce >= -suspension.mMaxDroop))
        {
            state.hadJounce = false;
            state.jounce = -suspension.mMaxDroop;
            return;
        }
        const float held = std::min(jounce, suspension.mMaxCompression);
        // The rate comes from the jounce kept since the last update, so a wheel that has just
        // landed gets no damper force on its first contact.
        const float rate = state.hadJounce ? (held - state.jounce) / dt : 0.0f;
        state.jounce = held;
        state.hadJounce = true;
        float force = suspension.mSpringStrength * held + suspension.mSpringDamperRate * rate;
        // The suspension can push the body off the ground but never pull it down, so a drooping
        // spring or a fast rebound ends at zero load, and the tire then counts as not touching.
        if (!std::isfinite(force) || force < 0.0f)
            force = 0.0f;
        c.grounded = true;
        c.jounce = held;
        c.load = force;
        c.point = ray->block.position;
        c.normal = Normalised(ray->block.normal);
        c.shape = ray->block.shape;
        c.actor = ray->block.actor;
        // The tire's forward: the actor's forward turned by the steer angle about its up, laid on the
        // contact plane.
        const float steer = vehicle.m_Steer[w];
        const PxVec3 up = -c.travel;
        const PxQuat turn(up.x * std::sin(steer * 0.5f), up.y * std::sin(steer * 0.5f), up.z * std::sin(steer * 0.5f),
                          std::cos(steer * 0.5f));
        const PxVec3 forward = turn.rotate(pose.q.rotate(PxVec3(0.0f, 0.0f, 1.0f)));
        // Removing the part along the normal keeps the tire's forces within the contact plane,
        // also on a slope. The lateral direction below depends on this result.
        c.forward = Normalised(forward - c.normal * forward.dot(c.normal));
        c.lateral = Normalised(c.normal.cross(c.forward));
        // The push follows the ground's normal, not the suspension travel, and is taken over the
        // full time step rather than a sub-step.
        const PxVec3 push = c.normal * (force * dt);
        const PxVec3 at = centre + pose.q.rotate(sim.getSuspForceAppPointOffset(w));
        impulse += push;
        angularImpulse += (at - centre).cross(push);
    }

    static void Update(PxVehicleWheels* wheels, float timestep, const PxVec3& gravity,
                       const PxVehicleWheelQueryResult* queryResults)
    {
        // The type check is what permits the static_cast to PxVehicleNoDrive below; other vehicle
        // types are left untouched.
        if (wheels == nullptr || wheels->m_Actor == nullptr || wheels->getVehicleType() != PxVehicleTypes::eNODRIVE)
            return;
        PxWheelQueryResult* results = queryResults != nullptr ? queryResults->wheelQueryResults : nullptr;
        const uint32_t count = queryResults != nullptr ? queryResults->nbWheelQueryResults : 0;
        // The values are matched to the fields by position, so a field added or moved in the
        // struct needs the same change here.
        VehicleUpdater updater{static_cast<PxVehicleNoDrive&>(*wheels),
                               *wheels->m_Actor,
                               timestep,
                               gravity,
                               results,
                               count,
                               PxVec3(),
                               PxVec3(),
                               PxVec3(),
                               PxTransform(),
                               PxQuat(),
                               PxVec3(),
                               0.0f};
        updater.Run();
        // Raycast results serve one update only. Unless PxVehicleSuspensionRaycasts runs again,
        // the next update finds every wheel in the air.
        wheels->m_Raycasts = nullptr;
    }

    void Report(const Contact* contacts, const float* longSlips, const float* latSlips)
    {
        if (results == nullptr)
            return;
        const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
        const PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
        // A caller's result array shorter than the wheel count gets the first wheels only.
        const uint32_t wheels = std::min(sim.getNbWheels(), nbResults);
        for (uint32_t w = 0; w < wheels; ++w)
        {
            PxWheelQueryResult& r = results[w];
            const Contact& c = contacts[w];
            const PxVehicleSuspensionData& suspension = sim.getSuspensionData(w);
            const float radius = sim.getWheelData(w).mRadius;
            // Starting from defaults means a wheel in the air shows no contact left over from an
            // earlier update.
            r = PxWheelQueryResult();
            const PxVec3 rest = centre + pose.q.rotate(sim.getWheelCentreOffset(w));
            r.suspLineStart = rest - c.travel * (suspension.mMaxCompression + radius);
            r.suspLineDir = c.travel;
            r.suspLineLength = suspension.mMaxCompression + suspension.mMaxDroop + 2.0f * radius;
            r.steerAngle = vehicle.m_Steer[w];
            r.suspJounce = sim.getIsWheelDisabled(w) ? 0.0f : dyn.m_Wheels[w].jounce;
            // Compression moves the wheel against its travel direction, hence the minus sign.
            const PxVec3 localCentre = sim.getWheelCentreOffset(w) - sim.getSuspTravelDirection(w) * r.suspJounce;
            const float half = r.steerAngle * 0.5f, spin = dyn.m_Wheels[w].angle * 0.5f;
            // Quaternions take half angles. The right-hand factor acts first: the wheel rolls
            // about its own x axis, and the result is then steered about y.
            r.localPose = PxTransform(localCentre, PxQuat(0.0f, std::sin(half), 0.0f, std::cos(half)) *
                                                       PxQuat(std::sin(spin), 0.0f, 0.0f, std::cos(spin)));
            if (!c.grounded || sim.getIsWheelDisabled(w))
                continue;
            r.isInAir = false;
            r.tireContactActor = c.actor;
            r.tireContactShape = c.shape;
            r.tireSurfaceType = 0;
            r.tireContactPoint = c.point;
            r.tireContactNormal = c.normal;
            r.tireFriction = 1.0f;
            r.suspSpringForce = c.load;
            r.tireLongitudinalDir = c.forward;
            r.tireLateralDir = c.lateral;
            r.longitudinalSlip = longSlips[w];
            r.lateralSlip = latSlips[w];
        }
    }
};

void PxVehicleUpdates(float timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs&,
                      uint32_t nbVehicles, PxVehicleWheels** vehicles,
                      PxVehicleWheelQueryResult* vehicleWheelQueryResults, PxVehicleConcurrentUpdateData*)
{
    // Suspension divides by the time step, so zero, negative and non-finite steps are turned away
    // here before any vehicle is touched.
    if (vehicles == nullptr || !(timestep > 0.0f) || !std::isfinite(timestep))
        return;
    for (uint32_t v = 0; v < nbVehicles; ++v)
        VehicleUpdater::Update(vehicles[v], timestep, gravity,
                               vehicleWheelQueryResults != nullptr ? &vehicleWheelQueryResults[v] : nullptr);
}
} // namespace physx
