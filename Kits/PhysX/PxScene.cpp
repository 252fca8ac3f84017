// The kit's scene over a Bullet world. Before a step the actors' state goes into the world (one
// rigid body with a compound shape per actor, a lone static shape standing alone); the step runs
// as a task on the scene's dispatcher; after it the poses and velocities come back, bodies fall
// asleep or wake, and the touches of this step are compared with the last step's to make the
// reports that fetchResults hands to the event callback.
//
// Pairs: the broadphase asks the filter shader about every pair of shapes of two actors that
// start to overlap (static-static, kinematic-kinematic and kinematic-static pairs never reach it);
// an actor pair whose shape pairs are all suppressed is no pair at all. After the narrow phase the
// contact points of suppressed, trigger and non-solving shape pairs are taken out before the solver
// sees them, and the kept ones get the combined friction and restitution of their materials.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include "Kits/PhysX/PxMeshInternal.h"
#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
namespace
{
btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
PxVec3 ToPx(const btVector3& v)
{
    return PxVec3(float(v.x()), float(v.y()), float(v.z()));
}
btTransform ToBt(const PxTransform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBt(t.p));
}
PxTransform ToPx(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return PxTransform(ToPx(t.getOrigin()), PxQuat(float(q.x()), float(q.y()), float(q.z()), float(q.w())));
}

using ShapePair = std::pair<PxShape*, PxShape*>;

struct ShapePairHash
{
    size_t operator()(const ShapePair& pair) const
    {
        const auto a = reinterpret_cast<uintptr_t>(pair.first), b = reinterpret_cast<uintptr_t>(pair.second);
        return size_t(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2)));
    }
};

// The filter shader's word on one ordered pair of shapes.
struct PairDecision
{
    bool kept = false;
    bool trigger = false;
    // Whether any touch event of the pair is reported: only such pairs keep touches between steps.
    bool reported = false;
    PxPairFlags flags = 0;
};

float Combine(PxCombineMode::Enum a, PxCombineMode::Enum b, float x, float y)
{
    switch (std::max(a, b))
    {
    case PxCombineMode::eMIN:
        return std::min(x, y);
    case PxCombineMode::eMULTIPLY:
        return x * y;
    case PxCombineMode::eMAX:
        return std::max(x, y);
    case PxCombineMode::eAVERAGE:
        break;
    }
    return 0.5f * (x + y);
}

// The velocity of a point of a body at the start of the step, and the change the step's forces
// (gravity among them) make to it before the solver acts.
void PointVelocity(const btCollisionObject* object, const btVector3& point, btScalar dt, btVector3& velocity,
                   btVector3& change)
{
    velocity = change = btVector3(0, 0, 0);
    const btRigidBody* body = btRigidBody::upcast(object);
    if (body == nullptr)
        return;
    const btVector3 arm = point - body->getCenterOfMassPosition();
    velocity = body->getLinearVelocity() + body->getAngularVelocity().cross(arm);
    if (body->getInvMass() > 0)
        change = body->getTotalForce() * body->getInvMass() * dt +
                 (body->getInvInertiaTensorWorld() * body->getTotalTorque() * dt).cross(arm);
}

