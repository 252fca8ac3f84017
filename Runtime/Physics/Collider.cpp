/*
 * Ties a collider component to one PhysX shape, held in m_Shape and null while there is none.
 * FinalizeCreate attaches the shape to the actor of the nearest Rigidbody up the hierarchy, or to
 * a static actor the collider makes for itself; the actor's userData tells the two apart
 * everywhere else, being null for the static one. Filter data carries the layer, report bits,
 * state bits and the collider's own address. Messages, setters and loading then either patch the
 * live shape or go through Cleanup and a new Create, and Cleanup is where the shape is given up.
 */
#include "Runtime/Physics/Collider.h"

#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Collider, "Collider", "", 56, kClassAbstract, &Collider::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
const char kCouldNotCreateActor[] =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// The receiver can be cast without a check because InitializeClass registers these handlers for
// the Collider type.
void OnColliderTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnColliderLayerChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->SetupLayer();
}

// A body loaded above the collider asks its colliders to build their shapes again (onto it).
void OnColliderForceRecreate(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->RecreateCollider(nullptr);
}

physx::PxQuat ToPx(const Quaternionf& q)
{
    return physx::PxQuat(q.x, q.y, q.z, q.w);
}

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

// Kinematic bodies count as dynamic here, since in PhysX kinematic is only a flag on a dynamic
// actor; callers that care test the flag themselves.
bool IsDynamic(const physx::PxRigidActor& actor)
{
    return actor.getConcreteType() == physx::PxConcreteType::eRIGID_DYNAMIC;
}
} // namespace

void Collider::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    // A negative id means the message has none to register under, so its handler is left out.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider>(), MessageIdentifier::kTransformChanged,
                                        &OnColliderTransformChanged, MessageIdentifier::kTransformChanged.parameterType);
    if (MessageIdentifier::kLayerChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider>(), MessageIdentifier::kLayerChanged, &OnColliderLayerChanged,
                                        MessageIdentifier::kLayerChanged.parameterType);
    if (MessageIdentifier::kForceRecreateCollider.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider>(), MessageIdentifier::kForceRecreateCollider,
                                        &OnColliderForceRecreate,
                                        MessageIdentifier::kForceRecreateCollider.parameterType);
}

// The project's default contact offset is taken once, at construction; without a physics manager
// the member's own initial value stays.
Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode)
{
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

// ---- identity in the filter data

void Collider::SelfPointerToWords(uint32_t& low, uint32_t& high) const
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(this));
    low = uint32_t(address);
    high = uint32_t(address >> 32);
}

// Joins the two words again. Nothing is checked, so the words must come from a collider that still
// exists.
Collider* Collider::WordsToPointer(uint32_t low, uint32_t high)
{
    return reinterpret_cast<Collider*>(uintptr_t((uint64_t(high) << 32) | low));
}

// Bit 0x1 wins when both are set, as its result holds all bits of the other plus 0x800. Both
// results leave the low byte clear, which is where the layer is stored in the same word.
uint32_t Collider::ReportBitsForMessages(uint32_t mask)
{
    if (mask & 0x1)
        return 0x21C00; // stay contacts too
    if (mask & 0x2)
        return 0x21400;
    return 0;
}

// ---- state

bool Collider::IsActiveAndEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    // A loaded game object without a transform gives its colliders no place to be.
    return go != nullptr && go->IsActive() && GetEnabled() && go->QueryComponentTransform() != nullptr;
}

// Answers from the actor the shape hangs on now, not from the hierarchy, so it is null without a
// shape and for the collider's own static actor. FindNewAttachedRigidbody tells which body it
// would get if built afresh.
Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

bool Collider::HasActorRigidbody() const
{
    return GetRigidbody() != nullptr;
}

void Collider::RigidbodyMassDistributionChanged()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Climbs from the collider's own transform and takes the first body that qualifies. An inactive or
// ignored body does not end the search; its parents are still tried.
Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignore) const
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    for (const Transform* transform = go->QueryComponentTransform(); transform != nullptr;
         transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        Rigidbody* body = owner->QueryComponent<Rigidbody>();
        // A body counts only on a game object that lists it and has a transform: a loaded file
        // whose components name other game objects than the ones that list them offers none.
        if (body != nullptr && body != ignore && owner->IsActive() && body->GetGameObjectPtr() == owner &&
            owner->QueryComponentTransform() != nullptr)
            return body;
    }
    return nullptr;
}

