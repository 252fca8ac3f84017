// The test writer of scene files: what it writes from objects in memory loads back through the
// persistent manager with every reference pointing at the loaded counterpart, and the safe reader
// reads each stored object whole against its stored type tree.
#include <gtest/gtest.h>

#include <map>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleGameGIOverlayWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Resolves (0, identifier) through a table and (1, 7) to the shared mesh.
class SceneWriterMapBackHook : public PersistentManagerHook
{
public:
    // Keeps a reference to the caller's map instead of a copy, so the map has to outlive the hook.
    SceneWriterMapBackHook(const std::map<int64_t, int>& local, int shared) : m_Local(local), m_Shared(shared) {}
    bool LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local, int& id) override
    {
        // Zero stands for "not found": an identifier that matches neither branch leaves it in
        // place and the method returns false.
        id = 0;
        // File index 1 is the one external file the test adds, and 7 is the local ID it gives the
        // shared mesh there. So (1, 7) yields m_Shared, (0, n) yields whatever the table holds for
        // n, and (1, 8) yields nothing even if the table has an 8.
        if (local.localSerializedFileIndex == 1 && local.localIdentifierInFile == 7)
            id = m_Shared;
        else if (const auto found = m_Local.find(local.localIdentifierInFile);
                 local.localSerializedFileIndex == 0 && found != m_Local.end())
            id = found->second;
        return id != 0;
    }

private:
    const std::map<int64_t, int>& m_Local;
    int m_Shared;
};

class SceneWriterTest : public RuntimeStartupTest
{
protected:
    // The base fixture's set-up runs before the engine is initialized, and a failed initialization
    // stops the test before its body.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // The scenes and the preload manager let go of their state first; the objects themselves
        // are destroyed by the loops that follow.
        RuntimeSceneManager& scenes = GetSceneManager();
        scenes.ClearAndUnloadWaitingForLoadingScenes();
        scenes.UnloadAllScenesWithoutDestroyingGameObjects();
        ReleasePreloadManager();
        // Written and loaded objects alike; a root takes its children with it.
        dynamic_array<int> gameObjects(kMemTempAlloc);
        // Instance IDs are collected instead of pointers because destroying Parent also destroys
        // Child. Child's ID then looks up as null and is skipped, where a stored pointer would
        // dangle.
        Object::FindInstanceIDsOfType(TypeOf<GameObject>(), gameObjects);
        for (int instanceID : gameObjects)
            if (Object* gameObject = Object::IDToPointer(instanceID))
                DestroyObjectHighLevel(gameObject);
        // The meshes (written and loaded) and the built-in textures a loaded scene made.
        for (const Tavlo::Type* type : {TypeOf<Mesh>(), TypeOf<Texture2D>()})
        {
            dynamic_array<int> assets(kMemTempAlloc);
            Object::FindInstanceIDsOfType(type, assets);
            for (int instanceID : assets)
                if (Object* asset = Object::IDToPointer(instanceID))
                    DestroySingleObject(asset);
        }
        // The base fixture is torn down last, since the destroy calls above still need the running
        // engine.
        RuntimeStartupTest::TearDown();
    }
    // Parent (transform, mesh filter of the file's own mesh) over Child (transform at (1, 2, 3),
    // mesh filter of the shared file's mesh).
    void MakeScene()
    {
        // The component order matters: the type tree test finds stored objects by position and
        // counts on the transform coming before the mesh filter.
        m_Parent = &CreateGameObjectWithHideFlags("Parent", false, 0, "Transform", "MeshFilter", nullptr);
        m_Child = &CreateGameObjectWithHideFlags("Child", false, 0, "Transform", "MeshFilter", nullptr);
        m_Child->QueryComponent<Transform>()->SetParent(m_Parent->QueryComponent<Transform>());
        // Set after the parenting, so the stored local position is exactly (1, 2, 3) whatever
        // SetParent does to it.
        m_Child->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.0F, 2.0F, 3.0F));
        // The two meshes differ in name and in vertex count (3 and 4), so a reference resolved to
        // the wrong file's mesh shows up in the checks.
        m_OwnMesh = MakeMesh("Own", 3);
        m_SharedMesh = MakeMesh("Shared", 4);
        m_Parent->QueryComponent<MeshFilter>()->SetSharedMesh(m_OwnMesh);
        m_Child->QueryComponent<MeshFilter>()->SetSharedMesh(m_SharedMesh);
    }
    // Makes a mesh of bare positions along the x axis, without triangles: 3 vertices give x = 0,
    // 1, 2. The tests look only at its name and vertex count. The fixture's TearDown destroys it.
    static Mesh* MakeMesh(const char* name, int vertices)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        std::vector<Vector3f> positions;
        for (int i = 0; i < vertices; ++i)
            positions.emplace_back(float(i), 0.0F, 0.0F);
        mesh->SetVertices(positions.data(), vertices);
        return mesh;
    }
    // Turns a file path and a local ID into the live object by way of the persistent manager's
    // instance ID. The result can be null, so callers check it before use.
    Object* Loaded(const std::string& path, int64_t localID)
    {
        return Object::IDToPointer(GetPersistentManager().GetInstanceIDFromPathAndFileID(path, localID));
    }

    TemporaryFolder m_Folder;
    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
    Mesh* m_OwnMesh = nullptr;
    Mesh* m_SharedMesh = nullptr;
};

