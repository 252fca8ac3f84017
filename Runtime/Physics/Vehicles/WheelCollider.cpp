/*
 * Puts one wheel into a slot of a PhysX no-drive vehicle that belongs to the nearest suitable
 * rigidbody and is shared by the wheels attached to that body. Creation reuses a disabled slot or
 * builds a vehicle one wheel larger and swaps it in, and cleanup disables the slot and frees the
 * vehicle with its last wheel. The component's fields hold what was set, while the vehicle gets
 * values cleaned of NaN, scaled and bounded. Setters store first and then write to the vehicle if
 * the slot is live, and queries read the vehicle or its wheel query results. Slot, body and
 * vehicle must be in place before any offset is computed.
 */
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(WheelCollider, "WheelCollider", "", 146, kClassNone, &WheelCollider::InitializeClass,
                                 &WheelCollider::CleanupClass, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

namespace
{
// Lower bound for radius, travel, wheel mass and sprung mass, which keeps them above zero.
// SetSteerAngle also uses it as the size below which an angle counts as zero.
const float kMinimumSize = 0.00001f;
const float kMinimumDampingRate = 0.001f;
const float kWheelWidth = 0.1f;
const float kMaxBrakeTorque = 1500.0f;
// These three go to setSubStepCount together: below a forward speed of 5 the vehicle takes 5
// substeps per update, above it 1.
const float kSubStepThreshold = 5.0f;
const uint32_t kSubStepsBelow = 5;
const uint32_t kSubStepsAbove = 1;
const float kMinLongSlipDenominator = 4.0f;
// Suspension travel in the body's frame, pointing down. Adding a positive multiple lowers a point,
// and subtracting one raises it.
const physx::PxVec3 kTravelDirection(0.0f, -1.0f, 0.0f);
// A missing body gives a warning and leaves the wheel without a slot, while the messages below are
// raised as errors.
const char kNeedsRigidbody[] = "WheelCollider requires an attached Rigidbody to function.";
const char kCouldNotCreateActor[] =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char kTooManyWheels[] = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
const char kInvalidSubsteps[] = "Invalid configuration of vehicle substeps.";

// A NaN stored or set by a script reaches the vehicle as the field's default.
float OrDefault(float value, float fallback)
{
    return std::isnan(value) ? fallback : value;
}

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The body keeps its vehicle as an untyped pointer that was stored as PxVehicleWheels, so the cast
// must return through that type before going down to PxVehicleNoDrive. Null stays null.
physx::PxVehicleNoDrive* NoDrive(void* vehicle)
{
    return static_cast<physx::PxVehicleNoDrive*>(static_cast<physx::PxVehicleWheels*>(vehicle));
}

// Returns null when the allocation fails. The block is raw memory with each entry constructed in
// place, so it must be released with TAVLO_FREE under the same label and not with delete.
physx::PxWheelQueryResult* NewQueryResults(uint32_t count)
{
    void* block = TAVLO_MALLOC(kMemPhysics, sizeof(physx::PxWheelQueryResult) * count);
    physx::PxWheelQueryResult* results = static_cast<physx::PxWheelQueryResult*>(block);
    for (uint32_t i = 0; results != nullptr && i < count; ++i)
        new (&results[i]) physx::PxWheelQueryResult();
    return results;
}

// The handler passes the receiver untyped. The cast holds because these callbacks are registered
// for WheelCollider's type alone.
void OnWheelTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<WheelCollider*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnWheelLayerChanged(void* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->UpdateLayer();
}

void OnWheelForceRecreate(void* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->CreateWithoutIgnoreAttach();
}
} // namespace

void WheelCollider::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    // A negative ID marks a message that has no callback to attach to here, so its registration is
    // skipped.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<WheelCollider>(), MessageIdentifier::kTransformChanged,
                                        &OnWheelTransformChanged, MessageIdentifier::kTransformChanged.parameterType);
    if (MessageIdentifier::kLayerChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<WheelCollider>(), MessageIdentifier::kLayerChanged, &OnWheelLayerChanged,
                                        MessageIdentifier::kLayerChanged.parameterType);
    if (MessageIdentifier::kForceRecreateCollider.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<WheelCollider>(), MessageIdentifier::kForceRecreateCollider,
                                        &OnWheelForceRecreate, MessageIdentifier::kForceRecreateCollider.parameterType);
}

