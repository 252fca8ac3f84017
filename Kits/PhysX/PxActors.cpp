// Shapes and actors of the physics kit: the state the caller sets and reads. A scene takes that
// state into its world before each step and back after it; a change that the world must see at
// once (shapes, filter data, a teleport between steps) tells the scene.
#include <algorithm>
#include <cmath>

#include <LinearMath/btMatrix3x3.h>

#include "Kits/PhysX/PxMeshInternal.h"
#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
namespace
{
// Zero, negative, infinite and NaN sizes all fail.
bool IsSoundSize(float value)
{
    return std::isfinite(value) && value > 0.0f;
}
} // namespace

bool PxGeometry::isValid() const
{
    switch (type)
    {
    case PxGeometryType::eBOX:
        return IsSoundSize(halfExtents.x) && IsSoundSize(halfExtents.y) && IsSoundSize(halfExtents.z);
    case PxGeometryType::eSPHERE:
        return IsSoundSize(radius);
    case PxGeometryType::eCAPSULE:
        return IsSoundSize(radius) && IsSoundSize(halfHeight);
    case PxGeometryType::ePLANE:
        // A plane has no size of its own; its place and direction come from the poses.
        return true;
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
        // The mesh pointer must be the one that belongs to the type. A negative scale is refused
        // on any axis, so a mesh cannot be mirrored through its scale.
        return (type == PxGeometryType::eCONVEXMESH ? convexMesh != nullptr : triangleMesh != nullptr) &&
               IsSoundSize(scale.scale.x) && IsSoundSize(scale.scale.y) && IsSoundSize(scale.scale.z);
    case PxGeometryType::eHEIGHTFIELD:
        return heightField != nullptr && IsSoundSize(heightScale) && IsSoundSize(rowScale) && IsSoundSize(columnScale);
    }
    return false;
}

// Returns null on a bad geometry. The caller holds the new shape until attachShape hands it to an
// actor, which then deletes it in its own release. The unnamed bool has no effect: a shape belongs
// to one actor at most.
PxShape* PxPhysics::createShape(const PxGeometry& geometry, PxMaterial& material, bool, PxShapeFlags flags)
{
    if (!geometry.isValid())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createShape: geometry is not valid");
        return nullptr;
    }
    PxShape* shape = new PxShape();
    shape->m_Physics = this;
    shape->m_Geometry = geometry;
    // The holds taken here on the meshes and on the material are given back in the shape's
    // destructor.
    shape->HoldMeshes(geometry);
    shape->m_Material = &material;
    material.acquireReference();
    shape->m_Flags = flags;
    return shape;
}

// The type of a shape is fixed at creation; a geometry of another type is refused and the old one
// stays.
void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (!geometry.isValid() || geometry.type != m_Geometry.type)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxShape::setGeometry: geometry is not valid");
        return;
    }
    // Takes the new hold before dropping the old. If both geometries name the same mesh, the other
    // order could let its last reference go in between.
    HoldMeshes(geometry);
    DropMeshes(m_Geometry);
    m_Geometry = geometry;
    if (m_Actor != nullptr)
        m_Actor->ShapesChanged();
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxShape::setLocalPose: pose is not valid");
        return;
    }
    // The rotation is made unit length here, so code that combines this pose with the actor's need
    // not do it.
    m_LocalPose = PxTransform(pose.p, pose.q.getNormalized());
    if (m_Actor != nullptr)
        m_Actor->ShapesChanged();
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    m_SimulationFilterData = data;
    if (m_Actor != nullptr && m_Actor->m_Scene != nullptr)
        m_Actor->m_Scene->ShapeFilterChanged(*this);
}

// Trigger and simulation exclude each other, and a refused set leaves all the old flags in place.
// To turn a simulation shape into a trigger through setFlag, clear the simulation flag first and
// then set the trigger flag.
void PxShape::setFlags(PxShapeFlags flags)
{
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE))
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxShape::setFlag: shapes cannot simulate and be triggers at once");
        return;
    }
    // Compared before the store, so that setting the same flags again does not disturb the scene.
    const bool changed = flags != m_Flags;
    m_Flags = flags;
    if (changed && m_Actor != nullptr)
    {
        m_Actor->ShapesChanged();
        if (m_Actor->m_Scene != nullptr)
            m_Actor->m_Scene->ShapeFilterChanged(*this);
    }
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    setFlags(value ? PxShapeFlags(m_Flags | flag) : PxShapeFlags(m_Flags & ~flag));
}

