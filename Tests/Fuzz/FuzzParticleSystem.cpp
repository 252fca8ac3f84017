// A particle system's record and its renderer's through every read form, then the system woken,
// played, given particles by Emit and stepped, its animatable properties written with hostile
// values and stepped again, and its quads written in every render mode and with the built-in and
// the full stream layouts into exactly the bytes the geometry job reserves; a renderer read builds
// its layout and writes mesh particles of a small mesh in it within the bytes its batches reserve
// (the selector's upper bits take channels from the mesh or add them).
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Fuzz/FuzzParticleCollisionLayoutSeeds.h"
#include "Tests/Fuzz/FuzzParticleCollisionSeeds.h"
#include "Tests/Fuzz/FuzzParticleCoreSeeds.h"
#include "Tests/Fuzz/FuzzParticleDrawOrderSeeds.h"
#include "Tests/Fuzz/FuzzParticleInheritLightsSeeds.h"
#include "Tests/Fuzz/FuzzParticleMeshChannelSeeds.h"
#include "Tests/Fuzz/FuzzParticleMeshColourSeeds.h"
#include "Tests/Fuzz/FuzzParticleMinMaxSeeds.h"
#include "Tests/Fuzz/FuzzParticleModuleSeeds.h"
#include "Tests/Fuzz/FuzzParticleNoiseSizeForceSeeds.h"
#include "Tests/Fuzz/FuzzParticleScriptRecordSeeds.h"
#include "Tests/Fuzz/FuzzParticleShapeSeeds.h"
#include "Tests/Fuzz/FuzzParticleShapeVersionSeeds.h"
#include "Tests/Fuzz/FuzzParticleTriggerWorldSeeds.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

template<bool kSwap>
fuzz::Bytes WriteObject(Object& object)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// One seed per read form, after the selector byte that picks the system or the renderer.
void WriteObjectSeeds(const std::string& folder, const std::string& name, Object& object, uint8_t which)
{
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        fuzz::Bytes seed{which, form};
        if (form == fuzz::kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
            fuzz::Append(seed, fuzz::StoredLayout(tree));
        }
        fuzz::Append(seed,
                     form == fuzz::kRecordStreamedSwapped ? WriteObject<true>(object) : WriteObject<false>(object));
        fuzz::WriteSeed(folder, name + "-form" + std::to_string(form), seed);
    }
}

