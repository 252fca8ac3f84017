#pragma once
// The scene seeds of the terrain collider: a terrain on its data with 0, 64, 65 and 5,000 trees of
// a prefab with a box, a sphere and a capsule (a grid of one, two and nine cells a side); trees
// whose stored positions are not finite or whose prototype index lies outside the list; a prefab
// with a mesh collider among its colliders and a prototype without a prefab; a heightmap whose
// stored level count asks for more samples than it stores; and the older name of the tree switch in
// the stored type.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Tests/Fuzz/FuzzSceneJointSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// The prefab of the seeds' trees: an inactive root with a box, a crown with a sphere, a branch
// with a capsule and, when asked, roots with a mesh collider.
inline GameObject& TerrainSeedTreePrefab(bool withMesh)
{
    GameObject& root = CreateGameObjectWithHideFlags("tree", false, 0, "Transform", "BoxCollider", nullptr);
    auto child = [&](const char* name, const char* collider, const Vector3f& local)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        go.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
        go.QueryComponentTransform()->SetLocalPosition(local);
        return AddComponent(go, collider);
    };
    if (auto* sphere = static_cast<SphereCollider*>(child("crown", "SphereCollider", Vector3f(0, 3, 0))))
        sphere->SetRadius(1.0f);
    if (auto* capsule = static_cast<CapsuleCollider*>(child("branch", "CapsuleCollider", Vector3f(1, 1, 0))))
        capsule->SetHeight(2.0f);
    if (withMesh)
        child("roots", "MeshCollider", Vector3f(0, 0, 0));
    return root;
}

inline void WriteTerrainColliderSceneSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Variant
    {
        const char* name;
        int trees;
        bool unusable; // not-finite positions and prototype indices outside the list
        bool meshAndMissingPrefab;
        bool olderSwitchName;
        bool shortHeights = false;
    };
    const Variant variants[] = {
        {"TerrainCollider-trees0", 0, false, false, false},
        {"TerrainCollider-trees64", 64, false, false, false},
        {"TerrainCollider-trees65", 65, false, false, false},
        {"TerrainCollider-trees5000", 5000, false, false, false},
        {"TerrainCollider-unusable-trees", 8, true, false, false},
        {"TerrainCollider-mesh-and-missing-prefab", 8, false, true, false},
        {"TerrainCollider-older-switch-name", 4, false, false, true},
        {"TerrainCollider-short-heightmap", 4, false, false, false, true},
    };
    for (const Variant& variant : variants)
    {
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (data == nullptr)
            return;
        data->Reset();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(33);
        heightmap.SetSize(Vector3f(64, 20, 32));
        const float bump = 0.5F;
        heightmap.SetHeights(3, 5, 1, 1, &bump, false);
        GameObject& prefab = TerrainSeedTreePrefab(variant.meshAndMissingPrefab);
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        trees.GetTreePrototypes().push_back(prototype);
        if (variant.meshAndMissingPrefab)
            trees.GetTreePrototypes().push_back(TreePrototype());
        for (int i = 0; i < variant.trees; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(float(i % 71) / 71.0f, 0.25f, float(i / 71) / 71.0f);
            tree.widthScale = 1.0f + float(i % 3) * 0.5f;
            tree.heightScale = 1.0f + float(i % 5) * 0.25f;
            tree.index = variant.meshAndMissingPrefab ? i % 2 : 0;
            if (variant.unusable)
            {
                const float odd[] = {nan, inf, -inf, 1.0f, 1e30f, -0.5f, 0.5f, 0.25f};
                tree.position = Vector3f(odd[i % 8], odd[(i + 3) % 8], odd[(i + 5) % 8]);
                tree.index = i % 4 == 0 ? 7 : (i % 4 == 1 ? -1 : 0);
            }
            trees.GetInstances().push_back(tree);
        }
        GameObject& ground = CreateGameObject("ground", "Transform", nullptr);
        ground.QueryComponentTransform()->SetPosition(Vector3f(-10, 0, 5));
        if (auto* collider = static_cast<TerrainCollider*>(AddComponent(ground, "TerrainCollider")))
            collider->SetTerrainData(PPtr<TerrainData>(data));
        GameObject& ball = CreateGameObject("ball", "Transform", "SphereCollider", "Rigidbody", nullptr);
        ball.QueryComponentTransform()->SetPosition(Vector3f(10, 30, 20));

        SceneWriter writer;
        writer.AddHierarchy(ground);
        writer.AddHierarchy(ball);
        writer.AddHierarchy(prefab);
        writer.Add(*data);
        TestSerializedFile file;
        if (writer.AppendTo(file))
        {
            if (variant.olderSwitchName)
                for (TestSerializedFile::Type& stored : file.types)
                {
                    if (stored.classID != TypeOf<TerrainCollider>()->GetPersistentTypeID() || !stored.tree)
                        continue;
                    TypeTree& tree = *stored.tree;
                    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
                        if (field.Name() != nullptr && std::string(field.Name()) == "m_EnableTreeColliders")
                            tree.AssignNameString(field, "m_CreateTreeColliders");
                }
            // Width, height and thickness as stored, then 3 levels (129 a side) over 33 × 33 samples.
            if (variant.shortHeights)
                ReplaceJointSeedWords(file, {33, 33, JointSeedWord(1.0f), 1}, {33, 33, JointSeedWord(1.0f), 3});
            WriteSeed(folder, variant.name, WriteTestSerializedFile(file));
        }
        DestroyObjectHighLevel(&ball);
        DestroyObjectHighLevel(&ground);
        DestroyObjectHighLevel(&prefab);
        DestroySingleObject(data);
    }
}
} // namespace fuzz