PxFilterObjectAttributes Attributes(const PxShape& shape)
{
    PxFilterObjectAttributes attributes = PxFilterObjectType_eRIGID_STATIC;
    const PxRigidActor* actor = shape.getActor();
    if (actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
    {
        attributes = PxFilterObjectType_eRIGID_DYNAMIC;
        if (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)
            attributes |= PxFilterObjectFlag_eKINEMATIC;
    }
    if (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
        attributes |= PxFilterObjectFlag_eTRIGGER;
    return attributes;
}

bool IsKinematic(const PxRigidActor* actor)
{
    return actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

bool IsStaticOrKinematic(const PxRigidActor* actor)
{
    return actor->getConcreteType() == PxConcreteType::eRIGID_STATIC || IsKinematic(actor);
}

PxTriggerPair TriggerReport(const ShapePair& pair, uint16_t status)
{
    PxTriggerPair report;
    const bool triggerFirst = pair.first->getFlags() & PxShapeFlag::eTRIGGER_SHAPE;
    report.triggerShape = triggerFirst ? pair.first : pair.second;
    report.otherShape = triggerFirst ? pair.second : pair.first;
    report.triggerActor = report.triggerShape->getActor();
    report.otherActor = report.otherShape->getActor();
    report.status = status;
    return report;
}
} // namespace

class SimulationTask final : public PxLightCpuTask
{
public:
    explicit SimulationTask(PxScene& scene) : m_Scene(scene) {}
    void run() override { m_Scene.RunStep(); }
    const char* getName() const override { return "Simulation"; }

private:
    PxScene& m_Scene;
};

struct SceneWorld : btOverlapFilterCallback
{
    // The world's narrow phase, followed by the kit's pass over the new contact points.
    struct World : btDiscreteDynamicsWorld
    {
        World(SceneWorld& owner, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
              btCollisionConfiguration* c)
            : btDiscreteDynamicsWorld(d, b, s, c), m_Owner(owner)
        {
        }
        void performDiscreteCollisionDetection() override
        {
            btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
            m_Owner.FilterContacts();
        }
        SceneWorld& m_Owner;
    };

    struct Touch
    {
        PxPairFlags flags = 0;
        bool trigger = false;
        std::vector<PxContactPairPoint> points;
    };

    explicit SceneWorld(PxScene& scene)
        : scene(scene), dispatcher(&configuration), world(*this, &dispatcher, &broadphase, &solver, &configuration)
    {
        world.getPairCache()->setOverlapFilterCallback(this);
        world.setGravity(btVector3(0, 0, 0));
        world.getSolverInfo().m_restitutionVelocityThreshold = scene.m_BounceThreshold;
        // A plane gives a box lying on it all its contact points in every step: one new point a step
        // let a landing box settle sunk in and tilted.
        configuration.setPlaneConvexMultipointIterations();
    }

    ~SceneWorld() override
    {
        for (PxRigidActor* actor : actors)
            RemoveObject(*actor);
    }

    // Queries bring the world up to date, so they run one at a time (particle jobs cast at once):
    // the bodies where the engine last put them, the query's lock held until the caller is done.
    std::unique_lock<std::mutex> PrepareQuery()
    {
        std::unique_lock<std::mutex> lock(queryLock);
        PlaceBodiesForQuery();
        return lock;
    }

    // The ray from origin over span.
    void CastRay(const PxVec3& origin, const PxVec3& span, btCollisionWorld::RayResultCallback& ray)
    {
        const std::unique_lock<std::mutex> lock = PrepareQuery();
        world.rayTest(ToBt(origin), ToBt(origin + span), ray);
    }

    void SweepSphere(float radius, const PxVec3& from, const PxVec3& to, btCollisionWorld::ConvexResultCallback& sweep)
    {
        const std::unique_lock<std::mutex> lock = PrepareQuery();
        btSphereShape sphere(radius);
        world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(from)),
                              btTransform(btQuaternion::getIdentity(), ToBt(to)), sweep);
    }

    void PlaceBodiesForQuery()
    {
        BuildChanged();
        for (PxRigidActor* actor : actors)
            if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
            {
                auto& d = static_cast<PxRigidDynamic&>(*actor);
                static_cast<btRigidBody*>(d.m_Object)->setWorldTransform(ToBt(d.m_Pose * d.m_CMassLocalPose));
            }
        world.updateAabbs();
    }

    std::mutex queryLock;

    PxShape* ShapeOf(const btCollisionObject* object, int index) const
    {
        const PxRigidActor* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
        if (actor == nullptr || actor->m_Shapes.empty())
            return nullptr;
        if (actor->m_Compound == nullptr)
            return actor->m_Shapes[0];
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(actor->m_Compound);
        if (index < 0 || index >= compound->getNumChildShapes())
            return nullptr;
        return static_cast<PxShape*>(compound->getChildShape(index)->getUserPointer());
    }

    // The shape of a hit or contact: a triangle mesh or height field names a part (its triangle in
    // index) where other children name none; in a compound that is its first such child.
    PxShape* ShapeOf(const btCollisionObject* object, int part, int index) const
    {
        const PxRigidActor* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
        if (part < 0 || actor == nullptr || actor->m_Compound == nullptr)
            return ShapeOf(object, index);
        for (PxShape* shape : actor->m_Shapes)
            if (shape->getGeometry().type == PxGeometryType::eTRIANGLEMESH ||
                shape->getGeometry().type == PxGeometryType::eHEIGHTFIELD)
                return shape;
        return nullptr;
    }

    // Pairs are decided once, in address order, until a shape's filter data is written again.
    const PairDecision& Decide(PxShape* a, PxShape* b)
    {
        if (b < a)
            std::swap(a, b);
        auto found = decisions.find(ShapePair(a, b));
        if (found != decisions.end())
            return found->second;
        PairDecision decision;
        const PxShapeFlags flagsA = a->getFlags(), flagsB = b->getFlags();
        const bool activeA = flagsA & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
        const bool activeB = flagsB & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
        const bool twoTriggers = (flagsA & PxShapeFlag::eTRIGGER_SHAPE) && (flagsB & PxShapeFlag::eTRIGGER_SHAPE);
        if (activeA && activeB && !twoTriggers)
        {
            PxPairFlags pairFlags = 0;
            const PxFilterFlags result = scene.m_FilterShader(
                Attributes(*a), a->getSimulationFilterData(), Attributes(*b), b->getSimulationFilterData(), pairFlags,
                scene.m_FilterShaderData.empty() ? nullptr : scene.m_FilterShaderData.data(),
                uint32_t(scene.m_FilterShaderData.size()));
            if ((result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0)
            {
                decision.kept = true;
                decision.flags = pairFlags;
                decision.trigger = ((flagsA | flagsB) & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                decision.reported = (pairFlags & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                                                  PxPairFlag::eNOTIFY_TOUCH_LOST)) != 0;
            }
        }
        return decisions.emplace(ShapePair(a, b), decision).first->second;
    }

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const auto* object0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* object1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const auto* a = static_cast<const PxRigidActor*>(object0->getUserPointer());
        const auto* b = static_cast<const PxRigidActor*>(object1->getUserPointer());
        if (a == nullptr || b == nullptr || a == b || (IsStaticOrKinematic(a) && IsStaticOrKinematic(b)))
            return false;
        auto* self = const_cast<SceneWorld*>(this);
        for (PxShape* sa : a->m_Shapes)
            for (PxShape* sb : b->m_Shapes)
                if (self->Decide(sa, sb).kept)
                    return true;
        return false;
    }

    // Runs inside the step, after the narrow phase and before the solver. The points of a manifold
    // mostly name one pair of shapes (always, between two single-shape objects): its decision is
    // looked up once for a run of points of the same pair.
    void FilterContacts()
    {
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m)
        {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            ShapePair last(nullptr, nullptr);
            const PairDecision* decision = nullptr;
            for (int i = manifold->getNumContacts() - 1; i >= 0; --i)
            {
                btManifoldPoint& point = manifold->getContactPoint(i);
                PxShape* a = ShapeOf(manifold->getBody0(), point.m_partId0, point.m_index0);
                PxShape* b = ShapeOf(manifold->getBody1(), point.m_partId1, point.m_index1);
                if (a == nullptr || b == nullptr)
                {
                    manifold->removeContactPoint(i);
                    continue;
                }
                if (b < a)
                    std::swap(a, b);
                if (decision == nullptr || last != ShapePair(a, b))
                {
                    last = ShapePair(a, b);
                    decision = &Decide(a, b);
                }
                if (!decision->kept)
                {
                    manifold->removeContactPoint(i);
                    continue;
                }
                if (decision->trigger)
                {
                    if (decision->reported && point.getDistance() <= 0.0f)
                    {
                        Touch& touch = touches[last];
                        touch.trigger = true;
                        touch.flags = decision->flags;
                    }
                    manifold->removeContactPoint(i);
                    continue;
                }
                const PxMaterial* ma = a->getMaterial();
                const PxMaterial* mb = b->getMaterial();
                // Set afresh every step: the bounce below rescales it for the solver.
                float restitution = 0.0f;
                if (ma != nullptr && mb != nullptr)
                {
                    point.m_combinedFriction = Combine(ma->getFrictionCombineMode(), mb->getFrictionCombineMode(),
                                                       ma->getDynamicFriction(), mb->getDynamicFriction());
                    restitution = Combine(ma->getRestitutionCombineMode(), mb->getRestitutionCombineMode(),
                                          ma->getRestitution(), mb->getRestitution());
                }
                point.m_combinedRestitution = restitution;
                if ((decision->flags & PxPairFlag::eSOLVE_CONTACT) == 0)
                {
                    if (decision->reported)
                        touches[last].flags = decision->flags;
                    manifold->removeContactPoint(i);
                    continue;
                }
                PrepareBounce(*manifold, point);
            }
        }
    }

    // A bounce gives back restitution times the speed at which the surfaces met, and the steps that
    // follow rise as high as that speed does. The solver bounced off a point not touching yet less
    // the speed that closes the gap within the step (a restitution of 0.3 rose a fifth short), fed
    // the push out of an overlap into the velocity (one of 1 gained height), and took the speed
    // after the step's gravity for the speed of the impact. Here, for a point of a pair that
    // approaches faster than the bounce threshold: one whose gap stays open over the step does
    // not bounce yet; one that touches or closes its gap within the step bounces now, as touching,
    // and the restitution the solver scales the approach speed by is chosen to give the step the
    // velocity that rises from where the bounce starts as high as the impact's speed times the
    // restitution would from the surface.
    void PrepareBounce(const btPersistentManifold& manifold, btManifoldPoint& point) const
    {
        point.m_contactPointFlags &= ~BT_CONTACT_FLAG_HAS_CONTACT_ERP;
        const btScalar restitution = point.m_combinedRestitution;
        if (!(restitution > 0))
            return;
        const btScalar dt = scene.m_StepDt;
        btVector3 velocityA, changeA, velocityB, changeB;
        PointVelocity(manifold.getBody0(), point.getPositionWorldOnA(), dt, velocityA, changeA);
        PointVelocity(manifold.getBody1(), point.getPositionWorldOnB(), dt, velocityB, changeB);
        const btVector3& normal = point.m_normalWorldOnB;
        // The speed towards each other along the normal at the start of the step (the one the solver
        // compares with the bounce threshold and scales by the restitution), and what the step's
        // forces add to it.
        const btScalar approach = -normal.dot(velocityA - velocityB);
        const btScalar gain = -normal.dot(changeA - changeB);
        if (!(approach > btScalar(scene.m_BounceThreshold)) || !(dt > 0))
            return;
        // The overlap, negative for a gap.
        const btScalar overlap = -point.getDistance();
        if (-overlap > (approach + gain) * dt)
        {
            point.m_combinedRestitution = 0;
            return;
        }
        if (overlap < 0)
            point.m_distance1 = 0;
        // A deep overlap the solver pushes out apart from the velocity (split impulse): here all of
        // it in this step, so the bounce starts from the surface. A shallow one it would push out
        // through the velocity: here not at all, so the bounce starts from the overlap.
        const btContactSolverInfo& solverInfo = world.getSolverInfo();
        const bool split = solverInfo.m_splitImpulse && -overlap <= solverInfo.m_splitImpulsePenetrationThreshold;
        point.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
        point.m_contactERP = split ? 1 : 0;
        const btScalar from = split ? btScalar(0) : overlap;
        // A step's velocity carries its body over the whole step: it is the speed of the middle of
        // the step, and the one at the start of the step is the speed at the end of the last. Half a
        // step of the forces on it is the speed where the point stands; less what the forces add
        // over the overlap (or plus what they add over the gap), the speed of the impact. Speed and
        // height stay in balance over the steps (for forces that stay the same), so the bounce's
        // speed from where it starts is the one whose rise ends where the bounce would from the
        // surface.
        const btScalar acceleration = gain / dt;
        const btScalar now = approach + gain * btScalar(0.5);
        const btScalar impact2 = btMax(btScalar(0), now * now - btScalar(2) * acceleration * overlap);
        const btScalar rise2 = restitution * restitution * impact2 + btScalar(2) * acceleration * from;
        const btScalar away = btSqrt(btMax(btScalar(0), rise2)) - gain * btScalar(0.5);
        point.m_combinedRestitution = away > 0 ? away / approach : btScalar(0);
    }

    // After the solver: the points that stayed, with their impulses, of the pairs that report their
    // touches (the pair's touch looked up once for a run of points of one pair).
    void CollectContacts()
    {
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m)
        {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            ShapePair last(nullptr, nullptr);
            Touch* touch = nullptr;
            for (int i = 0; i < manifold->getNumContacts(); ++i)
            {
                const btManifoldPoint& point = manifold->getContactPoint(i);
                PxShape* a = ShapeOf(manifold->getBody0(), point.m_partId0, point.m_index0);
                PxShape* b = ShapeOf(manifold->getBody1(), point.m_partId1, point.m_index1);
                if (a == nullptr || b == nullptr)
                    continue;
                // Pairs are kept in address order; the normal points towards the first shape.
                const bool swapped = b < a;
                if (swapped)
                    std::swap(a, b);
                if (last != ShapePair(a, b))
                {
                    last = ShapePair(a, b);
                    const PairDecision& decision = Decide(a, b);
                    touch = decision.reported ? &touches[last] : nullptr;
                    if (touch != nullptr)
                        touch->flags = decision.flags;
                }
                if (touch == nullptr)
                    continue;
                PxContactPairPoint out;
                out.position = ToPx(point.getPositionWorldOnB());
                out.normal = ToPx(point.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
                out.separation = float(point.getDistance());
                out.impulse = out.normal * float(point.getAppliedImpulse());
                touch->points.push_back(out);
            }
        }
    }

    // In the scene's actor order, never in address order: the order objects enter the world is
    // the order Bullet finds and solves their pairs in, and a step must not depend on addresses.
    void BuildChanged()
    {
        if (rebuild.empty())
            return;
        for (PxRigidActor* actor : actors)
            if (rebuild.count(actor) != 0)
                Build(*actor);
        rebuild.clear();
    }

    void Build(PxRigidActor& actor)
    {
        RemoveObject(actor);
        const bool dynamic = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC;
        btCollisionShape* shape = nullptr;
        btCompoundShape* compound = nullptr;
        const PxTransform frame =
            dynamic ? actor.m_Pose * static_cast<PxRigidDynamic&>(actor).m_CMassLocalPose : actor.m_Pose;
        btTransform objectPose = ToBt(frame);
        if (!dynamic && actor.m_Shapes.size() == 1)
        {
            shape = MakeShape(*actor.m_Shapes[0]);
            objectPose = ToBt(actor.m_Pose * actor.m_Shapes[0]->getLocalPose() *
                              MeshAccess::ShapeOffset(actor.m_Shapes[0]->getGeometry()));
        }

        else
        {
            compound = new btCompoundShape(actor.m_Shapes.size() > 8);
            const PxTransform toFrame =
                dynamic ? static_cast<PxRigidDynamic&>(actor).m_CMassLocalPose.getInverse() : PxTransform();
            for (PxShape* s : actor.m_Shapes)
                compound->addChildShape(ToBt(toFrame * s->getLocalPose() * MeshAccess::ShapeOffset(s->getGeometry())),
                                        MakeShape(*s));
            shape = compound;
        }
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
        info.m_startWorldTransform = objectPose;
        info.m_linearSleepingThreshold = 0.0f; // the kit decides sleep itself
        info.m_angularSleepingThreshold = 0.0f;
        info.m_friction = 0.5f;
        btRigidBody* body = new btRigidBody(info);
        body->setUserPointer(&actor);
        // Contacts on a height field take its faces' normals (see the kit's meshes).
        if (std::any_of(actor.m_Shapes.begin(), actor.m_Shapes.end(),
                        [](const PxShape* s) { return s->getGeometry().type == PxGeometryType::eHEIGHTFIELD; }))
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        actor.m_Object = body;
        actor.m_Compound = compound;
        if (dynamic)
            PushDynamic(static_cast<PxRigidDynamic&>(actor), true);
        else
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        world.addRigidBody(body);
    }

    static btCollisionShape* MakeGeometry(const PxGeometry& g)
    {
        switch (g.type)
        {
        case PxGeometryType::eBOX:
            return new btBoxShape(ToBt(g.halfExtents));
        case PxGeometryType::eSPHERE:
            return new btSphereShape(g.radius);
        case PxGeometryType::eCAPSULE:
            return new btCapsuleShapeX(g.radius, 2.0f * g.halfHeight);
        case PxGeometryType::eCONVEXMESH:
        case PxGeometryType::eTRIANGLEMESH:
        case PxGeometryType::eHEIGHTFIELD:
            return MeshAccess::MakeBulletShape(g);
        case PxGeometryType::ePLANE:
            break;
        }
        return new btStaticPlaneShape(btVector3(1, 0, 0), 0);
    }

    btCollisionShape* MakeShape(PxShape& s)
    {
        btCollisionShape* shape = MakeGeometry(s.getGeometry());
        shape->setUserPointer(&s);
        s.m_BulletShape = shape;
        return shape;
    }

    void RemoveObject(PxRigidActor& actor)
    {
        auto* body = static_cast<btRigidBody*>(actor.m_Object);
        if (body == nullptr)
            return;
        world.removeRigidBody(body);
        btCollisionShape* shape = body->getCollisionShape();
        if (auto* compound = static_cast<btCompoundShape*>(actor.m_Compound))
        {
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                delete compound->getChildShape(i);
        }
        delete shape;
        delete body;
        actor.m_Object = nullptr;
        actor.m_Compound = nullptr;
        for (PxShape* s : actor.m_Shapes)
            s->m_BulletShape = nullptr;
    }

    // The body's state into its Bullet body; teleport sets the pose without a velocity.
    void PushDynamic(PxRigidDynamic& d, bool teleport)
    {
        auto* body = static_cast<btRigidBody*>(d.m_Object);
        const bool kinematic = d.m_BodyFlags & PxRigidBodyFlag::eKINEMATIC;
        int flags =
            body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (kinematic)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(flags);
        const btTransform pose = ToBt(d.m_Pose * d.m_CMassLocalPose);
        if (kinematic)
        {
            body->setMassProps(0.0f, btVector3(0, 0, 0));
            if (teleport)
            {
                body->setWorldTransform(pose);
                body->setInterpolationWorldTransform(pose);
            }
            if (d.m_HasTarget)
                body->setWorldTransform(ToBt(d.m_Target * d.m_CMassLocalPose));
            else if (!teleport)
                body->setWorldTransform(body->getInterpolationWorldTransform());
            body->forceActivationState(DISABLE_DEACTIVATION);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
        else
        {
            body->setMassProps(d.m_Mass, ToBt(d.m_Inertia));
            body->setCenterOfMassTransform(pose);
            body->updateInertiaTensor();
            const bool noGravity = d.m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY;
            body->setFlags(BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(noGravity ? btVector3(0, 0, 0) : ToBt(scene.m_Gravity));
            body->setDamping(0.0f, 0.0f);
            body->setLinearVelocity(
                ToBt(d.m_LinearVelocity + d.m_Impulse * (d.m_Mass > 0.0f ? 1.0f / d.m_Mass : 0.0f)));
            body->setAngularVelocity(ToBt(d.m_AngularVelocity));
            body->clearForces();
            body->applyCentralForce(ToBt(d.m_Force));
            body->applyTorque(ToBt(d.m_Torque));
            body->applyTorqueImpulse(ToBt(d.m_AngularImpulse));
            const bool ccd = d.m_BodyFlags & PxRigidBodyFlag::eENABLE_CCD;
            float radius = 0.0f;
            if (ccd)
            {
                btVector3 centre;
                btScalar r;
                body->getCollisionShape()->getBoundingSphere(centre, r);
                radius = float(r) * 0.5f;
            }
            body->setCcdMotionThreshold(ccd ? radius : 0.0f);
            body->setCcdSweptSphereRadius(ccd ? radius * 0.4f : 0.0f);
            if (d.m_Sleeping)
                body->forceActivationState(ISLAND_SLEEPING);
            else
                body->forceActivationState(ACTIVE_TAG);
        }
    }

    void PullDynamic(PxRigidDynamic& d, float dt)
    {
        auto* body = static_cast<btRigidBody*>(d.m_Object);
        const bool kinematic = d.m_BodyFlags & PxRigidBodyFlag::eKINEMATIC;
        d.m_Force = PxVec3();
        d.m_Impulse = PxVec3();
        d.m_Torque = PxVec3();
        d.m_AngularImpulse = PxVec3();
        // A body asleep on both sides has not moved since it was last given to Bullet.
        if (!kinematic && d.m_Sleeping && body->getActivationState() == ISLAND_SLEEPING)
            return;
        d.m_Pose = ToPx(body->getWorldTransform()) * d.m_CMassLocalPose.getInverse();
        d.m_Pose.q = d.m_Pose.q.getNormalized();
        if (kinematic)
        {
            d.m_WakeCounter = d.m_HasTarget ? scene.m_WakeCounterReset : d.m_WakeCounter - dt;
            d.m_HasTarget = false;
            if (d.m_WakeCounter <= 0.0f)
            {
                d.m_WakeCounter = 0.0f;
                d.m_Sleeping = true;
            }
            return;
        }
        // Bullet wakes a sleeping body that an awake one touches.
        if (d.m_Sleeping)
            d.wakeUp();
        PxVec3 v = ToPx(body->getLinearVelocity());
        PxVec3 w = ToPx(body->getAngularVelocity());
        v = v * (1.0f / (1.0f + dt * d.m_LinearDamping));
        w = w * (1.0f / (1.0f + dt * d.m_AngularDamping));
        const float wm = w.magnitude();
        if (wm > d.m_MaxAngularVelocity && wm > 0.0f)
            w = w * (d.m_MaxAngularVelocity / wm);
        d.m_LinearVelocity = v;
        d.m_AngularVelocity = w;
        // Mass-normalised kinetic energy, with the angular part about the principal axes.
        const PxQuat axes = d.m_Pose.q * d.m_CMassLocalPose.q;
        const PxVec3 wl = axes.rotateInv(w);
        const float angular =
            d.m_Mass > 0.0f
                ? (wl.x * wl.x * d.m_Inertia.x + wl.y * wl.y * d.m_Inertia.y + wl.z * wl.z * d.m_Inertia.z) / d.m_Mass
                : 0.0f;
        const float energy = 0.5f * (v.magnitudeSquared() + angular);
        if (energy < d.m_SleepThreshold)
        {
            d.m_WakeCounter -= dt;
            if (d.m_WakeCounter <= 0.0f)
                d.putToSleep();
        }
        else
            d.m_WakeCounter = scene.m_WakeCounterReset;
    }

    PxScene& scene;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world;
    std::vector<PxRigidActor*> actors;
    std::set<PxRigidActor*> rebuild;
    std::set<PxRigidActor*> teleports;
    std::unordered_map<ShapePair, PairDecision, ShapePairHash> decisions;
    std::map<ShapePair, Touch> touches;     // this step's
    std::map<ShapePair, Touch> lastTouches; // the last step's
    // Reports of this step, handed out by fetchResults.
    struct ContactReport
    {
        PxContactPairHeader header;
        PxContactPair pair;
        std::vector<PxContactPairPoint> points;
    };
    static ContactReport MakeReport(const ShapePair& pair, uint16_t events)
    {
        ContactReport report;
        report.header.actors[0] = pair.first->getActor();
        report.header.actors[1] = pair.second->getActor();
        report.pair.shapes[0] = pair.first;
        report.pair.shapes[1] = pair.second;
        report.pair.events = events;
        return report;
    }
    std::vector<ContactReport> contactReports;
    std::vector<PxTriggerPair> triggerReports;
    std::vector<PxConstraintInfo> brokenJoints;

    // Joints: a constraint per joint of this scene's actors, made for one step from the joints'
    // present settings (an actor's Bullet body may be made again between steps).
    struct BuiltJoint
    {
        PxJoint* joint = nullptr;
        btTypedConstraint* constraint = nullptr; // null for a distance joint, which pushes its bodies
        btJointFeedback feedback;
        btRigidBody* bodies[2] = {nullptr, nullptr};
        btTransform frames[2];
    };
    std::vector<std::unique_ptr<BuiltJoint>> builtJoints;

    bool InThisScene(const PxRigidActor* actor) const
    {
        return actor == nullptr || (actor->m_Scene == &scene && actor->m_Object != nullptr);
    }
    static btRigidBody& BodyOf(PxRigidActor* actor)
    {
        return actor != nullptr ? *static_cast<btRigidBody*>(actor->m_Object) : btTypedConstraint::getFixedBody();
    }
    // A joint frame in its Bullet body's space: a dynamic body's is its mass frame, a static
    // actor's object may stand at its one shape, the world's is the world.
    static btTransform FrameOf(PxRigidActor* actor, const PxTransform& local)
    {
        if (actor == nullptr)
            return ToBt(local);
        if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
            return ToBt(static_cast<PxRigidDynamic*>(actor)->m_CMassLocalPose.getInverse() * local);
        return BodyOf(actor).getWorldTransform().inverse() * ToBt(actor->m_Pose * local);
    }

    void BuildJoints(float dt)
    {
        // Bullet's hinge turns about its frames' z axis, the kit's about their x axis, and Bullet's
        // angle is actor 0 against actor 1 where the kit's twist is actor 1 against actor 0.
        const btTransform xToZ(btQuaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
        for (PxJoint* joint : scene.m_Physics.m_Joints)
        {
            PxRigidActor* a0 = joint->m_Actors[0];
            PxRigidActor* a1 = joint->m_Actors[1];
            if ((joint->m_Constraint.m_Flags & PxConstraintFlag::eBROKEN) != 0 || (a0 == nullptr && a1 == nullptr) ||
                !InThisScene(a0) || !InThisScene(a1))
                continue;
            btRigidBody& b0 = BodyOf(a0);
            btRigidBody& b1 = BodyOf(a1);
            const btTransform f0 = FrameOf(a0, joint->m_LocalPoses[0]);
            const btTransform f1 = FrameOf(a1, joint->m_LocalPoses[1]);
            auto built = std::make_unique<BuiltJoint>();
            built->joint = joint;
            built->bodies[0] = &b0;
            built->bodies[1] = &b1;
            built->frames[0] = f0;
            built->frames[1] = f1;
            if (joint->m_Type == PxJointConcreteType::eDISTANCE)
            {
                built->feedback.m_appliedForceBodyA = built->feedback.m_appliedForceBodyB = btVector3(0, 0, 0);
                built->feedback.m_appliedTorqueBodyA = built->feedback.m_appliedTorqueBodyB = btVector3(0, 0, 0);
                PushDistance(static_cast<const PxDistanceJoint&>(*joint), *built, dt);
                builtJoints.push_back(std::move(built));
                continue;
            }
            if (joint->m_Type == PxJointConcreteType::eREVOLUTE)
            {
                const auto& revolute = static_cast<const PxRevoluteJoint&>(*joint);
                auto* hinge = new btHingeConstraint(b0, b1, f0 * xToZ, f1 * xToZ, false);
                if (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED)
                    hinge->setLimit(-revolute.m_Limit.upper, -revolute.m_Limit.lower, 0.9f, 0.3f, 1.0f);
                if (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED)
                    hinge->enableAngularMotor(true, -revolute.m_DriveVelocity,
                                              std::min(revolute.m_DriveForceLimit * dt, 1e30f));
                built->constraint = hinge;
            }
            else if (joint->m_Type == PxJointConcreteType::eD6)
                built->constraint = MakeD6(static_cast<const PxD6Joint&>(*joint), b0, b1, f0, f1, dt);
            else
                built->constraint = new btFixedConstraint(b0, b1, f0, f1);
            built->constraint->setJointFeedback(&built->feedback);
            built->constraint->enableFeedback(true);
            world.addConstraint(built->constraint,
                                (joint->m_Constraint.m_Flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
            builtJoints.push_back(std::move(built));
        }
    }

    // Bullet's six axes in the kit's order (linear x, y, z, then twist x, swing y, swing z): a locked
    // axis has equal limits, a free one a lower limit above its upper one. Drives are springs
    // towards the drive position (its rotation as x, y, z angles) and motors towards the drive
    // velocity. As with the hinge, Bullet's angles have the other sign of the kit's.
    // A hard limit is in play only for an axis that is beyond it or may meet it in this step (or is
    // within its contact distance): one that cannot reach it moves freely in its range, as Bullet's
    // ranged axis would otherwise ease it off both ends all the way across. An axis meeting the
    // limit within the step arrives at it; one moving towards it faster than the bounce threshold is
    // thrown back by the restitution. Both are a motor of no force limit for this step, which sets
    // the rate of Bullet's offset or angle (its linear motor drives the other sign of the rate).
    enum class LimitPlay
    {
        kFree,   // out of reach this step
        kHeld,   // beyond the limit: Bullet's limit puts it back
        kArrive, // meets it within the step: free, with the motor landing it on the limit
        kBounce, // thrown back, the limit kept
    };
    static LimitPlay PlayLimit(btGeneric6DofSpring2Constraint& c, btRigidBody& b0, btRigidBody& b1, int axis, float low,
                               float high, float restitution, float threshold, float contact, float dt)
    {
        const float at = axis < 3 ? float(c.getRelativePivotPosition(axis)) : float(c.getAngle(axis - 3));
        if (!(at >= low && at <= high))
            return LimitPlay::kHeld;
        float rate = 0.0f;
        if (axis < 3)
        {
            const btVector3 pivot0 = c.getCalculatedTransformA().getOrigin();
            const btVector3 pivot1 = c.getCalculatedTransformB().getOrigin();
            const btVector3 v0 = b0.getVelocityInLocalPoint(pivot0 - b0.getCenterOfMassPosition());
            const btVector3 v1 = b1.getVelocityInLocalPoint(pivot1 - b1.getCenterOfMassPosition());
            rate = float((v1 - v0).dot(c.getCalculatedTransformA().getBasis().getColumn(axis)));
        }
        else
            rate = float((b0.getAngularVelocity() - b1.getAngularVelocity()).dot(c.getAxis(axis - 3)));
        const float travel = std::fabs(rate) * dt;
        const float gap = rate > 0.0f ? high - at : at - low;
        if (rate == 0.0f || gap > travel + contact)
            return LimitPlay::kFree;
        LimitPlay play = LimitPlay::kBounce;
        float target = -restitution * rate;
        if (!(restitution > 0.0f && std::fabs(rate) > threshold))
        {
            if (gap >= travel)
                return LimitPlay::kFree; // within the contact distance, but not there in this step
            play = LimitPlay::kArrive;
            target = (rate > 0.0f ? gap : -gap) / dt;
        }
        c.enableMotor(axis, true);
        c.setTargetVelocity(axis, axis < 3 ? -target : target);
        c.setMaxMotorForce(axis, 1e30f);
        return play;
    }

    // A limited axis bounces off its limit by its restitution; a soft one (of a stiffness) lets the
    // axis move freely within the range and pulls it back with a spring of the limit's stiffness and
    // damping once beyond it (for this step, towards the nearer end).
    static btTypedConstraint* MakeD6(const PxD6Joint& d6, btRigidBody& b0, btRigidBody& b1, const btTransform& f0,
                                     const btTransform& f1, float dt)
    {
        auto* c = new btGeneric6DofSpring2Constraint(b0, b1, f0, f1, RO_XYZ);
        c->calculateTransforms();
        const float linear = std::min(d6.m_LinearLimit.value, 1e18f);
        const float lows[6] = {
            -linear, -linear, -linear, -d6.m_TwistLimit.upper, -d6.m_SwingLimit.yAngle, -d6.m_SwingLimit.zAngle};
        const float highs[6] = {
            linear, linear, linear, -d6.m_TwistLimit.lower, d6.m_SwingLimit.yAngle, d6.m_SwingLimit.zAngle};
        const PxJointLinearLimit& lin = d6.m_LinearLimit;
        const PxJointAngularLimitPair& twist = d6.m_TwistLimit;
        const PxJointLimitCone& cone = d6.m_SwingLimit;
        const float restitutions[6] = {lin.restitution,   lin.restitution,  lin.restitution,
                                       twist.restitution, cone.restitution, cone.restitution};
        const float stiffnesses[6] = {lin.stiffness,   lin.stiffness,  lin.stiffness,
                                      twist.stiffness, cone.stiffness, cone.stiffness};
        const float dampings[6] = {lin.damping, lin.damping, lin.damping, twist.damping, cone.damping, cone.damping};
        const float thresholds[6] = {lin.bounceThreshold,   lin.bounceThreshold,  lin.bounceThreshold,
                                     twist.bounceThreshold, cone.bounceThreshold, cone.bounceThreshold};
        const float contacts[6] = {lin.contactDistance,   lin.contactDistance,  lin.contactDistance,
                                   twist.contactDistance, cone.contactDistance, cone.contactDistance};
        bool softlyHeld[6] = {};
        bool bouncing[6] = {};
        for (int axis = 0; axis < 6; ++axis)
        {
            float low = lows[axis], high = highs[axis];
            if (d6.m_Motions[axis] == PxD6Motion::eLOCKED)
                low = high = 0.0f;
            else if (d6.m_Motions[axis] == PxD6Motion::eFREE)
            {
                low = 1.0f;
                high = -1.0f;
            }
            else if (stiffnesses[axis] > 0.0f)
            {
                const float at = axis < 3 ? float(c->getRelativePivotPosition(axis)) : float(c->getAngle(axis - 3));
                if (at > high || at < low)
                {
                    c->enableSpring(axis, true);
                    c->setStiffness(axis, std::min(stiffnesses[axis], 1e30f));
                    c->setDamping(axis, std::min(dampings[axis], 1e30f));
                    c->setEquilibriumPoint(axis, at > high ? high : low);
                    softlyHeld[axis] = true;
                }
                low = 1.0f;
                high = -1.0f;
            }
            else
            {
                // No easing in: an axis beyond the limit is put back at once.
                c->setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, axis);
                const LimitPlay play = PlayLimit(*c, b0, b1, axis, low, high, std::min(restitutions[axis], 1.0f),
                                                 thresholds[axis], contacts[axis], dt);
                bouncing[axis] = play == LimitPlay::kBounce || play == LimitPlay::kArrive;
                if (play == LimitPlay::kFree || play == LimitPlay::kArrive)
                {
                    low = 1.0f;
                    high = -1.0f;
                }
            }
            c->setLimit(axis, low, high);
        }
        // Which drive acts on each axis: the slerp drive, when set, on all three angles.
        const PxD6JointDrive& slerp = d6.m_Drives[PxD6Drive::eSLERP];
        const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
        const PxD6JointDrive* drives[6] = {&d6.m_Drives[PxD6Drive::eX],
                                           &d6.m_Drives[PxD6Drive::eY],
                                           &d6.m_Drives[PxD6Drive::eZ],
                                           useSlerp ? &slerp : &d6.m_Drives[PxD6Drive::eTWIST],
                                           useSlerp ? &slerp : &d6.m_Drives[PxD6Drive::eSWING],
                                           useSlerp ? &slerp : &d6.m_Drives[PxD6Drive::eSWING]};
        btScalar yaw, pitch, roll;
        btMatrix3x3(btQuaternion(d6.m_DrivePosition.q.x, d6.m_DrivePosition.q.y, d6.m_DrivePosition.q.z,
                                 d6.m_DrivePosition.q.w))
            .getEulerZYX(yaw, pitch, roll);
        const float targets[6] = {d6.m_DrivePosition.p.x, d6.m_DrivePosition.p.y, d6.m_DrivePosition.p.z,
                                  -float(roll),           -float(pitch),          -float(yaw)};
        // Both are rates of actor 1's frame against actor 0's, as the drive position is where that
        // frame goes: Bullet's linear motor drives its offset's rate the other way round, and its
        // angles are the other sign of the kit's.
        const float velocities[6] = {-d6.m_DriveLinearVelocity.x,  -d6.m_DriveLinearVelocity.y,
                                     -d6.m_DriveLinearVelocity.z,  -d6.m_DriveAngularVelocity.x,
                                     -d6.m_DriveAngularVelocity.y, -d6.m_DriveAngularVelocity.z};
        for (int axis = 0; axis < 6; ++axis)
        {
            const PxD6JointDrive& drive = *drives[axis];
            if (d6.m_Motions[axis] == PxD6Motion::eLOCKED || softlyHeld[axis] || bouncing[axis])
                continue;
            if (drive.stiffness > 0.0f)
            {
                c->enableSpring(axis, true);
                c->setStiffness(axis, std::min(drive.stiffness, 1e30f));
                c->setDamping(axis, std::min(drive.damping, 1e30f));
                c->setEquilibriumPoint(axis, targets[axis]);
            }
            if (drive.damping > 0.0f && velocities[axis] != 0.0f)
            {
                c->enableMotor(axis, true);
                c->setTargetVelocity(axis, velocities[axis]);
                c->setMaxMotorForce(axis, std::min(drive.forceLimit, 1e30f));
            }
        }
        return c;
    }

    // A distance joint beyond its range (and tolerance) pulls its frames' origins back along the
    // line between them: a spring-damper towards the range's nearer end, held below what one step
    // can integrate stably (without the spring, that stiffest one, critically damped).
    static void PushDistance(const PxDistanceJoint& joint, BuiltJoint& built, float dt)
    {
        btRigidBody& b0 = *built.bodies[0];
        btRigidBody& b1 = *built.bodies[1];
        const btVector3 p0 = b0.getWorldTransform() * built.frames[0].getOrigin();
        const btVector3 p1 = b1.getWorldTransform() * built.frames[1].getOrigin();
        const btVector3 between = p1 - p0;
        const float distance = float(between.length());
        const uint16_t flags = joint.m_DistanceFlags;
        float edge = distance;
        if ((flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 &&
            distance > joint.m_MaxDistance + joint.m_Tolerance)
            edge = joint.m_MaxDistance;
        else if ((flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 &&
                 distance < joint.m_MinDistance - joint.m_Tolerance)
            edge = joint.m_MinDistance;
        if (edge == distance || distance < 1e-6f)
            return;
        const btVector3 n = between / distance;
        const btVector3 r0 = p0 - b0.getCenterOfMassPosition(), r1 = p1 - b1.getCenterOfMassPosition();
        const float rate = float(n.dot(b1.getVelocityInLocalPoint(r1) - b0.getVelocityInLocalPoint(r0)));
        const float inverseMass = float(b0.getInvMass() + b1.getInvMass());
        if (!(inverseMass > 0.0f))
            return;
        const float mass = 1.0f / inverseMass;
        const float stiffest = 0.25f * mass / (dt * dt), dampest = mass / dt;
        float stiffness = stiffest, damping = 2.0f * std::sqrt(stiffest * mass);
        if ((flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0)
        {
            stiffness = std::min(joint.m_Stiffness, stiffest);
            damping = joint.m_Damping;
        }
        damping = std::min(damping, dampest);
        // Positive pulls the origins together.
        const float pull = stiffness * (distance - edge) + damping * rate;
        const btVector3 force = n * pull;
        b0.activate();
        b1.activate();
        b0.applyForce(force, r0);
        b1.applyForce(-force, r1);
        built.feedback.m_appliedForceBodyA = force;
        built.feedback.m_appliedForceBodyB = -force;
    }

    // A projected joint whose frames stray beyond its tolerances after the step has its moving
    // body put back to them: along the locked linear axes (in actor 0's frame), and in rotation
    // when all three angles are locked. Actor 1's body moves unless only actor 0's is dynamic.
    static void Project(const PxD6Joint& d6, BuiltJoint& built)
    {
        btRigidBody* moved = built.bodies[1];
        int movedIndex = 1;
        if (moved->isStaticOrKinematicObject())
        {
            moved = built.bodies[0];
            movedIndex = 0;
        }
        if (moved->isStaticOrKinematicObject())
            return;
        const btTransform w0 = built.bodies[0]->getWorldTransform() * built.frames[0];
        const btTransform w1 = built.bodies[1]->getWorldTransform() * built.frames[1];
        btTransform target = movedIndex == 1 ? w1 : w0;
        const btTransform& other = movedIndex == 1 ? w0 : w1;
        bool changed = false;
        const bool anglesLocked = d6.m_Motions[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED &&
                                  d6.m_Motions[PxD6Axis::eSWING1] == PxD6Motion::eLOCKED &&
                                  d6.m_Motions[PxD6Axis::eSWING2] == PxD6Motion::eLOCKED;
        if (anglesLocked)
        {
            btQuaternion relative = other.getRotation().inverse() * target.getRotation();
            if (relative.getW() < 0)
                relative = -relative;
            const float angle = float(relative.getAngle());
            if (angle > d6.m_ProjectionAngularTolerance)
            {
                const btQuaternion kept =
                    btQuaternion::getIdentity().slerp(relative, d6.m_ProjectionAngularTolerance / angle);
                target.setRotation(other.getRotation() * kept);
                changed = true;
            }
        }
        // The error along each locked axis of actor 0's frame, beyond the tolerance.
        const btMatrix3x3& axes = w0.getBasis();
        const btVector3 offset = target.getOrigin() - other.getOrigin();
        btVector3 locked(0, 0, 0);
        for (int axis = 0; axis < 3; ++axis)
            if (d6.m_Motions[axis] == PxD6Motion::eLOCKED)
                locked += axes.getColumn(axis) * axes.getColumn(axis).dot(offset);
        const float error = float(locked.length());
        if (error > d6.m_ProjectionLinearTolerance)
        {
            target.setOrigin(target.getOrigin() - locked * (1.0f - d6.m_ProjectionLinearTolerance / error));
            changed = true;
        }
        if (!changed)
            return;
        const btTransform body = target * built.frames[movedIndex].inverse();
        moved->setWorldTransform(body);
        moved->setInterpolationWorldTransform(body);
    }

    // After the step: projection, the forces the joints took, the ones that broke, and the
    // constraints go.
    void ReadJoints()
    {
        for (const std::unique_ptr<BuiltJoint>& built : builtJoints)
        {
            PxJoint& joint = *built->joint;
            const bool first = joint.m_Actors[0] != nullptr;
            PxConstraint& constraint = joint.m_Constraint;
            if (joint.m_Type == PxJointConcreteType::eD6 && (constraint.m_Flags & PxConstraintFlag::ePROJECTION) != 0)
                Project(static_cast<const PxD6Joint&>(joint), *built);
            constraint.m_Force =
                ToPx(first ? built->feedback.m_appliedForceBodyA : built->feedback.m_appliedForceBodyB);
            constraint.m_Torque =
                ToPx(first ? built->feedback.m_appliedTorqueBodyA : built->feedback.m_appliedTorqueBodyB);
            if (constraint.m_Force.magnitude() > joint.m_BreakForce ||
                constraint.m_Torque.magnitude() > joint.m_BreakTorque)
            {
                constraint.m_Flags |= PxConstraintFlag::eBROKEN;
                PxConstraintInfo info;
                info.constraint = &constraint;
                info.externalReference = &joint;
                info.type = joint.m_Type;
                brokenJoints.push_back(info);
            }
            if (built->constraint != nullptr)
            {
                world.removeConstraint(built->constraint);
                delete built->constraint;
            }
        }
        builtJoints.clear();
    }
    std::mutex mutex;
    std::condition_variable done;
};

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createScene: desc.isValid() is false!");
        return nullptr;
    }
    void* memory = m_Foundation.getAllocator().allocate(sizeof(PxScene), "PxScene", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        m_Foundation.error(PxErrorCode::eOUT_OF_MEMORY, __FILE__, __LINE__, "PxPhysics::createScene: out of memory");
        return nullptr;
    }
    return new (memory) PxScene(*this, desc);
}

PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : m_Physics(physics), m_FilterShader(desc.filterShader), m_Callback(desc.simulationEventCallback),
      m_TaskManager(desc.cpuDispatcher), m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity),
      m_WakeCounterReset(desc.wakeCounterResetValue), m_Flags(desc.flags)
{
    if (desc.filterShaderData != nullptr && desc.filterShaderDataSize > 0)
    {
        const auto* bytes = static_cast<const uint8_t*>(desc.filterShaderData);
        m_FilterShaderData.assign(bytes, bytes + desc.filterShaderDataSize);
    }
    userData = desc.userData;
    m_World = new SceneWorld(*this);
    m_SimulationTask = new SimulationTask(*this);
}

PxScene::~PxScene()
{
    for (PxRigidActor* actor : std::vector<PxRigidActor*>(m_World->actors))
        removeActor(*actor, false);
    delete m_World;
    delete m_SimulationTask;
}

void PxScene::release()
{
    fetchResults(true);
    PxAllocatorCallback& allocator = m_Physics.getFoundation().getAllocator();
    this->~PxScene();
    allocator.deallocate(this);
}

bool PxScene::addActor(PxRigidActor& actor)
{
    if (actor.m_Scene != nullptr || m_Simulating)
    {
        m_Physics.getFoundation().error(
            PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
            "PxScene::addActor: actor already belongs to a scene, or the scene is simulating");
        return false;
    }
    actor.m_Scene = this;
    m_World->actors.push_back(&actor);
    m_World->rebuild.insert(&actor);
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic&>(actor).wakeUp();
    return true;
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    if (actor.m_Scene != this)
        return;
    for (PxShape* shape : actor.m_Shapes)
        ShapeGoing(*shape, true);
    // Reports made before the actor lost its shapes (a shape detached and moved first) name it too,
    // and it may be freed before fetchResults hands them out.
    for (SceneWorld::ContactReport& report : m_World->contactReports)
        for (int side = 0; side < 2; ++side)
            if (report.header.actors[side] == &actor)
                report.header.flags |=
                    side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
    m_World->RemoveObject(actor);
    m_World->rebuild.erase(&actor);
    m_World->teleports.erase(&actor);
    auto& list = m_World->actors;
    list.erase(std::remove(list.begin(), list.end(), &actor), list.end());
    actor.m_Scene = nullptr;
}

uint32_t PxScene::getNbActors(uint16_t types) const
{
    uint32_t count = 0;
    for (const PxRigidActor* actor : m_World->actors)
        count += ((actor->getConcreteType() == PxConcreteType::eRIGID_STATIC ? PxActorTypeFlag::eRIGID_STATIC
                                                                             : PxActorTypeFlag::eRIGID_DYNAMIC) &
                  types) != 0;
    return count;
}

uint32_t PxScene::getActors(uint16_t types, PxRigidActor** buffer, uint32_t size, uint32_t start) const
{
    uint32_t index = 0, written = 0;
    for (PxRigidActor* actor : m_World->actors)
    {
        const uint16_t type = actor->getConcreteType() == PxConcreteType::eRIGID_STATIC
                                  ? PxActorTypeFlag::eRIGID_STATIC
                                  : PxActorTypeFlag::eRIGID_DYNAMIC;
        if ((type & types) == 0)
            continue;
        if (index++ >= start && written < size)
            buffer[written++] = actor;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (gravity.isFinite())
        m_Gravity = gravity;
}

void PxScene::setBounceThresholdVelocity(float velocity)
{
    if (!std::isfinite(velocity) || velocity < 0.0f)
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxScene::setBounceThresholdVelocity: value must be nonnegative.");
        return;
    }
    m_BounceThreshold = velocity;
    m_World->world.getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

void PxScene::getSimulationStatistics(PxSimulationStatistics& statistics) const
{
    statistics = PxSimulationStatistics();
    for (const PxRigidActor* actor : m_World->actors)
    {
        if (actor->getConcreteType() == PxConcreteType::eRIGID_STATIC)
            ++statistics.nbStaticBodies;
        else if (IsKinematic(actor))
            ++statistics.nbKinematicBodies;
        else
        {
            ++statistics.nbDynamicBodies;
            statistics.nbActiveDynamicBodies += !static_cast<const PxRigidDynamic*>(actor)->isSleeping();
        }
    }
}

void PxScene::ShapeFilterChanged(PxShape& shape)
{
    auto& decisions = m_World->decisions;
    for (auto it = decisions.begin(); it != decisions.end();)
        it = (it->first.first == &shape || it->first.second == &shape) ? decisions.erase(it) : std::next(it);
    // Re-adding the actor's object makes the broadphase find its pairs again.
    if (shape.getActor() != nullptr)
        m_World->rebuild.insert(shape.getActor());
}

void PxScene::ActorShapesChanged(PxRigidActor& actor)
{
    m_World->rebuild.insert(&actor);
}

void PxScene::ActorTeleported(PxRigidActor& actor)
{
    if (actor.getConcreteType() == PxConcreteType::eRIGID_STATIC)
        m_World->rebuild.insert(&actor);
    else
        m_World->teleports.insert(&actor);
}

// A shape leaving the scene loses its touches now, reported with the removed flags.
void PxScene::ShapeGoing(PxShape& shape, bool actorGoing)
{
    // Reports still waiting for fetchResults that name the shape (a touch it lost before) are marked
    // as well: the shape, and its actor when that goes too, may be freed before they are handed out.
    for (SceneWorld::ContactReport& report : m_World->contactReports)
        for (int side = 0; side < 2; ++side)
            if (report.pair.shapes[side] == &shape)
            {
                report.pair.flags |= side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
                if (actorGoing)
                    report.header.flags |= side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0
                                                     : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
            }
    for (PxTriggerPair& pair : m_World->triggerReports)
    {
        if (pair.triggerShape == &shape)
            pair.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER;
        if (pair.otherShape == &shape)
            pair.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    }
    auto& last = m_World->lastTouches;
    for (auto it = last.begin(); it != last.end();)
    {
        const bool first = it->first.first == &shape;
        if (!first && it->first.second != &shape)
        {
            ++it;
            continue;
        }
        const SceneWorld::Touch& touch = it->second;
        if (touch.trigger)
        {
            PxTriggerPair pair = TriggerReport(it->first, PxPairFlag::eNOTIFY_TOUCH_LOST);
            pair.flags = (pair.triggerShape == &shape) ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                                       : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
            if (touch.flags & PxPairFlag::eNOTIFY_TOUCH_LOST)
                m_World->triggerReports.push_back(pair);
        }
        else if (touch.flags & PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            SceneWorld::ContactReport report = SceneWorld::MakeReport(it->first, PxPairFlag::eNOTIFY_TOUCH_LOST);
            if (actorGoing)
                report.header.flags =
                    first ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
            report.pair.flags = first ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
            m_World->contactReports.push_back(std::move(report));
        }
        it = last.erase(it);
    }
    auto& decisions = m_World->decisions;
    for (auto it = decisions.begin(); it != decisions.end();)
        it = (it->first.first == &shape || it->first.second == &shape) ? decisions.erase(it) : std::next(it);
}

bool PxScene::simulate(float dt, PxBaseTask* completionTask, void*, uint32_t, bool)
{
    if (m_Simulating || !(dt > 0.0f) || !std::isfinite(dt))
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                        "PxScene::simulate: the scene is simulating, or the time step is not positive");
        return false;
    }
    SceneWorld& w = *m_World;
    w.BuildChanged();
    for (PxRigidActor* actor : w.actors)
        if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        {
            auto& d = static_cast<PxRigidDynamic&>(*actor);
            const bool teleport = w.teleports.count(actor) != 0;
            // A body asleep on both sides since its last push has nothing new to give Bullet: what
            // it is given while asleep counts from its waking, which pushes it again.
            if (d.m_Sleeping && !teleport && (d.m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0 &&
                static_cast<btRigidBody*>(d.m_Object)->getActivationState() == ISLAND_SLEEPING)
                continue;
            w.PushDynamic(d, teleport);
        }
    w.teleports.clear();
    // One solver for the world: the most iterations any awake body asks for.
    uint32_t iterations = 1;
    for (PxRigidActor* actor : w.actors)
        if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        {
            const auto* d = static_cast<const PxRigidDynamic*>(actor);
            if (!d->m_Sleeping)
                iterations = std::max(iterations, d->m_PositionIterations + d->m_VelocityIterations);
        }
    w.world.getSolverInfo().m_numIterations = int(iterations);
    w.world.getSolverInfo().m_restitutionVelocityThreshold = m_BounceThreshold;
    w.BuildJoints(dt);
    m_StepDt = dt;
    m_Simulating = true;
    m_StepDone.store(false, std::memory_order_release);
    auto* continuation = dynamic_cast<PxLightCpuTask*>(completionTask);
    m_SimulationTask->setContinuation(m_TaskManager, continuation);
    m_SimulationTask->removeReference();
    return true;
}

void PxScene::RunStep()
{
    SceneWorld& w = *m_World;
    w.touches.clear();
    w.world.stepSimulation(m_StepDt, 0, m_StepDt);
    w.ReadJoints();
    w.CollectContacts();
    for (PxRigidActor* actor : w.actors)
        if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
            w.PullDynamic(static_cast<PxRigidDynamic&>(*actor), m_StepDt);
    // Touches found, persisting and lost against the last step.
    for (auto& [pair, touch] : w.touches)
    {
        const bool before = w.lastTouches.count(pair) != 0;
        const PxPairFlags event = before ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        if ((touch.flags & event) == 0)
            continue;
        if (touch.trigger)
        {
            if (before)
                continue; // triggers report found and lost only
            w.triggerReports.push_back(TriggerReport(pair, PxPairFlag::eNOTIFY_TOUCH_FOUND));
            continue;
        }
        SceneWorld::ContactReport report = SceneWorld::MakeReport(pair, event);
        if (touch.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS)
            report.points = touch.points;
        w.contactReports.push_back(std::move(report));
    }
    for (auto& [pair, touch] : w.lastTouches)
    {
        if (w.touches.count(pair) != 0 || (touch.flags & PxPairFlag::eNOTIFY_TOUCH_LOST) == 0)
            continue;
        // A pair between sleeping bodies keeps its touch.
        const auto asleep = [](const PxRigidActor* actor)
        {
            return actor->getConcreteType() == PxConcreteType::eRIGID_STATIC ||
                   static_cast<const PxRigidDynamic*>(actor)->isSleeping();
        };
        if (asleep(pair.first->getActor()) && asleep(pair.second->getActor()))
        {
            w.touches[pair] = touch;
            continue;
        }
        if (touch.trigger)
        {
            w.triggerReports.push_back(TriggerReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST));
            continue;
        }
        SceneWorld::ContactReport report = SceneWorld::MakeReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST);
        w.contactReports.push_back(std::move(report));
    }
    w.lastTouches.swap(w.touches);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        m_StepDone.store(true, std::memory_order_release);
    }
    w.done.notify_all();
}

bool PxScene::checkResults(bool block)
{
    if (!m_Simulating)
        return false;
    if (block)
    {
        std::unique_lock<std::mutex> lock(m_World->mutex);
        m_World->done.wait(lock, [this] { return m_StepDone.load(std::memory_order_acquire); });
    }
    return m_StepDone.load(std::memory_order_acquire);
}

bool PxScene::fetchResults(bool block)
{
    if (!checkResults(block))
        return false;
    m_Simulating = false;
    SceneWorld& w = *m_World;
    std::vector<SceneWorld::ContactReport> contacts;
    contacts.swap(w.contactReports);
    std::vector<PxTriggerPair> triggers;
    triggers.swap(w.triggerReports);
    std::vector<PxConstraintInfo> broken;
    broken.swap(w.brokenJoints);
    if (m_Callback == nullptr)
        return true;
    if (!broken.empty())
        m_Callback->onConstraintBreak(broken.data(), uint32_t(broken.size()));
    if (!triggers.empty())
        m_Callback->onTrigger(triggers.data(), uint32_t(triggers.size()));
    for (SceneWorld::ContactReport& report : contacts)
    {
        report.pair.points = report.points.data();
        report.pair.contactCount = uint32_t(report.points.size());
        m_Callback->onContact(report.header, &report.pair, 1);
    }
    return true;
}

namespace
{
// One hit per shape: the nearest.
template<class Hit>
void KeepNearestPerShape(std::vector<Hit>& hits, const Hit& hit)
{
    for (Hit& kept : hits)
        if (kept.shape == hit.shape)
        {
            if (hit.fraction < kept.fraction)
                kept = hit;
            return;
        }
    hits.push_back(hit);
}

// Hands the hits to the callback until it ends the query; how many it took.
template<class Hit>
uint32_t Deliver(const std::vector<Hit>& hits, PxHitCallback<Hit>& callback)
{
    uint32_t taken = 0;
    for (const Hit& hit : hits)
    {
        ++taken;
        if (!callback.processTouch(hit))
            break;
    }
    return taken;
}

// The ray o + t d, t in (0, 1], against the box of the half extents about the origin: the entry
// and its face's normal. A ray that starts inside does not hit.
bool RayHitsBox(const PxVec3& o, const PxVec3& d, const PxVec3& half, double& t, PxVec3& normal)
{
    double enter = -1e300, leave = 1e300;
    int axis = -1;
    for (int i = 0; i < 3; ++i)
    {
        const double origin = o[i], direction = d[i], h = half[i];
        if (std::fabs(direction) < 1e-12)
        {
            if (std::fabs(origin) > h)
                return false;
            continue;
        }
        double a = (-h - origin) / direction, b = (h - origin) / direction;
        if (a > b)
            std::swap(a, b);
        if (a > enter)
        {
            enter = a;
            axis = i;
        }
        leave = std::min(leave, b);
    }
    if (axis < 0 || enter > leave || !(enter > 0.0) || enter > 1.0)
        return false;
    t = enter;
    normal = PxVec3(0, 0, 0);
    normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    return true;
}

// The ray against the sphere of the radius about centre; a ray that starts inside does not hit.
bool RayHitsSphere(const PxVec3& o, const PxVec3& d, const PxVec3& centre, float radius, double& t, PxVec3& normal)
{
    const double ox = o.x - centre.x, oy = o.y - centre.y, oz = o.z - centre.z;
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double b = ox * d.x + oy * d.y + oz * d.z;
    const double c = ox * ox + oy * oy + oz * oz - double(radius) * radius;
    const double discriminant = b * b - a * c;
    if (c <= 0.0 || !(a > 0.0) || discriminant < 0.0)
        return false;
    t = (-b - std::sqrt(discriminant)) / a;
    if (!(t > 0.0) || t > 1.0)
        return false;
    normal = PxVec3(float(ox + t * d.x), float(oy + t * d.y), float(oz + t * d.z)) * (1.0f / radius);
    return true;
}

// The ray against the capsule about local x (the kit's capsules lie along x): the side or the
// nearer end's half sphere; a ray that starts inside does not hit.
bool RayHitsCapsule(const PxVec3& o, const PxVec3& d, float radius, float halfHeight, double& t, PxVec3& normal)
{
    const float along = std::max(-halfHeight, std::min(halfHeight, o.x));
    if ((o - PxVec3(along, 0, 0)).magnitudeSquared() <= radius * radius)
        return false;
    bool found = false;
    const double a = double(d.y) * d.y + double(d.z) * d.z, b = double(o.y) * d.y + double(o.z) * d.z;
    const double c = double(o.y) * o.y + double(o.z) * o.z - double(radius) * radius;
    if (a > 0.0 && b * b - a * c >= 0.0)
    {
        const double side = (-b - std::sqrt(b * b - a * c)) / a;
        const double x = o.x + side * d.x;
        if (side > 0.0 && side <= 1.0 && std::fabs(x) <= halfHeight)
        {
            t = side;
            normal = PxVec3(0.0f, float(o.y + side * d.y), float(o.z + side * d.z)) * (1.0f / radius);
            found = true;
        }
    }
    for (const float end : {-halfHeight, halfHeight})
    {
        double cap = 0.0;
        PxVec3 capNormal;
        if (RayHitsSphere(o, d, PxVec3(end, 0, 0), radius, cap, capNormal) && (!found || cap < t) &&
            (end > 0 ? o.x + cap * d.x >= end : o.x + cap * d.x <= end))
        {
            t = cap;
            normal = capNormal;
            found = true;
        }
    }
    return found;
}

// Bullet casts rays at convex shapes by an iteration that stops up to about a centimetre short of
// the surface, so a ray onto a small box ended millimetres above its face. Boxes, spheres and
// capsules are hit exactly instead (false: the exact ray misses, or starts inside); the other shapes
// keep Bullet's hit.
bool ExactPrimitiveHit(const PxShape& shape, const btVector3& from, const btVector3& span, btScalar& fraction,
                       btVector3& normal)
{
    const PxGeometry& g = shape.getGeometry();
    if (g.type != PxGeometryType::eBOX && g.type != PxGeometryType::eSPHERE && g.type != PxGeometryType::eCAPSULE)
        return true;
    const PxTransform pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    const PxVec3 o = pose.q.rotateInv(ToPx(from) - pose.p), d = pose.q.rotateInv(ToPx(span));
    double t = 0.0;
    PxVec3 local;
    const bool hit = g.type == PxGeometryType::eBOX      ? RayHitsBox(o, d, g.halfExtents, t, local)
                     : g.type == PxGeometryType::eSPHERE ? RayHitsSphere(o, d, PxVec3(0, 0, 0), g.radius, t, local)
                                                         : RayHitsCapsule(o, d, g.radius, g.halfHeight, t, local);
    if (!hit)
        return false;
    fraction = btScalar(t);
    normal = ToBt(pose.q.rotate(local));
    return true;
}

// Bullet's hits along one ray, each mapped to its shape and passed through the query's filter.
struct FilteredRay : btCollisionWorld::RayResultCallback
{
    FilteredRay(const SceneWorld& world, PxQueryFilterCallback* filter, bool all, uint16_t hitFlags,
                const PxVec3& origin, const PxVec3& span)
        : m_World(world), m_Filter(filter), m_All(all), m_From(ToBt(origin)), m_Span(ToBt(span))
    {
        if ((hitFlags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
            m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
        PxShape* shape = m_World.ShapeOf(result.m_collisionObject, part, index);
        // A ray that starts inside a shape does not hit it.
        if (shape == nullptr || shape->getActor() == nullptr || !(result.m_hitFraction > 0.0f) ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        btScalar fraction = result.m_hitFraction;
        if (!ExactPrimitiveHit(*shape, m_From, m_Span, fraction, normal))
            return m_closestHitFraction;
        const bool mesh = part >= 0 && shape->getGeometry().type == PxGeometryType::eTRIANGLEMESH;
        Hit hit{shape, float(fraction), normal.normalized(), mesh ? uint32_t(index) : 0xFFFFFFFFu};
        m_collisionObject = result.m_collisionObject;
        if (m_All)
        {
            KeepNearestPerShape(hits, hit);
            return m_closestHitFraction;
        }
        // Bullet's own fraction was nearer than the kept hit; the exact one may not be.
        if (fraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = fraction;
        hits.assign(1, hit);
        return fraction;
    }
    struct Hit
    {
        PxShape* shape;
        float fraction;
        btVector3 normal;
        uint32_t faceIndex;
    };
    std::vector<Hit> hits;

private:
    const SceneWorld& m_World;
    PxQueryFilterCallback* m_Filter;
    bool m_All;
    btVector3 m_From, m_Span;
};

} // namespace

namespace
{
PxRaycastHit ToHit(const FilteredRay::Hit& found, const PxVec3& origin, const PxVec3& unitDirection, float length)
{
    PxRaycastHit hit;
    hit.shape = found.shape;
    hit.actor = found.shape->getActor();
    hit.distance = found.fraction * length;
    hit.position = origin + unitDirection * hit.distance;
    hit.normal = ToPx(found.normal);
    PxVec3 p[3];
    if (found.faceIndex != 0xFFFFFFFFu &&
        MeshAccess::TriangleAt(found.shape->getGeometry(), hit.actor->getGlobalPose() * found.shape->getLocalPose(),
                               found.faceIndex, p))
    {
        // Barycentric coordinates of the hit point in the triangle's plane.
        const PxVec3 e1 = p[1] - p[0], e2 = p[2] - p[0], d = hit.position - p[0];
        const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
        const float denominator = d11 * d22 - d12 * d12;
        if (denominator > 0.0f)
        {
            hit.faceIndex = found.faceIndex;
            hit.u = (d22 * d1 - d12 * d2) / denominator;
            hit.v = (d11 * d2 - d12 * d1) / denominator;
        }
    }
    return hit;
}
} // namespace

uint32_t PxScene::raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                             std::vector<PxRaycastHit>& hits, PxQueryFilterCallback* filter, uint16_t hitFlags) const
{
    hits.clear();
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f))
        return 0;
    const float length = std::min(distance, 1e18f);
    FilteredRay ray(*m_World, filter, true, hitFlags, origin, unitDirection * length);
    m_World->CastRay(origin, unitDirection * length, ray);
    std::sort(ray.hits.begin(), ray.hits.end(),
              [](const FilteredRay::Hit& a, const FilteredRay::Hit& b) { return a.fraction < b.fraction; });
    for (const FilteredRay::Hit& found : ray.hits)
        hits.push_back(ToHit(found, origin, unitDirection, length));
    return uint32_t(hits.size());
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                      PxQueryFilterCallback* filter, uint16_t hitFlags) const
{
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f))
        return false;
    const float length = std::min(distance, 1e18f);
    FilteredRay ray(*m_World, filter, false, hitFlags, origin, unitDirection * length);
    m_World->CastRay(origin, unitDirection * length, ray);
    if (ray.hits.empty())
        return false;
    hit = ToHit(ray.hits[0], origin, unitDirection, length);
    return true;
}
namespace
{
// The shapes a query shape overlaps, each once, in the order Bullet meets them.
struct OverlapCollector : btCollisionWorld::ContactResultCallback
{
    OverlapCollector(const SceneWorld& world, const btCollisionObject& query, PxQueryFilterCallback* filter)
        : m_World(world), m_Query(query), m_Filter(filter)
    {
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                             const btCollisionObjectWrapper* wrapper1, int, int) override
    {
        if (point.getDistance() > 0.0f)
            return 0;
        const btCollisionObjectWrapper* other = wrapper0->getCollisionObject() == &m_Query ? wrapper1 : wrapper0;
        PxShape* shape = m_World.ShapeOf(other->getCollisionObject(), other->m_index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            std::find(shapes.begin(), shapes.end(), shape) != shapes.end())
            return 0;
        if (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor()))
            return 0;
        shapes.push_back(shape);
        return 0;
    }
    std::vector<PxShape*> shapes;

private:
    const SceneWorld& m_World;
    const btCollisionObject& m_Query;
    PxQueryFilterCallback* m_Filter;
};

