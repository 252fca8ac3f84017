// Transforms loaded through the persistent manager, each on its game object: stored links that form a
// parent cycle, a chain deeper than the stack, a long damaged child list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
using TransformLoading = PersistentManagerTest;

template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Transforms are loaded only on a game object that lists them: each of these files gives transform
// t the game object t + kGameObjectOffset.
constexpr int64_t kGameObjectOffset = 1000000;

// A stored transform whose links name local identifiers of the same file (its game object is given
// by AddGameObjectsOfTransforms).
std::vector<uint8_t> StoredTransform(const std::vector<int64_t>& children, int64_t father)
{
    std::vector<uint8_t> bytes;
    Put<int32_t>(bytes, 0);
    Put<int64_t>(bytes, 0);
    for (float f : {0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F})
        Put(bytes, f);
    Put<int32_t>(bytes, int32_t(children.size()));
    for (int64_t child : children)
    {
        Put<int32_t>(bytes, 0);
        Put<int64_t>(bytes, child);
    }
    Put<int32_t>(bytes, 0);
    Put<int64_t>(bytes, father);
    return bytes;
}

// A stored game object without a name that lists one component.
std::vector<uint8_t> StoredGameObject(int64_t component)
{
    // The fields after the list as the class stores them, from an empty game object.
    static const std::vector<uint8_t> empty = []
    {
        Object* made = Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault);
        std::vector<uint8_t> bytes = TransferTest::Write(*static_cast<GameObject*>(made));
        DestroySingleObject(made);
        return bytes;
    }();
    std::vector<uint8_t> bytes;
    Put<int32_t>(bytes, 1);
    Put<int32_t>(bytes, 0);
    Put<int64_t>(bytes, component);
    bytes.insert(bytes.end(), empty.begin() + 4, empty.end());
    return bytes;
}

// The types of these files: transforms, then game objects.
void AddTransformAndGameObjectTypes(TestSerializedFile& file)
{
    for (int32_t classID : {4, 1})
    {
        TestSerializedFile::Type type;
        type.classID = classID;
        file.types.push_back(type);
    }
}

// The game object of each transform, after all of them.
void AddGameObjectsOfTransforms(TestSerializedFile& file)
{
    const size_t transforms = file.objects.size();
    for (size_t i = 0; i < transforms; ++i)
    {
        const int64_t gameObject = file.objects[i].pathID + kGameObjectOffset;
        memcpy(file.objects[i].data.data() + 4, &gameObject, 8);
        TestSerializedFile::Object object;
        object.pathID = file.objects[i].pathID + kGameObjectOffset;
        object.type = 1;
        object.data = StoredGameObject(file.objects[i].pathID);
        file.objects.push_back(std::move(object));
    }
}

// A file without type trees of stored transforms, by local identifier (each on its game object).
std::vector<uint8_t> TransformFile(const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& stored)
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    AddTransformAndGameObjectTypes(file);
    for (const auto& [local, data] : stored)
    {
        TestSerializedFile::Object object;
        object.pathID = local;
        object.type = 0;
        object.data = data;
        file.objects.push_back(object);
    }
    AddGameObjectsOfTransforms(file);
    return WriteTestSerializedFile(file);
}
} // namespace

// Fault: a parent cycle in loaded data made the awake loop for ever (the persistent manager awakes
// without CheckConsistency).
TEST_F(TransformLoading, AParentCycleLoadedThroughThePersistentManagerIsCut)
{
    const std::string path =
        WriteFile("Cycle.assets", TransformFile({{1, StoredTransform({2}, 2)}, {2, StoredTransform({1}, 1)}}));
    const int first = InstanceID(path, 1);
    const int second = InstanceID(path, 2);
    Track(first);
    Track(second);
    Track(InstanceID(path, 1 + kGameObjectOffset));
    Track(InstanceID(path, 2 + kGameObjectOffset));
    const LogCapture log;
    ASSERT_EQ(0, Manager().LoadFileCompletely(path));
    Transform* a = dynamic_pptr_cast<Transform>(Object::IDToPointer(first));
    Transform* b = dynamic_pptr_cast<Transform>(Object::IDToPointer(second));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(std::string::npos, log.Text().find("Transform parents form a cycle; the transform was made a root"));
    Transform* root = a->GetParent() == nullptr ? a : b;
    Transform* child = root == a ? b : a;
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), root);
    ASSERT_EQ(root->GetChildrenCount(), 1);
    EXPECT_EQ(&root->GetChild(0), child);
    EXPECT_EQ(child->GetChildrenCount(), 0);
    EXPECT_EQ(root->GetHierarchyCount(), 2u);
    EXPECT_EQ(child->GetTransformAccess().hierarchy, root->GetTransformAccess().hierarchy);
}

