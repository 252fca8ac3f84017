#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2World.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Collider2D, "Collider2D", "", 53, kClassAbstract, &Collider2D::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

namespace
{
constexpr float kDensityLimit = 1000000.0f;

void OnColliderTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnColliderLayerChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->LayerChanged();
}

void OnSetPolygon2D(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->SetPolygon2D(data.GetData<Polygon2D*>());
}

// Any effector's arrival caches it; any effector's removal clears the cache.
void OnColliderComponentAdded(void* receiver, int, MessageData& data)
{
    if (auto* effector = dynamic_cast<Effector2D*>(data.GetData<Tavlo::Component*>()))
        static_cast<Collider2D*>(receiver)->SetEffector(effector);
}

void OnColliderComponentRemoved(void* receiver, int, MessageData& data)
{
    auto* collider = static_cast<Collider2D*>(receiver);
    if (collider->GetEffector() != nullptr && dynamic_cast<Effector2D*>(data.GetData<Tavlo::Component*>()) != nullptr)
        collider->SetEffector(nullptr);
}

// A static body is put to sleep with nothing moving; another body is woken when it sleeps.
void WakeBody2D(b2Body* body)
{
    if (body == nullptr)
        return;
    if (body->GetType() == b2_staticBody)
        body->SetAwake(false);
    else if (!body->IsAwake())
        body->SetAwake(true);
}

// The component's transform; none without a game object, or where a loaded game object has none.
Transform* TransformOf(const Tavlo::Component& component)
{
    const GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The rigid body on the transform's game object; a loaded transform may have no game object, and
// so holds none.
Rigidbody2D* RigidbodyOn(const Transform& transform)
{
    const GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
}

// The first rigid body on the object or above it, whatever its state.
Rigidbody2D* FindAnyRigidbody(const GameObject& go)
{
    for (Transform* t = go.QueryComponentTransform(); t != nullptr; t = t->GetParent())
        if (Rigidbody2D* body = RigidbodyOn(*t))
            return body;
    return nullptr;
}

bool IsUsable(const Rigidbody2D* body, const Rigidbody2D* excluded)
{
    return body != nullptr && body != excluded && body->GetGameObjectPtr() != nullptr &&
           body->GetGameObject().IsActive() && body->GetBody() != nullptr;
}
} // namespace

Matrix4x4f RemoveBodyTwist2D(float angle)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, -std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    return m;
}

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Fixtures(kMemPhysics2D)
{
    m_ColliderTransformation.SetIdentity();
    Collider2D::Reset();
}

// Fixtures are destroyed earlier, in Cleanup; the array alone goes with the collider.
Collider2D::~Collider2D() = default;

void Collider2D::MainThreadCleanup()
{
    Cleanup(false);
    SetEffector(nullptr);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->DestroyColliderCollisions(this);
    Behaviour::MainThreadCleanup();
}

void Collider2D::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider2D>(), MessageIdentifier::kTransformChanged,
                                        &OnColliderTransformChanged, GetBuiltinTypeRecord("int"));
    if (MessageIdentifier::kLayerChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider2D>(), MessageIdentifier::kLayerChanged, &OnColliderLayerChanged,
                                        nullptr);
    if (MessageIdentifier::kSetPolygon2D.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider2D>(), MessageIdentifier::kSetPolygon2D, &OnSetPolygon2D,
                                        GetBuiltinTypeRecord("Polygon2D"));
    if (MessageIdentifier::kDidAddComponent.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider2D>(), MessageIdentifier::kDidAddComponent,
                                        &OnColliderComponentAdded, MessageIdentifier::kDidAddComponent.parameterType);
    if (MessageIdentifier::kDidRemoveComponent.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider2D>(), MessageIdentifier::kDidRemoveComponent,
                                        &OnColliderComponentRemoved,
                                        MessageIdentifier::kDidRemoveComponent.parameterType);
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN density would make the automatic mass, and so the body, NaN.
    if (std::isnan(m_Density))
        m_Density = 0.0f;
    m_Density = m_Density < 0.0f ? 0.0f : (m_Density > kDensityLimit ? kDensityLimit : m_Density);
    if (!IsFiniteVector2D(m_Offset))
        m_Offset = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

