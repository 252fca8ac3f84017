// The kit's scene: its actors, and the step that runs as a task on the scene's dispatcher.
#include <algorithm>
#include <cmath>
#include <new>

#include "Kits/PhysX/PxSceneInternal.h"

namespace physx
{
// Carries a scene through its steps. Between steps, edits to actors and shapes are noted in sets
// in the SceneWorld. simulate then pushes the bodies' state into the Bullet world and hands over
// one reused task, which calls RunStep to step the world and turn touches into reports, and
// fetchResults passes those reports to the callback. m_Simulating belongs to the caller's side and
// holds from simulate to fetchResults, while m_StepDone is set by the task once the step has
// ended. Touches are kept in two maps, this step's and the last one's, and comparing them gives
// the found, persisting and lost events.
class SimulationTask final : public PxLightCpuTask
{
public:
    explicit SimulationTask(PxScene& scene) : m_Scene(scene) {}
    void run() override { m_Scene.RunStep(); }
    const char* getName() const override { return "Simulation"; }

private:
    PxScene& m_Scene;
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
    // Placement new into the allocator's memory, so a scene must end through release, which runs
    // the destructor by hand and gives the block back; a plain delete would hand it to the wrong
    // heap.
    return new (memory) PxScene(*this, desc);
}

PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : m_Physics(physics), m_FilterShader(desc.filterShader), m_Callback(desc.simulationEventCallback),
      m_TaskManager(desc.cpuDispatcher), m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity),
      m_WakeCounterReset(desc.wakeCounterResetValue), m_Flags(desc.flags)
{
    // The shader's data is copied byte by byte, so the caller's block need not outlive this call.
    // A null pointer or a zero size leaves the copy empty.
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
    // Both loops walk a copy of the list, because removeActor takes the entry out of the list it
    // came from. Rigid actors are only detached here, not freed, and the world must still exist
    // while that happens, so it is deleted afterwards.
    for (PxRigidActor* actor : std::vector<PxRigidActor*>(m_World->actors))
        removeActor(*actor, false);
    for (PxCloth* cloth : std::vector<PxCloth*>(m_Cloths))
        removeActor(*cloth);
    delete m_World;
    delete m_SimulationTask;
}

void PxScene::release()
{
    // Waits for a step still running, which also delivers its reports to the callback; without a
    // step in progress it returns at once.
    fetchResults(true);
    // Fetched before the destructor runs, since m_Physics is a member and may not be read after
    // it.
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
    // Only marks the actor; the marked ones are dealt with by BuildChanged at the start of
    // simulate.
    m_World->rebuild.insert(&actor);
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic&>(actor).wakeUp();
    return true;
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    if (actor.m_Scene != this)
        return;
    // The shapes go while the actor is still in the scene, so each touch they had is reported as
    // lost with the removed flags before the actor's object leaves the world.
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
    // The pending marks are dropped too, or the next simulate would meet a pointer to an actor
    // that has left and may be freed.
    m_World->rebuild.erase(&actor);
    m_World->teleports.erase(&actor);
    auto& list = m_World->actors;
    list.erase(std::remove(list.begin(), list.end(), &actor), list.end());
    actor.m_Scene = nullptr;
}

uint32_t PxScene::getNbActors(uint16_t types) const
{
    // Cloths are counted here, but getActors lists rigid actors alone, so a count that includes
    // eCLOTH can exceed what getActors writes.
    uint32_t count = (types & PxActorTypeFlag::eCLOTH) != 0 ? uint32_t(m_Cloths.size()) : 0;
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
        // index counts the actors of the wanted types, written or not. With ten matches, start 2
        // and size 3, matches 0 and 1 are skipped, 2 to 4 are written and 3 is returned.
        if (index++ >= start && written < size)
            buffer[written++] = actor;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    // A gravity with a NaN or infinite component is ignored without an error, and the old one
    // stays.
    if (gravity.isFinite())
        m_Gravity = gravity;
}

void PxScene::setBounceThresholdVelocity(float velocity)
{
    // The finite test is needed beside the sign test because NaN < 0 is false and would get
    // through.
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
        // Kinematic bodies are sorted out before the last branch, so they count neither as dynamic
        // nor as active.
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
    // simulate pushes poses for dynamic actors only, so a moved static one is marked for
    // rebuilding instead. A dynamic one keeps its object and is pushed with the teleport flag.
    if (actor.getConcreteType() == PxConcreteType::eRIGID_STATIC)
        m_World->rebuild.insert(&actor);
    else
        m_World->teleports.insert(&actor);
    m_World->queryPosesStale = true;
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
                // Flags are added, not assigned: when both shapes of a waiting report leave one
                // after the other, it ends up naming both as removed.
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
    // Erasing the touch here keeps the next RunStep from reporting it lost a second time, and from
    // asking a shape that may be freed for its actor.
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
    // Decisions are keyed by shape address. One left behind could be applied to a new shape that
    // happens to be allocated at the same place.
    auto& decisions = m_World->decisions;
    for (auto it = decisions.begin(); it != decisions.end();)
        it = (it->first.first == &shape || it->first.second == &shape) ? decisions.erase(it) : std::next(it);
}