// The spring starts at zero. Its working values of 35000, 4500 and 0.5 come from Reset, from
// SmartReset or from stored data.
WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    m_SuspensionSpring = JointSpring{0.0f, 0.0f, 0.0f};
    m_ForwardFriction.SetToDefault(WheelFrictionCurve::kForward);
    m_SidewaysFriction.SetToDefault(WheelFrictionCurve::kSideways);
}

WheelCollider::~WheelCollider() = default;

// ---- derived values

float WheelCollider::ScaleY() const
{
    // Only the Y component of the world scale sizes the wheel. An object with no transform counts
    // as unscaled.
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
}

// A mirrored object has a negative scale, so the absolute value is taken: radius 0.5 at scale -2
// gives 1.0. A zero scale gives the minimum size instead of a wheel with no radius.
float WheelCollider::ScaledRadius() const
{
    return std::max(kMinimumSize, std::fabs(OrDefault(m_Radius, 0.5f) * ScaleY()));
}

float WheelCollider::ScaledSuspensionDistance() const
{
    return std::max(kMinimumSize, std::fabs(OrDefault(m_SuspensionDistance, 0.3f) * ScaleY()));
}

// The result has no lower bound, so a negative distance stays negative and puts the force point
// below the wheel's bottom. The outer OrDefault catches a NaN that comes from the scale itself.
float WheelCollider::ScaledForceAppPointDistance() const
{
    return OrDefault(std::fabs(ScaleY()) * OrDefault(m_ForceAppPointDistance, 0.0f), 0.0f);
}

float WheelCollider::WheelMass() const
{
    return std::max(kMinimumSize, OrDefault(m_Mass, 20.0f));
}

// The vehicle takes the rest position held to the travel; the field keeps what was set.
JointSpring WheelCollider::VehicleSpring() const
{
    JointSpring spring;
    spring.spring = OrDefault(m_SuspensionSpring.spring, 35000.0f);
    spring.damper = OrDefault(m_SuspensionSpring.damper, 4500.0f);
    spring.targetPosition = std::clamp(OrDefault(m_SuspensionSpring.targetPosition, 0.5f), 0.0f, 1.0f);
    return spring;
}

// ---- the slot

bool WheelCollider::IsLive() const
{
    // Pointers are tested from the slot outward: slot, body, actor, vehicle. Each test protects
    // the dereference after it.
    return m_WheelIndex != -1 && m_AttachedRigidbody != nullptr && m_AttachedRigidbody->GetActor() != nullptr &&
           m_AttachedRigidbody->GetVehicle() != nullptr;
}

// The gate for nearly every access to the vehicle. It adds a range check to IsLive, so callers
// that get a non-null result may use m_WheelIndex without checking it again.
physx::PxVehicleNoDrive* WheelCollider::LiveVehicle() const
{
    if (!IsLive())
        return nullptr;
    physx::PxVehicleNoDrive* vehicle = NoDrive(m_AttachedRigidbody->GetVehicle());
    return uint32_t(m_WheelIndex) < vehicle->getNbWheels() ? vehicle : nullptr;
}

// Query results live in an array registered with the vehicles manager under the body's vehicle
// index, not in the vehicle. The array has its own length, so the slot is checked against that as
// well.
const physx::PxWheelQueryResult* WheelCollider::LiveResult() const
{
    if (LiveVehicle() == nullptr || m_AttachedRigidbody->GetVehicleIndex() < 0)
        return nullptr;
    const physx::PxVehicleWheelQueryResult pair =
        GetVehicleWheelQueryResults(uint32_t(m_AttachedRigidbody->GetVehicleIndex()));
    if (pair.wheelQueryResults == nullptr || uint32_t(m_WheelIndex) >= pair.nbWheelQueryResults)
        return nullptr;
    return &pair.wheelQueryResults[m_WheelIndex];
}

// A sleeping body would not react to changed wheel settings, so the setters end with this call.
// Without a live slot it does nothing.
void WheelCollider::WakeUp() const
{
    if (IsLive())
        m_AttachedRigidbody->WakeUp();
}

void WheelCollider::WriteForcePoints(physx::PxVehicleWheelsSimData& sim) const
{
    const physx::PxVec3 point =
        sim.getWheelCentreOffset(m_WheelIndex) + kTravelDirection * (ScaledRadius() - ScaledForceAppPointDistance());
    sim.setSuspForceAppPointOffset(m_WheelIndex, point);
    sim.setTireForceAppPointOffset(m_WheelIndex, point);
}