TEST_F(SceneWriterTest, HierarchyAndAssetReferencesPointAtTheLoadedObjectsOfBothFiles)
{
    MakeScene();
    const std::string sharedPath = m_Folder.PathOf("shared.assets");
    const std::string scenePath = m_Folder.PathOf("level0");
    SceneWriter shared;
    // The explicit local ID 7 has to match the one given to AddExternal below, because the scene
    // stores only the file and this number for the mesh.
    shared.Add(*m_SharedMesh, 7);
    std::string error;
    ASSERT_TRUE(shared.WriteToFile(sharedPath, &error)) << error;
    SceneWriter scene;
    // Only the root is passed; Child and the components of both come along, which is why
    // GetLocalID knows Child further down.
    scene.AddHierarchy(*m_Parent);
    scene.Add(*m_OwnMesh);
    scene.AddExternal(*m_SharedMesh, sharedPath, 7);
    ASSERT_TRUE(scene.WriteToFile(scenePath, &error)) << error;

    // Only the scene file is loaded by name. The shared file is never asked for here, so its mesh
    // can turn up only through the reference stored in Child's mesh filter.
    ASSERT_EQ(0, GetPersistentManager().LoadFileCompletely(scenePath));
    GameObject* parent = dynamic_pptr_cast<GameObject>(Loaded(scenePath, scene.GetLocalID(*m_Parent)));
    GameObject* child = dynamic_pptr_cast<GameObject>(Loaded(scenePath, scene.GetLocalID(*m_Child)));
    ASSERT_NE(nullptr, parent);
    ASSERT_NE(nullptr, child);
    // The written objects are still alive at this point, so a lookup that handed them back would
    // pass the name checks without proving a load.
    EXPECT_NE(m_Parent, parent) << "a loaded copy, not the written object";
    EXPECT_STREQ("Parent", parent->GetName());
    EXPECT_STREQ("Child", child->GetName());
    ASSERT_EQ(2, parent->GetComponentCount());
    Transform* parentTransform = parent->QueryComponent<Transform>();
    Transform* childTransform = child->QueryComponent<Transform>();
    ASSERT_NE(nullptr, parentTransform);
    ASSERT_NE(nullptr, childTransform);
    EXPECT_EQ(parent, &parentTransform->GetGameObject());
    // The link is checked from both ends, as the child's parent and as the parent's only child.
    EXPECT_EQ(parentTransform, childTransform->GetParent());
    ASSERT_EQ(1, parentTransform->GetChildrenCount());
    EXPECT_EQ(childTransform, &parentTransform->GetChild(0));
    EXPECT_EQ(Vector3f(1.0F, 2.0F, 3.0F), childTransform->GetLocalPosition());

    // The file's own mesh and the shared file's mesh, each read from its own file.
    Mesh* own = parent->QueryComponent<MeshFilter>()->GetSharedMesh();
    Mesh* fromShared = child->QueryComponent<MeshFilter>()->GetSharedMesh();
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, fromShared);
    // The mesh reached through the filter and the one looked up by path and local ID must be the
    // same instance; a second copy would fail here.
    EXPECT_EQ(own, Loaded(scenePath, scene.GetLocalID(*m_OwnMesh)));
    EXPECT_EQ(fromShared, Loaded(sharedPath, 7));
    EXPECT_NE(m_SharedMesh, fromShared);
    EXPECT_STREQ("Own", own->GetName());
    EXPECT_EQ(3u, own->GetVertexCount());
    EXPECT_STREQ("Shared", fromShared->GetName());
    EXPECT_EQ(4u, fromShared->GetVertexCount());
}

