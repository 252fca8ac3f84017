/*
 * Builds small scenes in memory, serializes them into seed files, and steps the frames that a
 * loaded scene is run for. WriteLegacyParticleSeeds drives the writing: for each case it makes an
 * emitter, and a mesh where one is wanted, and hands them to WriteLegacyParticleSeed, which adds
 * the floor, writes the file and destroys all of them. The helpers that make objects need a
 * started runtime, so the seed writer starts it before its first scene. StepLegacyParticles takes
 * no part in the writing; it works on whatever is loaded and keeps its managers in the global
 * manager context between calls.
 */
#pragma once
// The seeds of the legacy particle harness: scenes of a floor collider and legacy emitters with
// their animators and world colliders in both simulation spaces, one-shot and continuous, and mesh
// emitters on meshes of the same file in every mode and topology, the unreadable ones included
// (a strip without a whole triangle, too few indices, indices past the vertices). The frames they
// run are stepped here too.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// Frames of the legacy particles as the player runs them, with the physics scene stepped between
// (the managers, the jobs and the physics queries are made once when the runtime lacks them).
inline void StepLegacyParticles(int frames)
{
    // Each of these checks looks at its own slot, so a runtime that already has some of the
    // managers keeps them and gets just the others. The checks run on every call, even one with
    // zero frames.
    if (!JobQueueCreated())
        CreateJobSystem();
    if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kTimeManager,
                               Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager,
                               Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (GetPhysicsManagerPtr() == nullptr)
        SetManagerPtrInContext(ManagerContext::kPhysicsManager,
                               Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (GetRaycastInterface() == nullptr)
        PhysicsRaycast::InitializeClass();
    // Read after the checks above, so that it picks up a manager made a moment ago.
    PhysicsManager* physics = GetPhysicsManagerPtr();
    // The loop makes exactly one fixed step per frame and does not catch up with the frame time:
    // thirty frames are 1 s of frame steps, but thirty fixed steps of 0.02 s, or 0.6 s.
    GetTimeManager().SetFixedDeltaTime(0.02f);
    for (int frame = 0; frame < frames; ++frame)
    {
        // The step has to be in place before the time manager's Update, which begins the frame for
        // everything below it.
        TimeManager::SetFrameStep(1.0 / 30.0);
        GetTimeManager().Update();
        if (physics != nullptr)
            physics->FixedUpdate();
        ParticleEmitter::UpdateAllParticleSystems();
        // Delayed calls come last, so one that is queued during the particle update can still run
        // in the same frame.
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // Takes the 1/30 s step away again, so that it does not outlast the call. A caller that steps
    // one frame at a time passes here after each of them, and the loop sets the step anew.
    TimeManager::SetFrameStep(0.0);
}

// Makes a mesh of five vertices with a single submesh from the given indices. Valid indices are 0
// to 4, but nothing is checked here, because some seeds need bad ones. The caller has to see that
// the mesh is destroyed; the seed writer does so through WriteLegacyParticleSeed.
inline Mesh& NewLegacySeedMesh(const std::vector<uint16_t>& indices, GfxPrimitiveType topology)
{
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                                   Vector3f(1, 1, 1)};
    // The last normal has zero length, so vertex 4 gives no direction to a speed along the normal.
    const Vector3f normals[5] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1),
                                 Vector3f(0, 0, 0)};
    mesh.SetVertices(positions, 5);
    mesh.SetNormals(normals, 5);
    // Submesh 0 must exist before its indices are set below.
    mesh.SetSubMeshCount(1, false);
    // The count is in indices, not triangles: {0, 1, 2, 1, 3, 4} passes 6.
    mesh.SetIndexData(0, uint32_t(indices.size()), indices.data(), topology, kIndices16Bit);
    return mesh;
}

