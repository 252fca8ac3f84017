/*
 * Each test gets fresh kit objects from SetUp, and TearDown releases the scene, SDK and foundation
 * in the reverse of their creation. Ground and Box put bodies into the scene, and Step advances
 * it, running submitted tasks on the calling thread so that a step has finished before its results
 * are fetched. TestShader chooses which pairs are solved and reported; the reports gather in
 * Events and the kit's errors in Errors. Neither recorder is emptied between steps, so a test that
 * checks a single step must clear it beforehand.
 */
#pragma once
// The physics kit tests' fixture: a foundation, SDK and scene with an inline dispatcher, the filter
// shader and the event recorder its tests share.
// The physics kit against closed forms: free fall, resting and sleeping, friction and restitution
// with their combine modes and the bounce threshold, kinematic targets, locked inertia axes,
// raycasts, triggers, contact reports, the filter shader with re-filtering, and refused settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace pxtests
{
using namespace physx;

struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to 16: 20 becomes 35 & ~15 = 32, and 32 stays 32.
        return aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { free(ptr); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode code, const char* message, const char*, int) override
    {
        // Code and message are pushed together, so the same index in both vectors describes one
        // error.
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<PxErrorCode> codes;
    std::vector<std::string> messages;
};

// Runs each task at once on the submitting thread.
struct InlineDispatcher : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        ++submitted;
        task.run();
        // Released only after run, since in PhysX's task scheme the release is what lets a
        // continuation go ahead.
        task.release();
    }
    // Zero tells the SDK there are no worker threads, which matches tasks running inside
    // submitTask.
    uint32_t getWorkerCount() const override { return 0; }
    int submitted = 0;
};

struct Completion : PxLightCpuTask
{
    void run() override { finished = true; }
    const char* getName() const override { return "Completion"; }
    bool finished = false;
};

// Word0 bit 31 marks a shape that collides with nothing; every other pair solves and reports.
inline PxFilterFlags TestShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
                                PxFilterData d1, PxPairFlags& flags, const void*, uint32_t)
{
    // The words are ORed, so the bit on either shape is enough: 0x80000001 with 0x2 gives
    // 0x80000003, and the pair is suppressed with its pair flags left untouched.
    if ((d0.word0 | d1.word0) & 0x80000000u)
        return PxFilterFlag::eSUPPRESS;
    // A trigger on either side leaves out eSOLVE_CONTACT, so the pair reports touches found and
    // lost without pushing the bodies apart.
    if ((a0 | a1) & PxFilterObjectFlag_eTRIGGER)
        flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
                PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

struct Events : PxSimulationEventCallback
{
    struct Contact
    {
        PxShape* shapes[2];
        uint16_t events, flags, headerFlags;
        std::vector<PxContactPairPoint> points;
    };
    void onTrigger(PxTriggerPair* pairs, uint32_t count) override
    {
        triggers.insert(triggers.end(), pairs, pairs + count);
    }
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Contact c{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags, {}};
            // The vector is sized before extraction because extractContacts writes into storage it
            // is handed; a pair with no points passes a size of zero.
            c.points.resize(pairs[i].contactCount);
            pairs[i].extractContacts(c.points.data(), uint32_t(c.points.size()));
            contacts.push_back(std::move(c));
        }
    }
    void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) override
    {
        broken.insert(broken.end(), constraints, constraints + count);
    }
    std::vector<PxTriggerPair> triggers;
    std::vector<Contact> contacts;
    std::vector<PxConstraintInfo> broken;
};

// Seconds per step, so Step(50) simulates one second.
constexpr float kDt = 0.02f;

// A positive magnitude for use in formulas; SetUp negates it to point gravity down the y axis.
constexpr float kG = 9.81f;

class PhysicsKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here leaves the later pointers null, which TearDown checks for.
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc;
        desc.gravity = PxVec3(0, -kG, 0);
        desc.filterShader = TestShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        // The scene only takes its actors out; the actors (and the shapes they own) are the caller's
        // to release.
        if (scene != nullptr)
        {
            // Covers actors still in the scene at the end; one that a test takes out of the scene
            // is not listed here and stays the test's to release.
            const uint16_t all = PxActorTypeFlag::eRIGID_STATIC | PxActorTypeFlag::eRIGID_DYNAMIC;
            std::vector<PxRigidActor*> actors(scene->getNbActors(all));
            scene->getActors(all, actors.data(), uint32_t(actors.size()));
            for (PxRigidActor* actor : actors)
                actor->release();
            scene->release();
            scene = nullptr;
        }
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
    }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            // A new task for each step, so finished starts false and the check below can't pass on
            // an earlier step's result.
            Completion completion;
            completion.setContinuation(*scene->getTaskManager(), nullptr);
            ASSERT_TRUE(scene->simulate(kDt, &completion));
            // Drops the reference that setContinuation gave this function; the task can run only
            // when its last reference is gone, so without this line finished would stay false.
            completion.removeReference();
            ASSERT_TRUE(completion.finished);
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }

    // The box is 0.5 high each way about y = -0.5, so its top face lies at y = 0 and a default Box
    // at rest on it has its centre at y = 0.5. A null material means the fixture's own.
    PxRigidStatic* Ground(PxMaterial* groundMaterial = nullptr)
    {
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        PxShape* shape =
            physics->createShape(PxGeometry::box(PxVec3(20, 0.5f, 20)), groundMaterial ? *groundMaterial : *material);
        ground->attachShape(*shape);
        scene->addActor(*ground);
        return ground;
    }

    PxRigidDynamic* Box(const PxVec3& position, float half = 0.5f, PxMaterial* boxMaterial = nullptr,
                        const PxQuat& rotation = PxQuat())
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(position, rotation));
        PxShape* shape =
            physics->createShape(PxGeometry::box(PxVec3(half, half, half)), boxMaterial ? *boxMaterial : *material);
        body->attachShape(*shape);
        // Comes after attachShape because the inertia is worked out from the attached shapes. With
        // a mass of 1, the default cube of side 1 gets 1/6 about each axis, and an impulse equals
        // the velocity change it causes.
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        scene->addActor(*body);
        return body;
    }

    PxShape* FirstShape(PxRigidActor* actor)
    {
        // Stays null when the actor has no shape to return.
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }

    // The step reported one lost touch with the ground, its body's side marked removed.
    void ExpectOneLostTouchOfARemovedBody(const PxShape* groundShape)
    {
        // Stops before contacts[0] is read when nothing was reported. Contacts from earlier steps
        // count too, as TestShader asks for persisting touches, so clear events.contacts before
        // the step being checked.
        ASSERT_EQ(events.contacts.size(), 1u);
        EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_LOST);
        // The order of the two shapes in a pair isn't assumed: if the ground is shapes[1], the
        // body is side 0 and both the shape and actor flags must name side 0.
        const bool bodyFirst = events.contacts[0].shapes[0] != groundShape;
        EXPECT_EQ(events.contacts[0].flags,
                  bodyFirst ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1);
        EXPECT_EQ(events.contacts[0].headerFlags,
                  bodyFirst ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
    }

    // The foundation and scene are given these four objects and don't own them. As fixture members
    // they are destroyed only after TearDown has released everything that uses them.
    Allocator allocator;
    Errors errors;
    InlineDispatcher dispatcher;
    Events events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
};
} // namespace pxtests