// The nearest point of each counted shape met along a convex sweep.
struct SweepCollector : btCollisionWorld::ConvexResultCallback
{
    SweepCollector(const SceneWorld& world, const std::vector<PxShape*>& skipped, PxQueryFilterCallback* filter)
        : m_World(world), m_Skipped(skipped), m_Filter(filter)
    {
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PxShape* shape = m_World.ShapeOf(result.m_hitCollisionObject, index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            std::find(m_Skipped.begin(), m_Skipped.end(), shape) != m_Skipped.end() ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        KeepNearestPerShape(
            hits, Hit{shape, float(result.m_hitFraction), ToPx(result.m_hitPointLocal), ToPx(normal.normalized())});
        return m_closestHitFraction;
    }
    struct Hit
    {
        PxShape* shape;
        float fraction;
        PxVec3 position;
        PxVec3 normal;
    };
    std::vector<Hit> hits;

private:
    const SceneWorld& m_World;
    const std::vector<PxShape*>& m_Skipped;
    PxQueryFilterCallback* m_Filter;
};

bool IsQueryGeometry(const PxGeometry& geometry, const PxTransform& pose)
{
    return geometry.type != PxGeometryType::ePLANE && geometry.type != PxGeometryType::eHEIGHTFIELD &&
           geometry.isValid() && pose.isFinite();
}

// The counted shapes that the geometry at pose overlaps.
std::vector<PxShape*> OverlappedShapes(SceneWorld& world, btCollisionShape& shape, const PxTransform& pose,
                                       PxQueryFilterCallback* filter)
{
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(ToBt(pose));
    OverlapCollector collector(world, query, filter);
    world.world.contactTest(&query, collector);
    return collector.shapes;
}
} // namespace

