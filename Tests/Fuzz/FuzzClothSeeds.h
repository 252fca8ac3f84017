#pragma once
// Scene seeds of cloth for the scene harnesses, and the headless frames of the cloth update they
// run after loading: late updates, the renderers' skinning hand-over and the clothing scene's step.
// The seeds are a skinned grid with a cloth whose stored arrays and fields are out of line: too
// few, too many or no coefficients, NaN fields, sphere pairs naming one collider twice or an
// object that is not a sphere, empty and foreign capsule entries, and a cloth with no renderer.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

void InitializeModule_Cloth();

namespace fuzz
{
inline Mesh* ClothSeedGrid(int n)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            positions.push_back(Vector3f(c * 0.1f, 0.0f, r * 0.1f));
    std::vector<uint32_t> indices;
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
        {
            const uint32_t a = r * n + c, b = a + 1, d = a + n, e = d + 1;
            indices.insert(indices.end(), {a, e, b, a, d, e});
        }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

inline void WriteClothSceneSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Variant
    {
        const char* name;
        int coefficients; // -1: one per particle
        bool nanFields;
        int pairs;     // 0 none, 1 one collider twice, 2 a non-sphere, 3 a proper pair
        bool capsules; // an empty entry, a foreign one and a real one
        bool renderer;
    };
    const Variant variants[] = {
        {"Cloth-coefficients-short", 3, false, 3, false, true},  {"Cloth-coefficients-long", 40, false, 0, false, true},
        {"Cloth-coefficients-empty", 0, false, 0, true, true},   {"Cloth-nan-fields", -1, true, 3, true, true},
        {"Cloth-pair-same-collider", -1, false, 1, false, true}, {"Cloth-pair-not-a-sphere", -1, false, 2, true, true},
        {"Cloth-no-renderer", -1, false, 3, true, false},
    };
    for (const Variant& v : variants)
    {
        Mesh* mesh = ClothSeedGrid(5);
        GameObject& flag = CreateGameObject("flag", "Transform", nullptr);
        if (v.renderer)
        {
            AddComponent(flag, "SkinnedMeshRenderer");
            flag.QueryComponent<SkinnedMeshRenderer>()->SetMesh(mesh);
        }
        auto* cloth = static_cast<Tavlo::Cloth*>(
            Object::Produce(TypeOf<Tavlo::Cloth>(), 0, kMemBaseObject, kCreateObjectDefault));
        GameObject::AddComponentInternal(flag, *cloth);
        GameObject& ballA = CreateGameObject("ballA", "Transform", "SphereCollider", nullptr);
        GameObject& ballB = CreateGameObject("ballB", "Transform", "SphereCollider", nullptr);
        GameObject& stick = CreateGameObject("stick", "Transform", "CapsuleCollider", nullptr);
        ballA.QueryComponentTransform()->SetPosition(Vector3f(0.2f, -0.5f, 0.2f));
        ballB.QueryComponentTransform()->SetPosition(Vector3f(0.3f, -0.6f, 0.2f));
        stick.QueryComponentTransform()->SetPosition(Vector3f(0.2f, -1.0f, 0.2f));
        SphereCollider* a = ballA.QueryComponent<SphereCollider>();
        SphereCollider* b = ballB.QueryComponent<SphereCollider>();
        if (v.pairs == 1)
            cloth->GetSphereColliders() = {{a, a}};
        else if (v.pairs == 2)
            cloth->GetSphereColliders() = {{a, PPtr<SphereCollider>(stick.QueryComponentTransform()->GetInstanceID())}};
        else if (v.pairs == 3)
            cloth->GetSphereColliders() = {{a, b}, {b, nullptr}};
        if (v.capsules)
            cloth->GetCapsuleColliders() = {PPtr<CapsuleCollider>(),
                                            PPtr<CapsuleCollider>(ballA.QueryComponentTransform()->GetInstanceID()),
                                            stick.QueryComponent<CapsuleCollider>()};
        // Markers that nothing else in the file holds, replaced by NaN in the stored bytes (the
        // setters refuse NaN).
        const float kDampingMarker = 0.123f, kDistanceMarker = 0.345f;
        cloth->SetDamping(kDampingMarker);
        SceneWriter writer;
        writer.AddHierarchy(flag);
        writer.AddHierarchy(ballA);
        writer.AddHierarchy(ballB);
        writer.AddHierarchy(stick);
        writer.Add(*mesh);
        std::string error;
        // Coefficients as stored: built for the mesh, then cut, grown or emptied.
        dynamic_array<Tavlo::Cloth::ClothConstrainCoefficients>& stored =
            const_cast<dynamic_array<Tavlo::Cloth::ClothConstrainCoefficients>&>(cloth->GetCoefficients());
        if (v.coefficients >= 0)
            stored.resize_initialized(size_t(v.coefficients), Tavlo::Cloth::ClothConstrainCoefficients());
        for (size_t i = 0; i < stored.size(); ++i)
            stored[i].maxDistance = i % 5 == 0 ? 0.0f : kDistanceMarker;
        std::vector<uint8_t> bytes = writer.Write(&error);
        if (v.nanFields)
        {
            for (const float marker : {kDampingMarker, kDistanceMarker})
                for (size_t i = 0; i + 4 <= bytes.size(); ++i)
                    if (memcmp(&bytes[i], &marker, 4) == 0)
                        memcpy(&bytes[i], &nan, 4);
        }
        if (!bytes.empty())
            WriteSeed(folder, v.name, bytes);
        DestroyObjectHighLevel(&flag);
        DestroyObjectHighLevel(&ballA);
        DestroyObjectHighLevel(&ballB);
        DestroyObjectHighLevel(&stick);
        DestroySingleObject(mesh);
    }
}