// n keys from 0 to end, their slopes the given one (a curve of one key stands at 0).
AnimationCurve MakeCurve(int n, float end, float slope)
{
    std::vector<AnimationCurve::Keyframe> keys;
    for (int k = 0; k < n; ++k)
    {
        AnimationCurve::Keyframe key(n > 1 ? end * float(k) / float(n - 1) : 0.0F, float((k * 7) % 5) - 1.5F);
        key.inSlope = slope;
        key.outSlope = k % 2 == 0 ? slope : -1.0F;
        keys.push_back(key);
    }
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// Curve-valued settings of 0 to 10 keys, ending just inside and just outside the tolerance of 1
// and just short of it, with finite and non-finite slopes, in the curve and two-curve modes.
void WriteCurveSeeds(const std::string& folder, ParticleSystem& system)
{
    const float ends[3] = {0.00009F, 0.0002F, 0.99995F};
    const float slopes[3] = {0.5F, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (int n = 0; n <= 10; ++n)
        for (int e = 0; e < 3; ++e)
        {
            if (n != 3 && e != n % 3)
                continue;
            SizeModule& size = system.GetSizeModule();
            size.enabled = true;
            size.curve.minMaxState = kMMCCurve;
            size.curve.maxCurve = MakeCurve(n, ends[e], slopes[n % 3]);
            size.curve.RebuildOptimizedCurves();
            VelocityModule& velocity = system.GetVelocityModule();
            velocity.enabled = true;
            velocity.x.minMaxState = kMMCTwoCurves;
            velocity.x.maxCurve = MakeCurve(n, ends[e], slopes[(n + 1) % 3]);
            velocity.x.minCurve = MakeCurve(10 - n, ends[(e + 1) % 3], slopes[n % 3]);
            velocity.x.RebuildOptimizedCurves();
            system.GetInitialModule().startLifetime.minMaxState = kMMCCurve;
            system.GetInitialModule().startLifetime.maxCurve = MakeCurve(n, 1.0F, slopes[e]);
            system.GetInitialModule().startLifetime.RebuildOptimizedCurves();
            WriteObjectSeeds(folder, "system-curves-" + std::to_string(n) + "-keys-end" + std::to_string(e), system, 0);
        }
    system.GetSizeModule().enabled = false;
    system.GetVelocityModule().enabled = false;
    system.GetInitialModule().startLifetime.SetConstant(5.0F);
}

// The seeds: bursts, world space, each render mode and custom streams.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    ParticleSystem* system = Produce<ParticleSystem>();
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.burstCount = 2;
    emission.burstTime[1] = 0.5F;
    emission.burstMinCount[1] = 5;
    emission.burstMaxCount[1] = 40;
    system->GetInitialModule().gravityModifier.scalar = 1.0F;
    WriteObjectSeeds(folder, "system", *system, 0);
    system->GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
    system->GetReadOnlyStateForWrite().looping = false;
    WriteObjectSeeds(folder, "system-world", *system, 0);
    // Colour and size over lifetime, each between two of its kind at random.
    system->GetColorModule().enabled = true;
    system->GetColorModule().gradient.minMaxState = kMMGRandomBetweenTwoGradients;
    system->GetSizeModule().enabled = true;
    system->GetSizeModule().curve.minMaxState = kMMCTwoCurves;
    system->GetSizeModule().separateAxes = true;
    WriteObjectSeeds(folder, "system-colour-size", *system, 0);
    // Trails that outlive their particles, rotation about three axes, a trigger without colliders.
    TrailModule& trail = system->GetTrailModule();
    trail.enabled = true;
    trail.dieWithParticles = false;
    trail.minVertexDistance = 0.0F;
    trail.worldSpace = true;
    trail.sizeAffectsLifetime = true;
    system->GetRotationModule().enabled = true;
    system->GetRotationModule().separateAxes = true;
    system->GetRotationBySpeedModule().enabled = true;
    system->GetTriggerModule().enabled = true;
    system->GetTriggerModule().exit = kParticleTriggerCallback;
    WriteObjectSeeds(folder, "system-trails-rotation-trigger", *system, 0);
    trail.enabled = false;
    system->GetRotationModule().enabled = system->GetRotationBySpeedModule().enabled = false;
    system->GetTriggerModule().enabled = false;
    // Sizes along three axes scaled per axis, a mesh shape whose mesh is missing, 2D world collisions.
    system->GetInitialModule().size3D = true;
    system->GetSizeModule().enabled = true;
    system->GetSizeModule().separateAxes = true;
    system->GetShapeModule().type = kShapeMesh;
    system->GetShapeModule().placementMode = kShapeMeshEdge;
    CollisionModule& collision = system->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMode = kCollisionMode2D;
    collision.maxCollisionShapes = 1;
    WriteObjectSeeds(folder, "system-3d-size-mesh-shape-2d", *system, 0);
    system->GetInitialModule().size3D = false;
    system->GetSizeModule().enabled = false;
    system->GetShapeModule().type = kShapeCone;
    collision.enabled = false;
    // Sub-emitters of each kind, one of them twice.
    ParticleSystem* child = Produce<ParticleSystem>();
    SubModule& sub = system->GetSubModule();
    sub.enabled = true;
    sub.AddSubEmitter(child, kParticleSystemSubTypeBirth, kSubEmitterInheritColor);
    sub.AddSubEmitter(child, kParticleSystemSubTypeCollision, kSubEmitterInheritSize);
    sub.AddSubEmitter(system, kParticleSystemSubTypeDeath, 7);
    sub.AddSubEmitter(child, kParticleSystemSubTypeDeath, 0);
    WriteObjectSeeds(folder, "system-sub-emitters", *system, 0);
    // The child names its parent and itself back: the walk of the longest life must end.
    child->GetSubModule().enabled = true;
    child->GetSubModule().AddSubEmitter(system, kParticleSystemSubTypeBirth, kSubEmitterInheritSize);
    child->GetSubModule().AddSubEmitter(child, kParticleSystemSubTypeDeath, 7);
    WriteObjectSeeds(folder, "system-sub-emitters-naming-each-other", *system, 0);
    WriteObjectSeeds(folder, "system-sub-emitter-naming-its-parent", *child, 0);
    fuzz::WriteParticleShapeSeeds(*system, *child,
                                  [&](const std::string& n, Object& o) { WriteObjectSeeds(folder, n, o, 0); });
    fuzz::WriteParticleModuleSeeds(*system, *child,
                                   [&](const std::string& n, Object& o) { WriteObjectSeeds(folder, n, o, 0); });
    sub.enabled = false;
    // Closed form: local space, nothing with a history, a fast rate against a long life and a
    // short cycle, so that the catch-up replays many cycles into few records.
    system->GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    system->GetReadOnlyStateForWrite().looping = true;
    system->GetReadOnlyStateForWrite().lengthInSec = 0.05F;
    system->GetReadOnlyStateForWrite().prewarm = true;
    emission.rateOverTime.scalar = 5000.0F;
    system->GetInitialModule().startLifetime.scalar = 40.0F;
    system->GetInitialModule().maxNumParticles = 3000;
    WriteObjectSeeds(folder, "system-closed-form-long-catch-up", *system, 0);
    system->GetReadOnlyStateForWrite().prewarm = false;
    system->GetReadOnlyStateForWrite().lengthInSec = 5.0F;
    emission.rateOverTime.scalar = 10.0F;
    system->GetInitialModule().startLifetime.scalar = 5.0F;
    system->GetInitialModule().maxNumParticles = 1000;
    // World collisions at every quality with no shapes to remember, beside a trigger reporting
    // every event type with a vanishing radius.
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.maxCollisionShapes = 0;
    collision.collisionMessages = true;
    system->GetTriggerModule().enabled = true;
    system->GetTriggerModule().inside = system->GetTriggerModule().outside = kParticleTriggerCallback;
    system->GetTriggerModule().enter = system->GetTriggerModule().exit = kParticleTriggerCallback;
    system->GetTriggerModule().radiusScale = 0.0F;
    for (int quality = 0; quality < 3; ++quality)
    {
        collision.quality = quality;
        WriteObjectSeeds(folder, "system-collision-quality" + std::to_string(quality) + "-trigger", *system, 0);
    }
    collision.enabled = false;
    system->GetTriggerModule().enabled = false;
    // A texture sheet of one random row, velocity and force curves in world space, a limit per
    // axis, three-axis start rotations.
    UVModule& sheet = system->GetUVModule();
    sheet.enabled = true;
    sheet.tilesX = 3;
    sheet.tilesY = 4;
    sheet.animationType = kSheetSingleRow;
    sheet.cycles = 2.0F;
    sheet.flipU = 0.5F;
    system->GetVelocityModule().enabled = true;
    system->GetVelocityModule().inWorldSpace = true;
    system->GetVelocityModule().x.scalar = 2.0F;
    system->GetForceModule().enabled = true;
    system->GetForceModule().randomizePerFrame = true;
    system->GetForceModule().y.scalar = -3.0F;
    system->GetClampVelocityModule().enabled = true;
    system->GetClampVelocityModule().separateAxis = true;
    system->GetClampVelocityModule().dampen = 0.5F;
    system->GetInitialModule().rotation3D = true;
    WriteObjectSeeds(folder, "system-sheet-velocity-force-limit", *system, 0);
    // Noise of four two-dimensional layers with separate axes and remap curves; external forces
    // doubled; half the particles lit, evenly (no template light).
    NoiseModule& noise = system->GetNoiseModule();
    noise.enabled = true;
    noise.separateAxes = true;
    noise.octaves = 4;
    noise.quality = 1;
    noise.remapEnabled = true;
    noise.scrollSpeed.SetConstant(2.0F);
    system->GetExternalForcesModule().enabled = true;
    system->GetExternalForcesModule().multiplier = 2.0F;
    system->GetLightsModule().enabled = true;
    system->GetLightsModule().ratio = 0.5F;
    system->GetLightsModule().randomDistribution = false;
    WriteObjectSeeds(folder, "system-noise-external-forces", *system, 0);
    WriteCurveSeeds(folder, *system);
    fuzz::WriteParticleMinMaxSeeds(folder, *system,
                                   [&](const std::string& n, Object& o) { WriteObjectSeeds(folder, n, o, 0); });
    fuzz::WriteParticleCollisionSeeds(*system, [&](const std::string& n) { WriteObjectSeeds(folder, n, *system, 0); });
    fuzz::WriteParticleCollisionLayoutSeeds(*system, folder);
    fuzz::WriteParticleScriptRecordSeeds(folder);
    fuzz::WriteParticleShapeVersionSeeds(folder);
    fuzz::WriteParticleInheritLightsSeeds(*system,
                                          [&](const std::string& n) { WriteObjectSeeds(folder, n, *system, 0); });
    fuzz::WriteParticleCoreSeeds(*system, *child,
                                 [&](const std::string& n, Object& o) { WriteObjectSeeds(folder, n, o, 0); });
    fuzz::WriteParticleMeshColourSeeds(*system, [&](const std::string& n, Object& o) { WriteObjectSeeds(folder, n, o, 0); });
    fuzz::WriteParticleNoiseSizeForceSeeds(*system, [&](const std::string& n, Object& o, uint8_t which)
                                           { WriteObjectSeeds(folder, n, o, which); });
    DestroySingleObject(child);
    DestroySingleObject(system);
    ParticleSystemRenderer* renderer = Produce<ParticleSystemRenderer>();
    for (int mode = 0; mode <= 6; ++mode)
    {
        renderer->GetDataForWrite().renderMode = uint16_t(mode);
        renderer->GetDataForWrite().useCustomVertexStreams = mode % 2 == 1;
        renderer->GetDataForWrite().vertexStreamMask = mode % 2 == 1 ? 0x3FFF : 27;
        WriteObjectSeeds(folder, "renderer-mode" + std::to_string(mode), *renderer, 1);
    }
    // Mesh mode with a second texture set and no first, and with every stream.
    renderer->GetDataForWrite().renderMode = kParticleRenderMesh;
    renderer->GetDataForWrite().useCustomVertexStreams = true;
    renderer->GetDataForWrite().vertexStreamMask = 0x21;
    WriteObjectSeeds(folder, "renderer-mesh-second-set", *renderer, 1);
    renderer->GetDataForWrite().vertexStreamMask = 0x3FFF;
    WriteObjectSeeds(folder, "renderer-mesh-all", *renderer, 1);
    DestroySingleObject(renderer);
    fuzz::WriteParticleDrawOrderSeeds([&](const std::string& name, Object& o, uint8_t which)
                                      { WriteObjectSeeds(folder, name, o, which); });
    fuzz::WriteParticleMeshChannelSeeds([&](const std::string& name, Object& o, uint8_t which)
                                        { WriteObjectSeeds(folder, name, o, which); });
}

// A quad mesh as mesh particles draw it: normals and texture sets 0 and 1, less or more as the
// selector's upper bits ask (kMeshLacks... drop a channel, kMeshHas... add one).
Mesh* MakeParticleMesh(uint8_t selector)
{
    Mesh* mesh = Produce<Mesh>();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1),
                                  Vector4f(0, 0, 1, 1)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128), ColorRGBA32(0, 0, 255, 0),
                                   ColorRGBA32(1, 2, 3, 4)};
    const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    mesh->SetVertices(positions, 4);
    if ((selector & fuzz::kMeshLacksNormals) == 0)
        mesh->SetNormals(normals, 4);
    if ((selector & fuzz::kMeshLacksSet0) == 0)
        mesh->SetUv(0, uv, 4);
    if ((selector & fuzz::kMeshLacksSet1) == 0)
        mesh->SetUv(1, uv, 4);
    if (selector & fuzz::kMeshHasColorsAndTangents)
    {
        mesh->SetColors(colors, 4);
        mesh->SetTangents(tangents, 4);
    }
    if (selector & fuzz::kMeshHasSet2)
        mesh->SetUv(2, uv, 4);
    if (selector & fuzz::kMeshHasSet3)
        mesh->SetUv(3, uv, 4);
    mesh->SetSubMeshCount(1);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    return mesh;
}