// Null is possible only when there is no physics manager or it has no default material;
// CreateShapeInternal then makes no shape.
physx::PxMaterial* Collider::GetPxMaterial() const
{
    // A material that cannot be found, or has no kit material, falls back to the default.
    if (const PhysicMaterial* material = FindPhysicMaterial(m_Material.instanceID))
        if (material->GetPxMaterial() != nullptr)
            return material->GetPxMaterial();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetDefaultPxMaterial() : nullptr;
}

void Collider::SetMaterial(int materialInstanceID)
{
    if (!SupportsMaterial())
        ErrorStringObject(Format("Setting the Material property is not supported for Colliders of type %s.",
                                 GetClassName())
                              .c_str(),
                          GetInstanceID());
    m_Material.instanceID = materialInstanceID;
    // Without a shape the id simply waits: CreateShapeInternal looks it up through GetPxMaterial.
    // A live shape takes the new material in place and need not be rebuilt.
    if (m_Shape == nullptr)
        return;
    physx::PxMaterial* material = GetPxMaterial();
    if (material != nullptr)
        m_Shape->setMaterials(&material, 1);
}

PhysicMaterial* Collider::GetInstantiatedMaterial()
{
    PhysicMaterial* shared = FindPhysicMaterial(m_Material.instanceID);
    PhysicMaterial* own = PhysicMaterial::GetInstantiatedMaterial(shared, *this);
    // Storing the copy's id makes the collider use it from now on; the shared material is left as
    // it was for other users.
    if (own != nullptr && own != shared)
        SetMaterial(own->GetInstanceID());
    return own;
}

// ---- making the shape

void Collider::FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignore)
{
    physx::PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr)
        return;
    if (Rigidbody* body = FindNewAttachedRigidbody(ignore))
    {
        // The body has to have its actor before a shape can be attached to it.
        body->Create(true);
        physx::PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        CreateShapeInternal(geometry, *actor, mode, !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        physx::PxTransform pose;
        // If the pose is not finite, the shape keeps the local pose it was created with.
        if (GetRelativePositionAndRotation(*body->GetGameObject().QueryComponentTransform(), pose))
            m_Shape->setLocalPose(pose);
        // Comes after the local pose, because where the shape sits in the body affects the centre
        // of mass and the inertia.
        body->UpdateMassDistribution();
        body->InvalidateAssociatedVehicle();
        return;
    }
    physx::PxRigidStatic* actor = sdk->createRigidStatic(physx::PxTransform());
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // The null marks this actor as the collider's own: GetRigidbody reports no body, and Cleanup
    // releases the whole actor instead of detaching from it.
    actor->userData = nullptr;
    CreateShapeInternal(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        actor->release();
        return;
    }
    // The actor is placed before it joins the scene, so it does not appear at the origin first.
    FetchPoseFromTransform();
    if (physx::PxScene* scene = GetDynamicsScene())
        scene->addActor(*actor);
    SupportedMessagesDidChange(int(GetGameObject().GetSupportedMessages()));
}

void Collider::CreateShapeInternal(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int detectionMode,
                                   bool collisionDisabled)
{
    // Leaves m_Shape unset unless the shape was both created and attached, which is how
    // FinalizeCreate recognises success.
    physx::PxPhysics* sdk = GetDynamicsSDK();
    physx::PxMaterial* material = GetPxMaterial();
    if (sdk == nullptr || material == nullptr)
        return;
    physx::PxShape* shape = sdk->createShape(geometry, *material, true,
                                             physx::PxShapeFlag::eSIMULATION_SHAPE |
                                                 physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                 physx::PxShapeFlag::eVISUALIZATION);
    // A refused shape leaves the collider without one; nothing of it is written.
    if (shape == nullptr)
        return;
    if (!actor.attachShape(*shape))
    {
        shape->release();
        return;
    }
    m_Shape = shape;
    shape->userData = this;
    // Needs m_Shape set and the shape attached, since the flags depend on the kind of actor.
    ApplyShapeFlags();

    uint32_t messages = GetGameObject().GetSupportedMessages();
    // A message may be handled on the collider's object or on the body's, so the report bits cover
    // both. A static actor has null userData and adds nothing.
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
        if (body->GetGameObjectPtr() != nullptr)
            messages |= body->GetGameObject().GetSupportedMessages();
    uint32_t low = 0, high = 0;
    SelfPointerToWords(low, high);
    // Report bits and layer share the word: a mask with only bit 0x2 on layer 8 gives 0x21408. A
    // layer is cut to its low byte so that it cannot spill into the report bits.
    const uint32_t word0 = ReportBitsForMessages(messages) | (uint32_t(GetGameObject().GetLayer()) & 0xFF);
    // Holds 1 for a static and 2 for a dynamic actor, then the detection mode, then 0x10 for
    // disabled collision. A dynamic body in mode 2 with collision off gets 2 | 12 | 0x10 = 0x1E.
    uint32_t word2 = IsDynamic(actor) ? 2 : 1;
    word2 |= detectionMode == 1 ? 4 : (detectionMode == 2 ? 12 : 0);
    if (collisionDisabled)
        word2 |= 0x10;
    // Both sets carry the address in words 1 and 3, so the collider can be found from either. Only
    // the simulation data has the state bits of word 2.
    shape->setQueryFilterData(physx::PxFilterData(word0, low, 0, high));
    shape->setSimulationFilterData(physx::PxFilterData(word0, low, word2, high));
    shape->setRestOffset(0.0f);
    // PhysX requires a contact offset above the rest offset, which is zero here, so a value that
    // is not positive is replaced by 0.01.
    shape->setContactOffset(m_ContactOffset > 0.0f ? m_ContactOffset : 0.01f);
}

