#pragma once
// Seeds of the particle system harness whose collision module is stored in its older layouts
// (plain-float factors, world data whose radius scale meant something else, sixteen-layer masks),
// read through the stored-layout form; and the small world of the 3D and the 2D physics that a
// playing system with the read collision module is stepped against.
#include <cstring>
#include <string>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace fuzz
{
// A layer mask as it was stored before masks had 32 layers.
struct StoredSixteenLayerMask
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// The collision module as layouts 1 and 2 stored it.
struct StoredOlderCollisionModule
{
    int version = 1;
    bool enabled = true;
    int type = kCollisionPlanes;
    int collisionMode = kCollisionMode3D;
    PPtr<Transform> plane0, plane1;
    float dampen = 0.0F, bounce = 1.0F, energyLossOnCollision = 0.0F;
    float minKillSpeed = 0.0F, maxKillSpeed = 10000.0F;
    float radiusScale = 1.0F;
    StoredSixteenLayerMask collidesWith;
    int quality = 0;
    float voxelSize = 0.5F;
    bool collisionMessages = true;
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(plane0, "plane0");
        transfer.Transfer(plane1, "plane1");
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Align();
    }
};

// A record of one field named as the system names its collision module, so that the module's
// layout and bytes stand as they stand inside the system's.
template<class Module>
struct StoredCollisionField
{
    Module& module;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(module, "CollisionModule");
    }
};

// The system's record and layout with its collision module in the older layout: the module's
// node replaced by the older one, and its bytes (found by their content, which the seeds make
// unique) by the older bytes. Empty when the module's bytes are not found once.
inline Bytes OlderCollisionSystemSeed(ParticleSystem& system, StoredOlderCollisionModule& older)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    system.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const Bytes whole = cacher.Bytes();
    StoredCollisionField<CollisionModule> current{system.GetCollisionModule()};
    StoredCollisionField<StoredOlderCollisionModule> replaced{older};
    const Bytes module = WriteRecord<false>(current);
    const Bytes olderBytes = WriteRecord<false>(replaced);
    size_t at = whole.size();
    for (size_t i = 0; i + module.size() <= whole.size(); ++i)
        if (memcmp(whole.data() + i, module.data(), module.size()) == 0)
        {
            if (at != whole.size())
                return Bytes();
            at = i;
        }
    if (at == whole.size())
        return Bytes();

    TypeTree systemTree, olderTree;
    GenerateTypeTree(system, systemTree, kNoTransferInstructionFlags);
    GenerateTypeTree(replaced, olderTree, kNoTransferInstructionFlags);
    int slot = 0;
    TypeTreeIterator child = systemTree.Root().Children();
    for (; child && strcmp(child.Name(), "CollisionModule") != 0; child = child.Next())
        ++slot;
    if (!child)
        return Bytes();
    TypeTree tree;
    tree.AppendChildrenRange(systemTree.Root(), 0, slot, true);
    tree.AppendChildren(olderTree.Root());
    tree.AppendChildrenRange(systemTree.Root(), slot + 1, 0x7FFFFFFF, false);

    Bytes seed{0, kRecordSafeStoredLayout};
    Append(seed, StoredLayout(tree));
    seed.insert(seed.end(), whole.begin(), whole.begin() + std::ptrdiff_t(at));
    Append(seed, olderBytes);
    seed.insert(seed.end(), whole.begin() + std::ptrdiff_t(at + module.size()), whole.end());
    return seed;
}