void WheelCollider::WriteWheelData(physx::PxVehicleWheelsSimData& sim) const
{
    physx::PxVehicleWheelData wheel;
    const float r = ScaledRadius();
    wheel.mRadius = r;
    wheel.mWidth = kWheelWidth;
    wheel.mMass = WheelMass();
    // Moment of inertia of a solid cylinder about its axle: mass 20 and radius 0.5 give 0.5 * 20 *
    // 0.25 = 2.5. SetRadius and SetMass repeat this formula and must stay in step with it.
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    wheel.mDampingRate = std::max(kMinimumDampingRate, OrDefault(m_WheelDampingRate, 0.25f));
    wheel.mMaxBrakeTorque = kMaxBrakeTorque;
    // Hand brake, steering limit and toe stay at zero; steering reaches the wheel directly through
    // SetSteerAngle.
    wheel.mMaxHandBrakeTorque = 0.0f;
    wheel.mMaxSteer = 0.0f;
    wheel.mToeAngle = 0.0f;
    sim.setWheelData(m_WheelIndex, wheel);
}

// Splits the travel around the rest position. With target 0.25 and distance 0.4, compression is
// 0.3 and droop 0.1, so the two add up to the distance. It edits the stored suspension data, so
// spring strength, damping and sprung mass must already be set there and are kept.
void WheelCollider::WriteSuspensionLimits(physx::PxVehicleWheelsSimData& sim) const
{
    physx::PxVehicleSuspensionData suspension = sim.getSuspensionData(m_WheelIndex);
    const JointSpring spring = VehicleSpring();
    const float d = ScaledSuspensionDistance();
    suspension.mMaxCompression = (1.0f - spring.targetPosition) * d;
    suspension.mMaxDroop = spring.targetPosition * d;
    sim.setSuspensionData(m_WheelIndex, suspension);
}

// Computes the wheel centre at rest, relative to the body's centre of mass and in the body's
// rotated but unscaled frame. Needs a live slot and returns without writing anything otherwise.
void WheelCollider::ComputeWheelCentreOfMassOffset()
{
    physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    const Transform& own = *GetGameObject().QueryComponentTransform();
    const Transform& bodyTransform = *m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    const Vector3f p = own.TransformPoint(m_Center);
    const Quaternionf bodyRotation = bodyTransform.GetRotation();
    const Vector3f c =
        bodyTransform.GetPosition() + RotateVectorByQuat(bodyRotation, m_AttachedRigidbody->GetCenterOfMass());
    // The conjugate undoes the body's rotation, which turns the world-space difference into a
    // body-frame offset.
    const Vector3f o = RotateVectorByQuat(Conjugate(bodyRotation), p - c);
    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const JointSpring spring = VehicleSpring();
    // m_Center marks the fully compressed wheel, so the rest position lies lower by the
    // compression travel. With target 0.5 and distance 0.3 it is 0.15 below m_Center, and full
    // droop reaches 0.3 below.
    physx::PxVec3 centre = ToPx(o) + kTravelDirection * ((1.0f - spring.targetPosition) * ScaledSuspensionDistance());
    // Degenerate transforms can yield infinities or NaN. The wheel then sits at the centre of
    // mass, so that PhysX gets finite numbers.
    if (!centre.isFinite())
        centre = physx::PxVec3();
    sim.setWheelCentreOffset(m_WheelIndex, centre);
    // The force points are measured from the centre just written, so they have to follow every
    // change to it.
    WriteForcePoints(sim);
}