// A shape keeps a single material, so only the first entry counts. The count is tested before the
// array is read, so a null array with count 0 is harmless.
void PxShape::setMaterials(PxMaterial* const* materials, uint16_t count)
{
    if (count == 0 || materials[0] == nullptr || materials[0] == m_Material)
        return;
    // The new material is held before the old one is let go, as with the meshes in setGeometry.
    materials[0]->acquireReference();
    if (m_Material != nullptr)
        m_Material->releaseReference();
    m_Material = materials[0];
}

PxShape::~PxShape()
{
    DropMeshes(m_Geometry);
    if (m_Material != nullptr)
        m_Material->releaseReference();
}

// The contact offset must stay strictly above the rest offset, so the order of two changes
// matters. To go from rest 0 and contact 0.02 to rest 0.03 and contact 0.05, raise the contact
// offset first; rest 0.03 would be refused against 0.02.
void PxShape::setContactOffset(float offset)
{
    if (!std::isfinite(offset) || offset <= m_RestOffset)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxShape::setContactOffset: contactOffset should be greater than restOffset!");
        return;
    }
    m_ContactOffset = offset;
}

// The other half of the rule in setContactOffset: when both offsets shrink, lower this one first.
void PxShape::setRestOffset(float offset)
{
    if (!std::isfinite(offset) || offset >= m_ContactOffset)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxShape::setRestOffset: restOffset should be less than contactOffset!");
        return;
    }
    m_RestOffset = offset;
}

void PxShape::release()
{
    // Detaching first takes the shape out of the actor's list and out of the scene, so neither is
    // left with a pointer to freed memory.
    if (m_Actor != nullptr)
        m_Actor->detachShape(*this);
    delete this;
}

// The pose is only normalised here; createRigidStatic and createRigidDynamic have already refused
// a non-finite one.
PxRigidActor::PxRigidActor(PxPhysics& physics, PxConcreteType::Enum type, const PxTransform& pose)
    : m_Physics(&physics), m_Type(type), m_Pose(pose.p, pose.q.getNormalized())
{
}

PxRigidActor::~PxRigidActor() = default;

PxTransform PxRigidActor::getGlobalPose() const
{
    return m_Pose;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!pose.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidActor::setGlobalPose: pose is not valid.");
        return;
    }
    m_Pose = PxTransform(pose.p, pose.q.getNormalized());
    // Called after m_Pose is stored, so the scene finds the new pose when it looks at the actor.
    if (m_Scene != nullptr)
        m_Scene->ActorTeleported(*this);
    // The type test is what makes the cast valid, as static actors come through here as well.
    if (autowake && m_Type == PxConcreteType::eRIGID_DYNAMIC && m_Scene != nullptr)
        static_cast<PxRigidDynamic*>(this)->wakeUp();
}

// From here on the actor owns the shape and deletes it in release, unless it is detached before. A
// shape that already has an actor is refused, even when it is this one.
bool PxRigidActor::attachShape(PxShape& shape)
{
    if (shape.m_Actor != nullptr)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                         "PxRigidActor::attachShape: shape is already attached to an actor");
        return false;
    }
    if (shape.m_Geometry.type == PxGeometryType::ePLANE && m_Type == PxConcreteType::eRIGID_DYNAMIC)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                         "PxRigidActor::attachShape: planes belong on static actors");
        return false;
    }
    shape.m_Actor = this;
    m_Shapes.push_back(&shape);
    ShapesChanged();
    return true;
}

void PxRigidActor::detachShape(PxShape& shape, bool)
{
    auto found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (found == m_Shapes.end())
        return;
    // The scene has to hear of it while the shape is still in the list and still names its actor.
    // ShapesChanged below then shows it the shorter list.
    if (m_Scene != nullptr)
        m_Scene->ShapeGoing(shape, false);
    m_Shapes.erase(found);
    // The shape is not deleted: it goes back to the caller, who can attach it elsewhere or release
    // it.
    shape.m_Actor = nullptr;
    ShapesChanged();
}