// The shape colliders' transfers call these from their own files.
template void Collider2D::Transfer(StreamedBinaryWrite<false>&);
template void Collider2D::Transfer(StreamedBinaryWrite<true>&);
template void Collider2D::Transfer(StreamedBinaryRead<false>&);
template void Collider2D::Transfer(StreamedBinaryRead<true>&);
template void Collider2D::Transfer(SafeBinaryRead&);
template void Collider2D::Transfer(RemapPPtrTransfer&);
template void Collider2D::Transfer(GenerateTypeTreeTransfer&);

bool Collider2D::HasActivePlace() const
{
    // A loaded game object without a transform gives its colliders no place to be.
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && TransformOf(*this) != nullptr;
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Cached whatever the object's state: an object loaded inactive is awoken only once, and its
    // effector must act when it is activated.
    SetEffector(FindEffector());
    if (!HasActivePlace())
        return;
    if (mode == kDefaultAwakeFromLoad || (mode & 4) != 0 || (mode & 16) != 0)
    {
        RecreateCollider(true, nullptr);
        if (Rigidbody2D* body = GetAttachedRigidbody(false))
            body->WakeUp();
    }
}

void Collider2D::SetEffector(Effector2D* effector)
{
    if (effector == m_Effector)
        return;
    if (m_Effector != nullptr)
        m_Effector->RemoveColliderContacts(this);
    m_Effector = effector;
}

Effector2D* Collider2D::FindEffector() const
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (auto* effector = dynamic_cast<Effector2D*>(go->GetComponentPtrAtIndex(i)))
            return effector;
    return nullptr;
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup(false);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->DestroyColliderCollisions(this);
}

void Collider2D::AddToManager()
{
    if (m_Fixtures.empty() && HasActivePlace())
        CreateInternal(nullptr);
}

void Collider2D::RemoveFromManager()
{
    Cleanup(false);
}

void Collider2D::RecreateCollider(bool preserveCollisions, Rigidbody2D* excluded)
{
    if (!m_Fixtures.empty())
        WakeAllBodyContacts();
    if (!HasActivePlace())
    {
        Cleanup(false);
        return;
    }
    const bool enabled = GetEnabled();
    Cleanup(preserveCollisions && enabled);
    if (enabled)
        CreateInternal(excluded);
}

void Collider2D::Cleanup(bool preserveCollisions)
{
    if (!m_Fixtures.empty())
    {
        if (Physics2DManager* manager = GetPhysicsManager2D())
            manager->SetColliderCollisions(this, preserveCollisions ? 5 : 0);
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Fixtures.clear_dealloc();
        // Outside play nothing steps: the contacts the change makes or ends are found at once.
        if (!IsWorldPlaying())
            if (b2World* world = GetPhysicsWorld2D())
                world->m_contactManager.FlushPendingContacts();
    }
    m_ErrorState = kNoError;
    m_ColliderTransformation.SetIdentity();
}

void Collider2D::ForgetFixtures()
{
    // The world went without contact events: the effector's records of ours point into it.
    if (m_Effector != nullptr)
        m_Effector->RemoveColliderContacts(this);
    m_Fixtures.clear_dealloc();
    m_ColliderTransformation.SetIdentity();
}