// Recomputes the offsets of the vehicle's enabled wheels and divides the body's mass among them.
// One wheel's move shifts the load on the others, so the division covers the whole vehicle. It
// finds the wheels through the slots' user data, so a wheel must be registered there first to be
// counted.
void WheelCollider::UpdateVehicleSpringCMOffsetsAndMasses(physx::PxVehicleWheels* vehicle, float mass)
{
    if (vehicle == nullptr)
        return;
    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    uint32_t slots[physx::PX_MAX_NB_WHEELS];
    physx::PxVec3 offsets[physx::PX_MAX_NB_WHEELS];
    uint32_t count = 0;
    for (uint32_t w = 0; w < vehicle->getNbWheels() && count < physx::PX_MAX_NB_WHEELS; ++w)
    {
        if (sim.getIsWheelDisabled(w))
            continue;
        WheelCollider* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(w));
        if (wheel == nullptr || wheel->m_WheelIndex < 0)
            continue;
        wheel->ComputeWheelCentreOfMassOffset();
        // Enabled wheels are packed without gaps and slots keeps the way back: with slot 1
        // disabled out of four, entries 0, 1 and 2 stand for slots 0, 2 and 3.
        slots[count] = uint32_t(wheel->m_WheelIndex);
        offsets[count] = sim.getWheelCentreOffset(slots[count]);
        ++count;
    }
    if (count == 0)
        return;
    float masses[physx::PX_MAX_NB_WHEELS];
    // The centre of mass is passed as zero because the offsets are already relative to it. The 1
    // selects Y as the gravity axis.
    physx::PxVehicleComputeSprungMasses(count, offsets, physx::PxVec3(), mass, 1, masses);
    // A centre of mass outside the area spanned by the wheels can give a negative share. One
    // negative value discards the whole solution in favour of an even split: mass 1200 on four
    // wheels gives 300 each.
    bool negative = false;
    for (uint32_t i = 0; i < count; ++i)
        negative = negative || masses[i] < 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        physx::PxVehicleSuspensionData suspension = sim.getSuspensionData(slots[i]);
        const float share = negative ? mass / float(count) : masses[i];
        suspension.mSprungMass = std::max(kMinimumSize, share);
        sim.setSuspensionData(slots[i], suspension);
    }
}

// ---- life

void WheelCollider::Create(const Rigidbody* ignore)
{
    // An occupied slot is given up first, so a wheel never holds two slots and a second call moves
    // it to the body found now.
    if (m_WheelIndex != -1)
        Cleanup();
    if (FindNewAttachedRigidbody(ignore) == nullptr)
    {
        WarningStringObject(kNeedsRigidbody, GetInstanceID());
        return;
    }
    FinalizeCreate(ignore);
}