// Lets a caller read the list in pieces: with 5 shapes, start 4 and room for 2, one pointer is
// written and 1 returned. A start past the end gives 0.
uint32_t PxRigidActor::getShapes(PxShape** buffer, uint32_t size, uint32_t start) const
{
    uint32_t written = 0;
    for (uint32_t i = start; i < m_Shapes.size() && written < size; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? uint8_t(m_ActorFlags | flag) : uint8_t(m_ActorFlags & ~flag);
}

void PxRigidActor::ShapesChanged()
{
    if (m_Scene != nullptr)
        m_Scene->ActorShapesChanged(*this);
}

// Undoes the links in order: the scene lets go while the actor is still whole, then the joints,
// then the shapes, and last the actor itself. The pointer is dead afterwards.
void PxRigidActor::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    // Joints that name the actor hold to the world instead.
    for (PxJoint* joint : m_Physics->m_Joints)
        for (PxRigidActor*& actor : joint->m_Actors)
            if (actor == this)
            {
                actor = nullptr;
                // Tells the joint that one of its ends has changed.
                joint->Edited();
            }
    for (PxShape* shape : m_Shapes)
    {
        shape->m_Actor = nullptr;
        // Deleted directly and not through PxShape::release, which would call detachShape and
        // erase from m_Shapes while this loop walks it.
        delete shape;
    }
    m_Shapes.clear();
    delete this;
}

// Returns null on a non-finite pose. The new actor is in no scene yet, and its rotation is
// normalised by the constructor.
PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createRigidStatic: invalid transform.");
        return nullptr;
    }
    return new PxRigidStatic(*this, pose);
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createRigidDynamic: invalid transform.");
        return nullptr;
    }
    return new PxRigidDynamic(*this, pose);
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, PxConcreteType::eRIGID_DYNAMIC, pose)
{
}

// Mass and inertia are not worked out again here when shapes come or go; the PxRigidBodyExt
// functions do that on request.
void PxRigidDynamic::ShapesChanged()
{
    PxRigidActor::ShapesChanged();
}

// The kit refuses a non-finite or negative setting and keeps the old value.
bool PxRigidDynamic::RefuseValue(float value, const char* what) const
{
    // True means refused, so the setters store only on false. Zero passes, while NaN fails the
    // finite test.
    if (std::isfinite(value) && value >= 0.0f)
        return false;
    m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                     "PxRigidDynamic::%s: value must be nonnegative and finite.", what);
    return true;
}

// The position is the centre of mass in the actor's frame, and the rotation gives the axes in
// which m_Inertia is diagonal, as WorldInertiaTimes uses them.
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidDynamic::setCMassLocalPose pose is not valid.");
        return;
    }
    m_CMassLocalPose = PxTransform(pose.p, pose.q.getNormalized());
    if (m_Scene != nullptr)
        m_Scene->ActorShapesChanged(*this);
}

// Changes the mass alone. The inertia keeps its old value until setMassSpaceInertiaTensor or one
// of the PxRigidBodyExt functions sets it.
void PxRigidDynamic::setMass(float mass)
{
    if (!RefuseValue(mass, "setMass"))
        m_Mass = mass;
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    // All three parts are tested before any is stored, so a refused tensor leaves the old one
    // whole. The first bad part ends the test, which gives one error per call.
    if (RefuseValue(inertia.x, "setMassSpaceInertiaTensor") || RefuseValue(inertia.y, "setMassSpaceInertiaTensor") ||
        RefuseValue(inertia.z, "setMassSpaceInertiaTensor"))
        return;
    m_Inertia = inertia;
}

void PxRigidDynamic::setLinearDamping(float damping)
{
    if (!RefuseValue(damping, "setLinearDamping"))
        m_LinearDamping = damping;
}

