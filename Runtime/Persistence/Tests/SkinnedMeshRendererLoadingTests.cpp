// Skinned mesh renderers loaded through the persistent manager, from files with and without type
// trees (the former naming the mesh field by its older name), awake with their stored settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
using SkinnedMeshRendererLoading = PersistentManagerTest;

TEST_F(SkinnedMeshRendererLoading, StoredRenderersLoadWithTheirSettingsWithAndWithoutTypeTrees)
{
    SkinnedMeshRenderer& source = *static_cast<SkinnedMeshRenderer*>(
        Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    source.SetQuality(2);
    source.SetSkinnedMeshMotionVectors(false);
    source.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    const std::vector<uint8_t> data = TransferTest::Write(source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &source, int(sizeof(SkinnedMeshRenderer)));
    source.VirtualRedirectTransfer(generate);
    DestroySingleObject(&source);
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
        const std::string path =
            WriteFile(withTree ? "SkinnedTree.assets" : "Skinned.assets", WriteTestSerializedFile(file));
        const int id = InstanceID(path, 1);
        Track(id);
        const LogCapture log;
        ASSERT_EQ(0, Manager().LoadFileCompletely(path));
        const SkinnedMeshRenderer* loaded = dynamic_pptr_cast<SkinnedMeshRenderer>(Object::IDToPointer(id));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(2, loaded->GetQuality());
        EXPECT_FALSE(loaded->GetSkinnedMeshMotionVectors());
        EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), loaded->GetStoredAABB());
        EXPECT_FALSE(loaded->IsStoredAABBDirty());
        EXPECT_EQ(nullptr, loaded->GetCachedMesh());
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}
} // namespace
