// A terrain's trees from the input: eight bytes of edits (four pairs: add a tree with a prototype
// index that may lie, remove trees of a prototype around a point, or turn the camera), then the
// terrain asset's stored record in any of the loader's read forms (FuzzRecord.h). The stored
// prototypes are pointed at the harness's prefabs (a mesh tree, a LOD tree, a LOD group without
// LODs, a billboard in an early LOD, none), validated, and the mesh trees partitioned; the edits go
// through the database and the partition, then the atlas is drawn once and the terrain's trees are
// culled on the null device. Every instance left must name a prototype and stand inside the terrain.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr size_t kEditBytes = 8;
constexpr size_t kMostPrototypes = 8;

std::vector<PPtr<GameObject>> s_Prefabs;
GameObject* s_Camera = nullptr;

TerrainData* ProduceData()
{
    return static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
}

GameObject& MeshObject(const char* name, Mesh& mesh, Material& material)
{
    GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&mesh));
    go.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
    return go;
}

// A LOD group whose levels are the given renderers, one per level.
GameObject& LODPrefab(const char* name, const std::vector<Renderer*>& levels)
{
    GameObject& root = CreateGameObject(name, "Transform", "LODGroup", nullptr);
    std::vector<LODGroup::LOD> lods(levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        lods[i].screenRelativeHeight = 0.5F / float(i + 1);
        lods[i].renderers.push_back({PPtr<Renderer>(levels[i])});
        levels[i]->GetGameObject().QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    }
    root.QueryComponent<LODGroup>()->SetLODArray(lods);
    return root;
}

void MakePrefabs()
{
    SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
    Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    Material& material = *Material::CreateMaterial(*shader, 0);
    Mesh& cube = *SampleScene::MakeCubeMesh();
    GameObject& meshTree = MeshObject("Mesh tree", cube, material);
    Renderer* level = MeshObject("Level", cube, material).QueryComponent<MeshRenderer>();
    GameObject& lodTree = LODPrefab("LOD tree", {level});
    GameObject& noLods = LODPrefab("No LODs", {});
    GameObject& billboardHolder = CreateGameObject("Billboard", "Transform", "BillboardRenderer", nullptr);
    Renderer* late = MeshObject("Late", cube, material).QueryComponent<MeshRenderer>();
    GameObject& earlyBillboard =
        LODPrefab("Early billboard", {billboardHolder.QueryComponent<BillboardRenderer>(), late});
    s_Prefabs = {PPtr<GameObject>(&meshTree), PPtr<GameObject>(&lodTree), PPtr<GameObject>(&noLods),
                 PPtr<GameObject>(&earlyBillboard), PPtr<GameObject>()};
    // The billboard shader, found by name: far mesh trees are drawn as billboards.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
    {
        mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    }
    SampleScene::StoredShader billboard = SampleScene::MakeUnlitColorShader();
    billboard.m_Name = "Hidden/TerrainEngine/BillboardTree";
    billboard.parsed.m_Name = "Hidden/TerrainEngine/BillboardTree";
    if (Shader* found = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(billboard)))
        mapper->AddShader(*found);
}

void WriteTreeSeeds(const std::string& folder, const std::string& name, TerrainData& data, const fuzz::Bytes& edits)
{
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        fuzz::Bytes seed = edits;
        seed.push_back(uint8_t(form | 4)); // with the consistency pass
        if (form == fuzz::kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
            fuzz::Append(seed, fuzz::StoredLayout(tree));
        }
        fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? fuzz::WriteRecord<true>(data)
                                                                : fuzz::WriteRecord<false>(data));
        fuzz::WriteSeed(folder, name + "-form" + std::to_string(form), seed);
    }
}

// Five prototypes (one of each prefab) and trees of every one, some with indices that lie and
// positions outside the terrain or not numbers; crowds of 501 and 20000 trees on one spot; a row of
// 1200 to split.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntimeWithNullGraphics();
    const fuzz::Bytes edits = {0, 0, 0, 200, 1, 1, 2, 40};
    const fuzz::Bytes lying = {0, 0xFF, 0, 7, 1, 0xFE, 3, 0};
    TerrainData* data = ProduceData();
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(200, 30, 200));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().resize(5);
    const int indices[] = {0, 1, 2, 3, 4, 5, -1, 0, 1, 0};
    for (int t = 0; t < 10; ++t)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.1F * float(t) - 0.05F, 1.5F - 0.2F * float(t), 0.3F + 0.05F * float(t));
        tree.widthScale = tree.heightScale = 1.0F;
        tree.index = indices[t];
        trees.GetInstances().push_back(tree);
    }
    WriteTreeSeeds(folder, "every-prefab", *data, edits);
    WriteTreeSeeds(folder, "lying-edits", *data, lying);
    trees.GetInstances()[1].position.x = std::nanf("");
    trees.GetInstances()[2].position.z = -INFINITY;
    WriteTreeSeeds(folder, "not-a-number", *data, edits);

    trees.GetInstances().clear();
    for (int t = 0; t < 501; ++t)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.5F, 0.0F, 0.5F);
        tree.widthScale = tree.heightScale = 1.0F;
        trees.GetInstances().push_back(tree);
    }
    WriteTreeSeeds(folder, "one-spot", *data, edits);
    // More trees on one spot than one billboard mesh holds: one leaf whose billboards split.
    trees.GetInstances().resize(20000, trees.GetInstances()[0]);
    const fuzz::Bytes facingTheCrowd = {2, 26, 2, 26, 0, 3, 2, 26}; // turned toward it, one tree added
    WriteTreeSeeds(folder, "crowd-on-one-spot", *data, facingTheCrowd);
    trees.GetInstances().clear();
    for (int t = 0; t < 1200; ++t)
    {
        TreeInstance tree;
        tree.position = Vector3f(float(t) / 1200.0F, 0.0F, 0.5F);
        tree.widthScale = tree.heightScale = 1.0F;
        trees.GetInstances().push_back(tree);
    }
    WriteTreeSeeds(folder, "row", *data, edits);
    DestroySingleObject(data);
}