uint32_t PxScene::raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                             PxHitCallback<PxRaycastHit>& callback, PxQueryFilterCallback* filter,
                             uint16_t hitFlags) const
{
    std::vector<PxRaycastHit> hits;
    raycastAll(origin, unitDirection, distance, hits, filter, hitFlags);
    return Deliver(hits, callback);
}

uint32_t PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& callback,
                          PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose))
        return 0;
    const std::unique_lock<std::mutex> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    const std::vector<PxShape*> shapes = OverlappedShapes(*m_World, *shape, pose, filter);
    delete shape;
    // In the scene's actor order, so that the result does not hang on Bullet's pair order.
    uint32_t taken = 0;
    for (PxRigidActor* actor : m_World->actors)
        for (PxShape* candidate : actor->m_Shapes)
            if (std::find(shapes.begin(), shapes.end(), candidate) != shapes.end())
            {
                PxOverlapHit hit;
                hit.actor = actor;
                hit.shape = candidate;
                ++taken;
                if (!callback.processTouch(hit))
                    return taken;
            }
    return taken;
}

namespace
{
// The deepest contact of the query object with a counted shape, as a push for the query.
struct PenetrationCollector : btCollisionWorld::ContactResultCallback
{
    PenetrationCollector(const SceneWorld& world, const btCollisionObject& query, PxQueryFilterCallback* filter)
        : m_World(world), m_Query(query), m_Filter(filter)
    {
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                             const btCollisionObjectWrapper* wrapper1, int, int) override
    {
        if (!(point.getDistance() < -depth))
            return 0;
        const bool queryFirst = wrapper0->getCollisionObject() == &m_Query;
        const btCollisionObjectWrapper* other = queryFirst ? wrapper1 : wrapper0;
        PxShape* shape = m_World.ShapeOf(other->getCollisionObject(), other->m_index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return 0;
        depth = -float(point.getDistance());
        push = ToPx(queryFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
        return 0;
    }
    float depth = 0.0f;
    PxVec3 push;

private:
    const SceneWorld& m_World;
    const btCollisionObject& m_Query;
    PxQueryFilterCallback* m_Filter;
};
} // namespace

bool PxScene::computePenetration(const PxGeometry& geometry, const PxTransform& pose, PxVec3& direction, float& depth,
                                 PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose))
        return false;
    const std::unique_lock<std::mutex> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    btCollisionObject query;
    query.setCollisionShape(shape);
    query.setWorldTransform(ToBt(pose));
    PenetrationCollector collector(*m_World, query, filter);
    m_World->world.contactTest(&query, collector);
    delete shape;
    if (!(collector.depth > 0.0f) || !(collector.push.magnitudeSquared() > 0.0f))
        return false;
    direction = collector.push * (1.0f / collector.push.magnitude());
    depth = collector.depth;
    return true;
}

