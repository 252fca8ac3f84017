/*
 * Keeps the list of PhysX vehicles and steps them together. AddVehicle and RemoveVehicle maintain
 * a dense array and mark changed indices dirty; UpdateVehicles then writes each dirty vehicle's
 * index into its filter data, grows the raycast buffers if needed, casts the suspension rays and
 * runs the PhysX update. The pre-filter shader uses those index tags to keep a wheel's ray off its
 * own vehicle, and the tire function turns slip into force. The state is global and has no locking
 * here. Setup has to come before the first update, and Cleanup frees the vehicles still
 * registered.
 */
#include "Runtime/Physics/Vehicles/VehiclesManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

namespace
{
using physx::PxFilterData;
using physx::PxRaycastHit;
using physx::PxRaycastQueryResult;
using physx::PxVehicleWheelQueryResult;
using physx::PxVehicleWheels;

// Runs parallel to gVehicleWheelQueryResults: the same index means the same vehicle in both. They
// stay contiguous because PhysX receives them as plain arrays.
RuntimeStatic<std::vector<PxVehicleWheels*>> gVehicles{kMemPhysics};
RuntimeStatic<std::vector<PxVehicleWheelQueryResult>> gVehicleWheelQueryResults{kMemPhysics};
// Indices waiting for a new tag. The bitset beside it has the last word: an entry whose bit is
// clear is stale and is skipped by UpdateVehicles.
RuntimeStatic<std::vector<uint32_t>> gDirtyVehicles{kMemPhysics};
RuntimeStatic<std::vector<bool>> gDirtyVehiclesBitset{kMemPhysics};
// Sum of the wheel counts, each vehicle rounded up to a multiple of 4, since PhysX handles wheels
// in blocks of four. It is compared with the raycast capacity.
uint32_t gNumVehicleWheels = 0;

// One block: the raycast results and hits of the batched query, capacity entries each.
struct VehicleSceneQueryData
{
    PxRaycastQueryResult* raycastResults;
    PxRaycastHit* raycastHits;
    physx::PxBatchQueryPreFilterShader preFilter;
    physx::PxBatchQueryPostFilterShader postFilter;
    uint32_t capacity;
};

VehicleSceneQueryData* gVehicleSceneQueryData = nullptr;
physx::PxBatchQuery* gVehicleBatchedSceneQuery = nullptr;
physx::PxVehicleDrivableSurfaceToTireFrictionPairs* gVehicleFrictionPairs = nullptr;

const uint32_t kFirstRaycastCapacity = 128;
const uint32_t kRaycastCapacitySpare = 32;
const size_t kReservedVehicles = 256;

// Puts the header and both arrays into one 16-byte aligned block, so a single free releases them.
// Sizes are rounded up to 16: a 40-byte header takes (40 + 15) & ~15 = 48 bytes, and the results
// start there. Returns null when the allocation fails.
VehicleSceneQueryData* AllocateSceneQueryData(uint32_t capacity)
{
    const size_t header = (sizeof(VehicleSceneQueryData) + 15) & ~size_t(15);
    const size_t results = (sizeof(PxRaycastQueryResult) * capacity + 15) & ~size_t(15);
    const size_t size = header + results + sizeof(PxRaycastHit) * capacity;
    char* block = static_cast<char*>(TAVLO_MALLOC_ALIGNED(kMemPhysics, size, 16));
    if (block == nullptr)
        return nullptr;
    VehicleSceneQueryData* data = new (block) VehicleSceneQueryData();
    data->raycastResults = reinterpret_cast<PxRaycastQueryResult*>(block + header);
    data->raycastHits = reinterpret_cast<PxRaycastHit*>(block + header + results);
    for (uint32_t i = 0; i < capacity; ++i)
    {
        new (&data->raycastResults[i]) PxRaycastQueryResult();
        new (&data->raycastHits[i]) PxRaycastHit();
    }
    data->preFilter = &VehicleWheelRaycastPreFilter;
    data->postFilter = nullptr;
    data->capacity = capacity;
    return data;
}

void FreeSceneQueryData()
{
    if (gVehicleSceneQueryData != nullptr)
        TAVLO_FREE(kMemPhysics, gVehicleSceneQueryData);
    gVehicleSceneQueryData = nullptr;
}

void ReleaseBatchedQuery()
{
    if (gVehicleBatchedSceneQuery != nullptr)
        gVehicleBatchedSceneQuery->release();
    gVehicleBatchedSceneQuery = nullptr;
}

// Overwrites the query pointer without releasing it, so callers release the old query first. The
// query keeps pointers into the scene query block and has to be rebuilt whenever that block is
// replaced. Without a scene or a block it creates nothing.
void CreateBatchedQuery()
{
    physx::PxScene* scene = GetDynamicsScene();
    if (scene == nullptr || gVehicleSceneQueryData == nullptr)
        return;
    physx::PxBatchQueryDesc desc(gVehicleSceneQueryData->capacity, 0, 0);
    desc.preFilterShader = gVehicleSceneQueryData->preFilter;
    desc.postFilterShader = gVehicleSceneQueryData->postFilter;
    desc.queryMemory.userRaycastResultBuffer = gVehicleSceneQueryData->raycastResults;
    desc.queryMemory.userRaycastTouchBuffer = gVehicleSceneQueryData->raycastHits;
    desc.queryMemory.raycastTouchBufferSize = gVehicleSceneQueryData->capacity;
    gVehicleBatchedSceneQuery = physx::PxCreateBatchQuery(*scene, desc);
}

// Sets the bit and appends the index together, growing the bitset as needed. An index already
// marked is not appended twice.
void MarkDirty(uint32_t index)
{
    std::vector<bool>& bits = *gDirtyVehiclesBitset;
    if (index < bits.size() && bits[index])
        return;
    if (index >= bits.size())
        bits.resize(index + 1, false);
    bits[index] = true;
    gDirtyVehicles->push_back(index);
}

// Replaces the upper 16 bits of word2 and keeps the lower 16, which hold flags the pre-filter
// reads. For example 0x00030010 with tag 0x00050000 becomes 0x00050010.
PxFilterData Retagged(PxFilterData data, uint32_t tag)
{
    data.word2 = (data.word2 & 0xFFFFu) | tag;
    return data;
}

void RetagVehicle(uint32_t index)
{
    PxVehicleWheels& vehicle = *(*gVehicles)[index];
    // The index is shifted by one so that 0 can mean no vehicle: index 0 gives 0x00010000, index 4
    // gives 0x00050000.
    const uint32_t tag = (index + 1) << 16;
    if (physx::PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        physx::PxShape* shapes[8];
        // Shapes are fetched eight at a time; an actor with 10 shapes gives 8 on the first pass
        // and 2 on the second.
        for (uint32_t start = 0; start < actor->getNbShapes(); start += 8)
        {
            const uint32_t count = actor->getShapes(shapes, 8, start);
            for (uint32_t i = 0; i < count; ++i)
                shapes[i]->setQueryFilterData(Retagged(shapes[i]->getQueryFilterData(), tag));
        }
    }
    // The wheels' rays need the same tag as the shapes, or the pre-filter would not recognise the
    // vehicle's own body.
    for (uint32_t w = 0; w < vehicle.getNbWheels(); ++w)
        vehicle.mWheelsSimData.setSceneQueryFilterData(
            w, Retagged(vehicle.mWheelsSimData.getSceneQueryFilterData(w), tag));
}

// A NaN field of a curve (stored or set by a script) is read as its default.
float CurveField(float value, float fallback)
{
    return std::isnan(value) ? fallback : value;
}

// Reads five floats in the order extremum slip and value, asymptote slip and value, stiffness.
// Each NaN is replaced on its own, so the other fields of the curve are kept.
WheelFrictionCurve ReadCurve(const float* fields, WheelFrictionCurve::CurveType type)
{
    WheelFrictionCurve fallback;
    fallback.SetToDefault(type);
    WheelFrictionCurve curve;
    curve.m_ExtremumSlip = CurveField(fields[0], fallback.m_ExtremumSlip);
    curve.m_ExtremumValue = CurveField(fields[1], fallback.m_ExtremumValue);
    curve.m_AsymptoteSlip = CurveField(fields[2], fallback.m_AsymptoteSlip);
    curve.m_AsymptoteValue = CurveField(fields[3], fallback.m_AsymptoteValue);
    curve.m_Stiffness = CurveField(fields[4], fallback.m_Stiffness);
    return curve;
}

// Rises from 0 to the extremum, eases to the asymptote, then stays flat. The sign of the slip is
// dropped and the caller puts it back. With an extremum of (0.4, 1) and an asymptote of (0.8,
// 0.5), slip 0.6 gives u = 0.5 and the result 0.75.
float CurveValue(float slip, const WheelFrictionCurve& curve)
{
    const float t = std::fabs(slip);
    const float es = curve.m_ExtremumSlip, ev = curve.m_ExtremumValue;
    const float as = curve.m_AsymptoteSlip, av = curve.m_AsymptoteValue;
    // An extremum slip of 0 never enters this branch, so the division is not reached with 0. The
    // cubic has slope 0 at u = 1 and meets the next piece without a kink.
    if (t < es)
    {
        const float u = t / es;
        return (u + u * u - u * u * u) * ev;
    }
    // Slip is at least es here, so an asymptote slip at or below es skips the branch and as - es
    // stays positive.
    if (t < as)
    {
        const float u = (t - es) / (as - es);
        return ev + (av - ev) * (3.0f * u * u - 2.0f * u * u * u);
    }
    return av;
}

float SignOf(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}
} // namespace