void WheelCollider::FinalizeCreate(const Rigidbody* ignore)
{
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    if (body == nullptr || GetDynamicsSDK() == nullptr)
        return;
    // The body's actor has to exist before a vehicle can be set up on it, so the body is created
    // first if needed.
    body->Create(true);
    // Set before any slot work, because LiveVehicle reaches the vehicle through this pointer.
    m_AttachedRigidbody = body;
    if (body->GetActor() == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // A slot left by a removed wheel is reused in place, which avoids rebuilding the vehicle. The
    // first disabled slot wins, and only when there is none does the vehicle grow by one.
    if (physx::PxVehicleNoDrive* vehicle = NoDrive(body->GetVehicle()))
        for (uint32_t w = 0; w < vehicle->getNbWheels(); ++w)
            if (vehicle->mWheelsSimData.getIsWheelDisabled(w))
            {
                AddWheelToExistingVehicle(*body, *vehicle, w);
                // Marks the vehicle so that its wheels' scene-query tags are rewritten at the next
                // update.
                InvalidateVehicle(uint32_t(body->GetVehicleIndex()));
                return;
            }
    AddWheelToRecreatedVehicle(*body);
}

// Replaces the body's vehicle with one that has a further slot, or makes a first one of a single
// wheel. Existing wheels keep their slot numbers, so their own m_WheelIndex stays valid: the fifth
// wheel of a body gets slot 4 while slots 0 to 3 are copied across.
void WheelCollider::AddWheelToRecreatedVehicle(Rigidbody& body)
{
    physx::PxVehicleNoDrive* old = NoDrive(body.GetVehicle());
    const int oldIndex = body.GetVehicleIndex();
    const uint32_t n = old != nullptr ? old->getNbWheels() : 0;
    // Checked before anything is allocated, so a vehicle already at the limit is left as it was
    // and this wheel stays without a slot.
    if (n >= physx::PX_MAX_NB_WHEELS)
    {
        ErrorStringObject(kTooManyWheels, GetInstanceID());
        return;
    }
    physx::PxVehicleNoDrive* vehicle = physx::PxVehicleNoDrive::allocate(n + 1);
    physx::PxWheelQueryResult* results = NewQueryResults(n + 1);
    // Nothing has been registered yet, so a failed allocation only releases the half that
    // succeeded. The body keeps its old vehicle.
    if (vehicle == nullptr || results == nullptr)
    {
        if (vehicle != nullptr)
            vehicle->free();
        if (results != nullptr)
            TAVLO_FREE(kMemPhysics, results);
        return;
    }
    // The old array is remembered now because after the swap the old index refers to the new
    // vehicle. Copying its entries keeps the other wheels' ground contacts readable until the next
    // update.
    physx::PxWheelQueryResult* oldResults = nullptr;
    if (old != nullptr && oldIndex >= 0)
    {
        const physx::PxVehicleWheelQueryResult pair = GetVehicleWheelQueryResults(uint32_t(oldIndex));
        oldResults = pair.wheelQueryResults;
        for (uint32_t i = 0; oldResults != nullptr && i < std::min(n, pair.nbWheelQueryResults); ++i)
            results[i] = oldResults[i];
    }
    // Registration comes before the wheels are filled in, because their query tags contain the
    // index it returns. The body must also know the vehicle before AddWheelToExistingVehicle runs,
    // since the offset computation looks it up there.
    const uint32_t index = AddVehicle(vehicle, n + 1, results);
    body.SetVehicle(static_cast<physx::PxVehicleWheels*>(vehicle), int(index));
    m_WheelIndex = int(n);
    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    sim.setMinLongSlipDenominator(kMinLongSlipDenominator);
    if (old != nullptr)
    {
        sim.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
        for (uint32_t i = 0; i < n; ++i)
        {
            sim.copy(old->mWheelsSimData, i, i);
            vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
            physx::PxFilterData filter = old->mWheelsSimData.getSceneQueryFilterData(i);
            // Keeps the low half and replaces the vehicle tag in the high half: index 2 is stored
            // as 3, giving 0x30000 there. The offset by one keeps vehicle 0 distinct from an
            // untagged shape.
            filter.word2 = (filter.word2 & 0xFFFFu) | ((index + 1) << 16);
            sim.setSceneQueryFilterData(i, filter);
        }
    }
    AddWheelToExistingVehicle(body, *vehicle, n);
    // The simulation data, including the new wheel's, is complete at this point, as setup ties it
    // to the actor.
    vehicle->setup(GetDynamicsSDK(), body.GetActor(), sim);
    vehicle->setToRestState();
    // Setting the rest state clears wheel speeds and angles, so the running values are carried
    // over only afterwards. Earlier they would be lost, and the other wheels would stop spinning
    // whenever a wheel is added.
    if (old != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
            vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
            vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
        }
    vehicle->mWheelsDynData.setTireForceShaderData(n, &m_ForwardFriction);
    // The tire function belongs to the vehicle as a whole, while each wheel supplies its own
    // friction curves as shader data.
    vehicle->mWheelsDynData.setTireForceShaderFunction(&VehicleComputeTireForce);
    if (old != nullptr)
    {
        // The new vehicle was added last: it moves into the old one's index, and its body is told.
        RemoveVehicle(old, uint32_t(oldIndex));
        old->free();
        if (oldResults != nullptr)
            TAVLO_FREE(kMemPhysics, oldResults);
    }
}

// Fills one slot from this component's fields, for a reused slot and a newly grown one alike. The
// slot number is stored early because the Write functions and the offset computation address the
// vehicle through m_WheelIndex.
void WheelCollider::AddWheelToExistingVehicle(Rigidbody& body, physx::PxVehicleWheels& vehicle, uint32_t slot)
{
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    sim.enableWheel(slot);
    // Applies to the whole vehicle, so adding a wheel replaces values set earlier through
    // ConfigureVehicleSubsteps.
    sim.setSubStepCount(kSubStepThreshold, kSubStepsBelow, kSubStepsAbove);
    m_WheelIndex = int(slot);
    physx::PxVehicleSuspensionData suspension;
    const JointSpring spring = VehicleSpring();
    suspension.mSpringStrength = spring.spring;
    suspension.mSpringDamperRate = spring.damper;
    // Begins as the body's whole mass; the redistribution near the end replaces it with this
    // wheel's share.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(slot, suspension);
    WriteSuspensionLimits(sim);
    WriteWheelData(sim);
    sim.setTireData(slot, physx::PxVehicleTireData());
    sim.setSuspTravelDirection(slot, kTravelDirection);
    ComputeWheelCentreOfMassOffset();
    // Has to precede the mass redistribution, which skips slots without user data.
    vehicle.mWheelsDynData.setUserData(slot, this);
    // With -1 no shape of the actor is linked to the wheel, so PhysX poses none for it.
    sim.setWheelShapeMapping(slot, -1);
    uint32_t low = 0, high = 0;
    SelfPointerToWords(low, high);
    // Word 0 holds the layer, word 2 the vehicle's index + 1 in its high half, and words 1 and 3
    // the two halves filled by SelfPointerToWords.
    sim.setSceneQueryFilterData(slot, physx::PxFilterData(uint32_t(GetGameObject().GetLayer()), low,
                                                          uint32_t(body.GetVehicleIndex() + 1) << 16, high));
    UpdateVehicleSpringCMOffsetsAndMasses(&vehicle, body.GetMass());
    // The vehicle keeps the address of the curves, not a copy. The tire function reads the forward
    // curve and then the sideways one from this address, so the two fields must stay adjacent and
    // in this order.
    vehicle.mWheelsDynData.setTireForceShaderData(slot, &m_ForwardFriction);
}

// Gives up the slot without renumbering the others, which is why it is disabled and not removed.
// Returns at once when no slot is held, so repeated calls from deactivation and destruction do no
// harm.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex == -1)
        return;
    Rigidbody* body = m_AttachedRigidbody;
    physx::PxVehicleNoDrive* vehicle = body != nullptr ? NoDrive(body->GetVehicle()) : nullptr;
    if (vehicle != nullptr && uint32_t(m_WheelIndex) < vehicle->getNbWheels())
    {
        vehicle->mWheelsDynData.setUserData(m_WheelIndex, nullptr);
        vehicle->mWheelsSimData.disableWheel(m_WheelIndex);
        vehicle->mWheelsSimData.setSceneQueryFilterData(m_WheelIndex, physx::PxFilterData());
        // The vehicle lives as long as one of its slots is enabled; the wheel that leaves last
        // takes it down.
        bool anyEnabled = false;
        for (uint32_t w = 0; w < vehicle->getNbWheels(); ++w)
            anyEnabled = anyEnabled || !vehicle->mWheelsSimData.getIsWheelDisabled(w);
        if (!anyEnabled)
        {
            const int index = body->GetVehicleIndex();
            // Looked up before RemoveVehicle, since afterwards the index may belong to another
            // vehicle.
            physx::PxWheelQueryResult* results =
                index >= 0 ? GetVehicleWheelQueryResults(uint32_t(index)).wheelQueryResults : nullptr;
            RemoveVehicle(vehicle, uint32_t(index));
            vehicle->free();
            // The results go with the vehicle here (the body holds no storage of its own for them).
            if (results != nullptr)
                TAVLO_FREE(kMemPhysics, results);
            // The body must forget the freed vehicle, so that the next wheel builds a new one.
            body->SetVehicle(nullptr, -1);
        }
    }
    m_WheelIndex = -1;
    m_AttachedRigidbody = nullptr;
}