bool Collider2D::CalculateColliderTransformation(b2Body*& body, Matrix4x4f& matrix, Rigidbody2D* excluded) const
{
    if (!HasActivePlace())
        return false;
    const Transform& transform = *TransformOf(*this);
    Rigidbody2D* own = RigidbodyOn(transform);
    if (IsUsable(own, excluded))
    {
        body = own->GetBody();
        Matrix4x4f m = transform.GetLocalToWorldMatrix();
        m[12] = m[13] = m[14] = 0.0f;
        matrix = RemoveBodyTwist2D(QuaternionToAngle2D(transform.GetRotation())) * m;
        return true;
    }
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* ancestor = RigidbodyOn(*parent);
        if (!IsUsable(ancestor, excluded))
            continue;
        body = ancestor->GetBody();
        const Vector3f p = parent->GetPosition();
        const float phi = QuaternionToAngle2D(parent->GetRotation());
        const float c = std::cos(phi), s = std::sin(phi);
        const Vector3f t(-(p.x * c + p.y * s), -(-p.x * s + p.y * c), -p.z);
        Matrix4x4f inverse;
        inverse.SetTR(t, Quaternionf(0.0f, 0.0f, -std::sin(phi * 0.5f), std::cos(phi * 0.5f)));
        matrix = inverse * transform.GetLocalToWorldMatrix();
        return true;
    }
    body = GetPhysicsGroundBody2D();
    matrix = transform.GetLocalToWorldMatrix();
    return true;
}