void PxRigidDynamic::setAngularDamping(float damping)
{
    if (!RefuseValue(damping, "setAngularDamping"))
        m_AngularDamping = damping;
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return m_LinearVelocity;
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return m_AngularVelocity;
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidDynamic::setLinearVelocity: velocity is not valid.");
        return;
    }
    m_LinearVelocity = velocity;
    // A zero velocity does not wake the body, so stopping one that sleeps leaves it asleep.
    if (autowake && velocity.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidDynamic::setAngularVelocity: velocity is not valid.");
        return;
    }
    m_AngularVelocity = velocity;
    if (autowake && velocity.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setMaxAngularVelocity(float value)
{
    if (!RefuseValue(value, "setMaxAngularVelocity"))
        m_MaxAngularVelocity = value;
}

void PxRigidDynamic::setMaxDepenetrationVelocity(float value)
{
    if (!RefuseValue(value, "setMaxDepenetrationVelocity"))
        m_MaxDepenetrationVelocity = value;
}

// Either both counts are stored or neither: a position count of 8 with a velocity count of 0
// changes nothing.
void PxRigidDynamic::setSolverIterationCounts(uint32_t position, uint32_t velocity)
{
    if (position < 1 || position > 255 || velocity < 1 || velocity > 255)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidDynamic::setSolverIterationCount: iterations must be 1..255.");
        return;
    }
    m_PositionIterations = position;
    m_VelocityIterations = velocity;
}

void PxRigidDynamic::getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
{
    position = m_PositionIterations;
    velocity = m_VelocityIterations;
}

void PxRigidDynamic::setSleepThreshold(float threshold)
{
    if (!RefuseValue(threshold, "setSleepThreshold"))
        m_SleepThreshold = threshold;
}

// A body outside a scene counts as asleep whatever m_Sleeping says, since wakeUp and putToSleep do
// nothing there.
bool PxRigidDynamic::isSleeping() const
{
    return m_Scene == nullptr || m_Sleeping;
}

void PxRigidDynamic::wakeUp()
{
    if (m_Scene == nullptr)
        return;
    m_Sleeping = false;
    // The time before the body may sleep again is the scene's setting, which is why there is
    // nothing to do without a scene.
    m_WakeCounter = m_Scene->m_WakeCounterReset;
}

// Drops the velocities, the forces and impulses gathered so far and the kinematic target, so
// nothing left over moves the body when it next wakes.
void PxRigidDynamic::putToSleep()
{
    if (m_Scene == nullptr)
        return;
    m_Sleeping = true;
    m_WakeCounter = 0.0f;
    m_LinearVelocity = PxVec3();
    m_AngularVelocity = PxVec3();
    m_Force = PxVec3();
    m_Impulse = PxVec3();
    m_Torque = PxVec3();
    m_AngularImpulse = PxVec3();
    m_HasTarget = false;
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const uint8_t before = m_BodyFlags;
    m_BodyFlags = value ? uint8_t(m_BodyFlags | flag) : uint8_t(m_BodyFlags & ~flag);
    // The exclusive or leaves only the bits that changed, so setting the kinematic flag to the
    // value it already has does not stop the body.
    if (((before ^ m_BodyFlags) & PxRigidBodyFlag::eKINEMATIC) != 0)
    {
        // A target means nothing to a body that has stopped being kinematic, and velocities from
        // one mode must not carry over into the other.
        m_HasTarget = false;
        m_LinearVelocity = PxVec3();
        m_AngularVelocity = PxVec3();
        if (m_Scene != nullptr)
        {
            m_Scene->ActorShapesChanged(*this);
            wakeUp();
        }
    }
}

// Only stores the target; m_Pose is not moved here. A second call replaces the first target, and
// putToSleep or a change of the kinematic flag discards it.
void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if ((m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0 || m_Scene == nullptr)
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                         "PxRigidDynamic::setKinematicTarget: Body must be kinematic and in a scene!");
        return;
    }
    if (!target.isFinite())
    {
        m_Physics->getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "PxRigidDynamic::setKinematicTarget: target is not valid.");
        return;
    }
    m_Target = PxTransform(target.p, target.q.getNormalized());
    m_HasTarget = true;
    wakeUp();
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

// Brings the four modes down to two sums, m_Force and m_Impulse. Non-finite forces and kinematic
// bodies are passed over without an error. Calls add up, also while the body is in no scene.
void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!force.isFinite() || (m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        m_Impulse += force;
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        // A change of velocity becomes an impulse through the mass at the time of the call: 3 on a
        // mass of 2 adds 6. A later setMass does not rescale it.
        m_Impulse += force * m_Mass;
        break;
    case PxForceMode::eACCELERATION:
        m_Force += force * m_Mass;
        break;
    default:
        m_Force += force;
        break;
    }
    if (autowake)
        wakeUp();
}