void WheelCollider::CreatePhysXObjIfNeeded()
{
    if (m_WheelIndex == -1 && IsActiveAndEnabled())
        Create(nullptr);
}

void WheelCollider::TransformChanged(int mask)
{
    // With this bit set only the attachment is examined. The wheel is re-created when a different
    // body is found, including none, in which case Create releases the slot and warns. The other
    // bits are ignored on this path.
    if ((mask & 0x40) != 0)
    {
        if (FindNewAttachedRigidbody(nullptr) != m_AttachedRigidbody && IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    ComputeWheelCentreOfMassOffset();
    UpdateVehicleSpringCMOffsetsAndMasses(vehicle, m_AttachedRigidbody->GetMass());
    // Radius, inertia and suspension travel depend on the world scale and are rewritten only for
    // this bit. Plain moves need just the offsets and masses above.
    if ((mask & 0x8) != 0)
    {
        WriteWheelData(vehicle->mWheelsSimData);
        WriteSuspensionLimits(vehicle->mWheelsSimData);
        ComputeWheelCentreOfMassOffset();
    }
    WakeUp();
}

// Changes word 0 alone, so the vehicle tag and the component words in the other three survive.
void WheelCollider::UpdateLayer()
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        physx::PxFilterData filter = vehicle->mWheelsSimData.getSceneQueryFilterData(m_WheelIndex);
        filter.word0 = uint32_t(GetGameObject().GetLayer());
        vehicle->mWheelsSimData.setSceneQueryFilterData(m_WheelIndex, filter);
    }
}

void WheelCollider::MainThreadCleanup()
{
    Cleanup();
    Collider::MainThreadCleanup();
}

void WheelCollider::Deactivate(DeactivateOperation operation)
{
    Collider::Deactivate(operation);
    Cleanup();
}

// Pushes the loaded fields into an existing vehicle by passing each one through its own setter,
// which also applies the lower bounds for mass and damping. A wheel without a slot needs none of
// this, because creation reads the fields anew. The friction curves are absent because the vehicle
// reads them in place.
void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_WheelIndex != -1)
    {
        if (IsLive())
        {
            TransformChanged(1 | 2);
            WakeUp();
        }
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        WakeUp();
        WakeUp();
    }
    Collider::AwakeFromLoad(mode);
}

void WheelCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // Corrects the stored field itself, unlike VehicleSpring, which bounds only what the vehicle
    // sees.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

// Writes the fields directly and leaves a live vehicle untouched. SmartReset gives the same
// defaults through the setters so that the vehicle follows; the two lists and the OrDefault
// fallbacks should be changed together.
void WheelCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring = JointSpring{35000.0f, 4500.0f, 0.5f};
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_ForwardFriction.SetToDefault(WheelFrictionCurve::kForward);
    m_SidewaysFriction.SetToDefault(WheelFrictionCurve::kSideways);
}

void WheelCollider::SmartReset()
{
    Collider::SmartReset();
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    WheelFrictionCurve forward, sideways;
    forward.SetToDefault(WheelFrictionCurve::kForward);
    sideways.SetToDefault(WheelFrictionCurve::kSideways);
    SetForwardFriction(forward);
    SetSidewaysFriction(sideways);
}

// ---- properties

void WheelCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (IsLive())
    {
        TransformChanged(1 | 2);
        WakeUp();
    }
}

void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // The force points hang below the centre by the radius, so they move along with it.
        WriteForcePoints(vehicle->mWheelsSimData);
        physx::PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
        const float r = ScaledRadius();
        wheel.mRadius = r;
        wheel.mMOI = 0.5f * wheel.mMass * r * r;
        vehicle->mWheelsSimData.setWheelData(m_WheelIndex, wheel);
    }
    WakeUp();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // The target position also decides how far below m_Center the wheel rests, so a new spring
        // moves the centre as well.
        ComputeWheelCentreOfMassOffset();
        physx::PxVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(m_WheelIndex);
        const JointSpring applied = VehicleSpring();
        suspension.mSpringStrength = applied.spring;
        suspension.mSpringDamperRate = applied.damper;
        vehicle->mWheelsSimData.setSuspensionData(m_WheelIndex, suspension);
        // Must follow setSuspensionData: it reads the slot's data back, changes the limits and
        // stores it again.
        WriteSuspensionLimits(vehicle->mWheelsSimData);
    }
    WakeUp();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        ComputeWheelCentreOfMassOffset();
        WriteSuspensionLimits(vehicle->mWheelsSimData);
    }
    WakeUp();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    m_ForceAppPointDistance = distance;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
        WriteForcePoints(vehicle->mWheelsSimData);
    WakeUp();
}

void WheelCollider::SetMass(float mass)
{
    // The bound is applied to the field too, so zero or a negative mass is stored as 0.00001. This
    // is the wheel's own mass; its sprung share of the body is not affected.
    m_Mass = std::max(kMinimumSize, mass);
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        physx::PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
        wheel.mMass = WheelMass();
        wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
        vehicle->mWheelsSimData.setWheelData(m_WheelIndex, wheel);
    }
    WakeUp();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    m_WheelDampingRate = std::max(kMinimumDampingRate, rate);
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        physx::PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
        wheel.mDampingRate = std::max(kMinimumDampingRate, OrDefault(m_WheelDampingRate, 0.25f));
        vehicle->mWheelsSimData.setWheelData(m_WheelIndex, wheel);
    }
    WakeUp();
}

// No write to the vehicle is needed: the tire function reads this field through the address given
// at creation. Waking the body lets the new curve take effect.
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    m_ForwardFriction = curve;
    WakeUp();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_SidewaysFriction = curve;
    WakeUp();
}

// The torque is kept only in the vehicle. Without a live slot the call has no effect and the
// getter returns 0, and a NaN or infinite value is applied as 0.
void WheelCollider::SetMotorTorque(float torque)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
        vehicle->setDriveTorque(m_WheelIndex, std::isfinite(torque) ? torque : 0.0f);
    WakeUp();
}

float WheelCollider::GetMotorTorque() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
        vehicle->setBrakeTorque(m_WheelIndex, std::isfinite(torque) ? torque : 0.0f);
    WakeUp();
}

float WheelCollider::GetBrakeTorque() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // Degrees are held to one full turn either way and stored in radians: 90 becomes 90 / 360
        // * 2 * pi, about 1.571. GetSteerAngle reverses this.
        float value = std::isfinite(degrees) ? std::clamp(degrees, -360.0f, 360.0f) : 0.0f;
        if (std::fabs(value) < kMinimumSize)
            value = 0.0f;
        vehicle->setSteerAngle(m_WheelIndex, value / 360.0f * 2.0f * float(M_PI));
    }
    WakeUp();
}