TEST_F(TransformLoading, AChainFarDeeperThanTheStackAwakesIntoOneBlock)
{
    // Awaking a loaded chain about 75,000 deep overflowed the stack: the block was filled by recursion.
    constexpr int64_t kDepth = 200000;
    TestSerializedFile file;
    file.hasTypeTrees = false;
    AddTransformAndGameObjectTypes(file);
    file.objects.reserve(size_t(2 * kDepth));
    for (int64_t local = 1; local <= kDepth; ++local)
    {
        TestSerializedFile::Object object;
        object.pathID = local;
        object.type = 0;
        object.data =
            StoredTransform(local < kDepth ? std::vector<int64_t>{local + 1} : std::vector<int64_t>{}, local - 1);
        file.objects.push_back(std::move(object));
    }
    AddGameObjectsOfTransforms(file);
    const std::string path = WriteFile("Chain.assets", WriteTestSerializedFile(file));
    // The root first: it is awoken and destroyed first, which keeps both linear in the depth.
    std::vector<int> ids;
    ids.reserve(size_t(kDepth));
    for (int64_t local = 1; local <= kDepth; ++local)
    {
        ids.push_back(InstanceID(path, local));
        Track(ids.back());
    }
    for (int64_t local = 1; local <= kDepth; ++local)
        Track(InstanceID(path, local + kGameObjectOffset));
    ASSERT_EQ(0, Manager().LoadFileCompletely(path));
    Transform* root = dynamic_pptr_cast<Transform>(Object::IDToPointer(ids.front()));
    Transform* leaf = dynamic_pptr_cast<Transform>(Object::IDToPointer(ids.back()));
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, leaf);
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(uint32_t(kDepth), root->GetHierarchyCount());
    const TransformAccess rootAccess = root->GetTransformAccess();
    const TransformAccess leafAccess = leaf->GetTransformAccess();
    ASSERT_EQ(rootAccess.hierarchy, leafAccess.hierarchy);
    const TransformHierarchy& h = *rootAccess.hierarchy;
    EXPECT_EQ(0u, rootAccess.index);
    EXPECT_EQ(uint32_t(kDepth - 1), leafAccess.index);
    EXPECT_EQ(uint32_t(kDepth), h.deepChildCount[0]);
    EXPECT_EQ(1u, h.deepChildCount[leafAccess.index]);
    EXPECT_EQ(int32_t(kDepth - 2), h.parentIndices[leafAccess.index]);
    EXPECT_EQ(2u, h.deepChildCount[kDepth - 2]);
}

TEST_F(TransformLoading, ALongChildListIsRepairedInOnePassWithTheWalksMessages)
{
    // A stored list of tens of thousands of null entries took minutes to repair, one removal at a
    // time. A list over 32 entries is repaired in one pass: the same list and messages, in order.
    std::vector<int64_t> children(20, 0); // 0: no object
    children.push_back(2);
    children.insert(children.end(), 20, 0);
    children.insert(children.end(), {3, 2, 2});
    const std::string path = WriteFile(
        "LongList.assets",
        TransformFile({{1, StoredTransform(children, 0)}, {2, StoredTransform({}, 1)}, {3, StoredTransform({}, 0)}}));
    int ids[3];
    for (int local = 1; local <= 3; ++local)
    {
        ids[local - 1] = InstanceID(path, local);
        Track(ids[local - 1]);
        Track(InstanceID(path, local + kGameObjectOffset));
    }
    const LogCapture log;
    ASSERT_EQ(0, Manager().LoadFileCompletely(path));
    Transform* root = dynamic_pptr_cast<Transform>(Object::IDToPointer(ids[0]));
    Transform* child = dynamic_pptr_cast<Transform>(Object::IDToPointer(ids[1]));
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(1, root->GetChildrenCount());
    EXPECT_EQ(child, &root->GetChild(0));
    std::vector<std::string> messages;
    for (const LogCapture::Line& line : log.Lines())
        messages.push_back(line.text.substr(0, line.text.find("\n")));
    std::vector<std::string> expected(20, "CheckConsistency: Transform child can't be loaded");
    expected.push_back(
        "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
    expected.insert(expected.end(), 20, "CheckConsistency: Transform child can't be loaded");
    expected.push_back("CheckConsistency: Transform child has another parent");
    EXPECT_EQ(expected, messages);
}