// The renderer's layout from its stored settings, then mesh copies written in it into exactly the
// bytes and indices the batches reserve.
void WriteMeshes(ParticleSystemRenderer& renderer, ParticleSystem& system, uint8_t selector)
{
    Mesh* mesh = MakeParticleMesh(selector);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    renderer.GetDataForWrite().renderMode = kParticleRenderMesh;
    renderer.UpdateVertexInputLayout();
    ParticleSystemTempData record;
    record.rendererData = renderer.GetData();
    record.localToWorld.SetIdentity();
    record.meshes[0].shared = mesh->AcquireSharedMeshData();
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    record.meshes[0].indices = const_cast<uint16_t*>(triangles);
    record.meshes[0].indexCount = 6;
    record.meshes[0].vertexCount = 4;
    const uint32_t vertexCounts[1] = {4}, indexCounts[1] = {6};
    PlanParticleMeshBatches(system.GetParticles(), system.GetParticleCount(), vertexCounts, indexCounts, 1,
                            record.meshBatches);
    const ParticleSystemTempMeshData& plan = record.meshBatches;
    const size_t vertices = size_t(plan.batchEndVertex[plan.batchCount - 1]);
    const size_t bytes = vertices * renderer.GetData().vertexStride;
    std::vector<uint8_t> out(bytes + 64, 0xA5);
    std::vector<uint16_t> indices(size_t(plan.batchEndIndex[plan.batchCount - 1]) + 8, 0xA5A5);
    // In the draw order of the renderer's sort mode, as the job writes them.
    record.viewMatrix.SetTranslate(Vector3f(0, 0, -10));
    record.particleCount = uint32_t(system.GetParticleCount());
    std::vector<ParticleSortData> order(RoundUpMultiple4(record.particleCount) + 4);
    DrawParticleMeshes(out.data(), indices.data(), record, system.GetParticles(),
                       SortParticleMeshes(record, system.GetParticles(), order.data()));
    for (size_t i = bytes; i < out.size(); ++i)
        if (out[i] != 0xA5)
            __builtin_trap();
    for (size_t i = indices.size() - 8; i < indices.size(); ++i)
        if (indices[i] != 0xA5A5)
            __builtin_trap();
    record.meshes[0].shared->Release();
    DestroySingleObject(mesh);
}