// Triggers only report; a solid shape simulates, but a triangle mesh or height field on a simulated
// body is only queried.
void Collider::ApplyShapeFlags()
{
    if (m_Shape == nullptr)
        return;
    physx::PxShapeFlags flags = m_Shape->getFlags();
    // Simulation is bit 1, query 2, trigger 4 and visualization 8. A new shape's 0xB becomes 0xE:
    // simulation must go, because PhysX does not allow it together with trigger, while
    // visualization is kept.
    if (m_IsTrigger)
        flags = physx::PxShapeFlags((flags & 0xF8) | 6);
    else
    {
        // A triangle mesh or a height field does not simulate on a moving body.
        const physx::PxRigidActor* actor = m_Shape->getActor();
        // Reads the kinematic flag as it is now, so the flags have to be applied again after a
        // body changes between kinematic and simulated.
        const bool movingBody = actor != nullptr && IsDynamic(*actor) &&
                                (static_cast<const physx::PxRigidDynamic*>(actor)->getRigidBodyFlags() &
                                 physx::PxRigidBodyFlag::eKINEMATIC) == 0;
        // Undoes the trigger case: 0xE becomes 0xB again. For a mesh or height field on a moving
        // body the next step takes simulation away, leaving 0xA.
        flags = physx::PxShapeFlags((flags & 0xF9) | 3);
        const physx::PxGeometryType::Enum type = m_Shape->getGeometry().type;
        if (movingBody && (type == physx::PxGeometryType::eTRIANGLEMESH || type == physx::PxGeometryType::eHEIGHTFIELD))
            flags = physx::PxShapeFlags(flags & ~physx::PxShapeFlag::eSIMULATION_SHAPE);
    }
    m_Shape->setFlags(flags);
}

// Gives up the shape, and with it the actor if that is the collider's own. Calling it without a
// shape does nothing, so callers need not check.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // Vehicles and the trigger cache are told while m_Shape is still set.
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->ResetWheelQueriesTouchingCollider(this);
    // Its pairs inside a trigger end without an exit (the kit's report of the lost shape finds none).
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    physx::PxShape* shape = m_Shape;
    // Cleared before the kit calls below, so the collider already counts as having no shape while
    // they run.
    m_Shape = nullptr;
    physx::PxRigidActor* actor = shape->getActor();
    if (actor != nullptr && actor->userData != nullptr)
    {
        // The body's actor stays, as other colliders may hang on it. The true argument wakes the
        // objects that were touching the lost shape.
        actor->detachShape(*shape, true);
        shape->release();
    }
    else if (actor != nullptr)
        actor->release(); // the collider's own static actor goes with its shape
    else
        shape->release();
}

// Rebuilds only what exists: a collider without a shape stays without one, unlike in
// CreatePhysXObjIfNeeded, which builds only when the shape is missing.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreatePhysXObjIfNeeded()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        Create(nullptr);
}

void Collider::RecreateCollider(const Rigidbody* ignore)
{
    if (IsActiveAndEnabled())
        Create(ignore);
}

void Collider::CreateWithoutIgnoreAttach()
{
    if (IsActiveAndEnabled())
        Create(nullptr);
}

// ---- poses

void Collider::GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.GetPosition();
    rotation = transform.GetRotation();
}

// For shapes with a centre of their own: with the centre at (1, 0, 0), a scale of 2 and an
// unrotated transform at (10, 0, 0), the position is (12, 0, 0).
void Collider::GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Vector3f& position,
                                             Quaternionf& rotation) const
{
    // Scale moves the centre but never enters the pose.
    position = transform.TransformPoint(center);
    rotation = transform.GetRotation();
}