// ---- bookkeeping

uint32_t AddVehicle(PxVehicleWheels* vehicle, uint32_t wheelCount, physx::PxWheelQueryResult* results)
{
    // With 6 wheels on an empty manager this gives (0 + 6 + 3) & ~3 = 8. The returned index is not
    // permanent: RemoveVehicle may move the vehicle later and tells its Rigidbody the new one.
    gNumVehicleWheels = (gNumVehicleWheels + wheelCount + 3) & ~3u;
    const uint32_t index = uint32_t(gVehicles->size());
    gVehicles->push_back(vehicle);
    PxVehicleWheelQueryResult pair;
    pair.wheelQueryResults = results;
    pair.nbWheelQueryResults = wheelCount;
    gVehicleWheelQueryResults->push_back(pair);
    MarkDirty(index);
    return index;
}

// Fills the gap with the last vehicle, so removal doesn't shift the rest. An index that doesn't
// match the vehicle is ignored. Neither the vehicle nor its results array is freed here.
void RemoveVehicle(PxVehicleWheels* vehicle, uint32_t index)
{
    std::vector<PxVehicleWheels*>& vehicles = *gVehicles;
    if (index >= vehicles.size() || vehicles[index] != vehicle)
        return;
    // The total is a multiple of 4, so rounding down takes off the same rounded amount that
    // AddVehicle added: 8 - 6 = 2, and 2 & ~3 = 0. The vehicle has to be alive still to give its
    // wheel count.
    gNumVehicleWheels = (gNumVehicleWheels - vehicle->getNbWheels()) & ~3u;
    const uint32_t last = uint32_t(vehicles.size() - 1);
    std::vector<bool>& bits = *gDirtyVehiclesBitset;
    if (index != last)
    {
        vehicles[index] = vehicles[last];
        (*gVehicleWheelQueryResults)[index] = (*gVehicleWheelQueryResults)[last];
        // The moved vehicle still carries the tag of its old index and needs a new one before the
        // next raycasts.
        MarkDirty(index);
        if (physx::PxRigidDynamic* actor = vehicles[index]->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicle(vehicles[index], int(index));
    }
    // The last slot disappears, so its mark is dropped. The list may keep the index, which
    // UpdateVehicles then skips.
    if (last < bits.size())
        bits[last] = false;
    vehicles.pop_back();
    gVehicleWheelQueryResults->pop_back();
}

void InvalidateVehicle(uint32_t index)
{
    std::vector<bool>& bits = *gDirtyVehiclesBitset;
    if (index >= bits.size() || bits[index])
        return;
    bits[index] = true;
    gDirtyVehicles->push_back(index);
}

// Makes wheels resting on this collider forget the contact, so that no result keeps a pointer to
// its shape. It matches by shape pointer and so has to run while the collider still has its shape.
void ResetWheelQueriesTouchingCollider(Collider* collider)
{
    if (collider == nullptr || collider->GetShape() == nullptr)
        return;
    const physx::PxShape* shape = collider->GetShape();
    for (PxVehicleWheelQueryResult& pair : *gVehicleWheelQueryResults)
        for (uint32_t i = 0; pair.wheelQueryResults != nullptr && i < pair.nbWheelQueryResults; ++i)
        {
            physx::PxWheelQueryResult& result = pair.wheelQueryResults[i];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactShape = nullptr;
            result.tireContactActor = nullptr;
            result.isInAir = true;
        }
}

// A non-empty dirty list counts even with no vehicles left, so that one more update can empty it.
bool VehiclesNeedsUpdate()
{
    return !gDirtyVehicles->empty() || !gVehicles->empty();
}

// ---- per step

void UpdateVehicles(float timeStep)
{
    std::vector<bool>& bits = *gDirtyVehiclesBitset;
    // Tags are brought up to date before the raycasts below, whose filter depends on them.
    // Clearing the bit at the first visit makes a duplicate entry harmless.
    for (uint32_t index : *gDirtyVehicles)
    {
        if (index >= bits.size() || !bits[index])
            continue;
        bits[index] = false;
        if (index < gVehicles->size())
            RetagVehicle(index);
    }
    gDirtyVehicles->clear();
    std::fill(bits.begin(), bits.end(), false);

    // Grows when the wheels outnumber the entries: 132 against 128 leads to 132 + 32 = 164, and
    // the spare saves a rebuild for the next few vehicles. After a failed allocation the block is
    // null, so the next step tries again.
    if (gVehicleSceneQueryData == nullptr || gVehicleSceneQueryData->capacity < gNumVehicleWheels)
    {
        FreeSceneQueryData();
        ReleaseBatchedQuery();
        gVehicleSceneQueryData = AllocateSceneQueryData(gNumVehicleWheels + kRaycastCapacitySpare);
        CreateBatchedQuery();
    }
    std::vector<PxVehicleWheels*>& vehicles = *gVehicles;
    physx::PxScene* scene = GetDynamicsScene();
    if (vehicles.empty() || scene == nullptr || gVehicleBatchedSceneQuery == nullptr ||
        gVehicleFrictionPairs == nullptr)
        return;
    // The rays have to come first, as the update below works from the hits they leave in the
    // vehicles. It then writes the contact state of each wheel into the registered results arrays.
    physx::PxVehicleSuspensionRaycasts(gVehicleBatchedSceneQuery, uint32_t(vehicles.size()), vehicles.data(),
                                       gVehicleSceneQueryData->capacity, gVehicleSceneQueryData->raycastResults);
    const physx::PxVec3 gravity = scene->getGravity();
    physx::PxVehicleUpdates(timeStep, gravity, *gVehicleFrictionPairs, uint32_t(vehicles.size()), vehicles.data(),
                            gVehicleWheelQueryResults->data());
}

physx::PxQueryHitType::Enum VehicleWheelRaycastPreFilter(PxFilterData queryData, PxFilterData shapeData, const void*,
                                                         uint32_t, uint16_t&)
{
    // A tag of 0 means the query belongs to no vehicle, so two untagged sides are not taken for
    // the same one.
    const uint32_t ownTag = queryData.word2 >> 16;
    if (ownTag != 0 && ownTag == (shapeData.word2 >> 16))
        return physx::PxQueryHitType::eNONE;
    if (queryData.word1 == 0 && queryData.word3 == 0)
        return physx::PxQueryHitType::eNONE;
    // Words 1 and 3 together carry the shape's collider pointer. Triggers are passed through, so a
    // wheel doesn't stand on them.
    if (const Collider* collider = Collider::WordsToPointer(shapeData.word1, shapeData.word3))
        if (collider->SupportsTrigger() && collider->GetIsTrigger())
            return physx::PxQueryHitType::eNONE;
    // The low byte of word0 on each side is the index given to the manager's ignore test; the
    // static overload after it takes the whole filter data.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        if (manager->GetIgnoreCollision(int(queryData.word0 & 0xFF), int(shapeData.word0 & 0xFF)))
            return physx::PxQueryHitType::eNONE;
    if (PhysicsManager::GetIgnoreCollision(queryData, shapeData))
        return physx::PxQueryHitType::eNONE;
    // One side carrying this bit is enough to drop the hit. Retagging leaves the bit alone because
    // it lies in the lower half of word2.
    if (((queryData.word2 | shapeData.word2) & 0x10u) != 0)
        return physx::PxQueryHitType::eNONE;
    return physx::PxQueryHitType::eBLOCK;
}

// Follows the PhysX tire shader signature, with unused arguments left unnamed. The shader data is
// ten floats, the forward curve first and the sideways curve from the sixth on.
void VehicleComputeTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float,
                             float wheelRadius, float, float, float, float tireLoad, float, float, float& wheelTorque,
                             float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment)
{
    const float* fields = static_cast<const float*>(shaderData);
    const WheelFrictionCurve forward = ReadCurve(fields, WheelFrictionCurve::kForward);
    const WheelFrictionCurve sideways = ReadCurve(fields + 5, WheelFrictionCurve::kSideways);
    const float f = SignOf(longSlip) * CurveValue(longSlip, forward);
    // The lateral force is directed against the lateral slip, while the longitudinal one takes the
    // sign of its slip.
    const float l = -SignOf(latSlip) * CurveValue(latSlip, sideways);
    // The combined force is held to the ellipse whose half-axes are the extremum values; a curve
    // whose extremum is 0 has no axis there and adds nothing to the ratio.
    float k = 0.0f;
    bool bounded = false;
    if (forward.m_ExtremumValue != 0.0f)
    {
        k += (f / forward.m_ExtremumValue) * (f / forward.m_ExtremumValue);
        bounded = true;
    }
    if (sideways.m_ExtremumValue != 0.0f)
    {
        k += (l / sideways.m_ExtremumValue) * (l / sideways.m_ExtremumValue);
        bounded = true;
    }
    float longForce = f * tireLoad;
    float latForce = l * tireLoad;
    if (bounded && k > 1.0f)
    {
        // With both curves at their extremum k is 2, so each force is scaled by about 0.707. Their
        // ratio, and so the direction, stays the same.
        const float scale = 1.0f / std::sqrt(k);
        longForce *= scale;
        latForce *= scale;
    }
    // Stiffness comes after the limit, so it scales the bounded force and does not change when the
    // limit applies.
    longForce *= forward.m_Stiffness;
    latForce *= sideways.m_Stiffness;
    tireLongForceMag = longForce;
    tireLatForceMag = latForce;
    // The wheel feels the reaction to the ground force: radius 0.5 and force 100 give a torque of
    // -50.
    wheelTorque = -(wheelRadius * longForce);
    tireAlignMoment = 0.0f;
}