// The system's collision module in layout 1 (the factors as plain floats; a bounce of 0.3, kill
// speeds crossed, planes naming transforms never made) and in layout 2 (world collisions of
// either world at each quality, whose radius scale becomes 0.01 in 3D), each with a sixteen-layer
// mask of one layer, of none or of all sixteen. The system's own module is left as it was.
inline void WriteParticleCollisionLayoutSeeds(ParticleSystem& system, const std::string& folder)
{
    CollisionModule& collision = system.GetCollisionModule();
    const CollisionModule saved = collision;
    // Distinctive values, so that the module's bytes stand once in the system's.
    collision.enabled = true;
    collision.voxelSize = 0.123457F;
    collision.radiusScale = 3.21F;
    collision.maxCollisionShapes = 123457;
    StoredOlderCollisionModule older;
    const uint32_t masks[3] = {0x20u, 0u, 0xFFFFu};
    const auto write = [&](const std::string& name)
    {
        const Bytes seed = OlderCollisionSystemSeed(system, older);
        if (seed.empty())
            abort();
        WriteSeed(folder, name, seed);
    };
    older.version = 1;
    older.plane0 = PPtr<Transform>(987654);
    older.plane1 = PPtr<Transform>(-3);
    older.dampen = 0.25F;
    older.bounce = 0.3F;
    older.energyLossOnCollision = 0.5F;
    older.minKillSpeed = 5.0F;
    older.maxKillSpeed = 2.0F;
    for (int m = 0; m < 3; ++m)
    {
        older.collidesWith.m_Bits = masks[m];
        write("system-collision-layout1-planes-mask" + std::to_string(m));
    }
    older.bounce = 2.5F;
    older.maxKillSpeed = -1.0F;
    older.energyLossOnCollision = 1.0F;
    write("system-collision-layout1-planes-past-clamps");
    older.plane0 = older.plane1 = PPtr<Transform>();
    older.dampen = 0.0F;
    older.bounce = 1.0F;
    older.energyLossOnCollision = 0.0F;
    older.minKillSpeed = 0.0F;
    older.maxKillSpeed = 10000.0F;
    older.type = kCollisionWorld;
    for (int version = 1; version <= 2; ++version)
        for (int mode = 0; mode < 2; ++mode)
            for (int quality = 0; quality < 3; ++quality)
            {
                older.version = version;
                older.collisionMode = mode;
                older.quality = quality;
                older.radiusScale = quality == 2 ? 0.0F : 2.0F;
                older.voxelSize = quality == 2 ? 0.0F : 0.5F;
                older.collidesWith.m_Bits = masks[quality];
                write("system-collision-layout" + std::to_string(version) + "-world" + (mode == 0 ? "3d" : "2d") +
                      "-quality" + std::to_string(quality));
            }
    collision = saved;
}

// The harness's world: a floor box under the emitters' origin and a wall across their cone along
// +z, each in the 3D world and the 2D one. A physics manager is made when the runtime has none, so
// that the 3D casts have a scene to query.
inline void MakeParticleCollisionWorld()
{
    if (GetManagerPtrFromContext(ManagerContext::kPhysicsManager) == nullptr)
    {
        auto* physics = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, physics);
        physics->RecreateScene();
    }
    struct Box
    {
        const char* name;
        Vector3f at, size;
    } const boxes[] = {{"Floor", Vector3f(0, -1.5F, 0), Vector3f(20, 1, 20)},
                       {"Wall", Vector3f(0, 0, 3), Vector3f(6, 6, 0.5F)}};
    for (const Box& box : boxes)
    {
        GameObject& solid = CreateGameObject(box.name, "Transform", "BoxCollider", nullptr);
        solid.QueryComponent<Transform>()->SetPosition(box.at);
        solid.QueryComponent<BoxCollider>()->SetSize(box.size);
        GameObject& flat = CreateGameObject(box.name, "Transform", "BoxCollider2D", nullptr);
        flat.QueryComponent<Transform>()->SetPosition(box.at);
        flat.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(box.size.x, box.size.y));
    }
}

// A read system plays only on an active game object: a playing system of the harness's own takes
// the read collision module and simulation space, pours particles from the origin into the world's
// wall and onto its floor, and is stepped at long and short steps with ray budgets of none, a few
// and plenty; then it is destroyed.
inline void StepCollisionsInWorld(const ParticleSystem& read)
{
    if (!read.GetCollisionModule().enabled)
        return;
    GameObject& go = CreateGameObject("Collision probe", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    system.GetCollisionModule() = read.GetCollisionModule();
    system.GetCollisionModule().CheckConsistency();
    system.GetReadOnlyStateForWrite().moveWithTransform = read.GetReadOnlyState().moveWithTransform;
    system.GetReadOnlyStateForWrite().playOnAwake = false;
    system.GetInitialModule().gravityModifier.scalar = 1.0F;
    system.GetInitialModule().startSpeed.scalar = 6.0F;
    system.GetInitialModule().maxNumParticles = 200;
    system.GetEmissionModule().data.rateOverTime.scalar = 40.0F;
    system.Play();
    system.Emit(17);
    const struct
    {
        float dt;
        int budget;
    } steps[] = {{0.25F, 0}, {0.25F, 8}, {0.02F, 1000}, {0.02F, 8}, {0.25F, 1000}, {0.1F, 0}, {0.25F, 4}};
    for (const auto& step : steps)
        ParticleSystem::Update(system, step.dt, 0, step.budget);
    ParticleSystem::SyncJobs(true);
    DestroyObjectHighLevel(&go);
}
} // namespace fuzz