// A stored curve in both polynomial forms: built, evaluated, integrated once and twice and bounded,
// whatever its keys (a curve the forms do not hold keeps the key-reading path).
void ExerciseCurve(MinMaxCurve& curve)
{
    const float times[] = {0.0F,
                           0.00009F,
                           0.0001F,
                           0.25F,
                           0.5F,
                           0.99995F,
                           1.0F,
                           1.01F,
                           -1.0F,
                           2.0F,
                           std::numeric_limits<float>::quiet_NaN()};
    curve.RebuildOptimizedCurves();
    float values[std::size(times)];
    const float randoms[std::size(times)] = {0, 0.5F, 1, 0.25F, 0.75F, 0, 1, 0.5F, 0.5F, 0.5F, 0.5F};
    curve.EvaluateMany(times, randoms, values, std::size(times));
    for (size_t i = 0; i < std::size(times); ++i)
        values[i] += curve.Evaluate(times[i], randoms[i]);
    curve.FindMinMax();
    curve.FindMinMaxIntegrated();
    curve.FindMinMaxDoubleIntegrated();
    if (curve.IsOptimized())
    {
        MinMaxOptimizedPolyCurves copy = curve.polyCurves;
        copy.Integrate();
        copy.FindMinMaxIntegrated();
        copy.DoubleIntegrate();
        copy.FindMinMaxDoubleIntegrated();
    }
    CurvesSupportProcedural(curve.maxCurve, curve.minCurve, curve.minMaxState);
    MinMaxPolyCurves general;
    if (BuildCurves(general, curve.maxCurve, curve.minCurve, curve.scalar, curve.minMaxState))
    {
        for (float t : times)
            values[0] += general.max.Evaluate(t) + general.min.Evaluate(t);
        general.Integrate();
        general.FindMinMaxIntegrated();
        for (float t : times)
            values[0] += general.max.EvaluateIntegrated(t);
        general.DoubleIntegrate();
        general.FindMinMaxDoubleIntegrated();
        for (float t : times)
            values[0] += general.min.EvaluateDoubleIntegrated(t);
    }
    // Kept, so that the evaluations are not dropped as unused.
    volatile float sink = values[0];
    (void)sink;
}