TEST_F(SceneWriterTest, EveryStoredObjectMatchesItsTypeTreeForTheFastAndTheSafeRead)
{
    MakeScene();
    const std::string scenePath = m_Folder.PathOf("level0");
    SceneWriter scene;
    scene.AddHierarchy(*m_Parent);
    scene.Add(*m_OwnMesh);
    // This test writes no file of that name: the hook below answers for the external reference.
    scene.AddExternal(*m_SharedMesh, "shared.assets", 7);
    std::string error;
    ASSERT_TRUE(scene.WriteToFile(scenePath, &error)) << error;

    SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
    ResourceImageGroup images;
    ASSERT_EQ(kSerializedFileRead,
              file->InitializeRead(scenePath, images, 4096, 4, kTransferReadingSerializedFileOptions));
    ASSERT_TRUE(file->HasTypeTrees());
    ASSERT_EQ(7u, file->GetObjects().size()); // 2 game objects, 4 components, the mesh
    // The stored references read back as the written objects themselves.
    std::map<int64_t, int> written;
    for (GameObject* go : {m_Parent, m_Child})
    {
        written[scene.GetLocalID(*go)] = go->GetInstanceID();
        for (int i = 0; i < go->GetComponentCount(); ++i)
            written[scene.GetLocalID(*go->GetComponentPtrAtIndex(i))] = go->GetComponentPtrAtIndex(i)->GetInstanceID();
    }
    written[scene.GetLocalID(*m_OwnMesh)] = m_OwnMesh->GetInstanceID();
    SceneWriterMapBackHook mapBack(written, m_SharedMesh->GetInstanceID());
    // In force for the reads in the loop, whose references would otherwise have no loaded file
    // behind them.
    GetPersistentManager().SetHook(&mapBack);
    std::vector<Object*> fresh;
    // Each stored object gets two checks: its stored type tree against the one generated from a
    // fresh object of that type, then a full read of its bytes through the safe reader.
    for (const auto& [localID, info] : file->GetObjects())
    {
        SCOPED_TRACE(localID);
        const TypeTree* tree = file->GetTypeTree(localID);
        ASSERT_NE(nullptr, tree);
        // The loader reads streamed only when the stored layout equals the one it generates.
        Object* object = Object::Produce(file->GetType(localID), 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        // Kept in file order, since the checks after the loop pick objects by index.
        fresh.push_back(object);
        TypeTree current;
        GenerateTypeTree(
            *object, current,
            TransferInstructionFlags(kTransferReadingSerializedFileOptions | kTransferGenerateForComparison));
        SerializedFile::Type compared;
        // The record owns its tree and frees it as the engine allocates it.
        compared.SetOldType(TAVLO_NEW(TypeTree, kMemTypeTree)(*tree));
        compared.CompareAgainstNewType(&current);
        EXPECT_EQ(0, compared.m_EqualState);

        // byteStart counts from the file's read offset, not from the start of the file. With an
        // offset of 4096, a byteStart of 96 and a size of 40, the object spans 4192 to 4232.
        const size_t start = file->GetReadOffset() + info.byteStart;
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(
            tree->Root(), int64_t(start), int64_t(info.byteSize),
            TransferInstructionFlags(uint32_t(kTransferReadingSerializedFileOptions) | kTransferSerializedFile));
        // The reader that Init returned has to be positioned on the object's bytes before the
        // transfer starts to pull from it.
        cache.InitRead(*file->GetReadFile(), start, info.byteSize);
        object->VirtualRedirectTransfer(reader);
        EXPECT_FALSE(cache.HasOutOfBoundsError());
        // Ending exactly at the object's last byte shows that nothing was left over; the bounds
        // check before it catches a read that went too far.
        EXPECT_EQ(start + info.byteSize, cache.End());
    }
    // The hook is a local object, so the manager is told to drop it once the reads are done.
    GetPersistentManager().SetHook(nullptr);
    ASSERT_EQ(7u, fresh.size());
    // Laid out in the order added: Parent, its transform and filter, Child, its transform and filter, the mesh.
    Transform* childTransform = dynamic_pptr_cast<Transform>(fresh[4]);
    MeshFilter* childFilter = dynamic_pptr_cast<MeshFilter>(fresh[5]);
    ASSERT_NE(nullptr, childTransform);
    ASSERT_NE(nullptr, childFilter);
    // The parent is the written Parent's transform and not fresh[1], because the hook maps stored
    // identifiers to the originals.
    EXPECT_EQ(m_Parent->QueryComponent<Transform>(), childTransform->GetParent());
    EXPECT_EQ(PPtr<Mesh>(m_SharedMesh), childFilter->GetSharedMesh());
    EXPECT_EQ(PPtr<Mesh>(m_OwnMesh), dynamic_pptr_cast<MeshFilter>(fresh[2])->GetSharedMesh());
    EXPECT_STREQ("Own", dynamic_pptr_cast<Mesh>(fresh[6])->GetName());
    // Destroyed one by one, as these objects were produced singly; the written originals are left
    // to TearDown.
    for (Object* object : fresh)
        DestroySingleObject(object);
    file->Release();
}

TEST_F(SceneWriterTest, AReferenceToAnObjectOutsideTheFileFailsTheWriteAndNamesIt)
{
    MakeScene();
    SceneWriter scene;
    scene.AddHierarchy(*m_Parent); // neither mesh is added or external
    std::string error;
    // An empty result is how Write reports failure.
    EXPECT_TRUE(scene.Write(&error).empty());
    // Both meshes must be named, so the writer may not stop at the first reference it can't
    // resolve.
    EXPECT_NE(std::string::npos, error.find("Mesh " + std::to_string(m_OwnMesh->GetInstanceID()))) << error;
    EXPECT_NE(std::string::npos, error.find("Mesh " + std::to_string(m_SharedMesh->GetInstanceID()))) << error;
    // The same writer is used again after its failure: once one mesh is added and the other
    // declared external, the write succeeds.
    scene.Add(*m_OwnMesh);
    scene.AddExternal(*m_SharedMesh, "shared.assets", 7);
    EXPECT_FALSE(scene.Write(&error).empty());
}
TEST_F(SceneWriterTest, AStoredActiveGameObjectIsActiveOnceItsSceneLoads)
{
    // A scene file's objects were read as persistent, so its game objects never became active.
    GameObject& stored = CreateGameObjectWithHideFlags("Stored", false, 0, "Transform", nullptr);
    stored.Activate();
    SceneWriter writer;
    writer.AddHierarchy(stored);
    const std::string level = m_Folder.PathOf("level1");
    std::string error;
    ASSERT_TRUE(writer.WriteToFile(level, &error)) << error;

    // Loaded additively, next to the written object that is still in memory.
    TavloScene* scene = GetSceneManager().LoadScene("Assets/Stored.scene", level.c_str(), "", TavloGUID(), -1,
                                                    RuntimeSceneManager::kLoadSceneAdditive);
    ASSERT_NE(nullptr, scene);
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects);
    GameObject* loaded = nullptr;
    // Both objects are called "Stored", so the written one is ruled out by its address.
    for (Object* object : gameObjects)
        if (object != &stored && std::string(object->GetName()) == "Stored")
            loaded = static_cast<GameObject*>(object);
    ASSERT_NE(nullptr, loaded);
    EXPECT_FALSE(loaded->IsPersistent());
    EXPECT_FALSE(loaded->QueryComponent<Transform>()->IsPersistent());
    EXPECT_TRUE(loaded->IsActive());
}
} // namespace