// ---- life

void InitVehiclesManager()
{
    if (physx::PxPhysics* sdk = GetDynamicsSDK())
        physx::PxInitVehicleSDK(*sdk, nullptr);
}

// Reserves room and builds the first raycast block and query. Leftovers from an earlier setup are
// released first, so it can be run again.
void SetupVehiclesManager()
{
    gVehicles->reserve(kReservedVehicles);
    gVehicleWheelQueryResults->reserve(kReservedVehicles);
    gDirtyVehicles->reserve(kReservedVehicles);
    if (gDirtyVehiclesBitset->size() < kReservedVehicles)
        gDirtyVehiclesBitset->resize(kReservedVehicles, false);
    gNumVehicleWheels = 0;
    FreeSceneQueryData();
    ReleaseBatchedQuery();
    gVehicleSceneQueryData = AllocateSceneQueryData(kFirstRaycastCapacity);
    CreateBatchedQuery();
    if (gVehicleFrictionPairs != nullptr)
        gVehicleFrictionPairs->release();
    // UpdateVehicles does nothing without this table, as PhysX takes it by reference. One surface
    // and one tire type are enough for it here, since the tire function ignores the friction
    // argument.
    gVehicleFrictionPairs = physx::PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (gVehicleFrictionPairs != nullptr)
    {
        const physx::PxMaterial* materials[1] = {nullptr};
        const uint32_t surfaceTypes[1] = {0};
        gVehicleFrictionPairs->setup(1, 1, materials, surfaceTypes);
    }
}