void ExerciseCurves(ParticleSystem& system)
{
    InitialModule& initial = system.GetInitialModule();
    for (MinMaxCurve* curve : {&initial.startLifetime, &initial.startSpeed, &initial.startSize, &initial.startRotation,
                               &system.GetSizeModule().curve, &system.GetVelocityModule().x,
                               &system.GetVelocityModule().y, &system.GetVelocityModule().z})
        ExerciseCurve(*curve);
}

// Every animatable property written with values past every clamp, as an animation may.
void WriteProperties(ParticleSystem& system)
{
    static const ParticleSystemPropertyBinding binding;
    const float values[4] = {300.7F, -1e30F, std::numeric_limits<float>::quiet_NaN(), 9.0F};
    for (const auto& entry : binding.GetTable())
        for (float value : values)
        {
            BoundCurve curve;
            curve.targetObject = &system;
            curve.customValueIndex = uint32_t(entry.first);
            binding.SetFloatValue(curve, value);
            binding.GetFloatValue(curve);
        }
}

void WriteQuads(ParticleSystem& system, const ParticleSystemRendererData& data)
{
    ParticleSystemTempData record;
    // The drawing modules as read.
    record.modules.From(system);
    Matrix4x4f view;
    view.SetIdentity();
    view.SetPosition(Vector3f(0, 0, -10));
    PrepareParticleTempData(record, nullptr, view, system.GetState().localToWorld, Vector3f(1, 1, 1), data);
    record.particleCount = uint32_t(system.GetParticleCount());
    // The sheet and the shared turn as the scheduler and the job choose them.
    record.sheet.From(system.GetUVModule());
    record.flags = ParticleTileFlags(record.flags, record.sheet);
    record.fixedRotation = ParticleRotationIsFixed(system);
    PrepareParticleFlagsThreaded(record, system.GetParticles(), record.particleCount);
    // The bytes the job reserves, and a guard after them that must stay untouched.
    const size_t bytes = RoundUpMultiple4(record.particleCount) * 4 * ParticleVertexStride(data.activeStreamMask);
    std::vector<uint8_t> out(bytes + 64, 0xA5);
    DrawParticlesWithPivot(out.data(), record, system.GetParticles());
    for (size_t i = bytes; i < out.size(); ++i)
        if (out[i] != 0xA5)
            __builtin_trap();
}