uint32_t PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                        float distance, PxHitCallback<PxSweepHit>& callback, PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose) || !unitDirection.isFinite() || !(distance >= 0.0f))
        return 0;
    const std::unique_lock<std::mutex> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    // Shapes met at the start first, at distance 0; the sweep then finds the others.
    const std::vector<PxShape*> atStart = OverlappedShapes(*m_World, *shape, pose, filter);
    std::vector<PxSweepHit> hits;
    for (PxShape* met : atStart)
    {
        PxSweepHit hit;
        hit.actor = met->getActor();
        hit.shape = met;
        hit.normal = -unitDirection;
        hits.push_back(hit);
    }
    const float length = std::min(distance, 1e18f);
    if (length > 0.0f)
    {
        SweepCollector collector(*m_World, atStart, filter);
        PxTransform end = pose;
        end.p = pose.p + unitDirection * length;
        m_World->world.convexSweepTest(static_cast<btConvexShape*>(shape), ToBt(pose), ToBt(end), collector, 0.0f);
        std::sort(collector.hits.begin(), collector.hits.end(),
                  [](const SweepCollector::Hit& a, const SweepCollector::Hit& b) { return a.fraction < b.fraction; });
        for (const SweepCollector::Hit& found : collector.hits)
        {
            PxSweepHit hit;
            hit.actor = found.shape->getActor();
            hit.shape = found.shape;
            hit.position = found.position;
            hit.normal = found.normal;
            hit.distance = found.fraction * length;
            hits.push_back(hit);
        }
    }
    delete shape;
    return Deliver(hits, callback);
}

