#pragma once
// The vehicles manager: every live vehicle of the physics scene, in a list whose position is the
// vehicle's index, with each vehicle's wheel query results, the wheel-slot count (each vehicle's
// wheels rounded up to four), the storage of the batched suspension raycasts (it only grows) and the
// vehicles whose scene-query tags must be rewritten at the next update. A shape's or wheel's query
// filter data carries its vehicle's index + 1 in the high 16 bits of word 2, so that a wheel's ray
// passes through its own vehicle.
//
// Main thread; the per-step update runs before the scene simulates.
#include <cstdint>

#include "Kits/PhysX/PxVehicle.h"

class Collider;

// Index of the new vehicle (the list's previous length); its index is marked dirty.
uint32_t AddVehicle(physx::PxVehicleWheels* vehicle, uint32_t wheelCount, physx::PxWheelQueryResult* results);
// Takes the vehicle out of the list; the last vehicle moves into its place and its body is told.
// The vehicle itself is not freed.
void RemoveVehicle(physx::PxVehicleWheels* vehicle, uint32_t index);
void InvalidateVehicle(uint32_t index);
void ResetWheelQueriesTouchingCollider(Collider* collider);
bool VehiclesNeedsUpdate();
void UpdateVehicles(float timeStep);
void InitVehiclesManager();
void SetupVehiclesManager();
void CleanupVehiclesManager();
void ShutdownVehiclesManager();

// The batched query's pre-filter: a wheel's ray meets no shape of its own vehicle, nothing when the
// wheel was removed, no trigger, nothing of an ignored layer pair or collider pair and nothing
// flagged collision-disabled.
physx::PxQueryHitType::Enum VehicleWheelRaycastPreFilter(physx::PxFilterData queryData, physx::PxFilterData shapeData,
                                                         const void* constantBlock, uint32_t constantBlockSize,
                                                         uint16_t& hitFlags);
// The tire model over a wheel's two friction curves (forward then sideways, five floats each, at
// shaderData).
void VehicleComputeTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                             float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                             float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                             float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                             float& tireAlignMoment);

// For the wheels and tests: the vehicles, their result arrays and the bookkeeping.
uint32_t GetVehicleCount();
physx::PxVehicleWheels* GetVehicle(uint32_t index);
physx::PxVehicleWheelQueryResult GetVehicleWheelQueryResults(uint32_t index);
uint32_t GetNumVehicleWheels();
uint32_t GetVehicleRaycastCapacity();
uint32_t GetDirtyVehicleCount();
