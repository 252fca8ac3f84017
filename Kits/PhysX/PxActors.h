#pragma once
// Shapes, static and dynamic actors, world bounds of a geometry and the rigid-body helpers.
#include "Kits/PhysX/PxGeometry.h"

namespace physx
{
class PxRigidActor;
class PxScene;

class PxShape
{
public:
    const PxGeometry& getGeometry() const { return m_Geometry; }
    void setGeometry(const PxGeometry& geometry);
    PxTransform getLocalPose() const { return m_LocalPose; }
    void setLocalPose(const PxTransform& pose);
    PxFilterData getSimulationFilterData() const { return m_SimulationFilterData; }
    // Writing the simulation filter data (even unchanged) makes the scene run the filter shader
    // again for every pair of this shape.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return m_QueryFilterData; }
    void setQueryFilterData(const PxFilterData& data) { m_QueryFilterData = data; }
    PxShapeFlags getFlags() const { return m_Flags; }
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    void setMaterials(PxMaterial* const* materials, uint16_t count);
    PxMaterial* getMaterial() const { return m_Material; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(float offset);
    float getRestOffset() const { return m_RestOffset; }
    PxRigidActor* getActor() const { return m_Actor; }
    // Detaches the shape from its actor (if any) and frees it.
    void release();
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxScene;
    friend struct SceneWorld;
    PxShape() = default;
    ~PxShape();
    PxGeometry m_Geometry;
    PxTransform m_LocalPose;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxShapeFlags m_Flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    void HoldMeshes(const PxGeometry& geometry);
    void DropMeshes(const PxGeometry& geometry);
    PxMaterial* m_Material = nullptr;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    PxRigidActor* m_Actor = nullptr;
    PxPhysics* m_Physics = nullptr;
    void* m_BulletShape = nullptr; // the child shape in its actor's compound
};

// Actors.
struct PxConcreteType
{
    enum Enum : uint16_t
    {
        eRIGID_STATIC = 4,
        eRIGID_DYNAMIC = 5,
    };
};

struct PxActorFlag
{
    enum Enum : uint8_t
    {
        eVISUALIZATION = 1,
        eDISABLE_GRAVITY = 2,
        eSEND_SLEEP_NOTIFIES = 4,
        eDISABLE_SIMULATION = 8,
    };
};

struct PxRigidBodyFlag
{
    enum Enum : uint8_t
    {
        eKINEMATIC = 1,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
        eENABLE_CCD = 4,
        eENABLE_CCD_FRICTION = 8,
    };
};

class PxRigidActor
{
public:
    virtual ~PxRigidActor();
    PxConcreteType::Enum getConcreteType() const { return m_Type; }
    PxScene* getScene() const { return m_Scene; }
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // Attaches a shape made by the SDK; a shape already attached elsewhere is refused.
    bool attachShape(PxShape& shape);
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    uint32_t getNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t getShapes(PxShape** buffer, uint32_t size, uint32_t start = 0) const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    uint8_t getActorFlags() const { return m_ActorFlags; }
    // Removes the actor from its scene, frees it and its shapes.
    void release();
    void* userData = nullptr;

protected:
    friend class PxPhysics;
    friend class PxScene;
    friend struct SceneWorld;
    friend class PxShape;
    PxRigidActor(PxPhysics& physics, PxConcreteType::Enum type, const PxTransform& pose);
    virtual void ShapesChanged();

    PxPhysics* m_Physics;
    PxConcreteType::Enum m_Type;
    PxScene* m_Scene = nullptr;
    PxTransform m_Pose;
    std::vector<PxShape*> m_Shapes;
    uint8_t m_ActorFlags = PxActorFlag::eVISUALIZATION;
    void* m_Object = nullptr;   // the Bullet collision object while in a scene
    void* m_Compound = nullptr; // its compound shape
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend class PxPhysics;
    PxRigidStatic(PxPhysics& physics, const PxTransform& pose)
        : PxRigidActor(physics, PxConcreteType::eRIGID_STATIC, pose)
    {
    }
};

struct PxForceMode
{
    enum Enum
    {
        eFORCE,
        eIMPULSE,
        eVELOCITY_CHANGE,
        eACCELERATION
    };
};

class PxRigidDynamic : public PxRigidActor
{
public:
    // The mass frame: centre of mass and principal axes in actor space.
    PxTransform getCMassLocalPose() const { return m_CMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose);
    float getMass() const { return m_Mass; }
    void setMass(float mass);
    PxVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    // A zero component is an infinite inertia: the body does not turn about that principal axis.
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    float getLinearDamping() const { return m_LinearDamping; }
    void setLinearDamping(float damping);
    float getAngularDamping() const { return m_AngularDamping; }
    void setAngularDamping(float damping);
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void setMaxAngularVelocity(float value);
    float getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    void setMaxDepenetrationVelocity(float value);
    void setSolverIterationCounts(uint32_t position, uint32_t velocity = 1);
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const;
    float getSleepThreshold() const { return m_SleepThreshold; }
    void setSleepThreshold(float threshold);
    float getWakeCounter() const { return m_WakeCounter; }
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    uint8_t getRigidBodyFlags() const { return m_BodyFlags; }
    // A kinematic body's pose at the end of the next step (it moves there, pushing what it meets).
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    // A force, integrated over the next step, or an impulse, which changes the velocity by
    // impulse / mass at the start of the next step (velocity changes and accelerations as those
    // times the mass). A kinematic body takes none; a non-finite vector is dropped.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    // A world torque in the same modes: a torque and an angular impulse act through the body's
    // world inertia, a velocity change and an acceleration change the angular velocity directly
    // (none about an axis of zero inertia).
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);

private:
    friend class PxPhysics;
    friend class PxScene;
    friend struct SceneWorld;
    PxRigidDynamic(PxPhysics& physics, const PxTransform& pose);
    void ShapesChanged() override;
    void ApplyMassProperties();
    bool RefuseValue(float value, const char* what) const;
    // The world inertia times v.
    PxVec3 WorldInertiaTimes(const PxVec3& v) const;

    PxTransform m_CMassLocalPose;
    float m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1.0f, 1.0f, 1.0f);
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    PxVec3 m_LinearVelocity;
    PxVec3 m_AngularVelocity;
    PxVec3 m_Force;
    PxVec3 m_Impulse;
    PxVec3 m_Torque;
    PxVec3 m_AngularImpulse;
    float m_MaxAngularVelocity = 7.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    float m_SleepThreshold = 0.005f;
    float m_WakeCounter = 0.4f;
    bool m_Sleeping = false;
    uint8_t m_BodyFlags = 0;
    bool m_HasTarget = false;
    PxTransform m_Target;
};

struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;
};

namespace PxGeometryQuery
{
// The world box around a geometry at a pose, grown by (inflation - 1) of its half size (1 keeps it).
// A plane's box is unbounded.
PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
} // namespace PxGeometryQuery

namespace PxRigidBodyExt
{
// Sets the body's mass and derives its centre of mass (unless given), principal axes and inertia
// from its simulation shapes (trigger shapes count only when includeNonSimShapes). False when no
// shape counts.
bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose = nullptr,
                             bool includeNonSimShapes = false);
// The same from a density.
bool updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose = nullptr,
                          bool includeNonSimShapes = false);
// A world force at a world point: the force, and the torque it has about the centre of mass.
void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                   PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
// The world velocity of the body's point at a world position.
PxVec3 getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position);
} // namespace PxRigidBodyExt
} // namespace physx
