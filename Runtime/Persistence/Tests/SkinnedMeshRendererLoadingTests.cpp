// Skinned mesh renderers loaded through the persistent manager, from files with and without type
// trees (the former naming the mesh field by its older name), awake with their stored settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
using SkinnedMeshRendererLoading = PersistentManagerTest;

// A game object at local that lists the components (its transform first), with the transform at
// components[0], after the file's other objects.
void AddGameObject(TestSerializedFile& file, int64_t local, const std::vector<int64_t>& components)
{
    // The bytes are made from real objects, so the fields this helper does not touch keep the
    // layout the classes themselves write. Each object is destroyed once its bytes are taken and
    // never reaches the file as an object.
    GameObject& made =
        *static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> empty = TransferTest::Write(made);
    DestroySingleObject(&made);
    Transform& transform =
        *static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    transform.Reset();
    std::vector<uint8_t> transformData = TransferTest::Write(transform);
    DestroySingleObject(&transform);
    // A stored transform opens with its game object reference, a 4-byte file index followed by an
    // 8-byte local identifier. Overwriting the 8 bytes at offset 4 links it to the game object and
    // leaves the file index as written.
    memcpy(transformData.data() + 4, &local, 8);

    std::vector<uint8_t> gameObjectData;
    const int32_t count = int32_t(components.size());
    const int32_t thisFile = 0;
    gameObjectData.insert(gameObjectData.end(), reinterpret_cast<const uint8_t*>(&count),
                          reinterpret_cast<const uint8_t*>(&count) + 4);
    // Each entry takes 12 bytes, the file index and then the local identifier. For components {3,
    // 1} the list is a count of 2 and two entries, 28 bytes in all.
    for (int64_t component : components)
    {
        gameObjectData.insert(gameObjectData.end(), reinterpret_cast<const uint8_t*>(&thisFile),
                              reinterpret_cast<const uint8_t*>(&thisFile) + 4);
        gameObjectData.insert(gameObjectData.end(), reinterpret_cast<const uint8_t*>(&component),
                              reinterpret_cast<const uint8_t*>(&component) + 8);
    }
    // The empty game object's own 4-byte component count is skipped, since the list built above
    // replaces it.
    gameObjectData.insert(gameObjectData.end(), empty.begin() + 4, empty.end());

    // Types are referred to by index, so the two new ones are appended and the indices of earlier
    // types stay valid. With one type already present, the game object gets index 1 and the
    // transform index 2.
    const int32_t firstType = int32_t(file.types.size());
    for (const Tavlo::Type* made : {TypeOf<GameObject>(), TypeOf<Transform>()})
    {
        TestSerializedFile::Type type;
        type.classID = made->GetPersistentTypeID();
        if (file.hasTypeTrees)
        {
            // The tree is generated from a live object by running its transfer, so a temporary one
            // is needed for each class.
            Object* object = Object::Produce(made, 0, kMemBaseObject, kCreateObjectDefault);
            TypeTree tree(kMemTypeTree);
            GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, object, int(made->GetSize()));
            object->VirtualRedirectTransfer(generate);
            DestroySingleObject(object);
            type.tree = tree;
        }
        file.types.push_back(type);
    }
    TestSerializedFile::Object gameObjectEntry;
    gameObjectEntry.pathID = local;
    gameObjectEntry.type = firstType;
    gameObjectEntry.data = gameObjectData;
    file.objects.push_back(gameObjectEntry);
    TestSerializedFile::Object transformEntry;
    // The list must not be empty, and its first identifier must be the one meant for the
    // transform, because the transform is stored under it.
    transformEntry.pathID = components[0];
    transformEntry.type = firstType + 1;
    transformEntry.data = transformData;
    file.objects.push_back(transformEntry);
}

TEST_F(SkinnedMeshRendererLoading, StoredRenderersLoadWithTheirSettingsWithAndWithoutTypeTrees)
{
    SkinnedMeshRenderer& source = *static_cast<SkinnedMeshRenderer*>(
        Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    // These three settings are what the loaded renderer is compared with. No mesh is set, which is
    // why a null cached mesh is expected at the end.
    source.SetQuality(2);
    source.SetSkinnedMeshMotionVectors(false);
    source.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    std::vector<uint8_t> data = TransferTest::Write(source);
    const int64_t gameObject = 2;
    // Points the renderer's game object reference at local identifier 2, the object that
    // AddGameObject adds below.
    memcpy(data.data() + 4, &gameObject, 8);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &source, int(sizeof(SkinnedMeshRenderer)));
    source.VirtualRedirectTransfer(generate);
    DestroySingleObject(&source);
    // Only the name in the tree changes, not the stored bytes. The depth test limits the renaming
    // to a direct field of the renderer, so a nested field of the same name would keep its name.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        if (std::string(it.Name()) == "m_Mesh" && it.GetNode()->m_Depth == 1)
            tree.AssignNameString(it, "m_LodMesh");
    }

    for (bool withTree : {false, true})
    {
        SCOPED_TRACE(withTree);
        TestSerializedFile file;
        file.hasTypeTrees = withTree;
        TestSerializedFile::Type type;
        type.classID = 137;
        if (withTree)
            type.tree = tree;
        file.types.push_back(type);
        TestSerializedFile::Object object;
        object.pathID = 1;
        object.data = data;
        file.objects.push_back(object);
        // A renderer is loaded on a game object that lists it (2, with its transform 3).
        AddGameObject(file, 2, {3, 1});
        // The two rounds use different file names, so their instance IDs come from different
        // paths.
        const std::string path =
            WriteFile(withTree ? "SkinnedTree.assets" : "Skinned.assets", WriteTestSerializedFile(file));
        const int id = InstanceID(path, 1);
        // All three objects are tracked before the load, because a failing ASSERT below leaves the
        // test at once.
        Track(id);
        Track(InstanceID(path, 2));
        Track(InstanceID(path, 3));
        const LogCapture log;
        ASSERT_EQ(0, Manager().LoadFileCompletely(path));
        const SkinnedMeshRenderer* loaded = dynamic_pptr_cast<SkinnedMeshRenderer>(Object::IDToPointer(id));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(2, loaded->GetQuality());
        EXPECT_FALSE(loaded->GetSkinnedMeshMotionVectors());
        EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), loaded->GetStoredAABB());
        EXPECT_FALSE(loaded->IsStoredAABBDirty());
        EXPECT_EQ(nullptr, loaded->GetCachedMesh());
        // A correct load is also a silent one: the older field name must not produce a message
        // either.
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}
} // namespace