// The tensor is stored as a diagonal in the principal axes, so the vector is turned into them,
// scaled part by part and turned back.
PxVec3 PxRigidDynamic::WorldInertiaTimes(const PxVec3& v) const
{
    const PxQuat frame = m_Pose.q * m_CMassLocalPose.q;
    const PxVec3 local = frame.rotateInv(v);
    return frame.rotate(PxVec3(local.x * m_Inertia.x, local.y * m_Inertia.y, local.z * m_Inertia.z));
}

// Works as addForce does, with the world-space inertia in the place of the mass for the two modes
// that do not depend on mass.
void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!torque.isFinite() || (m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        m_AngularImpulse += torque;
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        m_AngularImpulse += WorldInertiaTimes(torque);
        break;
    case PxForceMode::eACCELERATION:
        m_Torque += WorldInertiaTimes(torque);
        break;
    default:
        m_Torque += torque;
        break;
    }
    if (autowake)
        wakeUp();
}

namespace
{
// Volume, and inertia per unit mass about the shape's centre of mass in its principal frame (in
// the shape's frame; the identity for the primitives).
void ShapeMassProperties(const PxGeometry& g, float& volume, PxVec3& unitInertia, PxTransform& frame)
{
    frame = PxTransform();
    switch (g.type)
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3 h = g.halfExtents;
        volume = 8.0f * h.x * h.y * h.z;
        // The textbook (b² + c²) / 12 for full edges becomes a division by 3 for half edges. Half
        // extents of 1 give volume 8 and 2/3 on each axis.
        unitInertia =
            PxVec3((h.y * h.y + h.z * h.z) / 3.0f, (h.x * h.x + h.z * h.z) / 3.0f, (h.x * h.x + h.y * h.y) / 3.0f);
        return;
    }
    case PxGeometryType::eSPHERE:
        volume = 4.0f / 3.0f * float(M_PI) * g.radius * g.radius * g.radius;
        // 0.4 is the 2/5 of a solid sphere.
        unitInertia = PxVec3(1.0f, 1.0f, 1.0f) * (0.4f * g.radius * g.radius);
        return;
    case PxGeometryType::eCAPSULE:
    {
        // A cylinder along x with two half spheres at its ends.
        const float r = g.radius, h = g.halfHeight;
        const float cylinder = float(M_PI) * r * r * 2.0f * h;
        const float spheres = 4.0f / 3.0f * float(M_PI) * r * r * r;
        volume = cylinder + spheres;
        // Volumes stand in for masses here, and the division by the total volume below makes the
        // result per unit mass. About the long axis the two half spheres together act as one whole
        // sphere.
        const float ix = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
        // Each half sphere has its centre of mass 3r/8 beyond the cylinder's end. Moving its
        // inertia out to there gives h² plus 2 · h · 3r/8, which is the 0.75 h r term.
        const float iy = cylinder * (r * r / 4.0f + h * h / 3.0f) + spheres * (0.4f * r * r + h * h + 0.75f * h * r);
        unitInertia = PxVec3(ix, iy, iy) * (1.0f / volume);
        return;
    }
    case PxGeometryType::eCONVEXMESH:
        if (MeshAccess::ConvexMassProperties(g, volume, frame, unitInertia))
            return;
        // A convex mesh without usable mass properties ends up with no volume, as planes, triangle
        // meshes and height fields do, and UpdateMass leaves such shapes out.
        break;
    case PxGeometryType::ePLANE:
    case PxGeometryType::eTRIANGLEMESH:
    case PxGeometryType::eHEIGHTFIELD:
        break;
    }
    volume = 0.0f;
    unitInertia = PxVec3();
}