// One emitter over a floor, with every component's fields away from their defaults.
inline GameObject& NewLegacySeedEmitter(const char* emitterClass, bool worldSpace, bool oneShot)
{
    // The class name must be that of an emitter, since the lookup by the base class below is
    // dereferenced without a check. The null pointer ends the list of component names.
    GameObject& go =
        CreateGameObject("legacy", "Transform", emitterClass, "ParticleAnimator", "WorldParticleCollider", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 3, 0));
    // The uneven scale makes the emitter's own space differ from world space in more than its
    // position.
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 2, 1));
    ParticleEmitter& emitter = *go.QueryComponent<ParticleEmitter>();
    emitter.m_UseWorldSpace = worldSpace;
    emitter.m_OneShot = oneShot;
    emitter.m_MinEmission = 20.0F;
    emitter.m_MaxEmission = 60.0F;
    emitter.m_MinEnergy = 0.5F;
    emitter.m_MaxEnergy = 1.5F;
    emitter.m_MinSize = 0.1F;
    emitter.m_MaxSize = 0.4F;
    emitter.m_WorldVelocity = Vector3f(0, -2, 0);
    emitter.m_LocalVelocity = Vector3f(0.5F, 0, 0);
    emitter.m_RndVelocity = Vector3f(1, 1, 1);
    emitter.m_TangentVelocity = Vector3f(1, 0.5F, 2);
    emitter.m_AngularVelocity = 45.0F;
    emitter.m_RndAngularVelocity = 90.0F;
    emitter.m_RndRotation = true;
    emitter.m_EmitterVelocityScale = 0.2F;
    ParticleAnimator& animator = *go.QueryComponent<ParticleAnimator>();
    // Together with the start velocity this brings particles to the floor within a thirty-frame
    // run. From y = 3 to the floor's top at 0.5 is 2.5 units; starting at -2 with -9.81 of force,
    // and leaving out damping and the random parts, that takes about 0.54 s.
    animator.m_Force = Vector3f(0, -9.81F, 0);
    animator.m_RndForce = Vector3f(0.5F, 0.5F, 0.5F);
    animator.m_Damping = 0.9F;
    animator.m_SizeGrow = 0.25F;
    animator.m_WorldRotationAxis = Vector3f(0, 1, 0);
    animator.m_LocalRotationAxis = Vector3f(0.5F, 0, 0);
    // Armed for one-shot emitters alone, so a continuous one is not set to remove itself while it
    // still emits.
    animator.m_Autodestruct = oneShot ? ParticleAnimator::kAutodestructArmed : ParticleAnimator::kAutodestructOff;
    WorldParticleCollider& collider = *go.QueryComponent<WorldParticleCollider>();
    collider.m_BounceFactor = 0.7F;
    collider.m_CollisionEnergyLoss = 0.1F;
    collider.m_MinKillVelocity = 0.2F;
    collider.m_SendCollisionMessage = true;
    return go;
}

// The file as the first stored versions laid it out: the emitters' and renderers' records at
// version 1 (the emitter's speed share 40 times larger, the renderer's frame count in place of its
// sheet) and the world colliders' layer masks at version 1 (16 layers).
inline void SetLegacySeedVersionOne(TestSerializedFile& file)
{
    // Changes nothing but version numbers in the type trees. The objects' bytes stay as they were
    // written, and a reader that goes by the tree takes them for version 1 data.
    for (TestSerializedFile::Type& stored : file.types)
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(stored.classID);
        if (type == nullptr || !stored.tree)
            continue;
        TypeTree& tree = *stored.tree;
        // The version of a whole record sits on the root node. The test by base class covers the
        // ellipsoid and the mesh emitter alike.
        if (type->IsDerivedFrom(TypeOf<ParticleEmitter>()) || type->IsDerivedFrom(TypeOf<ParticleRenderer>()))
            tree.NodeOf(tree.Root()).m_Version = 1;
        else if (type->IsDerivedFrom(TypeOf<WorldParticleCollider>()))
            for (size_t at = 0; at < tree.GetNodeCount(); ++at)
            {
                // The mask's version belongs to a node inside the collider's record, so the whole
                // tree is searched and the root keeps its version.
                const char* typeName = TypeTreeIterator(&tree, at).Type();
                if (typeName != nullptr && std::strcmp(typeName, "BitField") == 0)
                    tree.GetNode(at).m_Version = 1;
            }
    }
}

