#pragma once
// What the scene's files share: the conversions and pair helpers, and the Bullet world behind a scene.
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
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include <btBulletDynamicsCommon.h>

#include "Kits/PhysX/PxMeshInternal.h"
#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
// Written as one 16-byte store: Bullet reads its vectors 16 bytes at a time, and one written as
// three floats and its pad made each such read wait until the four small stores had landed.
inline btVector3 ToBt(const PxVec3& v)
{
    typedef float Lanes __attribute__((vector_size(16)));
    static_assert(sizeof(btVector3) == sizeof(Lanes), "btVector3 is four floats");
    const Lanes lanes = {v.x, v.y, v.z, 0.0f};
    btVector3 result;
    std::memcpy(static_cast<void*>(&result), &lanes, sizeof lanes);
    return result;
}
inline PxVec3 ToPx(const btVector3& v)
{
    return PxVec3(float(v.x()), float(v.y()), float(v.z()));
}
inline btTransform ToBt(const PxTransform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBt(t.p));
}
inline PxTransform ToPx(const btTransform& t)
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

inline float Combine(PxCombineMode::Enum a, PxCombineMode::Enum b, float x, float y)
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
inline void PointVelocity(const btCollisionObject* object, const btVector3& point, btScalar dt, btVector3& velocity,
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

inline PxFilterObjectAttributes Attributes(const PxShape& shape)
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

inline bool IsKinematic(const PxRigidActor* actor)
{
    return actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

inline bool IsStaticOrKinematic(const PxRigidActor* actor)
{
    return actor->getConcreteType() == PxConcreteType::eRIGID_STATIC || IsKinematic(actor);
}

inline PxTriggerPair TriggerReport(const ShapePair& pair, uint16_t status)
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

// The scene queries' lock, held for one query (a ray test takes a fraction of a microsecond):
// taken by one atomic exchange and given back by a release store, where a mutex's give-back was
// a second full barrier on every query. A waiter spins a little on reads, then yields its turn.
class QueryLock
{
public:
    void lock()
    {
        int spins = 0;
        while (m_Held.exchange(true, std::memory_order_acquire))
            while (m_Held.load(std::memory_order_relaxed))
                if (++spins > 64)
                    std::this_thread::yield();
    }
    void unlock() { m_Held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Held{false};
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
        // Every constraint out of the world at once, as the joints' constraints go after each
        // step: the world's own removal searches its whole list for each one.
        void RemoveAllConstraints()
        {
            for (int i = 0; i < m_constraints.size(); ++i)
            {
                btTypedConstraint* constraint = m_constraints[i];
                constraint->getRigidBodyA().removeConstraintRef(constraint);
                constraint->getRigidBodyB().removeConstraintRef(constraint);
            }
            m_constraints.resize(0);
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
    std::unique_lock<QueryLock> PrepareQuery()
    {
        std::unique_lock<QueryLock> lock(queryLock);
        PlaceBodiesForQuery();
        return lock;
    }

    // The ray from origin over span.
    void CastRay(const PxVec3& origin, const PxVec3& span, btCollisionWorld::RayResultCallback& ray)
    {
        const std::unique_lock<QueryLock> lock = PrepareQuery();
        world.rayTest(ToBt(origin), ToBt(origin + span), ray);
    }

    void SweepSphere(float radius, const PxVec3& from, const PxVec3& to, btCollisionWorld::ConvexResultCallback& sweep)
    {
        const std::unique_lock<QueryLock> lock = PrepareQuery();
        btSphereShape sphere(radius);
        world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(from)),
                              btTransform(btQuaternion::getIdentity(), ToBt(to)), sweep);
    }

    // Bodies are put where their actors stand only when one may have moved since the last query
    // (a teleport, a rebuild, a step): a query walks no actors of its own.
    void PlaceBodiesForQuery()
    {
        BuildChanged();
        if (!queryPosesStale)
            return;
        queryPosesStale = false;
        for (PxRigidActor* actor : actors)
            if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
            {
                auto& d = static_cast<PxRigidDynamic&>(*actor);
                static_cast<btRigidBody*>(d.m_Object)->setWorldTransform(ToBt(d.m_Pose * d.m_CMassLocalPose));
            }
        world.updateAabbs();
    }

    QueryLock queryLock;
    bool queryPosesStale = true;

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
        queryPosesStale = true;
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
        ++scene.m_Physics.m_JointEdits; // a joint may join it now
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
        // A kept constraint must not outlive its body.
        if (std::any_of(builtJoints.begin(), builtJoints.end(),
                        [body](const std::unique_ptr<BuiltJoint>& built)
                        { return built->bodies[0] == body || built->bodies[1] == body; }))
            DropJoints();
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
            // Which sets the world inertia from the new pose and mass too.
            body->setCenterOfMassTransform(pose);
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

    // Joints: a constraint per joint of this scene's actors, set up for each step from the joints'
    // present settings. The constraints stay in the world from one step to the next while the same
    // joints join the same Bullet bodies (an actor's body may be made again between steps): each is
    // then made again where it stands, as new as one built afresh, and the world keeps its list.
    struct BuiltJoint
    {
        PxJoint* joint = nullptr;
        btTypedConstraint* constraint = nullptr; // null for a distance joint, which pushes its bodies
        btJointFeedback feedback;
        btRigidBody* bodies[2] = {nullptr, nullptr};
        btTransform frames[2];
        bool collide = false;
        // What each frame came from (a dynamic body's or the world's side): the local pose, and
        // the mass frame of the body.
        bool framesKnown[2] = {false, false};
        PxTransform locals[2], masses[2];
        // A six-axis joint's inputs to its last set-up; valid while settled.
        bool settled = false;
        struct D6Inputs
        {
            PxD6Motion::Enum motions[PxD6Axis::eCOUNT];
            PxJointLinearLimit linear;
            PxJointAngularLimitPair twist;
            PxJointLimitCone swing;
            PxD6JointDrive drives[PxD6Drive::eCOUNT];
            PxTransform drivePosition;
            PxVec3 driveLinear, driveAngular;
            btTransform frames[2];
            float dt;
        } inputs;
    };
    std::vector<std::unique_ptr<BuiltJoint>> builtJoints;
    // Whether the last set-up left nothing to do in the next while nothing is edited: every joint a
    // six-axis one with no limited axis, whose set-up reads nothing of where its bodies stand (see
    // KeepsD6Setup). With the count of edits and the step it saw, it lets a step skip the pass.
    bool jointsQuiet = false;
    uint64_t jointEditsSeen = 0;
    float jointsDt = 0.0f;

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
    // The joint frame of one side, as last step's when what it comes from is bitwise the same.
    static void PlaceFrame(BuiltJoint& built, int side, PxRigidActor* actor, const PxTransform& local)
    {
        const bool dynamic = actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC;
        if (actor != nullptr && !dynamic)
        {
            built.framesKnown[side] = false;
            built.frames[side] = FrameOf(actor, local);
            return;
        }
        const PxTransform mass = dynamic ? static_cast<PxRigidDynamic*>(actor)->m_CMassLocalPose : local;
        const auto same = [](const PxTransform& a, const PxTransform& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        if (built.framesKnown[side] && same(built.locals[side], local) && same(built.masses[side], mass))
            return;
        built.frames[side] = FrameOf(actor, local);
        built.locals[side] = local;
        built.masses[side] = mass;
        built.framesKnown[side] = true;
    }
    bool Joins(const PxJoint& joint) const
    {
        PxRigidActor* a0 = joint.m_Actors[0];
        PxRigidActor* a1 = joint.m_Actors[1];
        return (joint.m_Constraint.m_Flags & PxConstraintFlag::eBROKEN) == 0 && (a0 != nullptr || a1 != nullptr) &&
               InThisScene(a0) && InThisScene(a1);
    }

    // The kept constraints out of the world, while the bodies they name are still there.
    void DropJoints()
    {
        if (builtJoints.empty())
            return;
        world.RemoveAllConstraints();
        for (const std::unique_ptr<BuiltJoint>& built : builtJoints)
            delete built->constraint;
        builtJoints.clear();
        jointsQuiet = false;
    }

    // True when this step joins the same bodies by the same joints, in the same order, as the last.
    bool JointsKept()
    {
        size_t index = 0;
        for (PxJoint* joint : scene.m_Physics.m_Joints)
        {
            if (!Joins(*joint))
                continue;
            if (index == builtJoints.size())
                return false;
            const BuiltJoint& built = *builtJoints[index++];
            if (built.joint != joint || built.bodies[0] != &BodyOf(joint->m_Actors[0]) ||
                built.bodies[1] != &BodyOf(joint->m_Actors[1]) ||
                built.collide != ((joint->m_Constraint.m_Flags & PxConstraintFlag::eCOLLISION_ENABLED) != 0))
                return false;
        }
        return index == builtJoints.size();
    }

    // A constraint of type T, new or in the place of the one of the same joint last step.
    template<class T, class... Args>
    static T* Construct(btTypedConstraint* old, Args&&... args)
    {
        if (old == nullptr)
            return new T(std::forward<Args>(args)...);
        void* place = old;
        old->~btTypedConstraint();
        return new (place) T(std::forward<Args>(args)...);
    }

    void BuildJoints(float dt)
    {
        // Bullet's hinge turns about its frames' z axis, the kit's about their x axis, and Bullet's
        // angle is actor 0 against actor 1 where the kit's twist is actor 1 against actor 0.
        const btTransform xToZ(btQuaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
        // The pass below would find every joint kept and set up as it stands: nothing it reads
        // (the joint list, their actors' bodies, frames, flags and settings, the step) changed.
        const uint64_t edits = scene.m_Physics.m_JointEdits;
        if (jointsQuiet && edits == jointEditsSeen && std::memcmp(&dt, &jointsDt, sizeof dt) == 0)
            return;
        jointsQuiet = false;
        const bool kept = JointsKept();
        if (!kept)
            DropJoints();
        bool quiet = true;
        size_t index = 0;
        for (PxJoint* joint : scene.m_Physics.m_Joints)
        {
            if (!Joins(*joint))
                continue;
            quiet = quiet && joint->m_Type == PxJointConcreteType::eD6;
            PxRigidActor* a0 = joint->m_Actors[0];
            PxRigidActor* a1 = joint->m_Actors[1];
            btRigidBody& b0 = BodyOf(a0);
            btRigidBody& b1 = BodyOf(a1);
            if (!kept)
                builtJoints.push_back(std::make_unique<BuiltJoint>());
            BuiltJoint* built = builtJoints[index++].get();
            for (int side = 0; side < 2; ++side)
                PlaceFrame(*built, side, joint->m_Actors[side], joint->m_LocalPoses[side]);
            const btTransform f0 = built->frames[0];
            const btTransform f1 = built->frames[1];
            btTypedConstraint* old = built->constraint;
            built->joint = joint;
            built->bodies[0] = &b0;
            built->bodies[1] = &b1;
            built->collide = (joint->m_Constraint.m_Flags & PxConstraintFlag::eCOLLISION_ENABLED) != 0;
            if (joint->m_Type == PxJointConcreteType::eDISTANCE)
            {
                built->feedback.m_appliedForceBodyA = built->feedback.m_appliedForceBodyB = btVector3(0, 0, 0);
                built->feedback.m_appliedTorqueBodyA = built->feedback.m_appliedTorqueBodyB = btVector3(0, 0, 0);
                PushDistance(static_cast<const PxDistanceJoint&>(*joint), *built, dt);
                continue;
            }
            if (joint->m_Type == PxJointConcreteType::eREVOLUTE)
            {
                const auto& revolute = static_cast<const PxRevoluteJoint&>(*joint);
                auto* hinge = Construct<btHingeConstraint>(old, b0, b1, f0 * xToZ, f1 * xToZ, false);
                const bool limited = (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0;
                const bool landing = limited && PlayHingeLimit(*hinge, b0, b1, revolute.m_Limit, dt);
                if (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED && !landing)
                    hinge->enableAngularMotor(true, -revolute.m_DriveVelocity,
                                              std::min(revolute.m_DriveForceLimit * dt, 1e30f));
                built->constraint = hinge;
            }
            else if (joint->m_Type == PxJointConcreteType::eD6)
            {
                const auto& d6 = static_cast<const PxD6Joint&>(*joint);
                if (!KeepsD6Setup(*built, d6, f0, f1, dt, old))
                    built->constraint = MakeD6(d6, b0, b1, f0, f1, dt, old);
                quiet = quiet && Unlimited(d6);
            }
            else
                built->constraint = Construct<btFixedConstraint>(old, b0, b1, f0, f1);
            built->constraint->setJointFeedback(&built->feedback);
            built->constraint->enableFeedback(true);
            if (!kept)
                world.addConstraint(built->constraint, !built->collide);
        }
        jointsQuiet = quiet;
        jointEditsSeen = edits;
        jointsDt = dt;
    }

    // A hinge's limit in the manner of the six-axis one below: Bullet's limit (with no bounce of
    // its own, which would push the hinge off the limit it corrects) holds a hinge beyond it; one
    // meeting it within the step arrives at it, or is thrown back by the restitution when faster
    // than the bounce threshold, by the hinge's motor for this step; otherwise the hinge turns
    // freely. Bullet's hinge angle is the other sign of the kit's twist. True when the motor lands it.
    static bool PlayHingeLimit(btHingeConstraint& hinge, btRigidBody& b0, btRigidBody& b1,
                               const PxJointAngularLimitPair& limit, float dt)
    {
        const float low = -limit.upper, high = -limit.lower;
        const float at = float(hinge.getHingeAngle());
        if (!(at >= low && at <= high) || low >= high)
        {
            hinge.setLimit(low, high, 0.9f, 0.3f, 0.0f);
            return false;
        }
        const btVector3 axis = b0.getWorldTransform().getBasis() * hinge.getAFrame().getBasis().getColumn(2);
        const float rate = float((b0.getAngularVelocity() - b1.getAngularVelocity()).dot(axis));
        const float travel = std::fabs(rate) * dt;
        const float gap = rate > 0.0f ? high - at : at - low;
        if (rate == 0.0f || gap > travel + limit.contactDistance)
            return false;
        float target = -std::min(limit.restitution, 1.0f) * rate;
        if (!(limit.restitution > 0.0f && std::fabs(rate) > limit.bounceThreshold))
        {
            if (gap >= travel)
                return false; // within the contact distance, but not there in this step
            target = (rate > 0.0f ? gap : -gap) / dt;
        }
        // Against a body that does not move, the bounce turns the other about the hinge line at
        // once: a motor on the angle alone would leave its linear motion to carry it on.
        btRigidBody* moving = b1.isStaticOrKinematicObject() ? &b0 : b0.isStaticOrKinematicObject() ? &b1 : nullptr;
        if (moving != nullptr && target * rate < 0.0f)
        {
            const btVector3 pivot = b0.getWorldTransform() * hinge.getAFrame().getOrigin();
            const btVector3 turn = axis * btScalar((target - rate) * (moving == &b0 ? 1.0f : -1.0f));
            moving->setAngularVelocity(moving->getAngularVelocity() + turn);
            moving->setLinearVelocity(moving->getLinearVelocity() +
                                      turn.cross(moving->getCenterOfMassPosition() - pivot));
            return false;
        }
        hinge.enableAngularMotor(true, target, 1e30f);
        return true;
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
    // Bullet's six-axis constraint, set back in place to what its constructor makes of the frames
    // and the same bodies. Its offsets and angles are worked out again where they are read (by a
    // limit below, and by the solver first thing in its step).
    struct KeptD6 : btGeneric6DofSpring2Constraint
    {
        using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;
        void Reset(const btTransform& f0, const btTransform& f1)
        {
            m_frameInA = f0;
            m_frameInB = f1;
            m_linearLimits = btTranslationalLimitMotor2();
            for (btRotationalLimitMotor2& motor : m_angularLimits)
                motor = btRotationalLimitMotor2();
            m_rotateOrder = RO_XYZ;
            m_flags = 0;
        }
    };

    // True when a kept six-axis constraint would be set up again exactly as it stands: every input
    // to its set-up bitwise last step's, and no axis limited, so that nothing of where the bodies
    // stand enters it (the solver works its offsets and angles out afresh each step). Else the
    // inputs are noted for the set-up that follows.
    static bool Unlimited(const PxD6Joint& d6)
    {
        return std::all_of(std::begin(d6.m_Motions), std::end(d6.m_Motions),
                           [](PxD6Motion::Enum motion)
                           { return motion == PxD6Motion::eLOCKED || motion == PxD6Motion::eFREE; });
    }

    static bool KeepsD6Setup(BuiltJoint& built, const PxD6Joint& d6, const btTransform& f0, const btTransform& f1,
                             float dt, const btTypedConstraint* old)
    {
        BuiltJoint::D6Inputs& in = built.inputs;
        const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        if (old != nullptr && built.settled && Unlimited(d6) && same(in.motions, d6.m_Motions) &&
            same(in.linear, d6.m_LinearLimit) && same(in.twist, d6.m_TwistLimit) && same(in.swing, d6.m_SwingLimit) &&
            same(in.drives, d6.m_Drives) && same(in.drivePosition, d6.m_DrivePosition) &&
            same(in.driveLinear, d6.m_DriveLinearVelocity) && same(in.driveAngular, d6.m_DriveAngularVelocity) &&
            same(in.frames[0], f0) && same(in.frames[1], f1) && same(in.dt, dt))
            return true;
        std::memcpy(static_cast<void*>(&in.motions), d6.m_Motions, sizeof in.motions);
        std::memcpy(static_cast<void*>(&in.linear), &d6.m_LinearLimit, sizeof in.linear);
        std::memcpy(static_cast<void*>(&in.twist), &d6.m_TwistLimit, sizeof in.twist);
        std::memcpy(static_cast<void*>(&in.swing), &d6.m_SwingLimit, sizeof in.swing);
        std::memcpy(static_cast<void*>(&in.drives), d6.m_Drives, sizeof in.drives);
        std::memcpy(static_cast<void*>(&in.drivePosition), &d6.m_DrivePosition, sizeof in.drivePosition);
        std::memcpy(static_cast<void*>(&in.driveLinear), &d6.m_DriveLinearVelocity, sizeof in.driveLinear);
        std::memcpy(static_cast<void*>(&in.driveAngular), &d6.m_DriveAngularVelocity, sizeof in.driveAngular);
        std::memcpy(static_cast<void*>(&in.frames[0]), &f0, sizeof f0);
        std::memcpy(static_cast<void*>(&in.frames[1]), &f1, sizeof f1);
        in.dt = dt;
        built.settled = true;
        return false;
    }

    static btTypedConstraint* MakeD6(const PxD6Joint& d6, btRigidBody& b0, btRigidBody& b1, const btTransform& f0,
                                     const btTransform& f1, float dt, btTypedConstraint* old)
    {
        KeptD6* c = nullptr;
        if (old == nullptr)
            c = new KeptD6(b0, b1, f0, f1, RO_XYZ);
        else
        {
            c = static_cast<KeptD6*>(old);
            c->Reset(f0, f1);
        }
        // The frames' offsets and angles that a limit below reads, from the bodies where they are.
        if (std::any_of(std::begin(d6.m_Motions), std::end(d6.m_Motions),
                        [](PxD6Motion::Enum motion)
                        { return motion != PxD6Motion::eLOCKED && motion != PxD6Motion::eFREE; }))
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
        // The drive position's angles only for a spring that uses them.
        float targets[6] = {d6.m_DrivePosition.p.x, d6.m_DrivePosition.p.y, d6.m_DrivePosition.p.z, 0.0f, 0.0f, 0.0f};
        if (drives[3]->stiffness > 0.0f || drives[4]->stiffness > 0.0f || drives[5]->stiffness > 0.0f)
        {
            btScalar yaw, pitch, roll;
            btMatrix3x3(btQuaternion(d6.m_DrivePosition.q.x, d6.m_DrivePosition.q.y, d6.m_DrivePosition.q.z,
                                     d6.m_DrivePosition.q.w))
                .getEulerZYX(yaw, pitch, roll);
            targets[3] = -float(roll);
            targets[4] = -float(pitch);
            targets[5] = -float(yaw);
        }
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

    // After the step: projection, the forces the joints took, and the ones that broke (whose
    // constraints go with the next step's setup).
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
                ++scene.m_Physics.m_JointEdits;
                PxConstraintInfo info;
                info.constraint = &constraint;
                info.externalReference = &joint;
                info.type = joint.m_Type;
                brokenJoints.push_back(info);
            }
        }
    }
    std::mutex mutex;
    std::condition_variable done;
};
} // namespace physx