// Gathers the shapes that count, finds mass and centre from their volumes, sums their inertia
// about that centre and splits it into principal axes and moments. Returns false, with the body
// untouched, when no shape has volume. byMass decides which of density and mass is read.
bool UpdateMass(PxRigidDynamic& body, float density, float mass, bool byMass, const PxVec3* centre,
                bool includeNonSimShapes)
{
    std::vector<PxShape*> shapes(body.getNbShapes());
    body.getShapes(shapes.data(), uint32_t(shapes.size()));
    float totalVolume = 0.0f;
    PxVec3 weighted;
    struct Part
    {
        float volume;
        PxVec3 unitInertia;
        PxTransform pose;
    };
    std::vector<Part> parts;
    for (PxShape* shape : shapes)
    {
        const PxShapeFlags flags = shape->getFlags();
        // A shape with neither flag is left out even when includeNonSimShapes is set; that switch
        // adds only triggers.
        const bool counts =
            (flags & PxShapeFlag::eSIMULATION_SHAPE) || (includeNonSimShapes && (flags & PxShapeFlag::eTRIGGER_SHAPE));
        if (!counts)
            continue;
        Part part;
        PxTransform frame;
        ShapeMassProperties(shape->getGeometry(), part.volume, part.unitInertia, frame);
        // Written as a negated test so that a NaN volume is skipped too.
        if (!(part.volume > 0.0f))
            continue;
        // Goes from the part's principal frame through the shape to the actor, so the position is
        // the part's centre of mass in the actor's frame.
        part.pose = shape->getLocalPose() * frame;
        totalVolume += part.volume;
        weighted += part.pose.p * part.volume;
        parts.push_back(part);
    }
    if (parts.empty() || !(totalVolume > 0.0f))
        return false;
    const float totalMass = byMass ? mass : density * totalVolume;
    // The mass is spread evenly over the volume: 8 over parts of volume 1 and 3 gives them 2 and
    // 6.
    const float massPerVolume = totalMass / totalVolume;
    // A centre given by the caller replaces the computed one, and the inertia below is then taken
    // about that point.
    const PxVec3 com = centre != nullptr ? *centre : weighted * (1.0f / totalVolume);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        const float m = part.volume * massPerVolume;
        const btMatrix3x3 rotation(btQuaternion(part.pose.q.x, part.pose.q.y, part.pose.q.z, part.pose.q.w));
        const btMatrix3x3 local(part.unitInertia.x * m, 0, 0, 0, part.unitInertia.y * m, 0, 0, 0,
                                part.unitInertia.z * m);
        // Turns the diagonal tensor from the part's own axes into the actor's, so that tensors of
        // different parts can be added.
        btMatrix3x3 inertia = rotation * local * rotation.transpose();
        const PxVec3 d = part.pose.p - com;
        const float dd = d.dot(d);
        // The parallel axis rule, moving the inertia from the part's centre to the common one: a
        // mass of 2 at d = (3, 0, 0) adds nothing about x and 18 about y and z.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inertia[i][j] += m * ((i == j ? dd : 0.0f) - d[i] * d[j]);
        tensor = btMatrix3x3(tensor[0][0] + inertia[0][0], tensor[0][1] + inertia[0][1], tensor[0][2] + inertia[0][2],
                             tensor[1][0] + inertia[1][0], tensor[1][1] + inertia[1][1], tensor[1][2] + inertia[1][2],
                             tensor[2][0] + inertia[2][0], tensor[2][1] + inertia[2][1], tensor[2][2] + inertia[2][2]);
    }
    btMatrix3x3 axes;
    axes.setIdentity();
    // Leaves the principal moments on the tensor's diagonal and puts into axes the rotation from
    // the principal frame to the actor's, which becomes the rotation of the mass pose.
    tensor.diagonalize(axes, btScalar(1e-9), 32);
    btQuaternion q;
    axes.getRotation(q);
    body.setMass(totalMass);
    body.setCMassLocalPose(PxTransform(com, PxQuat(float(q.x()), float(q.y()), float(q.z()), float(q.w()))));
    // Rounding can leave a moment slightly below zero. The setter would then refuse the whole
    // tensor and keep the old one, hence the clamp.
    body.setMassSpaceInertiaTensor(PxVec3(std::max(0.0f, float(tensor[0][0])), std::max(0.0f, float(tensor[1][1])),
                                          std::max(0.0f, float(tensor[2][2]))));
    return true;
}
} // namespace

namespace PxRigidBodyExt
{
// The mass is given and the density follows from the volumes; updateMassAndInertia goes the other
// way.
bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    return UpdateMass(body, 0.0f, mass, true, massLocalPose, includeNonSimShapes);
}

bool updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    return UpdateMass(body, density, 0.0f, false, massLocalPose, includeNonSimShapes);
}