// Moves the whole actor, not the shape within it, so it suits only a collider with its own static
// actor; on a body it would drag the body along.
void Collider::FetchPoseFromTransform()
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    m_Shape->getActor()->setGlobalPose(
        physx::PxTransform(ToPx(transform.GetPosition()), ToPx(transform.GetRotation())), true);
}

// As FetchPoseFromTransform, but the actor is put at the shape's centre, so the shape's local pose
// need not hold an offset.
void Collider::FetchPoseFromTransformUtility(const Vector3f& center)
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    m_Shape->getActor()->setGlobalPose(
        physx::PxTransform(ToPx(transform.TransformPoint(center)), ToPx(transform.GetRotation())), true);
}

// Gives the collider's pose as seen from the body. For a body at (5, 0, 0) turned 180 degrees
// about Y and a collider at (7, 0, 0), the offset (2, 0, 0) becomes (-2, 0, 0). On false the pose
// argument is left unwritten and must not be used.
bool Collider::GetRelativePositionAndRotation(const Transform& bodyTransform, physx::PxTransform& pose) const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(*GetGameObject().QueryComponentTransform(), position, rotation);
    // The body's space without its scale.
    const Quaternionf inverse = Conjugate(bodyTransform.GetRotation());
    const Vector3f local = RotateVectorByQuat(inverse, position - bodyTransform.GetPosition());
    const Quaternionf turn = inverse * rotation;
    if (!IsFinite(local) || !IsFinite(turn))
    {
        ErrorStringObject((std::string("Infinity or NaN floating point numbers appear when calculating the transform "
                                      "matrix for a Collider. ") +
                              GetSceneHierarchyPathDescriptive(this)).c_str(),
                          GetInstanceID());
        return false;
    }
    // PhysX expects a unit quaternion, and the product of two rotations can drift from unit
    // length.
    pose = physx::PxTransform(ToPx(local), ToPx(turn).getNormalized());
    return true;
}

void SetShapeLocalPoseAndWakeUpActor(physx::PxShape& shape, physx::PxRigidActor& actor, const physx::PxTransform& pose)
{
    shape.setLocalPose(pose);
    // PhysX allows wakeUp only on a body that is in a scene and not kinematic. The wake is needed
    // because a sleeping body would otherwise not react to its moved shape.
    if (IsDynamic(actor) && actor.getScene() != nullptr)
    {
        physx::PxRigidDynamic& body = static_cast<physx::PxRigidDynamic&>(actor);
        if ((body.getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) == 0)
            body.wakeUp();
    }
}

