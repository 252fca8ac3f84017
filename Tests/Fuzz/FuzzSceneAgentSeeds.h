/*
 * Writes one scene file per set of agent values, and offers the check that aborts when a loaded
 * crowd holds an agent with unusable numbers. Each scene is built from live objects, after which
 * one agent's record is replaced by bytes laid out by hand and a layout generated from the same
 * struct. The struct's Transfer and Bytes must therefore list the same fields in the same order
 * and with the same alignment. The live objects are destroyed after each case, so the next begins
 * with its own.
 */
#pragma once
// The scene seeds of the navigation agent: two agents on a small mesh, one of them stored with
// settings no setter would keep (sizes, speeds and offsets not a number, negative, zero or huge; an
// avoidance type and priority out of range; an empty area mask) under a zero, huge or mirrored scale,
// walking to the other. Whatever an agent was loaded with, the crowd must keep every agent's position
// and velocity finite.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
// The agent's stored form with every value as given (the component's setters would clamp them).
struct StoredHostileAgent
{
    // These defaults are ordinary values; a case overwrites just the fields it is about, so the
    // rest of the record stays plausible.
    float radius = 0.5F;
    float speed = 3.5F;
    float acceleration = 8.0F;
    int32_t avoidancePriority = 50;
    float angularSpeed = 120.0F;
    float stoppingDistance = 0.0F;
    bool autoTraverseOffMeshLink = true;
    bool autoBraking = true;
    bool autoRepath = true;
    float height = 2.0F;
    float baseOffset = 0.0F;
    uint32_t walkableMask = 0xFFFFFFFFu;
    int32_t obstacleAvoidanceType = 4;
    uint8_t enabled = 1;
    PPtr<GameObject> gameObject; // the layout's node only