// Takes over the emitter and the mesh: both are destroyed on return, whether or not a seed was
// written, so callers must not use them afterwards. The mesh should be the one the emitter points
// at, or null when it has none.
inline void WriteLegacyParticleSeed(const std::string& folder, const std::string& name, GameObject& emitter, Mesh* mesh,
                                    bool versionOne = false)
{
    GameObject& floor = CreateGameObject("floor", "Transform", "BoxCollider", nullptr);
    floor.QueryComponent<BoxCollider>()->SetSize(Vector3f(20, 1, 20));
    SceneWriter writer;
    writer.AddHierarchy(floor);
    writer.AddHierarchy(emitter);
    // A mesh belongs to no game object's hierarchy, so it is added by itself; otherwise the
    // emitter's reference would have no target in the file.
    if (mesh != nullptr)
        writer.Add(*mesh);
    std::string error;
    TestSerializedFile file;
    if (writer.AppendTo(file, &error))
    {
        // Has to happen between filling the file and turning it into bytes, as it edits the types
        // held in memory.
        if (versionOne)
            SetLegacySeedVersionOne(file);
        WriteSeed(folder, name, WriteTestSerializedFile(file));
    }
    DestroyObjectHighLevel(&floor);
    DestroyObjectHighLevel(&emitter);
    if (mesh != nullptr)
        DestroySingleObject(mesh);
}

inline void WriteLegacyParticleSeeds(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    for (const bool worldSpace : {true, false})
        for (const bool oneShot : {false, true})
            WriteLegacyParticleSeed(
                folder, std::string("Ellipsoid") + (worldSpace ? "World" : "Local") + (oneShot ? "OneShot" : "Stream"),
                NewLegacySeedEmitter("EllipsoidParticleEmitter", worldSpace, oneShot), nullptr);
    struct MeshSeed
    {
        const char* name;
        std::vector<uint16_t> indices;
        GfxPrimitiveType topology;
        // Goes to m_InterpolateTriangles; off in the MeshVertices seed alone.
        bool interpolate;
        bool systematic;
    };
    // A strip of six indices has 6 - 2 = 4 triangles. MeshStrip gives (0,1,2), (1,2,2), (2,2,3)
    // and (2,3,4), of which the first and last are whole; in MeshDegenerateStrip all four repeat a
    // vertex. Two indices make 2 / 3 = 0 triangles, and index 9 lies past the five vertices.
    const MeshSeed meshes[] = {
        {"MeshTriangles", {0, 1, 2, 1, 3, 4}, kPrimitiveTriangles, true, false},
        {"MeshStrip", {0, 1, 2, 2, 3, 4}, kPrimitiveTriangleStrip, true, false},
        {"MeshDegenerateStrip", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, true, false},
        {"MeshTwoIndices", {0, 1}, kPrimitiveTriangles, true, false},
        {"MeshIndicesPastVertices", {0, 1, 9}, kPrimitiveTriangles, true, false},
        {"MeshVertices", {0, 1, 2}, kPrimitiveTriangles, false, false},
        {"MeshSystematic", {0, 1, 2}, kPrimitiveTriangles, true, true},
    };
    for (const MeshSeed& seed : meshes)
    {
        Mesh& mesh = NewLegacySeedMesh(seed.indices, seed.topology);
        GameObject& go = NewLegacySeedEmitter("MeshParticleEmitter", true, false);
        MeshParticleEmitter& emitter = *go.QueryComponent<MeshParticleEmitter>();
        emitter.SetMesh(PPtr<Mesh>(&mesh));
        emitter.m_InterpolateTriangles = seed.interpolate;
        emitter.m_Systematic = seed.systematic;
        emitter.m_MinNormalVelocity = 1.0F;
        emitter.m_MaxNormalVelocity = 3.0F;
        WriteLegacyParticleSeed(folder, seed.name, go, &mesh);
    }
    // No mesh at all.
    WriteLegacyParticleSeed(folder, "MeshNone", NewLegacySeedEmitter("MeshParticleEmitter", false, true), nullptr);
    // The first stored versions: an ellipsoid stream and a mesh emitter on triangles.
    WriteLegacyParticleSeed(folder, "EllipsoidWorldStream-version1",
                            NewLegacySeedEmitter("EllipsoidParticleEmitter", true, false), nullptr, true);
    // The same triangles as MeshTriangles, but interpolation, systematic emission and the normal
    // velocities keep the component's defaults here.
    Mesh& mesh = NewLegacySeedMesh({0, 1, 2, 1, 3, 4}, kPrimitiveTriangles);
    GameObject& go = NewLegacySeedEmitter("MeshParticleEmitter", true, false);
    go.QueryComponent<MeshParticleEmitter>()->SetMesh(PPtr<Mesh>(&mesh));
    WriteLegacyParticleSeed(folder, "MeshTriangles-version1", go, &mesh, true);
}
} // namespace fuzz