// The strips of the system's trails in the room the update counted, and a guard after them that
// must stay untouched.
void WriteTrails(ParticleSystem& system)
{
    if (!system.GetParticles().UsesTrails())
        return;
    TrailModule& trail = system.GetTrailModule();
    trail.UpdateStripLength(system.GetParticles());
    const uint64_t vertices = std::min<uint64_t>(trail.GetStripVertexCount(), 1u << 20);
    Matrix4x4f view, inverse;
    view.SetTranslate(Vector3f(0, 0, -10));
    inverse.SetTranslate(Vector3f(0, 0, 10));
    ParticleTrailJobData record;
    PrepareParticleTrailJobData(record, system, view, inverse, false);
    std::vector<LineVertex> out(size_t(vertices) + 4);
    memset(static_cast<void*>(out.data() + vertices), 0xA5, 4 * sizeof(LineVertex));
    DrawParticleTrails(out.data(), vertices, record, system.GetParticles());
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(out.data() + vertices);
    for (size_t i = 0; i < 4 * sizeof(LineVertex); ++i)
        if (guard[i] != 0xA5)
            __builtin_trap();
}

// Particles as a script gives them: the input's records set on a system and its emit parameters
// emitted, among modules that read every field, then stepped, read back and drawn.
void ScriptRecords(fuzz::Input& input)
{
    const uint8_t setup = input.Byte();
    const int budget = input.Byte() * 4;
    int32_t count = 0;
    for (int b = 0; b < 4; ++b)
        count = int32_t(uint32_t(count) | uint32_t(input.Byte()) << (8 * b));
    ParticleSystemEmitParams params{};
    memcpy(static_cast<void*>(&params), input.Cursor(), std::min(sizeof(params), input.Remaining()));
    input.Skip(sizeof(params));
    const size_t given = std::min<size_t>(input.Remaining() / sizeof(ParticleSystemParticle), 512);
    std::vector<ParticleSystemParticle> records(given);
    if (!records.empty())
        memcpy(static_cast<void*>(records.data()), input.Cursor(), records.size() * sizeof(ParticleSystemParticle));

    ParticleSystem* system = Produce<ParticleSystem>();
    system->GetInitialModule().maxNumParticles = budget;
    system->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    system->GetSizeModule().enabled = (setup & 1) != 0;
    system->GetColorModule().enabled = (setup & 2) != 0;
    system->GetUVModule().enabled = (setup & 4) != 0;
    system->GetRotationModule().enabled = (setup & 8) != 0;
    system->GetShapeModule().enabled = (setup & 16) != 0;
    system->GetSizeBySpeedModule().enabled = (setup & 32) != 0;
    system->GetColorBySpeedModule().enabled = (setup & 64) != 0;
    system->GetLightsModule().enabled = false;
    system->Play(true);
    system->SetParticlesExternal(records.data(), int(records.size()));
    ParticleSystem::Update(*system, 0.25F, 0, 0);
    system->EmitParticlesExternal(params, count);
    if (!records.empty())
        system->EmitParticleExternal(records[0]);
    for (int step = 0; step < 2; ++step)
        ParticleSystem::Update(*system, 0.25F, 0, 0);
    const int live = int(system->GetParticleCount());
    if (size_t(live) > size_t(std::max(budget, 0)) + records.size() + 1)
        __builtin_trap();
    // A read fills exactly the live particles; the guard after them stays untouched.
    std::vector<ParticleSystemParticle> back(size_t(live) + 2);
    memset(static_cast<void*>(back.data() + live), 0xA5, 2 * sizeof(ParticleSystemParticle));
    system->GetParticlesExternal(back.data(), live);
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(back.data() + live);
    for (size_t i = 0; i < 2 * sizeof(ParticleSystemParticle); ++i)
        if (guard[i] != 0xA5)
            __builtin_trap();
    std::vector<ParticleCustomData> custom(static_cast<size_t>(live));
    system->GetCustomParticleData(custom.data(), setup & 1, live);
    ParticleSystemRendererData data;
    for (uint16_t mode = 0; mode <= 4; ++mode)
    {
        data.renderMode = mode;
        data.activeStreamMask = kParticleStreamAll;
        WriteQuads(*system, data);
    }
    DestroySingleObject(system);
}

