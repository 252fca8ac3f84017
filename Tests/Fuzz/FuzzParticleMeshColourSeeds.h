#pragma once
// Particle system seeds for emission from meshes and for the colour and speed-limit modules: every
// mesh shape kind with every placement, and the colour over lifetime and by speed settings in every
// gradient state (and states outside the list), with gradients of raw key counts, ranges of no width
// or NaN, and speed limits per axis and in world space with hostile dampening.
//
// A stored mesh reference cannot name a mesh of the replaying process, so the harness gives the
// shape one of the meshes of MakeParticleMeshShapeScene after the read, chosen by the stored random
// seed: an empty mesh, a strip, two sub-meshes (the seeds ask for a sub-mesh past them), a mesh
// renderer, a skinned mesh renderer whose mesh has weights and no bones, and a mesh deleted after
// the system was loaded and stepped once.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace fuzz
{
enum ParticleMeshShapeKind
{
    kParticleMeshEmpty = 0,
    kParticleMeshStrip = 1,
    kParticleMeshTwoSubMeshes = 2,
    kParticleMeshOnRenderer = 3,
    kParticleMeshSkinnedNoBones = 4,
    kParticleMeshDeletedAfterLoad = 5,
    kParticleMeshKindCount = 6
};

struct ParticleMeshShapeScene
{
    Mesh* empty = nullptr;
    Mesh* strip = nullptr;
    Mesh* twoSubMeshes = nullptr;
    MeshRenderer* renderer = nullptr;
    SkinnedMeshRenderer* skinned = nullptr;
};

inline Mesh* ProduceParticleShapeMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The small quad every kind but the empty one is built on.
inline void FillParticleShapeQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128), ColorRGBA32(0, 0, 255, 0),
                                   ColorRGBA32(255, 255, 255, 255)};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetColors(colors, 4);
}

inline ParticleMeshShapeScene& GetParticleMeshShapeScene()
{
    static ParticleMeshShapeScene scene;
    return scene;
}

inline void MakeParticleMeshShapeScene()
{
    ParticleMeshShapeScene& scene = GetParticleMeshShapeScene();
    scene.empty = ProduceParticleShapeMesh();
    scene.strip = ProduceParticleShapeMesh();
    FillParticleShapeQuad(*scene.strip);
    const uint16_t strip[6] = {0, 1, 2, 3, 3, 0};
    scene.strip->SetIndices(strip, 6, 0, kPrimitiveTriangleStrip);
    scene.twoSubMeshes = ProduceParticleShapeMesh();
    FillParticleShapeQuad(*scene.twoSubMeshes);
    scene.twoSubMeshes->SetSubMeshCount(2);
    const uint16_t first[3] = {0, 1, 2}, second[3] = {2, 1, 3};
    scene.twoSubMeshes->SetIndices(first, 3, 0, kPrimitiveTriangles);
    scene.twoSubMeshes->SetIndices(second, 3, 1, kPrimitiveTriangles);
    scene.renderer = CreateGameObject("MeshShape", "Transform", "MeshRenderer", nullptr).QueryComponent<MeshRenderer>();
    scene.renderer->SetSharedMesh(PPtr<Mesh>(scene.twoSubMeshes));
    // Weights naming bones 0 and 3, and a renderer given no bones at all.
    Mesh* weighted = ProduceParticleShapeMesh();
    FillParticleShapeQuad(*weighted);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    weighted->SetIndices(quad, 6, 0, kPrimitiveTriangles);
    BoneInfluence skin[4];
    for (int v = 0; v < 4; ++v)
    {
        skin[v].weight[0] = 1;
        skin[v].boneIndex[0] = v % 2 == 0 ? 0 : 3;
    }
    weighted->SetBoneWeights(skin, 4);
    scene.skinned = CreateGameObject("SkinnedShape", "Transform", "SkinnedMeshRenderer", nullptr)
                        .QueryComponent<SkinnedMeshRenderer>();
    scene.skinned->Setup(weighted, dynamic_array<PPtr<Transform>>(kMemTempAlloc));
}