void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position, PxForceMode::Enum mode,
                   bool wakeup)
{
    // Refused whole: a push without its turn (or a turn without its push) is no push at that point.
    if (!force.isFinite() || !position.isFinite())
        return;
    // The lever arm starts at the centre of mass in world space, not at the actor's origin. A
    // force of (0, 5, 0) applied 2 along x from the centre gives the torque (0, 0, 10), and one
    // through the centre gives none.
    const PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    body.addForce(force, mode, wakeup);
    body.addTorque((position - centre).cross(force), mode, wakeup);
}

PxVec3 getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position)
{
    const PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    // Turning at (0, 0, 2) adds (0, 6, 0) at a point 3 along x from the centre of mass.
    return body.getLinearVelocity() + body.getAngularVelocity().cross(position - centre);
}
} // namespace PxRigidBodyExt

uint32_t PxContactPair::extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const
{
    // Contacts that do not fit are left out without a sign of it, so a caller who needs them all
    // compares the result with contactCount.
    const uint32_t count = std::min(bufferSize, contactCount);
    std::copy(points, points + count, buffer);
    return count;
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation)
{
    PxVec3 half;
    const PxVec3 ax = pose.q.rotate(PxVec3(1, 0, 0)), ay = pose.q.rotate(PxVec3(0, 1, 0)),
                 az = pose.q.rotate(PxVec3(0, 0, 1));
    switch (geometry.type)
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3 h = geometry.halfExtents;
        // Each world axis adds up the reach of the three box axes along it. A box of half extents
        // 1 turned 45 degrees about z reaches about 1.414 in x and y and 1 in z.
        half = PxVec3(std::fabs(ax.x) * h.x + std::fabs(ay.x) * h.y + std::fabs(az.x) * h.z,
                      std::fabs(ax.y) * h.x + std::fabs(ay.y) * h.y + std::fabs(az.y) * h.z,
                      std::fabs(ax.z) * h.x + std::fabs(ay.z) * h.y + std::fabs(az.z) * h.z);
        break;
    }
    case PxGeometryType::eSPHERE:
        half = PxVec3(geometry.radius, geometry.radius, geometry.radius);
        break;
    case PxGeometryType::eCAPSULE:
    {
        // The capsule lies along its local x.
        const float r = geometry.radius, h = geometry.halfHeight;
        // Only the inner segment depends on the rotation; the round ends add the radius in every
        // direction.
        half = PxVec3(std::fabs(ax.x) * h + r, std::fabs(ax.y) * h + r, std::fabs(ax.z) * h + r);
        break;
    }
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
    case PxGeometryType::eHEIGHTFIELD:
    {
        std::vector<PxVec3> points;
        MeshAccess::ScaledVertices(geometry, points);
        // With no vertices the bounds shrink to the single point of the pose, with no inflation.
        if (points.empty())
            return PxBounds3{pose.p, pose.p};
        PxVec3 low = pose.transform(points[0]), high = low;
        for (const PxVec3& p : points)
        {
            const PxVec3 w = pose.transform(p);
            low = PxVec3(std::min(low.x, w.x), std::min(low.y, w.y), std::min(low.z, w.z));
            high = PxVec3(std::max(high.x, w.x), std::max(high.y, w.y), std::max(high.z, w.z));
        }
        const float grow = geometry.type == PxGeometryType::eCONVEXMESH ? geometry.convexMesh->getInflation() : 0.0f;
        // A mesh need not be centred on its pose, so the box is grown about its own middle and not
        // about pose.p.
        const PxVec3 centre = (low + high) * 0.5f;
        // The factor scales only the extent of the vertices. The convex mesh's own inflation is
        // added afterwards, unscaled.
        const PxVec3 half = (high - low) * (0.5f * inflation) + PxVec3(grow, grow, grow);
        return PxBounds3{centre - half, centre + half};
    }
    default:
    {
        // A plane has no end, so it gets a huge box that is still finite: the sum of its corners
        // is 0, where infinities would give NaN. The inflation is not applied.
        const float big = 1e30f;
        return PxBounds3{PxVec3(-big, -big, -big), PxVec3(big, big, big)};
    }
    }
    // A factor on the half size and not a distance: 1.01 grows the box by one percent about its
    // centre, and 1 leaves it as it is.
    half = half * inflation;
    return PxBounds3{pose.p - half, pose.p + half};
}
} // namespace physx