// Rebuilds only if the hierarchy now offers another body than the one the shape hangs on. A static
// collider that still finds no body compares null with null and keeps its shape.
void Collider::TransformChanged(int mask)
{
    // A new parent may bring another body.
    if ((mask & 0x40) != 0 && m_Shape != nullptr && GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

// A primitive shape on a transform change: the base's step, the geometry for a new scale, then a
// static actor follows the transform, a shape on a body takes its pose in the body's space (and
// the body its mass frame when the shape or its place in the body changed).
void Collider::ShapeTransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    // Checked after the base's step, which may have rebuilt the shape and failed to get a new one.
    if (m_Shape == nullptr)
        return;
    if (mask & 0x8)
        ScaleChanged();
    // Read only after the steps above, since a rebuild puts the shape on another actor.
    physx::PxRigidActor* actor = m_Shape->getActor();
    Rigidbody* body = GetRigidbody();
    if (actor == nullptr || body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    // The physics writing bodies' poses back moves colliders with their bodies: their shapes' poses
    // in the body stay.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool ownObject = body->GetGameObjectPtr() == GetGameObjectPtr();
    // A new scale or changed shape parameters must still get through, as they alter the shape
    // itself and not just its place.
    if ((mask & (0x8 | kShapeParametersChanged)) == 0 && manager != nullptr && !manager->IsTransformMessageEnabled())
        return;
    physx::PxTransform pose;
    if (GetRelativePositionAndRotation(*body->GetGameObject().QueryComponentTransform(), pose))
        SetShapeLocalPoseAndWakeUpActor(*m_Shape, *actor, pose);
    // A collider on the body's own object moves along with it, so a plain move leaves the mass
    // frame as it was; one on a child object may have shifted within the body.
    if ((mask & (0x8 | kShapeParametersChanged)) != 0 || !ownObject)
        RigidbodyMassDistributionChanged();
}

// ---- settings

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    // The flags go first, so that the mass is worked out for the shape's new role. AwakeFromLoad
    // passes the present value in to have both steps done again.
    ApplyShapeFlags();
    RigidbodyMassDistributionChanged();
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(offset > 0.0f))
    {
        ErrorStringObject("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

// Toggles the same bit 0x10 that CreateShapeInternal sets, so 0xE becomes 0x1E and back. The query
// data is not touched, so scene queries do not see the change.
void Collider::SetDisableCollision(bool disable)
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disable ? (data.word2 | 0x10) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetupLayer()
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    uint32_t low = 0, high = 0;
    SelfPointerToWords(low, high);
    // Only the low byte changes: 0x21408 moved to layer 3 becomes 0x21403, with the report bits
    // kept. The query data then takes the whole word, so both sets agree.
    simulation.word0 = (simulation.word0 & 0xFFFFFF00u) | (uint32_t(GetGameObject().GetLayer()) & 0xFF);
    simulation.word1 = query.word1 = low;
    simulation.word3 = query.word3 = high;
    query.word0 = simulation.word0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SupportedMessagesDidChange(int mask)
{
    if ((mask & 0x200) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    // A collider on a body has its report bits written by the body.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // The reverse of SetupLayer: the layer byte stays and the report bits are replaced.
    data.word0 = (data.word0 & 0xFF) | ReportBitsForMessages(uint32_t(mask));
    m_Shape->setSimulationFilterData(data);
}

// Edits this collider's list only. MainThreadCleanup reaches partners through its own list, so a
// pair has to be entered on both colliders for the pointers to be removed when either goes.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // The data is unchanged; writing it makes PhysX filter the shape's existing pairs again in a
    // later step, which then sees the list as changed below.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    // The list is sorted by address and free of duplicates. Inserting at the lower bound keeps it
    // so, and ShouldIgnoreCollision depends on that order for its binary search.
    auto at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = at != m_IgnoredColliders.end() && *at == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(at, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(at);
}

bool Collider::ShouldIgnoreCollision(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}

// ---- bounds

AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return AABB(GetGameObject().QueryComponentTransform()->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // The factor 1.0 keeps the box tight, where PhysX would by default enlarge it slightly.
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(
        m_Shape->getGeometry(), m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose(), 1.0f);
    const physx::PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    const physx::PxVec3 extent = (bounds.maximum - bounds.minimum) * 0.5f;
    return AABB(Vector3f(centre.x, centre.y, centre.z), Vector3f(extent.x, extent.y, extent.z));
}

// Measures to the world-aligned box, so for a round or turned shape the point can lie off its
// surface.
void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const
{
    CalculateClosestPoint(point, GetBounds(), closest, sqrDistance);
}

// ---- life

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    if (!IsActiveAndEnabled())
    {
        Cleanup();
        return;
    }
    // Loading may have changed the fields under a live shape, so material and trigger state are
    // written to it again. The shape is kept; a missing one is made below.
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material.instanceID);
        SetIsTrigger(m_IsTrigger);
    }
    CreatePhysXObjIfNeeded();
    RigidbodyMassDistributionChanged();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before the rebuild, because CreatePhysXObjIfNeeded asks IsActiveAndEnabled: enabling
    // makes a shape, disabling only drops it.
    m_Enabled = enabled;
    Cleanup();
    CreatePhysXObjIfNeeded();
}

void Collider::Deactivate(DeactivateOperation operation)
{
    Tavlo::Component::Deactivate(operation);
    Cleanup();
}

void Collider::MainThreadCleanup()
{
    for (Collider* other : m_IgnoredColliders)
    {
        // Erasing from its own list would invalidate the loop running over it; the list is cleared
        // as a whole afterwards.
        if (other == this)
            continue;
        // Has the partner's pairs filtered again, now that an entry is leaving its list.
        if (other->m_Shape != nullptr)
            other->m_Shape->setSimulationFilterData(other->m_Shape->getSimulationFilterData());
        auto at = std::lower_bound(other->m_IgnoredColliders.begin(), other->m_IgnoredColliders.end(), this);
        if (at != other->m_IgnoredColliders.end() && *at == this)
            other->m_IgnoredColliders.erase(at);
    }
    m_IgnoredColliders.clear();
    Cleanup();
    Tavlo::Component::MainThreadCleanup();
}

// ---- stored form

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The answer must be the same for writing and reading a type, or the fields after it would be
    // read from the wrong place.
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if (SupportsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x101));
    // Pads after the single-byte flags, so that data following in the stream starts aligned.
    transfer.Align();
}
