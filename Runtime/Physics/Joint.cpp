/*
 * Keeps one PhysX joint in step with the stored settings of a joint component, and holds the
 * numeric helpers that concrete joints clamp and convert with. A concrete Create gets m_Joint at
 * identity frames and ends in FinalizeCreate, which writes thresholds, flags, actors and frames.
 * The setters for frames, flags and thresholds store their value first and touch the kit joint
 * only while it is live, so the next Create picks up whatever was set in between. Cleanup releases
 * the kit joint and raises m_SetupAxesPending, which makes the next FinalizeCreate write the
 * frames again.
 */
#include "Runtime/Physics/Joint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::Joint, "Joint", "Tavlo", 57, kClassAbstract);

float ToNovodexInfinity(float value)
{
    // Only +infinity is replaced. Finite and negative values pass unchanged, and so does not a
    // number, for which the comparison is false.
    return value >= std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : value;
}

// Turns the rotation matrix with columns d, n and d x n into a quaternion. For d = (1, 0, 0) and n
// = (0, 1, 0) the trace is 3, root 2 and s 0.25, which gives (0, 0, 0, 1).
Quaternionf JointFrameRotation(const Vector3f& d, const Vector3f& n)
{
    const Vector3f c = Cross(d, n);
    // Columns d, n, c: m[row][column].
    const float m[3][3] = {{d.x, n.x, c.x}, {d.y, n.y, c.y}, {d.z, n.z, c.z}};
    Quaternionf q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // With a trace of 0 or more, w is at least 0.5 and dividing by root is well conditioned. Below
    // that w can come close to 0, so the other branch starts from the largest of x, y and z
    // instead.
    if (trace >= 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        const float s = 0.5f / root;
        q = Quaternionf((m[2][1] - m[1][2]) * s, (m[0][2] - m[2][0]) * s, (m[1][0] - m[0][1]) * s, 0.5f * root);
    }
    else
    {
        // The largest diagonal element picks the branch; ties go to the earlier axis.
        int i = 0;
        if (m[1][1] > m[0][0])
            i = 1;
        if (m[2][2] > m[i][i])
            i = 2;
        // j and k follow i in a cycle, so one set of formulas serves all three axes. For d = (-1,
        // 0, 0) and n = (0, 1, 0) the diagonal is (-1, 1, -1) and the trace -1: i is 1, root 2,
        // v[1] 1, and the result is (0, 1, 0, 0), a half turn about y.
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
        const float s = 0.5f / root;
        float v[3];
        v[i] = 0.5f * root;
        v[j] = (m[j][i] + m[i][j]) * s;
        v[k] = (m[k][i] + m[i][k]) * s;
        q = Quaternionf(v[0], v[1], v[2], (m[k][j] - m[j][k]) * s);
    }
    // Rounding, or inputs slightly off unit length, would leave the quaternion off unit length,
    // and PhysX expects unit rotations in joint poses.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

namespace
{
physx::PxVec3 JointKit(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}
physx::PxQuat JointKit(const Quaternionf& q)
{
    return physx::PxQuat(q.x, q.y, q.z, q.w);
}
} // namespace

namespace Tavlo
{
// Infinity is stored as the default threshold, so a new joint doesn't break. It becomes a finite
// number only where it is handed to the kit.
Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

// Unlike Cleanup this wakes no bodies. After MainThreadCleanup m_Joint is null and nothing is left
// to release.
Joint::~Joint()
{
    if (m_Joint != nullptr)
        m_Joint->release();
}

void Joint::Reset()
{
    Tavlo::Component::Reset();
    AABB bounds;
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    // The default anchor is the top of the object's local box, on the y axis through its origin:
    // centre y 0.5 and extent 1 give (0, 1.5, 0). Without a game object or a box it stays at the
    // origin.
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    // A streamed read has no consistency pass: stored settings are held to their ranges here, so
    // that none outside them (not a number, a motion of no kind) reaches the kit joint.
    CheckConsistency();
    // An inactive object holds no kit joint, so loading into one drops a joint made earlier.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
    else
        Cleanup();
}

void Joint::CheckConsistency()
{
    Tavlo::Component::CheckConsistency();
    // Stored data can name the object's own body, which SetConnectedBody refuses. Here it is
    // dropped without a message, and the joint then ties its body to the world.
    if (Rigidbody* own = OwnBody())
        if (m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
            m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Deactivate(DeactivateOperation)
{
    Cleanup();
}

void Joint::MainThreadCleanup()
{
    // Runs ahead of the base class because Cleanup still asks the game object for the body to
    // wake.
    Cleanup();
    Tavlo::Component::MainThreadCleanup();
}

Rigidbody* Joint::OwnBody() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr;
}

Rigidbody* Joint::ConnectedBody() const
{
    return m_ConnectedBody.IsNull() ? nullptr : static_cast<Rigidbody*>(m_ConnectedBody);
}

physx::PxRigidActor* Joint::OwnActor() const
{
    Rigidbody* body = OwnBody();
    if (body == nullptr)
        return nullptr;
    // The joint may be made before its body has an actor, so the body is told to make one first.
    body->Create(true);
    return body->GetActor();
}

// Makes no actor itself. A connected body without one gives null, so the kit joint starts out tied
// to the world, and FinalizeCreate makes the actor of an active body and swaps it in.
physx::PxRigidActor* Joint::ConnectedActor() const
{
    Rigidbody* body = ConnectedBody();
    return body != nullptr ? body->GetActor() : nullptr;
}

bool Joint::IsBroken() const
{
    // PhysX only raises a flag when a joint breaks and keeps the object until it is released, so a
    // non-null m_Joint alone doesn't mean that the joint still holds.
    return m_Joint != nullptr && (m_Joint->getConstraintFlags() & physx::PxConstraintFlag::eBROKEN) != 0;
}

bool Joint::NeedsKitJoint(physx::PxPhysics*& sdk, physx::PxRigidActor*& own)
{
    if (m_Joint != nullptr && IsBroken())
        Cleanup();
    // False here means a usable joint exists, while false at the end means none can be made.
    // EnsureKitJoint tells the two apart by looking at m_Joint.
    if (m_Joint != nullptr)
        return false;
    sdk = GetDynamicsSDK();
    own = OwnActor();
    return sdk != nullptr && own != nullptr;
}

void Joint::ApplySetupAxesToDesc(int flags)
{
    // Without a live kit joint the stored value is enough, since a new one gets both parts of its
    // frames in FinalizeCreate.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsLive())
        SetupAxes(flags);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplySetupAxesToDesc(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplySetupAxesToDesc(2);
}

// With auto-configuration on the given value doesn't last: the next SetupAxes computes
// m_ConnectedAnchor again from m_Anchor, on a live joint within this very call.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplySetupAxesToDesc(2);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplySetupAxesToDesc(3);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (IsLive())
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, value);
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body != m_ConnectedBody)
    {
        Rigidbody* own = OwnBody();
        if (own != nullptr && body.GetInstanceID() == own->GetInstanceID())
            ErrorString("A joint can't connect the body to itself.");
        else
            m_ConnectedBody = body;
    }
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

// The kit takes both thresholds in one call, so changing one sends the other along with it.
void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (IsLive())
        m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsLive())
        m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (!IsLive())
        return;
    // The kit's flag disables, so the value is inverted. The response threshold goes with it, 0
    // with preprocessing and 1e-8 without. FinalizeCreate writes the same pair, so a change to one
    // place belongs in both.
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    force = torque = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Joint == nullptr)
        return;
    physx::PxVec3 linear, angular;
    m_Joint->getConstraint()->getForce(linear, angular);
    force = Vector3f(linear.x, linear.y, linear.z);
    torque = Vector3f(angular.x, angular.y, angular.z);
}