namespace
{
// The nearest counted shape a swept sphere meets; a sphere that starts inside counts at once.
struct FilteredSweep : btCollisionWorld::ConvexResultCallback
{
    FilteredSweep(const SceneWorld& world, PxQueryFilterCallback* filter) : m_World(world), m_Filter(filter) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PxShape* shape = m_World.ShapeOf(result.m_hitCollisionObject, index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())) ||
            !(result.m_hitFraction <= m_closestHitFraction))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        m_closestHitFraction = result.m_hitFraction;
        this->shape = shape;
        this->normal = normal.fuzzyZero() ? btVector3(0, 1, 0) : normal.normalized();
        point = result.m_hitPointLocal;
        return result.m_hitFraction;
    }
    PxShape* shape = nullptr;
    btVector3 normal;
    btVector3 point;

private:
    const SceneWorld& m_World;
    PxQueryFilterCallback* m_Filter;
};
} // namespace

bool PxScene::sweepSphere(const PxVec3& origin, float radius, const PxVec3& unitDirection, float distance,
                          PxRaycastHit& hit, PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f) || !(radius > 0.0f) ||
        !std::isfinite(radius))
        return false;
    const float length = std::min(distance, 1e18f);
    FilteredSweep sweep(*m_World, filter);
    m_World->SweepSphere(radius, origin, origin + unitDirection * length, sweep);
    if (sweep.shape == nullptr)
        return false;
    hit.shape = sweep.shape;
    hit.actor = sweep.shape->getActor();
    hit.distance = sweep.m_closestHitFraction * length;
    hit.position = ToPx(sweep.point);
    hit.normal = ToPx(sweep.normal);
    return true;
}