// The player finds the GI debug overlay's shaders in the built-in resources, so every game the
// build writes holds them there, not only the overlay's own game.
TEST_F(SceneWriterTest, TheBuiltinResourcesOfAWrittenGameHoldTheGIOverlaysShaders)
{
    const std::string folder = m_Folder.PathOf("Game_Data");
    // The game is written by a separate program, so the check covers the file as that program
    // leaves it.
    const ProgramResult made = RunProgram(MAKE_SAMPLE_GAME_PATH, {folder});
    ASSERT_EQ(0, made.exitCode) << made.output << made.errors;
    const std::string path = folder + "/Resources/tavlo default resources";
    ASSERT_EQ(0, GetPersistentManager().LoadFileCompletely(path));
    const char* const names[] = {"Unlit/Color", "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/VertexColors",
                                 "Hidden/GIDebug/UV1sAsPositions"};
    std::vector<Object*> loaded;
    for (int64_t i = 0; i < 4; ++i)
    {
        // The four shaders have consecutive IDs in the order of names: i = 2 must give
        // "Hidden/GIDebug/VertexColors".
        Shader* shader = dynamic_pptr_cast<Shader>(Loaded(path, kFirstGIOverlayShaderResourceID + i));
        EXPECT_NE(nullptr, shader) << names[i];
        // A missing shader is reported and skipped, so the remaining ones are still checked and
        // the clean-up below still runs.
        if (shader == nullptr)
            continue;
        loaded.push_back(shader);
        EXPECT_STREQ(names[i], shader->GetName());
    }
    // TearDown destroys game objects, meshes and 2D textures but no shaders, so the other two
    // shaders loaded with this file are collected here as well.
    for (const int64_t other :
         {SampleGameObjects::kErrorShaderResourceID, SampleGameObjects::kUIDefaultShaderResourceID})
        if (Object* shader = Loaded(path, other))
            loaded.push_back(shader);
    for (Object* object : loaded)
        DestroySingleObject(object);
}