// Ten headless frames of the cloth update over whatever the input loaded; a listed collider is
// destroyed half-way so that the colliders are set up again under a live cloth.
inline void StepLoadedCloth(int frames)
{
    if (GetICloth() == nullptr)
    {
        InitializeModule_Cloth();
        if (GetICloth() != nullptr)
            GetICloth()->InitClothManager();
    }
    if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
        return;
    std::vector<Tavlo::Cloth*> cloths;
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Tavlo::Cloth>(), found);
        for (Object* object : found)
            cloths.push_back(static_cast<Tavlo::Cloth*>(object));
    }
    TimeManager::SetFrameStep(1.0 / 60.0);
    std::vector<std::vector<Vector3f>> buffers(cloths.size());
    for (int frame = 0; frame < frames; ++frame)
    {
        GetTimeManager().Update();
        if (frame == frames / 2)
            for (Tavlo::Cloth* cloth : cloths)
                for (const auto& pair : cloth->GetSphereColliders())
                    if (SphereCollider* sphere = pair.first)
                    {
                        DestroyObjectHighLevel(sphere);
                        break;
                    }
        for (size_t c = 0; c < cloths.size(); ++c)
        {
            Tavlo::Cloth* cloth = cloths[c];
            if (Object::IDToPointer(cloth->GetInstanceID()) == nullptr || !cloth->GetEnabled())
                continue;
            // Loaded before the module could build it, a cloth is built now, as at the renderer's
            // first hand-over.
            cloth->Create();
            cloth->LateUpdate();
            GameObject* go = cloth->GetGameObjectPtr();
            SkinnedMeshRenderer* renderer = go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
            Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
            if (mesh == nullptr)
                continue;
            // The renderer's skinned copy: positions and normals, interleaved, one per vertex.
            std::vector<Vector3f>& skinned = buffers[c];
            skinned.assign(size_t(mesh->GetVertexCount()) * 2, Vector3f(0, 1, 0));
            std::vector<Vector3f> positions(mesh->GetVertexCount());
            if (!positions.empty())
                mesh->ExtractVertexArray(positions.data());
            for (size_t i = 0; i < positions.size(); ++i)
                skinned[2 * i] = positions[i];
            if (!skinned.empty())
                cloth->SetUpSkinnedBuffers(&skinned[0], &skinned[1], nullptr, 2 * sizeof(Vector3f));
            UpdateCloths();
            cloth->ReadBackSkinnedBuffers();
        }
        UpdateCloths();
        FinishUpdatingCloths();
    }
    TimeManager::SetFrameStep(0.0);
}
} // namespace fuzz