namespace
{
// Keeps, for each shape met, the nearest of the hits the body's shapes make of it.
class NearestPerShape : public PxHitCallback<PxSweepHit>
{
public:
    bool processTouch(const PxSweepHit& hit) override
    {
        for (PxSweepHit& kept : hits)
            if (kept.shape == hit.shape)
            {
                if (hit.distance < kept.distance)
                    kept = hit;
                return true;
            }
        hits.push_back(hit);
        return true;
    }
    std::vector<PxSweepHit> hits;
};
} // namespace

namespace PxRigidBodyExt
{
uint32_t linearSweepMultiple(const PxRigidActor& body, const PxScene& scene, const PxVec3& unitDirection,
                             float distance, PxSweepHit* touches, uint32_t touchCount, PxQueryFilterCallback* filter)
{
    if (touches == nullptr || touchCount == 0)
        return 0;
    const PxTransform bodyPose = body.getGlobalPose();
    NearestPerShape nearest;
    const uint32_t shapeCount = body.getNbShapes();
    for (uint32_t index = 0; index < shapeCount; ++index)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, index);
        if (shape != nullptr && shape->getGeometry().type != PxGeometryType::ePLANE)
            scene.sweep(shape->getGeometry(), bodyPose * shape->getLocalPose(), unitDirection, distance, nearest,
                        filter);
    }
    std::stable_sort(nearest.hits.begin(), nearest.hits.end(),
                     [](const PxSweepHit& a, const PxSweepHit& b) { return a.distance < b.distance; });
    const uint32_t count = std::min(touchCount, uint32_t(nearest.hits.size()));
    std::copy(nearest.hits.begin(), nearest.hits.begin() + count, touches);
    return count;
}
} // namespace PxRigidBodyExt
} // namespace physx