void Collider2D::FinalizeCreate(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body,
                                const dynamic_array<b2Shape*>* shapes)
{
    if (body == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    GetColliderMaterialState(def.friction, def.restitution);
    Rigidbody2D* owner = static_cast<Rigidbody2D*>(body->GetUserData());
    def.density = owner != nullptr && owner->GetUseAutoMass() && owner->GetBodyType() == Rigidbody2D::kDynamic
                      ? m_Density
                      : 1.0f;
    def.userData = this;
    def.isSensor = m_IsTrigger;
    if (shapes != nullptr)
    {
        // The list must hold every fixture: without room none is made.
        if (!m_Fixtures.reserve(shapes->size()))
        {
            ErrorStringObject("Cannot allocate the collider's fixture list.", GetInstanceID());
            return;
        }
        for (b2Shape* shape : *shapes)
        {
            b2FixtureDef copy = def;
            copy.shape = shape;
            if (b2Fixture* fixture = body->CreateFixture(&copy, false))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (b2Fixture* fixture = body->CreateFixture(&def, true))
    {
        if (!m_Fixtures.push_back(fixture))
        {
            body->DestroyFixture(fixture, false);
            ErrorStringObject("Cannot allocate the collider's fixture list.", GetInstanceID());
        }
    }
    body->ResetMassData();
    m_ColliderTransformation = matrix;
    m_BodyScale = owner != nullptr ? owner->GetGameObject().QueryComponentTransform()->GetLocalScale()
                                   : Vector3f(1.0f, 1.0f, 1.0f);
}

b2Body* Collider2D::GetAttachedBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool allowSearch) const
{
    if (b2Body* body = GetAttachedBody())
        if (body->GetUserData() != nullptr)
            return static_cast<Rigidbody2D*>(body->GetUserData());
    if (!allowSearch || GetGameObjectPtr() == nullptr)
        return nullptr;
    return FindAnyRigidbody(GetGameObject());
}

void Collider2D::TransformChanged(int mask)
{
    const Physics2DManager* manager = GetPhysicsManager2D();
    if (!IsAddedToManager() || (manager != nullptr && !manager->GetTransformMessageEnabled()))
        return;
    if ((mask & 64) != 0)
    {
        Rigidbody2D* attached = GetAttachedRigidbody(false);
        if (attached != Rigidbody2D::FindRigidbody(GetGameObject(), nullptr))
        {
            RecreateCollider(true, nullptr);
            return;
        }
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!CalculateColliderTransformation(body, matrix, nullptr))
        return;
    const Rigidbody2D* owner = body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
    const Vector3f scale = owner != nullptr ? owner->GetGameObject().QueryComponentTransform()->GetLocalScale()
                                            : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f d = scale - m_BodyScale;
    const float eps = Vector3f::epsilon;
    if (d.x * d.x + d.y * d.y + d.z * d.z <= eps * eps &&
        CompareApproximately(matrix, m_ColliderTransformation, 0.00001f))
        return;
    if ((mask & (1 | 2 | 8)) != 0)
        RecreateCollider(true, nullptr);
}

void Collider2D::LayerChanged()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    WakeBody2D(GetAttachedBody());
}

void Collider2D::WakeAllBodyContacts()
{
    b2Body* body = GetAttachedBody();
    if (body == nullptr)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_flags & b2Contact::e_keepDisabledFlag) != 0)
            continue;
        WakeBody2D(contact->GetFixtureA()->GetBody());
        WakeBody2D(contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::GetColliderMaterialState(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
        if (const Rigidbody2D* body = GetAttachedRigidbody(true))
            material = body->GetMaterial();
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial();
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

void Collider2D::SetDensity(float density)
{
    Rigidbody2D* body = GetAttachedRigidbody(false);
    if (m_Fixtures.empty() || body == nullptr || !body->GetUseAutoMass() || body->GetBodyType() != Rigidbody2D::kDynamic)
    {
        WarningStringObject(
            "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.",
            GetInstanceID());
        return;
    }
    if (std::isnan(density))
        density = 0.0f;
    m_Density = density < 0.0f ? 0.0f : (density > kDensityLimit ? kDensityLimit : density);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->m_density = m_Density;
    b2Body* solverBody = GetAttachedBody();
    solverBody->ResetMassData();
    WakeBody2D(solverBody);
}

void Collider2D::SetMaterial(const PPtr<PhysicsMaterial2D>& material)
{
    if (material.GetInstanceID() == m_Material.GetInstanceID())
        return;
    m_Material = material;
    UpdateColliderMaterialState();
}

void Collider2D::UpdateColliderMaterialState()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.0f, bounciness = 0.0f;
    GetColliderMaterialState(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->m_friction = friction;
        fixture->m_restitution = bounciness;
    }
}

void Collider2D::UpdateColliderDensityState(Rigidbody2D* body)
{
    const float density = body != nullptr && body->GetUseAutoMass() && body->GetBodyType() == Rigidbody2D::kDynamic
                              ? m_Density
                              : 1.0f;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->m_density = density;
}

float Collider2D::GetFriction() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetFriction();
    float friction = 0.0f, bounciness = 0.0f;
    GetColliderMaterialState(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetRestitution();
    float friction = 0.0f, bounciness = 0.0f;
    GetColliderMaterialState(friction, bounciness);
    return bounciness;
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    RecreateCollider(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (!DiffersFromStored2D(offset, m_Offset))
        return;
    m_Offset = offset;
    RecreateCollider(true, nullptr);
}

AABB Collider2D::GetBounds() const
{
    const Transform* transform = TransformOf(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Fixtures.empty())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const b2Transform& xf = m_Fixtures[0]->GetBody()->GetTransform();
    b2AABB total;
    bool first = true;
    for (b2Fixture* fixture : m_Fixtures)
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2AABB box;
            fixture->GetShape()->ComputeAABB(&box, xf, child, false);
            if (first)
                total = box;
            else
                total.Combine(total, box);
            first = false;
        }
    const b2Vec2 center = total.GetCenter();
    const b2Vec2 extent = total.GetExtents();
    return AABB(Vector3f(center.x, center.y, position.z), Vector3f(extent.x, extent.y, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

int Collider2D::Raycast(const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                        RaycastHit2D* hits, int n)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    const Transform* transform = TransformOf(*this);
    if (n <= 0 || manager == nullptr || transform == nullptr)
        return 0;
    const Vector3f start = transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    return manager->Raycast(Vector2f(start.x, start.y), direction, distance, layerMask, minDepth, maxDepth, this, true,
                            hits, n);
}

int Collider2D::Cast(const Vector2f& direction, float distance, bool ignoreSiblings, RaycastHit2D* hits, int n)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (n <= 0 || m_Fixtures.empty() || manager == nullptr)
        return 0;
    const int layerMask = int(manager->GetLayerCollisionMask(GetGameObject().GetLayer()));
    return manager->ColliderCast(this, direction, distance, layerMask, ignoreSiblings, hits, n);
}

bool Collider2D::IsTouching(Collider2D* other) const
{
    if (other == nullptr || other == this)
        return false;
    const Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(int layerMask) const
{
    const Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouchingLayers(this, layerMask);
}
