#pragma once
// Contact, trigger and constraint-break reports and the callback that receives them in fetchResults.
#include "Kits/PhysX/PxActors.h"

namespace physx
{
// Reports.
struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0.0f;
    PxVec3 normal; // the direction shape 0 must move in to leave shape 1
    PxVec3 impulse;
};

struct PxContactPairFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_SHAPE_0 = 1,
        eREMOVED_SHAPE_1 = 2,
    };
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    uint16_t flags = 0;  // PxContactPairFlag
    uint16_t events = 0; // PxPairFlag::eNOTIFY_TOUCH_FOUND, _PERSISTS, _LOST
    uint32_t contactCount = 0;
    // Copies up to bufferSize points; returns how many were copied.
    uint32_t extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const;
    const PxContactPairPoint* points = nullptr;
};

struct PxContactPairHeaderFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_ACTOR_0 = 4,
        eREMOVED_ACTOR_1 = 8,
    };
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

struct PxTriggerPairFlag
{
    enum Enum : uint8_t
    {
        eREMOVED_SHAPE_TRIGGER = 1,
        eREMOVED_SHAPE_OTHER = 2,
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    uint16_t status = 0; // PxPairFlag::eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST
    uint8_t flags = 0;   // PxTriggerPairFlag
};

class PxConstraint;
// A broken constraint: the constraint, and the joint that owns it.
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr; // the PxJoint
    uint32_t type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) { (void)constraints, (void)count; }
    virtual void onTrigger(PxTriggerPair* pairs, uint32_t count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) = 0;
    virtual void onWake(PxRigidActor** actors, uint32_t count) { (void)actors, (void)count; }
    virtual void onSleep(PxRigidActor** actors, uint32_t count) { (void)actors, (void)count; }
};
} // namespace physx