bool PxScene::simulate(float dt, PxBaseTask* completionTask, void*, uint32_t, bool)
{
    // Written as !(dt > 0) so that NaN is refused along with zero and negative steps; infinity is
    // caught by the finite test.
    if (m_Simulating || !(dt > 0.0f) || !std::isfinite(dt))
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                        "PxScene::simulate: the scene is simulating, or the time step is not positive");
        return false;
    }
    SceneWorld& w = *m_World;
    // Comes before the loop below, which reads the Bullet object of sleeping bodies and pushes
    // into the others.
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
            // One body asking for 4 + 1 iterations and another for 8 + 2 give 10 for the whole
            // world. Sleeping bodies are left out, and with none awake the count stays 1.
            if (!d->m_Sleeping)
                iterations = std::max(iterations, d->m_PositionIterations + d->m_VelocityIterations);
        }
    w.world.getSolverInfo().m_numIterations = int(iterations);
    w.world.getSolverInfo().m_restitutionVelocityThreshold = m_BounceThreshold;
    w.BuildJoints(dt);
    // The step length and both flags are set before the task is let go. The step may run on
    // another thread at once, and resetting m_StepDone after it had finished would make a blocking
    // fetchResults wait forever.
    m_StepDt = dt;
    m_Simulating = true;
    m_StepDone.store(false, std::memory_order_release);
    // Null when no completion task was given or when it is not a PxLightCpuTask; the step then has
    // no continuation.
    auto* continuation = dynamic_cast<PxLightCpuTask*>(completionTask);
    m_SimulationTask->setContinuation(m_TaskManager, continuation);
    m_SimulationTask->removeReference();
    return true;
}

void PxScene::RunStep()
{
    SceneWorld& w = *m_World;
    StepCloths(m_StepDt);
    // After the swap that ended the last step, this map still holds the touches of the step before
    // it.
    w.touches.clear();
    // Zero substeps makes Bullet advance once by exactly the given time. With a fixed substep it
    // would bank the remainder and interpolate poses between steps.
    w.world.stepSimulation(m_StepDt, 0, m_StepDt);
    w.ReadJoints();
    w.CollectContacts();
    for (PxRigidActor* actor : w.actors)
        if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
            w.PullDynamic(static_cast<PxRigidDynamic&>(*actor), m_StepDt);
    w.queryPosesStale = true;
    // Touches found, persisting and lost against the last step.
    for (auto& [pair, touch] : w.touches)
    {
        const bool before = w.lastTouches.count(pair) != 0;
        const PxPairFlags event = before ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        // A pair that did not ask for this event gets no report but stays in touches, so the next
        // step still knows that it was touching.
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
        // Without this flag the points stay empty and the callback sees a contact count of 0.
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
            // Static actors count as asleep, so a sleeping body resting on the ground keeps its
            // touch.
            return actor->getConcreteType() == PxConcreteType::eRIGID_STATIC ||
                   static_cast<const PxRigidDynamic*>(actor)->isSleeping();
        };
        if (asleep(pair.first->getActor()) && asleep(pair.second->getActor()))
        {
            // Carried into this step's map, which becomes lastTouches below, so a pair that
            // touches again on waking is reported as persisting, not as newly found. The insertion
            // does not disturb the loop, which walks the other map.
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
        // The flag is set under the mutex so that a waiter cannot test it, find it false and then
        // miss the notification just before it goes to sleep.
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
        // The condition is tested before sleeping, so a step already finished returns at once, and
        // again after every wake-up.
        m_World->done.wait(lock, [this] { return m_StepDone.load(std::memory_order_acquire); });
    }
    return m_StepDone.load(std::memory_order_acquire);
}

bool PxScene::fetchResults(bool block)
{
    if (!checkResults(block))
        return false;
    // Cleared before the callbacks run, so that they already find the scene out of its step;
    // addActor, for one, refuses while this is set.
    m_Simulating = false;
    SceneWorld& w = *m_World;
    std::vector<SceneWorld::ContactReport> contacts;
    // The reports are moved into locals, so a callback that removes an actor can add lost touches
    // to the scene's lists without upsetting the loops here. Those wait for the next fetchResults.
    contacts.swap(w.contactReports);
    std::vector<PxTriggerPair> triggers;
    triggers.swap(w.triggerReports);
    std::vector<PxConstraintInfo> broken;
    broken.swap(w.brokenJoints);
    // Tested after the swaps, so a scene without a callback drops its reports instead of piling
    // them up.
    if (m_Callback == nullptr)
        return true;
    if (!broken.empty())
        m_Callback->onConstraintBreak(broken.data(), uint32_t(broken.size()));
    if (!triggers.empty())
        m_Callback->onTrigger(triggers.data(), uint32_t(triggers.size()));
    for (SceneWorld::ContactReport& report : contacts)
    {
        // The pointer is filled in only now and leads into a local vector, so the callback must
        // copy any points it wants to keep. Each report goes out as a call of its own with one
        // pair.
        report.pair.points = report.points.data();
        report.pair.contactCount = uint32_t(report.points.size());
        m_Callback->onContact(report.header, &report.pair, 1);
    }
    return true;
}

} // namespace physx