// Frees the vehicles still registered together with their results arrays, so those arrays have to
// come from kMemPhysics and the vehicles have to be PxVehicleNoDrive.
void CleanupVehiclesManager()
{
    FreeSceneQueryData();
    ReleaseBatchedQuery();
    if (gVehicleFrictionPairs != nullptr)
        gVehicleFrictionPairs->release();
    gVehicleFrictionPairs = nullptr;
    std::vector<PxVehicleWheels*>& vehicles = *gVehicles;
    for (size_t i = 0; i < vehicles.size(); ++i)
    {
        // A body still naming its vehicle lets go of it.
        if (physx::PxRigidDynamic* actor = vehicles[i]->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                if (body->GetVehicle() == vehicles[i])
                    body->SetVehicle(nullptr, -1);
        // The body is detached before this, because its actor is reached through the vehicle.
        static_cast<physx::PxVehicleNoDrive*>(vehicles[i])->free();
        if (i < gVehicleWheelQueryResults->size())
            TAVLO_FREE(kMemPhysics, (*gVehicleWheelQueryResults)[i].wheelQueryResults);
    }
    vehicles.clear();
    gVehicleWheelQueryResults->clear();
    gDirtyVehicles->clear();
    gDirtyVehiclesBitset->clear();
    gDirtyVehiclesBitset->shrink_to_fit();
    gNumVehicleWheels = 0;
}

// Swapping with empty vectors gives back their storage, which clear would keep. Closing the
// vehicle SDK is the counterpart of InitVehiclesManager.
void ShutdownVehiclesManager()
{
    std::vector<PxVehicleWheels*>().swap(*gVehicles);
    std::vector<PxVehicleWheelQueryResult>().swap(*gVehicleWheelQueryResults);
    std::vector<uint32_t>().swap(*gDirtyVehicles);
    physx::PxCloseVehicleSDK(nullptr);
}

// ---- reading

uint32_t GetVehicleCount()
{
    return uint32_t(gVehicles->size());
}

PxVehicleWheels* GetVehicle(uint32_t index)
{
    return index < gVehicles->size() ? (*gVehicles)[index] : nullptr;
}

// Returns a copy of the pair, but its pointer still refers to the registered array. An index out
// of range gives a default pair.
PxVehicleWheelQueryResult GetVehicleWheelQueryResults(uint32_t index)
{
    return index < gVehicleWheelQueryResults->size() ? (*gVehicleWheelQueryResults)[index]
                                                     : PxVehicleWheelQueryResult();
}

// This is the rounded total: two vehicles of three wheels each count as 8.
uint32_t GetNumVehicleWheels()
{
    return gNumVehicleWheels;
}

uint32_t GetVehicleRaycastCapacity()
{
    return gVehicleSceneQueryData != nullptr ? gVehicleSceneQueryData->capacity : 0;
}

// Counts list entries, stale ones included, so it can exceed the number of vehicles that will be
// retagged.
uint32_t GetDirtyVehicleCount()
{
    return uint32_t(gDirtyVehicles->size());
}