void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    Vector3f a = m_Axis;
    // An axis shorter than about 0.003 has no usable direction to normalise. The x axis stands in
    // for it here, while m_Axis keeps its value.
    if (SqrMagnitude(a) < 0.00001f)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    anchor = transform.TransformPoint(m_Anchor);
    // The cross product gives a normal square to the axis: axis (1, 0, 0) and anchor (0, 1, 0)
    // give (0, 0, 1). It is zero when the anchor is at the origin or lies along the axis.
    Vector3f n = Cross(a, m_Anchor);
    OrthoNormalize(&a, &n);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

Vector3f Joint::CalculateGlobalConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = ConnectedBody();
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr
                                 ? connected->GetGameObject().QueryComponentTransform()
                                 : nullptr;
    // Overwrites the stored anchor, which is why the method isn't const. With the own anchor at
    // world (0, 2, 0) and an unrotated, unscaled connected body at (0, 5, 0) it becomes (0, -3,
    // 0). Without a connected body the stored value is itself in world space.
    if (autoConfigure)
    {
        const Vector3f world = GetGameObject().QueryComponentTransform()->TransformPoint(m_Anchor);
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(world) : world;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupAxes(int flags)
{
    Vector3f anchor, axis, normal;
    // One world axis and normal feed both frames, so writing the rotations makes the present pose
    // of the two bodies the joint's zero position.
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connectedAnchor = CalculateGlobalConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform& own = *GetGameObject().QueryComponentTransform();
    Rigidbody* connected = ConnectedBody();
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr
                                 ? connected->GetGameObject().QueryComponentTransform()
                                 : nullptr;

    // The pose is read back first, so that the half not named in flags keeps its value.
    physx::PxTransform pose0 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    // The offset from the body is turned as a direction, not converted as a point: PhysX actors
    // carry no scale, so it has to keep its world length.
    if (flags & 2)
        pose0.p = JointKit(own.InverseTransformDirection(anchor - own.GetPosition()));
    if (flags & 1)
        pose0.q = JointKit(JointFrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(normal)));
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, pose0);

    physx::PxTransform pose1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    if (other != nullptr)
    {
        if (flags & 2)
            pose1.p = JointKit(other->InverseTransformDirection(connectedAnchor - other->GetPosition()));
        if (flags & 1)
            pose1.q = JointKit(
                JointFrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(normal)));
    }
    else
    {
        // With no second body the frame is relative to the world, and the world values go in as
        // they are.
        if (flags & 2)
            pose1.p = JointKit(connectedAnchor);
        if (flags & 1)
            pose1.q = JointKit(JointFrameRotation(axis, normal));
    }
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, pose1);
}