// Every instance names a stored prototype and stands inside the terrain.
void CheckInstances(const TreeDatabase& trees)
{
    const int count = int(trees.GetTreePrototypes().size());
    for (const TreeInstance& tree : trees.GetInstances())
    {
        if (tree.index < 0 || tree.index >= count)
            abort();
        for (int axis = 0; axis < 3; ++axis)
            if (!(tree.position[axis] >= 0.0F && tree.position[axis] <= 1.0F))
                abort();
    }
}

void CheckPartition(const TreeBinaryTree* node, size_t instanceCount)
{
    if (node == nullptr)
        return;
    if (node->IsLeaf() != (node->backChild == nullptr))
        abort();
    for (const size_t index : node->instances)
        if (index >= instanceCount)
            abort();
    CheckPartition(node->frontChild, instanceCount);
    CheckPartition(node->backChild, instanceCount);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::SilenceLog();
    if (GetITerrainManager() == nullptr)
        SetITerrainManager(TAVLO_NEW(TerrainManager, kMemTerrain)());
    // The null device makes the atlas's render texture only when told it can.
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    s_Camera = &CreateGameObject("camera", "Transform", "Camera", nullptr);
    MakePrefabs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    uint8_t edits[kEditBytes];
    for (uint8_t& edit : edits)
        edit = input.Byte();
    TerrainData* asset = ProduceData();
    if (!fuzz::ReadRecord(*asset, input))
    {
        DestroySingleObject(asset);
        return 0;
    }
    TreeDatabase& trees = asset->GetTreeDatabase();
    std::vector<TreePrototype> prototypes = trees.GetTreePrototypes();
    if (prototypes.size() > kMostPrototypes)
        prototypes.resize(kMostPrototypes);
    for (size_t i = 0; i < prototypes.size(); ++i)
        prototypes[i].prefab = s_Prefabs[i % s_Prefabs.size()];
    trees.SetTreePrototypes(prototypes);
    CheckInstances(trees);

    const Vector3f terrainSize = asset->GetHeightmap().GetSize();
    const Vector3f origin(0.0F, 0.0F, 0.0F);
    TreeBinaryTree* partition = TreeBinaryTreeBuilder::Build(trees, origin, terrainSize, 500);
    CheckPartition(partition, trees.GetInstances().size());

    GameObject& terrainObject = CreateGameObject("terrain", "Transform", "Terrain", nullptr);
    Terrain* terrain = terrainObject.QueryComponent<Terrain>();
    Camera* camera = s_Camera->QueryComponent<Camera>();
    Transform* eye = s_Camera->QueryComponentTransform();
    eye->SetPosition(Vector3f(20.0F, 10.0F, 20.0F));
    eye->SetRotation(Quaternionf::identity());
    if (terrain != nullptr)
        terrain->SetTerrainData(PPtr<TerrainData>(asset));
    CullingParameters parameters;
    parameters.cullingMask = ~0u;
    for (size_t e = 0; e < kEditBytes; e += 2)
    {
        const uint8_t kind = edits[e] % 3;
        const uint8_t value = edits[e + 1];
        if (kind == 0)
        {
            TreeInstance tree;
            tree.index = int(int8_t(value)) % 16;
            tree.position = Vector3f(float(value) / 255.0F, 0.0F, float(255 - value) / 255.0F);
            tree.widthScale = tree.heightScale = 1.0F;
            if (trees.AddTree(tree) && partition != nullptr &&
                !TreeBinaryTreeBuilder::AddLastTree(*partition, origin, terrainSize, 500))
            {
                TAVLO_DELETE(partition, kMemTerrain);
                partition = TreeBinaryTreeBuilder::Build(trees, origin, terrainSize, 500);
            }
        }
        else if (kind == 1)
        {
            trees.RemoveTrees(Vector2f(float(value & 15) / 15.0F, float(value >> 4) / 15.0F), 0.25F,
                              int(value % 4) - 1);
            // Removal reorders the instances: the partition is built again.
            if (partition != nullptr)
                TAVLO_DELETE(partition, kMemTerrain);
            partition = TreeBinaryTreeBuilder::Build(trees, origin, terrainSize, 500);
        }
        else
            eye->SetRotation(EulerToQuaternion(Vector3f(float(value) * 0.01F, float(value) * 0.03F, 0.0F)));
        CheckInstances(trees);
        CheckPartition(partition, trees.GetInstances().size());
        if (terrain != nullptr && camera != nullptr)
            GetITerrainManager()->CullAllTerrains(camera, parameters);
    }
    if (camera != nullptr)
    {
        ImposterRenderTexture atlas(trees);
        atlas.UpdateImposters(*camera);
        camera->ClearIntermediateRenderers(0);
    }
    if (partition != nullptr)
        TAVLO_DELETE(partition, kMemTerrain);
    DestroyObjectHighLevel(&terrainObject);
    DestroySingleObject(asset);
    return 0;
}
