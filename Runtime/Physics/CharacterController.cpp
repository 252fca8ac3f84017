/*
 * Moves a game object as a capsule that slides along the scene through the physics kit's character
 * controller. Create describes the capsule to one controller manager shared by all components, so
 * that manager must exist first. Move runs the kit's sweep, which consults the filters and records
 * hits in a shared report; afterwards it sends the hits to scripts and writes the new position to
 * the transform. SimpleMove and ApplyRootMotionBuiltin add gravity through m_FallSpeed and end in
 * Move. Changes made to the transform elsewhere come back through TransformChanged, which Move
 * switches off while it writes its own result.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(CharacterController, "CharacterController", "", 143, kClassSealed,
                                 &CharacterController::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

namespace
{
const float kMinimumSize = 1e-5f;
const int kVersion = 2;

// Null until CreateControllerManager finds a scene; while it is null, Create leaves the component
// without a controller.
physx::PxControllerManager* s_ControllerManager = nullptr;

// Two controllers collide unless their layers or colliders ignore each other.
class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    bool filter(const physx::PxController& a, const physx::PxController& b) override
    {
        const auto* first = static_cast<const CharacterController*>(a.userData);
        const auto* second = static_cast<const CharacterController*>(b.userData);
        // A controller without a component behind it cannot be looked up in the ignore rules, so
        // the pair collides.
        if (first == nullptr || second == nullptr)
            return true;
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr &&
            manager->GetIgnoreCollision(first->GetGameObject().GetLayer(), second->GetGameObject().GetLayer()))
            return false;
        const physx::PxShape* shapeA = a.getShape();
        const physx::PxShape* shapeB = b.getShape();
        if (shapeA == nullptr || shapeB == nullptr)
            return true;
        // True means collide. The layer table was asked above; this asks for ignores set between
        // the two single colliders, which are read from their query filter data.
        return !PhysicsManager::GetIgnoreCollision(shapeA->getQueryFilterData(), shapeB->getQueryFilterData());
    }
};

// What a move touched, recorded during the kit's move and sent after it.
class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    // Holds copies of the hit's values, since the kit's hit object is only good during its
    // callback.
    struct RecordedControllerColliderHit
    {
        PPtr<Collider> collider;
        Vector3f point;
        Vector3f normal;
        Vector3f moveDirection;
        float moveLength;
    };

    void onShapeHit(const physx::PxControllerShapeHit& hit) override
    {
        // The cast must name the type Create stored in the shape's userData, which is Collider and
        // not CharacterController.
        onHit(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const physx::PxControllersHit& hit) override
    {
        // A controller's userData comes from the description in Create and holds a
        // CharacterController, so the cast differs from the one for shapes.
        onHit(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->userData) : nullptr);
    }
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}

    void onHit(const physx::PxControllerHit& hit, Collider* collider)
    {
        auto* controller = static_cast<CharacterController*>(hit.controller->userData);
        // Objects without a handler for the message record nothing, which spares the copy here and
        // the script object built later in Move.
        if (controller == nullptr || controller->GetGameObjectPtr() == nullptr ||
            !controller->GetGameObject().WillHandleMessage(MessageIdentifier::kControllerColliderHit))
            return;
        RecordedControllerColliderHit record;
        record.collider = collider;
        // The kit keeps world positions in double precision; the engine's vectors hold floats.
        record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        record.moveLength = hit.length;
        m_Records.push_back(record);
    }

    // Swapping leaves the shared list empty before any message goes out. If a handler calls Move
    // again, the inner move fills and takes its own list and cannot disturb the loop over this
    // one.
    std::vector<RecordedControllerColliderHit> TakeRecords()
    {
        std::vector<RecordedControllerColliderHit> taken;
        taken.swap(m_Records);
        return taken;
    }

private:
    std::vector<RecordedControllerColliderHit> m_Records;
};

ControllerFilterCallback s_FilterCallback;
ControllerHitReport s_HitReport;

void OnControllerAnimatorMove(void* receiver, int, MessageData& data)
{
    static_cast<CharacterController*>(receiver)->ApplyRootMotionBuiltin(data.GetData<RootMotionData*>());
}

physx::PxExtendedVec3 ToExtended(const Vector3f& v)
{
    return physx::PxExtendedVec3(v.x, v.y, v.z);
}

Vector3f FromExtended(const physx::PxExtendedVec3& v)
{
    return Vector3f(float(v.x), float(v.y), float(v.z));
}

// Switches the transform message for the whole class, not for one object, so a caller that turns
// it off must turn it on again right after its write. A negative id means the message is not
// registered, and nothing happens.
void SetControllerHandlesTransformChanged(bool handles)
{
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    if (messageID >= 0)
        MessageHandler::Get().SetClassHandlesMessage(TypeOf<CharacterController>()->GetRuntimeTypeIndex(), messageID,
                                                     handles);
}
} // namespace

// ---- scene-query filter

ControllerContactFilter::HitType ControllerContactFilter::preFilter(const physx::PxFilterData& filterData,
                                                                    const physx::PxShape* shape,
                                                                    const physx::PxRigidActor*, uint16_t) const
{
    // The sweep starts inside the controller's own shape, which would otherwise block every move
    // at once.
    if (shape == m_Shape && shape != nullptr)
        return kNone;
    if (shape == nullptr)
        return kBlock;
    const physx::PxFilterData other = shape->getQueryFilterData();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low byte of word0 holds the layer, for the moving shape and for the one it meets alike.
    if (manager != nullptr && manager->GetIgnoreCollision(int(filterData.word0 & 0xFF), int(other.word0 & 0xFF)))
        return kNone;
    if (PhysicsManager::GetIgnoreCollision(filterData, other))
        return kNone;
    // Words 1 and 3 together carry the collider's pointer. If either side has no collider or no
    // game object, the hierarchy test below is impossible and the shape blocks.
    const Collider* hit = Collider::WordsToPointer(other.word1, other.word3);
    const Collider* self = Collider::WordsToPointer(filterData.word1, filterData.word3);
    if (hit == nullptr || self == nullptr || hit->GetGameObjectPtr() == nullptr || self->GetGameObjectPtr() == nullptr)
        return kBlock;
    const Transform* mine = self->GetGameObject().QueryComponentTransform();
    // Walks from the hit object up to the root and ignores the hit if the controller's own
    // transform is on the way. An item held two levels below the character does not stop it, while
    // a platform that is the character's parent still does.
    for (const Transform* t = hit->GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
        if (t == mine)
            return kNone;
    return kBlock;
}

bool ControllerContactFilter::accept(const physx::PxShape& shape, const physx::PxRigidActor& actor)
{
    // With no shape set there is no filter data to compare, so everything is accepted.
    if (m_Shape == nullptr)
        return true;
    return preFilter(m_Shape->getQueryFilterData(), &shape, &actor, 0) != kNone;
}

// ---- the manager

void CharacterController::CreateControllerManager()
{
    // Does nothing without a scene or when a manager exists, so repeated calls keep the first
    // manager.
    if (physx::PxScene* scene = GetDynamicsScene(); scene != nullptr && s_ControllerManager == nullptr)
        s_ControllerManager = physx::PxCreateControllerManager(*scene);
}

void CharacterController::UpdateControllerManager()
{
    // Only replaces a manager that already exists; it does not create the first one. The pointer
    // is cleared before CreateControllerManager runs, because that call skips its work while the
    // pointer is set.
    if (s_ControllerManager == nullptr)
        return;
    s_ControllerManager->release();
    s_ControllerManager = nullptr;
    CreateControllerManager();
}

void CharacterController::CleanupControllerManager()
{
    if (s_ControllerManager != nullptr)
        s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

uint32_t CharacterController::GetControllerCount()
{
    return s_ControllerManager != nullptr ? s_ControllerManager->getNbControllers() : 0;
}

void CharacterController::InitializeClass()
{
    // Registers the handler through which an animator's root motion reaches
    // ApplyRootMotionBuiltin; without a valid message id there is nothing to register for.
    if (MessageIdentifier::kAnimatorMoveBuiltin.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<CharacterController>(), MessageIdentifier::kAnimatorMoveBuiltin, &OnControllerAnimatorMove,
            MessageIdentifier::kAnimatorMoveBuiltin.parameterType);
}

// ---- the component

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
}

CharacterController::~CharacterController() = default;

void CharacterController::Reset()
{
    Collider::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// Catches NaN and both infinities and reports them by the setting's name. It changes nothing
// itself: setters drop the value, CheckConsistency replaces it.
bool CharacterController::IsFiniteSetting(float value, const char* name) const
{
    if (std::isfinite(value))
        return true;
    ErrorStringObject(Format("%s of a Character Controller must be a finite number.", name).c_str(), GetInstanceID());
    return false;
}

// Sizes that are not finite would reach the kit's description (a slope limit of NaN becomes a
// cosine of 0, a NaN height an unsound capsule): each takes its default.
void CharacterController::CheckConsistency()
{
    Collider::CheckConsistency();
    struct Setting
    {
        // A reference, so the loop writes into the component's field even though the table is
        // const.
        float& value;
        float fallback;
        const char* name;
    };
    const Setting settings[] = {{m_Height, 2.0f, "Height"},           {m_Radius, 0.3f, "Radius"},
                                {m_SlopeLimit, 45.0f, "Slope Limit"}, {m_StepOffset, 0.3f, "Step Offset"},
                                {m_SkinWidth, 0.08f, "Skin Width"},   {m_MinMoveDistance, 0.001f, "Min Move Distance"},
                                {m_Center.x, 0.0f, "Center"},         {m_Center.y, 0.0f, "Center"},
                                {m_Center.z, 0.0f, "Center"}};
    // The centre is listed by component, so only the bad part is replaced: (1, NaN, 2) becomes (1,
    // 0, 2).
    for (const Setting& setting : settings)
        if (!IsFiniteSetting(setting.value, setting.name))
            setting.value = setting.fallback;
}

// Wraps what the object draws: the bounds' upper corner gives radius and half height.
void CharacterController::SmartReset()
{
    Collider::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // The corner is measured from the object's origin, not from the middle of the bounds. A
        // centre of (0, 1, 0) with extents (0.5, 1, 0.5) puts it at (0.5, 2, 0.5), which gives
        // radius 0.5 and height 4.
        const Vector3f top = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(top.x, top.z));
        SetHeight(2.0f * top.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

// The capsule stands along y, so x and z scale the radius and y the height. The kit wants the
// distance between the cap centres, not the full height: height 2, radius 0.3 and scale (2, 1, 1)
// give a radius of 0.6 and a height of 2 - 1.2 = 0.8. Both results stay at or above 1e-5, even for
// a zero scale or a capsule shorter than its caps.
void CharacterController::CapsuleSize(float& radius, float& height) const
{
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (GetGameObjectPtr() != nullptr)
        s = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    const float r = std::max(std::fabs(s.x), std::fabs(s.z)) * m_Radius;
    radius = std::max(r, kMinimumSize);
    const float h = std::max(std::fabs(m_Height * s.y), kMinimumSize);
    height = std::max(h - 2.0f * r, kMinimumSize);
}

Vector2f CharacterController::GetGlobalExtents() const
{
    float radius = 0.0f, height = 0.0f;
    CapsuleSize(radius, height);
    return Vector2f(radius, height);
}

Vector3f CharacterController::GetWorldCenterPosition() const
{
    return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center);
}

// Create calls this after the kit has refused a description, to tell the user which setting is at
// fault. It checks on after a failure, so one call can report several problems, and it alters no
// setting.
bool CharacterController::ArePropertiesValidExplainErrors() const
{
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        valid = false;
    }
    // Written as a negated comparison so that NaN fails as well; the step offset test below does
    // the same.
    if (!(m_SkinWidth > 0.0f))
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        valid = false;
    }
    if (!(m_StepOffset > 0.0f))
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        valid = false;
    }
    float radius = 0.0f, height = 0.0f;
    CapsuleSize(radius, height);
    // The limit is the full world height, caps included: at scale 1, height 2 and radius 0.3 allow
    // 0.6 + 1.4 = 2.
    if (m_StepOffset > 2.0f * radius + height)
    {
        ErrorStringObject(Format("Step Offset must be less or equal to %g + %g * 2", height, radius).c_str(),
                          GetInstanceID());
        return false;
    }
    return valid;
}

void CharacterController::Create(const Rigidbody*)
{
    physx::PxCapsuleControllerDesc desc;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    desc.position = ToExtended(transform.TransformPoint(m_Center));
    desc.upDirection = physx::PxVec3(0.0f, 1.0f, 0.0f);
    // The kit takes the cosine of the steepest walkable angle: 45 degrees becomes about 0.707 and
    // 60 degrees 0.5. Angles past 90 degrees would give a negative cosine and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit * 2.0f * float(M_PI) / 360.0f));
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    // One report serves all controllers; onHit tells them apart by the controller named in the
    // hit.
    desc.reportCallback = &s_HitReport;
    desc.nonWalkableMode = physx::PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    desc.material = manager != nullptr && GetDynamicsSDK() != nullptr ? manager->GetDefaultPxMaterial() : nullptr;
    desc.registerDeletionListener = true;
    // The filter callback and the hit report read this back to find the component.
    desc.userData = this;
    CapsuleSize(desc.radius, desc.height);
    desc.climbingMode = physx::PxCapsuleClimbingMode::eCONSTRAINED;
    // The old controller goes before the new description is checked, so settings the kit refuses
    // leave the component with no controller rather than with an outdated one.
    Cleanup();
    if (!desc.isValid())
    {
        // If each of our own checks passes and the kit still refused, the cause is unknown and a
        // general error is logged.
        if (ArePropertiesValidExplainErrors())
            ErrorStringObject("Uncaught error", GetInstanceID());
        return;
    }
    if (s_ControllerManager == nullptr)
        return;
    m_Controller = s_ControllerManager->createController(desc);
    if (m_Controller == nullptr)
        return;
    // The shape belongs to the controller and is only borrowed here; Cleanup therefore clears the
    // pointer without releasing the shape.
    m_Shape = m_Controller->getShape();
    // Cast to Collider first, because readers of a shape's userData cast the raw pointer back to
    // Collider.
    m_Shape->userData = static_cast<Collider*>(this);
    SetupLayer();
    SetDisableCollision(!m_DetectCollisions);
    // The filter has to know the new shape, or the controller's sweep would hit itself.
    m_ContactFilter.setCharacterControllerShape(m_Shape);
}

void CharacterController::Cleanup()
{
    if (m_Controller != nullptr)
    {
        // Runs while the controller and its shape still exist, before the release below destroys
        // them.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveFromTriggerEnterCacheIfRequired(*this);
        m_Controller->release(); // with its actor and shape
    }
    // Move, the setters and the transform handlers take a null controller as the sign that there
    // is nothing to drive, so no stale pointer may remain here or in the filter.
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_ContactFilter.setCharacterControllerShape(nullptr);
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Builds the controller anew on each load of an active object, so the loaded settings take
    // effect; an inactive object gets none here.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
    Collider::AwakeFromLoad(mode);
}

// Returns the kit's collision flags, or 0 without a controller. Scripts run in the middle of this
// method and can remove the controller, so state must be read again after the message loop.
int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    const Vector3f before = FromExtended(m_Controller->getPosition());
    // The kit caches the geometry around the controller; dropping the cache makes this move see
    // colliders that have changed since the last one.
    m_Controller->invalidateCache();
    // The filters keep only the address of this copy, so it must live until the move returns.
    const physx::PxFilterData filterData = m_Shape->getQueryFilterData();
    physx::PxControllerFilters filters;
    filters.mFilterData = &filterData;
    filters.mFilterCallback = &m_ContactFilter;
    // Without the prefilter flag the kit would not ask m_ContactFilter, and the controller's own
    // children would block it.
    filters.mFilterFlags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;
    filters.mCCTFilterCallback = &s_FilterCallback;
    const double now = GetTimeManager().GetFixedTime();
    // Zero on the first move, and again for a second move within the same fixed step. With the
    // last move at 1.00 and now at 1.02 it is 0.02.
    const float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    const int flags = m_Controller->move(physx::PxVec3(displacement.x, displacement.y, displacement.z),
                                         m_MinMoveDistance, elapsed, filters);

    // Scripts may destroy objects in their messages, but not at once.
    const ExecutionRestrictions previous = SetExecutionRestrictions(kDisableImmediateDestruction);
    const std::vector<ControllerHitReport::RecordedControllerColliderHit> records = s_HitReport.TakeRecords();
    for (const auto& record : records)
    {
        MessageData data;
        data.type = MessageIdentifier::kControllerColliderHit.parameterType;
        data.scriptingObjectData = ConvertControllerColliderHitToMono(
            *this, record.collider, record.point, record.normal, record.moveDirection, record.moveLength);
        if (data.scriptingObjectData != nullptr)
            GetGameObject().SendMessageAny(MessageIdentifier::kControllerColliderHit, data);
        // A handler may have disabled or rebuilt the component down to no controller. The rest
        // would use a null pointer, so the method stops, leaves the stored flags, velocity and
        // transform as they are, and restores the restrictions on this exit too.
        if (m_Controller == nullptr)
        {
            SetExecutionRestrictions(previous);
            return flags;
        }
    }
    SetExecutionRestrictions(previous);

    m_CollisionFlags = flags;
    // Landing ends the fall, so the next gravity step starts from zero; an upward speed is kept.
    if ((flags & kCollidedBelow) && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    const Vector3f after = FromExtended(m_Controller->getPosition());
    // The velocity comes from the distance really covered, not the one asked for. A move of 0.1
    // stopped by a wall after 0.04 in a frame of 0.02 seconds gives 2 units per second.
    m_Velocity = (after - before) * TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
    // The write below would otherwise come back as TransformChanged, which sets the controller's
    // position again and clears m_FallSpeed, so a falling character would never pick up speed.
    SetControllerHandlesTransformChanged(false);
    // The kit's position is the capsule's centre; passing m_Center lets the transform's own origin
    // be placed at the right offset from it.
    GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(after, m_Center);
    SetControllerHandlesTransformChanged(true);
    return flags;
}

// Takes a speed in units per second, ignores its y and applies gravity itself. The result tells
// whether the character stands on something after the move.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    // A speed that is not finite would be kept as the grounded momentum and spoil every later move.
    if (!std::isfinite(speed.x) || !std::isfinite(speed.z))
        return IsGrounded();
    const float dt = GetTimeManager().GetDeltaTime();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Gravity builds up over frames: from rest, -9.81 with a frame of 0.02 seconds gives a speed
    // of -0.1962 and a first drop of about 0.004. On the ground Move clears it each time, so one
    // frame's worth still presses the character down and keeps the contact.
    m_FallSpeed += (manager != nullptr ? manager->GetGravity().y : -9.81f) * dt;
    float x = speed.x, z = speed.z;
    // The flags are those of the previous move. In the air the caller's x and z are replaced by
    // the last grounded ones, so a jump or fall keeps its momentum and cannot be steered.
    if (m_CollisionFlags & kCollidedBelow)
        m_GroundedVelocity = Vector3f(speed.x, m_FallSpeed, speed.z);
    else
    {
        x = m_GroundedVelocity.x;
        z = m_GroundedVelocity.z;
    }
    Move(Vector3f(x, m_FallSpeed, z) * dt);
    return (m_CollisionFlags & kCollidedBelow) != 0;
}

void CharacterController::ApplyRootMotionBuiltin(RootMotionData* motion)
{
    if (motion == nullptr || !GetEnabled())
        return;
    const float dt = GetTimeManager().GetDeltaTime();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_FallSpeed += (manager != nullptr ? manager->GetGravity().y : -9.81f) * dt;
    // Held between 0 and 1 so that the blend below stays between the animation's height change and
    // gravity's.
    const float w = std::min(1.0f, std::max(0.0f, motion->m_GravityWeight));
    Vector3f displacement = motion->m_DeltaPosition;
    // With weight 0.5, an animated rise of 0.1, a fall speed of -1 and a frame of 0.02 seconds, y
    // becomes 0.05 - 0.01 = 0.04. Only the gravity part takes dt, since the animation's delta is
    // already a distance.
    displacement.y = (1.0f - w) * displacement.y + m_FallSpeed * dt * w;
    Move(displacement);
    // The kit's capsule stays upright and has no heading, so the rotation goes straight to the
    // transform.
    GetGameObject().QueryComponentTransform()->SetRotation(motion->m_TargetRotation);
    motion->m_DidApply = true;
}

void CharacterController::TransformChanged(int mask)
{
    if (m_Controller == nullptr)
        return;
    // Bit 8 leads to a new size and bit 1 to a new position. A pure rotation sets neither and
    // leaves the upright capsule alone.
    if (mask & 8)
    {
        float radius = 0.0f, height = 0.0f;
        CapsuleSize(radius, height);
        m_Controller->setRadius(radius);
        m_Controller->setHeight(height);
    }
    if (mask & 1)
    {
        // Places the capsule without a sweep, as a teleport does; the fall speed from the old
        // place is dropped with it.
        m_Controller->setPosition(ToExtended(GetWorldCenterPosition()));
        m_FallSpeed = 0.0f;
    }
}

// SetRadius and SetHeight also come through here, because each world size depends on both the
// settings and the scale.
void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    float radius = 0.0f, height = 0.0f;
    CapsuleSize(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::SetRadius(float radius)
{
    if (!IsFiniteSetting(radius, "Radius"))
        return;
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    if (!IsFiniteSetting(height, "Height"))
        return;
    m_Height = height;
    ScaleChanged();
}

void CharacterController::SetSlopeLimit(float limit)
{
    if (!IsFiniteSetting(limit, "Slope Limit"))
        return;
    m_SlopeLimit = limit;
    // The limit is turned into a cosine in Create, so the controller is rebuilt. That replaces the
    // shape as well; pointers to the old one must not be kept across this call.
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (!IsFiniteSetting(offset, "Step Offset"))
        return;
    // Out-of-range offsets are reported and then held to the nearest limit instead of being
    // dropped: -1 becomes 0, and 3 on a height of 2 becomes 2.
    if (offset < 0.0f)
    {
        ErrorStringObject("Step offset can't be negative", GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ErrorStringObject("Step offset can't be greater than the height of the character controller", GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (!IsFiniteSetting(width, "Skin Width"))
        return;
    // Negative widths become 0 without a message, unlike negative step offsets.
    m_SkinWidth = std::max(0.0f, width);
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(m_SkinWidth);
}

void CharacterController::SetCenter(const Vector3f& center)
{
    // The three parts are tested before anything is stored, so one bad part rejects the whole
    // centre; only the first bad one is reported.
    if (!IsFiniteSetting(center.x, "Center") || !IsFiniteSetting(center.y, "Center") ||
        !IsFiniteSetting(center.z, "Center"))
        return;
    m_Center = center;
    // Moves the capsule but keeps m_FallSpeed, in contrast to a position change through
    // TransformChanged.
    if (m_Controller != nullptr)
        m_Controller->setPosition(ToExtended(GetWorldCenterPosition()));
}

void CharacterController::SetMinMoveDistance(float distance)
{
    if (IsFiniteSetting(distance, "Min Move Distance"))
        m_MinMoveDistance = distance;
}

void CharacterController::SetDetectCollisions(bool detect)
{
    // Stored even without a controller; Create applies it when it builds the next one.
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && m_Shape != nullptr)
        SetDisableCollision(!detect);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    // The field is written as false whatever was asked, so a request for a trigger only leaves the
    // error.
    Collider::SetIsTriggerField(false);
}

void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
    // The flag is kept per component, but the kit's setting belongs to the shared manager: the
    // last call decides for all controllers.
    if (s_ControllerManager != nullptr)
        s_ControllerManager->setOverlapRecoveryModule(enable);
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", TransferMetaFlags(0x200000));
    // Data of version 1 gets its slope limit capped at 45 degrees: 60 becomes 45, 30 stays. The
    // check is compiled only for the reader that handles differing layouts.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}