void Joint::FinalizeCreate(bool swapBodies)
{
    if (!IsLive())
        return;
    m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
    m_Joint->userData = this;
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    m_Joint->getConstraint()->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f : 1e-8f);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION,
                               manager != nullptr && manager->GetPvdConnectionEnabled());

    // The connected body may have changed since the kit joint was made, or had no actor then, so
    // both slots are compared and rewritten only on a difference. New actors need new frames, as
    // those are local to each actor.
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    const int own = swapBodies ? 1 : 0;
    bool changed = false;
    if (Rigidbody* body = OwnBody())
    {
        body->Create(true);
        body->FetchPoseFromTransform();
        if (actors[own] != body->GetActor())
        {
            actors[own] = body->GetActor();
            changed = true;
        }
    }
    physx::PxRigidActor* connectedActor = nullptr;
    Rigidbody* connected = ConnectedBody();
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive())
    {
        connected->Create(true);
        connected->FetchPoseFromTransform();
        connectedActor = connected->GetActor();
    }
    if (actors[1 - own] != connectedActor)
    {
        actors[1 - own] = connectedActor;
        changed = true;
    }
    if (changed)
    {
        m_Joint->setActors(actors[0], actors[1]);
        SetupAxes(3);
    }
    // A fresh kit joint still has identity frames even when its actors already match, so the flag
    // forces the write.
    if (m_SetupAxesPending)
    {
        SetupAxes(3);
        m_SetupAxesPending = false;
    }
}

void Joint::Cleanup()
{
    if (m_Joint == nullptr)
        return;
    // The release comes before the wake-ups: a body left asleep would stay where the joint had
    // held it.
    m_Joint->release();
    m_Joint = nullptr;
    m_SetupAxesPending = true;
    if (Rigidbody* connected = ConnectedBody())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::WakeupActors(physx::PxJoint* joint)
{
    if (joint == nullptr)
        return;
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    joint->getActors(actors[0], actors[1]);
    // A slot is null for the world and can hold a static actor, so the type is tested before the
    // downcast.
    for (physx::PxRigidActor* actor : actors)
        if (actor != nullptr && actor->getConcreteType() == physx::PxConcreteType::eRIGID_DYNAMIC)
            Rigidbody::WakeupPxActorIfPossible(static_cast<physx::PxRigidDynamic*>(actor));
}
} // namespace Tavlo

void ConvertLegacyLimitPair(const SoftJointLimit_Tavlo4& first, const SoftJointLimit_Tavlo4& second,
                            SoftJointLimitSpring& spring, SoftJointLimit& firstLimit, SoftJointLimit& secondLimit)
{
    // Spring and damper are chosen separately and can come from different limits: 10 and 5 with 20
    // and 1 give spring 20, damper 5.
    spring.spring = second.spring > first.spring ? second.spring : first.spring;
    spring.damper = second.damper > first.damper ? second.damper : first.damper;
    firstLimit = SoftJointLimit{first.limit, first.bounciness, 0.0f};
    secondLimit = SoftJointLimit{second.limit, second.bounciness, 0.0f};
}

void ConvertLegacyLimit(const SoftJointLimit_Tavlo4& old, SoftJointLimitSpring& spring, SoftJointLimit& limit)
{
    spring = SoftJointLimitSpring{old.spring, old.damper};
    limit = SoftJointLimit{old.limit, old.bounciness, 0.0f};
}

// Not a number is held at the low end.
float ClampJointSetting(float value, float low, float high)
{
    // Written as a negated test because not a number would slip past value < low.
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

float JointRadians(float degrees)
{
    // 180 degrees give 0.5 * 2 * pi, which is pi. Reordering the factors could change the last
    // bits of the result.
    return degrees / 360.0f * 2.0f * 3.14159265358979f;
}

void ClampSoftLimit(SoftJointLimit& limit, float low, float high)
{
    // 0 is exempt even when low lies above it: with low 3, a limit of 0 stays 0 while 1 becomes 3.
    // Not a number differs from 0, so it is held and becomes low.
    if (limit.limit != 0.0f)
        limit.limit = ClampJointSetting(limit.limit, low, high);
    limit.bounciness = ClampJointSetting(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = ClampJointSetting(limit.contactDistance, 0.0f, kJointLargestSetting);
}

void ClampLimitSpring(SoftJointLimitSpring& spring)
{
    spring.spring = ClampJointSetting(spring.spring, 0.0f, kJointLargestSetting);
    spring.damper = ClampJointSetting(spring.damper, 0.0f, kJointLargestSetting);
}