// Points a mesh-kind shape read from the input at the scene mesh its random seed picks; a system of
// the deleted kind is loaded, stepped once on a mesh of its own and left with the mesh destroyed.
inline void AttachParticleMeshShape(ParticleSystem& system)
{
    ShapeModule& shape = system.GetShapeModule();
    if (!shape.IsMeshKind())
        return;
    ParticleMeshShapeScene& scene = GetParticleMeshShapeScene();
    const uint32_t kind = system.GetReadOnlyState().randomSeed % kParticleMeshKindCount;
    shape.meshRenderer = PPtr<MeshRenderer>();
    shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>();
    shape.mesh = PPtr<Mesh>();
    switch (kind)
    {
    case kParticleMeshEmpty:
        shape.mesh = PPtr<Mesh>(scene.empty);
        break;
    case kParticleMeshStrip:
        shape.mesh = PPtr<Mesh>(scene.strip);
        break;
    case kParticleMeshTwoSubMeshes:
        shape.mesh = PPtr<Mesh>(scene.twoSubMeshes);
        break;
    case kParticleMeshOnRenderer:
        shape.meshRenderer = PPtr<MeshRenderer>(scene.renderer);
        break;
    case kParticleMeshSkinnedNoBones:
        shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(scene.skinned);
        break;
    default:
    {
        Mesh* going = ProduceParticleShapeMesh();
        FillParticleShapeQuad(*going);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        going->SetIndices(quad, 6, 0, kPrimitiveTriangles);
        shape.mesh = PPtr<Mesh>(going);
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        system.Play(true);
        system.Emit(3);
        ParticleSystem::Update(system, 0.25F, 0, 0);
        DestroySingleObject(going);
        return;
    }
    }
    system.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// A gradient of the given colour keys, with key counts and times written raw after the set (past
// eight, none at all) as a damaged record holds them.
inline Gradient MakeParticleSeedGradient(int colorKeys, int alphaKeys, GradientMode mode)
{
    Gradient gradient;
    Gradient::ColorKey keys[8];
    Gradient::AlphaKey alphas[8];
    for (int k = 0; k < 8; ++k)
    {
        keys[k].color = ColorRGBAf(float(k % 3) * 0.5F, float(k % 2), 1.0F - float(k) / 7.0F, 1.0F);
        keys[k].time = float(k) / 7.0F;
        alphas[k].alpha = float((k * 5) % 8) / 7.0F;
        alphas[k].time = float(7 - k) / 7.0F;
    }
    gradient.SetKeys(keys, 8, alphas, 8);
    gradient.m_Mode = mode;
    gradient.m_NumColorKeys = uint8_t(colorKeys);
    gradient.m_NumAlphaKeys = uint8_t(alphaKeys);
    return gradient;
}

template<class Write>
void WriteParticleMeshColourSeeds(ParticleSystem& system, Write write)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShapeModule& shape = system.GetShapeModule();
    ColorModule& color = system.GetColorModule();
    ColorBySpeedModule& bySpeed = system.GetColorBySpeedModule();
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    const ShapeModule savedShape = shape;
    const ColorModule savedColor = color;
    const ColorBySpeedModule savedBySpeed = bySpeed;
    const ClampVelocityModule savedClamp = clamp;
    const bool savedAuto = ro.autoRandomSeed;
    const uint32_t savedSeed = ro.randomSeed;
    ro.autoRandomSeed = false;

    // Each mesh kind (by the seed) under each shape type and placement, tinted by the mesh colours,
    // the sub-mesh asked for past the mesh's count.
    shape.enabled = true;
    shape.useMeshColors = true;
    for (int type : {int(kShapeMesh), int(kShapeMeshRenderer), int(kShapeSkinnedMeshRenderer)})
        for (uint32_t kind = 0; kind < kParticleMeshKindCount; ++kind)
        {
            shape.type = type;
            shape.placementMode = int(kind % 3);
            shape.useMeshMaterialIndex = kind % 2 == 0;
            shape.meshMaterialIndex = kind == kParticleMeshTwoSubMeshes ? 7 : int(kind % 2);
            shape.meshNormalOffset = kind == kParticleMeshStrip ? nan : 0.25F;
            shape.meshScale = kind == kParticleMeshEmpty ? -3.0F : 1.5F;
            ro.randomSeed = kind + kParticleMeshKindCount * uint32_t(type);
            write("system-mesh-shape-" + std::to_string(type) + "-kind" + std::to_string(kind), system);
        }
    shape = savedShape;

    // Both colour modules in every state and two outside the list, the gradients damaged in turn.
    color.enabled = true;
    bySpeed.enabled = true;
    const GradientMode modes[2] = {kGradientModeBlend, kGradientModeFixed};
    for (int state = -1; state <= 5; ++state)
        for (int damage = 0; damage < 3; ++damage)
        {
            for (MinMaxGradient* g : {&color.gradient, &bySpeed.gradient})
            {
                g->minMaxState = MinMaxGradientState(state);
                g->maxGradient = MakeParticleSeedGradient(damage == 0   ? 8
                                                          : damage == 1 ? 0
                                                                        : 200,
                                                          damage == 2 ? 1 : 9, modes[damage % 2]);
                g->minGradient = MakeParticleSeedGradient(2 + damage, 2, modes[(damage + 1) % 2]);
                g->minColor = ColorRGBA32(0, 255, 255, 1);
                g->maxColor = ColorRGBA32(255, 0, 128, 255);
            }
            // A range of no width, one backwards, and one not a number.
            bySpeed.range = damage == 0   ? Vector2f(2.0F, 2.0F)
                            : damage == 1 ? Vector2f(5.0F, 2.0F)
                                          : Vector2f(nan, 1.0F);
            write("system-colour-state" + std::to_string(state) + "-damage" + std::to_string(damage), system);
        }
    color = savedColor;
    bySpeed = savedBySpeed;

    // Speed limits per axis and in world space, with dampening past both ends and not a number.
    clamp.enabled = true;
    const float dampens[4] = {0.0F, 1.0F, -2.0F, nan};
    for (int c = 0; c < 4; ++c)
    {
        clamp.separateAxis = c % 2 == 0;
        clamp.inWorldSpace = c < 2;
        clamp.dampen = dampens[c];
        clamp.x.scalar = c == 3 ? nan : 0.0F;
        clamp.y.scalar = -1.0F;
        clamp.z.scalar = 2.0F;
        clamp.magnitude.scalar = c == 1 ? 0.0F : 2.0F;
        write("system-clamp-velocity-" + std::to_string(c), system);
    }
    clamp = savedClamp;
    ro.autoRandomSeed = savedAuto;
    ro.randomSeed = savedSeed;
}
} // namespace fuzz