float WheelCollider::GetSteerAngle() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getSteerAngle(m_WheelIndex) * 0.5f / float(M_PI) * 360.0f : 0.0f;
}

// ---- queries

bool WheelCollider::IsGrounded() const
{
    // Answers from the last wheel query, so a wheel without results counts as not grounded.
    const physx::PxWheelQueryResult* result = LiveResult();
    return result != nullptr && !result->isInAir;
}

// Fills the hit only when a contact shape is known. On false the caller's structure is left
// unchanged.
bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    const physx::PxWheelQueryResult* result = LiveResult();
    if (result == nullptr || result->tireContactShape == nullptr)
        return false;
    hit.contactPoint = FromPx(result->tireContactPoint);
    hit.contactNormal = FromPx(result->tireContactNormal);
    hit.forwardDirection = FromPx(result->tireLongitudinalDir);
    hit.sidewaysDirection = FromPx(result->tireLateralDir);
    hit.suspensionForce = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    hit.hitCollider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

float WheelCollider::GetSprungMass() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(m_WheelIndex).mSprungMass : 0.0f;
}

float WheelCollider::GetRpm() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return 0.0f;
    // Converts radians per second to turns per minute: a speed of 10 gives 10 / 6.2832 * 60, about
    // 95.5.
    return float(double(vehicle->mWheelsDynData.getWheelRotationSpeed(m_WheelIndex)) / 6.2831854820251465 * 60.0);
}

// Pose in the body's unscaled frame. Both outputs are left as they were when the slot is not live,
// and without query results the wheel is shown at rest height and unsteered.
void WheelCollider::GetLocalPose(Vector3f& position, Quaternionf& rotation) const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    const physx::PxWheelQueryResult* result = LiveResult();
    const float jounce = result != nullptr ? result->suspJounce : 0.0f;
    const float steer = result != nullptr ? result->steerAngle : 0.0f;
    const physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    // Jounce is measured against the downward travel, so subtracting it lifts the wheel: 0.05 of
    // compression raises it by 0.05. Wheel offsets are relative to the centre of mass, which is
    // added back to reach the body's origin.
    position = FromPx(sim.getWheelCentreOffset(m_WheelIndex) - sim.getSuspTravelDirection(m_WheelIndex) * jounce) +
               m_AttachedRigidbody->GetCenterOfMass();
    const float spin = vehicle->mWheelsDynData.getWheelRotationAngle(m_WheelIndex);
    const Quaternionf aboutY(0.0f, std::sin(steer * 0.5f), 0.0f, std::cos(steer * 0.5f));
    const Quaternionf aboutX(std::sin(spin * 0.5f), 0.0f, 0.0f, std::cos(spin * 0.5f));
    // The spin about the axle applies first and the steering then turns the result. In the reverse
    // order the axle would not follow the steering.
    rotation = aboutY * aboutX;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    // Checked ahead of GetLocalPose, which leaves its outputs unset without a live vehicle.
    if (m_AttachedRigidbody == nullptr || LiveVehicle() == nullptr)
        return;
    Vector3f localPosition;
    Quaternionf localRotation;
    GetLocalPose(localPosition, localRotation);
    const Transform& body = *m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    // Uses rotation and position but no scale, matching the way ComputeWheelCentreOfMassOffset
    // formed the offset.
    position = body.GetPosition() + RotateVectorByQuat(body.GetRotation(), localPosition);
    rotation = body.GetRotation() * localRotation;
}

// Sets the substeps of the whole vehicle, so a call on one wheel affects the others on the same
// body. The values last until a wheel is next added.
void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // The negated comparison also rejects a NaN threshold, which a plain test for <= 0 would let
    // through.
    if (!(speedThreshold > 0.0f) || stepsBelowThreshold <= 0 || stepsAboveThreshold <= 0)
    {
        ErrorStringObject(kInvalidSubsteps, GetInstanceID());
        return;
    }
    vehicle->mWheelsSimData.setSubStepCount(speedThreshold, uint32_t(stepsBelowThreshold),
                                            uint32_t(stepsAboveThreshold));
}

// ---- stored form

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // Calls the component's transfer directly and handles m_Enabled itself, after the wheel's own
    // fields. Names and order make up the stored layout, so changing them affects data already
    // saved.
    Tavlo::Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(EnabledFieldForTransfer(), "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
}