    // The generated layout goes by the name of the component whose record it replaces.
    static const char* GetTypeString() { return "NavMeshAgent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // enabled is a single byte, so three bytes of padding follow it and m_Radius starts on a
        // multiple of four.
        transfer.Align();
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(acceleration, "m_Acceleration");
        transfer.Transfer(avoidancePriority, "avoidancePriority");
        transfer.Transfer(angularSpeed, "m_AngularSpeed");
        transfer.Transfer(stoppingDistance, "m_StoppingDistance");
        transfer.Transfer(autoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(autoBraking, "m_AutoBraking");
        transfer.Transfer(autoRepath, "m_AutoRepath");
        // The three flags above take a byte each, leaving one byte of padding before m_Height.
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(baseOffset, "m_BaseOffset");
        transfer.Transfer(walkableMask, "m_WalkableMask");
        transfer.Transfer(obstacleAvoidanceType, "m_ObstacleAvoidanceType");
    }

    // Builds the record that matches Transfer's layout, in the byte order of the machine. The
    // reference takes 12 bytes, enabled with padding brings it to 16, six four-byte values to 40,
    // the three flags with padding to 44 and the last four values to 60. A field added to Transfer
    // has to be added here at the same place, or everything after it is read from the wrong
    // offset.
    std::vector<uint8_t> Bytes(int64_t gameObjectID) const
    {
        std::vector<uint8_t> bytes;
        const auto put = [&](const void* value, size_t count)
        {
            const auto* from = static_cast<const uint8_t*>(value);
            bytes.insert(bytes.end(), from, from + count);
        };
        // Rounds the size up to a multiple of four with zero bytes: 13 becomes 16 and 43 becomes
        // 44, while a size that is already a multiple stays.
        const auto align = [&] { bytes.resize((bytes.size() + 3) & ~size_t(3), 0); };
        // A file ID of 0 means that the object referred to lies in the same file; gameObjectID is
        // its ID there.
        const int32_t fileID = 0;
        put(&fileID, 4);
        put(&gameObjectID, 8);
        put(&enabled, 1);
        align();
        put(&radius, 4);
        put(&speed, 4);
        put(&acceleration, 4);
        put(&avoidancePriority, 4);
        put(&angularSpeed, 4);
        put(&stoppingDistance, 4);
        put(&autoTraverseOffMeshLink, 1);
        put(&autoBraking, 1);
        put(&autoRepath, 1);
        align();
        put(&height, 4);
        put(&baseOffset, 4);
        put(&walkableMask, 4);
        put(&obstacleAvoidanceType, 4);
        return bytes;
    }
};

// Goes through the cases one at a time, building, writing and destroying a complete scene for
// each. The case name becomes part of the seed's name, so two cases must not share one.
inline void WriteHostileAgentSceneSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f one(1.0F, 1.0F, 1.0F);
    struct Case
    {
        const char* name;
        StoredHostileAgent stored;
        Vector3f scale;
    };
    std::vector<Case> cases;
    // Starts from a default agent and lets change edit it. The parameter is auto because each
    // lambda passed in has a type of its own.
    const auto add = [&](const char* name, Vector3f scale, auto change)
    {
        Case c{name, StoredHostileAgent(), scale};
        change(c.stored);
        cases.push_back(c);
    };
    add("nan-sizes", one,
        [&](StoredHostileAgent& a)
        {
            a.radius = a.height = a.speed = a.acceleration = nan;
            a.angularSpeed = a.stoppingDistance = nan;
        });
    add("negative-sizes", one,
        [](StoredHostileAgent& a)
        {
            a.radius = -1.0F;
            a.height = -2.0F;
            a.speed = -3.0F;
            a.acceleration = -8.0F;
            a.stoppingDistance = -1.0F;
        });
    add("huge-sizes", one,
        [](StoredHostileAgent& a)
        {
            a.radius = a.height = 1e30F;
            // 3e38 is still finite but close to the largest float, about 3.4e38, so doubling it
            // already gives infinity.
            a.speed = a.acceleration = a.angularSpeed = 3e38F;
        });
    add("infinite-speed", one,
        [&](StoredHostileAgent& a)
        {
            a.speed = a.acceleration = inf;
            a.stoppingDistance = inf;
        });
    add("nan-base-offset", one, [&](StoredHostileAgent& a) { a.baseOffset = nan; });
    add("huge-base-offset", one, [](StoredHostileAgent& a) { a.baseOffset = -1e30F; });
    add("out-of-range-types", one,
        [](StoredHostileAgent& a)
        {
            a.obstacleAvoidanceType = 1000;
            a.avoidancePriority = -70000;
            a.walkableMask = 0;
        });
    // The scale cases leave the stored sizes alone, so whatever goes wrong comes from the
    // transform.
    add("zero-scale", Vector3f(0.0F, 0.0F, 0.0F), [](StoredHostileAgent&) {});
    add("huge-scale", Vector3f(1e30F, -1e30F, 1e30F), [](StoredHostileAgent&) {});
    add("mirrored-scale", Vector3f(-2.0F, -3.0F, 0.5F), [](StoredHostileAgent& a) { a.autoBraking = false; });
    for (const Case& c : cases)
    {
        GameObject& hostile = CreateGameObject("hostile", "Transform", "NavMeshAgent", nullptr);
        hostile.QueryComponentTransform()->SetPosition(Vector3f(1.0F, 0.0F, 1.0F));
        hostile.QueryComponentTransform()->SetLocalScale(c.scale);
        GameObject& walker = CreateGameObject("walker", "Transform", "NavMeshAgent", nullptr);
        // The two stand about 0.63 apart, less than two radii of 0.5 added together, so agents of
        // that size overlap from the start.
        walker.QueryComponentTransform()->SetPosition(Vector3f(1.6F, 0.0F, 1.2F));
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        auto* settings = static_cast<NavMeshSettings*>(
            Object::Produce(TypeOf<NavMeshSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        auto* agent = hostile.QueryComponent<NavMeshAgent>();
        // If one of the objects could not be made, no seed is written for this case, but the
        // clean-up below still runs for those that were.
        if (data != nullptr && settings != nullptr && agent != nullptr)
        {
            NavMeshGridTile grid;
            grid.cellsX = 4;
            grid.cellsZ = 4;
            data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(4.0F));
            // The settings point at the mesh data, so both are added to the writer for the
            // reference to resolve within the file.
            settings->SetNavMeshData(data);
            SceneWriter writer;
            writer.Add(*settings);
            writer.AddHierarchy(hostile);
            writer.AddHierarchy(walker);
            writer.Add(*data);
            // c is const and Transfer is not a const method, so generating the layout needs a copy
            // that can be changed.
            StoredHostileAgent stored = c.stored;
            TypeTree layout;
            GenerateTypeTree(stored, layout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
            // Replaces only the hostile agent's record; the walker keeps the form its component
            // writes. The record names its game object by the writer's ID, so the hierarchy is
            // added before this.
            writer.SetStoredForm(*agent, stored.Bytes(writer.GetLocalID(hostile)), layout);
            std::string error;
            const std::vector<uint8_t> bytes = writer.Write(&error);
            // An empty result means the scene could not be written; the case is passed over and
            // the loop goes on.
            if (!bytes.empty())
                WriteSeed(folder, std::string("NavMeshAgent-") + c.name, bytes);
        }
        DestroyObjectHighLevel(&walker);
        DestroyObjectHighLevel(&hostile);
        // The settings go before the data they refer to.
        if (settings != nullptr)
            DestroySingleObject(settings);
        if (data != nullptr)
            DestroySingleObject(data);
    }
}

// After the loaded scene's navigation frames: every agent in the crowd stands and moves at finite
// values.
inline void CheckLoadedNavigationAgents()
{
    // A scene without navigation has no manager or no crowd, and then there is nothing to check.
    NavMeshManager* manager = GetNavMeshManagerPtr();
    const dtCrowd* crowd = manager != nullptr ? manager->GetCrowd() : nullptr;
    if (crowd == nullptr)
        return;
    for (int handle = 0; handle < crowd->getAgentCapacity(); ++handle)
    {
        // Handles run over the whole capacity, and slots without a live agent are skipped because
        // their values describe nobody.
        if (!crowd->IsAgentHandleLive(handle))
            continue;
        const dtCrowdAgent& a = *crowd->getAgent(handle);
        // The radius test is written as a negated comparison so that a radius that is not a number
        // fails too; radius <= 0 would let it through.
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(a.position[i]) || !std::isfinite(a.velocity[i]) ||
                !std::isfinite(a.effectiveVelocity[i]) || !(a.params.radius > 0.0F))
                abort();
    }
}
} // namespace fuzz