// The stepped system's noise field drawn at the size the selector's upper bits pick, into exactly
// that many pixels (a guard after them must stay untouched) and into a texture of that size.
void DrawNoisePreview(const ParticleSystem& system, uint8_t selector)
{
    const size_t width = fuzz::kNoisePreviewSides[(selector >> 2) & 7];
    const size_t height = fuzz::kNoisePreviewSides[(selector >> 5) & 7];
    const ColorRGBAf guard(-7.0F, -7.0F, -7.0F, -7.0F);
    std::vector<ColorRGBAf> pixels(width * height + 4, guard);
    system.GetNoiseModule().GeneratePreviewPixels(width, height, pixels.data());
    for (size_t i = width * height; i < pixels.size(); ++i)
        if (memcmp(&pixels[i], &guard, sizeof(guard)) != 0)
            __builtin_trap();
    Texture2D* texture = Produce<Texture2D>();
    if (texture->InitTexture(int(width), int(height), kTexFormatRGBA32, 0, 1, 1))
        system.GetNoiseModule().GeneratePreviewTexture(texture);
    DestroySingleObject(texture);
}

// The scene every input steps in: a directional and a spherical wind zone, both pulsing, and a
// point light that the last update's lights use as their template.
Light* g_SceneLight = nullptr;
void MakeWindAndLight()
{
    WindZone& directional = *CreateGameObject("Wind", "Transform", "WindZone", nullptr).QueryComponent<WindZone>();
    directional.SetWindMain(3.0F);
    directional.SetWindPulseMagnitude(2.0F);
    directional.SetWindPulseFrequency(0.5F);
    WindZone& spherical = *CreateGameObject("Gust", "Transform", "WindZone", nullptr).QueryComponent<WindZone>();
    spherical.SetMode(1);
    spherical.SetRadius(4.0F);
    spherical.SetWindMain(-2.0F);
    g_SceneLight = CreateGameObject("Light", "Transform", "Light", nullptr).QueryComponent<Light>();
    g_SceneLight->SetLightType(kLightPoint);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    MakeWindAndLight();
    fuzz::MakeParticleCollisionWorld();
    fuzz::MakeParticleMeshShapeScene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t selector = input.Byte();
    if ((selector & 2) != 0)
    {
        ScriptRecords(input);
        return 0;
    }
    const bool renderer = (selector & 1) != 0;
    if (renderer)
    {
        ParticleSystemRenderer* object = Produce<ParticleSystemRenderer>();
        if (fuzz::ReadRecord(static_cast<Object&>(*object), input))
        {
            ParticleSystem* system = Produce<ParticleSystem>();
            system->Emit(7);
            WriteQuads(*system, object->GetData());
            WriteMeshes(*object, *system, selector);
            DestroySingleObject(system);
        }
        DestroySingleObject(object);
        return 0;
    }
    ParticleSystem* system = Produce<ParticleSystem>();
    if (fuzz::ReadRecord(static_cast<Object&>(*system), input))
    {
        // A stored maximum and bursts may ask for billions of particles; the harness keeps its
        // storage below the fuzzer's allocation limit.
        InitialModule& initial = system->GetInitialModule();
        initial.maxNumParticles = std::min(initial.maxNumParticles, 100000);
        fuzz::AttachParticleMeshShape(*system);
        ExerciseCurves(*system);
        fuzz::StepCollisionsInWorld(*system);
        fuzz::StepTriggersInWorlds(*system);
        system->Play(true);
        system->Emit(13);
        for (int step = 0; step < 4; ++step)
            ParticleSystem::Update(*system, 0.25F, 0, 0);
        system->Simulate(2.0F, ParticleSystem::kSimulateFixedTimeStep);
        WriteProperties(*system);
        initial.maxNumParticles = std::clamp(initial.maxNumParticles, 0, 100000);
        system->Emit(5);
        if (system->GetLightsModule().enabled)
            system->GetLightsModule().light = g_SceneLight;
        ParticleSystem::Update(*system, 0.25F, 0, 0);
        DrawNoisePreview(*system, selector);
        WriteTrails(*system);
        ParticleSystemRendererData data;
        for (uint16_t mode = 0; mode <= 6; ++mode)
            for (bool custom : {false, true})
            {
                data.renderMode = mode;
                data.activeStreamMask = custom ? kParticleStreamAll : kParticleStreamDefault;
                WriteQuads(*system, data);
            }
    }
    DestroySingleObject(system);
    return 0;
}
