// Game objects and components loaded through the persistent manager from files whose references
// between them lie: what is kept names each other, the rest is dropped with one error, before any
// object is awoken, and destroying what was kept frees each object once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Player/LoadProgress.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
using GameObjectLinkLoading = PersistentManagerTest;

// A reference as the file stores it, at offset of the object's data: (0, target) names an object of
// this file.
void StoreReference(TestSerializedFile& file, int64_t local, size_t offset, int64_t target)
{
    for (TestSerializedFile::Object& object : file.objects)
    {
        if (object.pathID != local)
            continue;
        ASSERT_LE(offset + 12, object.data.size());
        const int32_t fileIndex = 0;
        memcpy(object.data.data() + offset, &fileIndex, 4);
        memcpy(object.data.data() + offset + 4, &target, 8);
        return;
    }
    FAIL() << "no object " << local;
}

// Where a component's reference to its game object, a game object's i-th list entry and a
// transform's first child are stored.
constexpr size_t kGameObjectReference = 0;
constexpr size_t ListEntry(int i)
{
    return 4 + 12 * size_t(i);
}
constexpr size_t kFirstChild = 12 + 16 + 12 + 12 + 4;

constexpr int64_t kMissing = 999;

// "A" (Transform, MeshFilter) with the child "B" (Transform, MeshFilter), written by the scene
// writer; the names are the objects' identifiers in the file.
struct TwoObjectScene
{
    std::map<std::string, int64_t> local;
    TestSerializedFile file;

    TwoObjectScene()
    {
        GameObject& a = CreateGameObject("A", "Transform", "MeshFilter", nullptr);
        GameObject& b = CreateGameObject("B", "Transform", "MeshFilter", nullptr);
        b.QueryComponentTransform()->SetParent(a.QueryComponentTransform());
        SceneWriter writer;
        writer.AddHierarchy(a);
        local["A"] = writer.GetLocalID(a);
        local["tA"] = writer.GetLocalID(*a.GetComponentPtrAtIndex(0));
        local["mA"] = writer.GetLocalID(*a.GetComponentPtrAtIndex(1));
        local["B"] = writer.GetLocalID(b);
        local["tB"] = writer.GetLocalID(*b.GetComponentPtrAtIndex(0));
        local["mB"] = writer.GetLocalID(*b.GetComponentPtrAtIndex(1));
        file.hasTypeTrees = false;
        std::string error;
        EXPECT_TRUE(writer.AppendTo(file, &error)) << error;
        DestroyObjectHighLevel(&a);
    }
};

struct LyingReference
{
    const char* what;
    const char* object;
    size_t offset;      // of the reference in the object's data
    const char* target; // nullptr: an object the file does not hold
    const char* kept;   // the objects left, in the order A tA mA B tB mB
    int componentsOfA;
    int componentsOfB;
    std::vector<std::string> errors;
};

const LyingReference kLyingReferences[] = {
    {"nothing lies", "mA", kGameObjectReference, "A", "A tA mA B tB mB", 2, 2, {}},
    // Fault: a canvas scene with a component whose game object reference named nothing crashed the
    // player at load (the component was kept and awoken without a game object).
    {"a component names a missing object",
     "mA",
     kGameObjectReference,
     nullptr,
     "A tA B tB mB",
     1,
     2,
     {"A loaded MeshFilter component names no game object; it was dropped."}},
    // Fault: a component whose stored game object was an object of another class was kept; a
    // script's call on it later took that object for its game object.
    {"a component names an object of another class",
     "mA",
     kGameObjectReference,
     "tB",
     "A tA B tB mB",
     1,
     2,
     {"A loaded MeshFilter component names no game object; it was dropped."}},
    {"a list entry names a game object",
     "A",
     ListEntry(1),
     "B",
     "A tA B tB mB",
     1,
     2,
     {"A loaded MeshFilter component names the game object 'A', which does not list it; it was dropped.",
      "The game object 'A' listed 1 component(s) that could not be loaded, that were listed already or that belong "
      "to another game object; they were removed from its list."}},
    // Fault: a component listed by two game objects was freed twice at exit ("Destroying object
    // multiple times", then a corrupted heap).
    {"a component listed by a second game object",
     "B",
     ListEntry(1),
     "mA",
     "A tA mA B tB",
     2,
     1,
     {"A loaded MeshFilter component names the game object 'B', which does not list it; it was dropped.",
      "The game object 'B' listed 1 component(s) that could not be loaded, that were listed already or that belong "
      "to another game object; they were removed from its list."}},
    {"a component listed twice",
     "A",
     ListEntry(1),
     "tA",
     "A tA B tB mB",
     1,
     2,
     {"A loaded MeshFilter component names the game object 'A', which does not list it; it was dropped.",
      "The game object 'A' listed 1 component(s) that could not be loaded, that were listed already or that belong "
      "to another game object; they were removed from its list."}},
    // Fault: a transform without its game object was reached through its child by walks that take
    // every transform's game object (the animator's binding walk, a canvas renderer's search).
    {"a parent transform names another game object",
     "tA",
     kGameObjectReference,
     "B",
     "B tB mB",
     0,
     2,
     {"A loaded Transform component names the game object 'B', which does not list it; it was dropped.",
      "The game object 'A' has no Transform; it was dropped with its 1 component(s)."}},
    // Fault: a child that its parent's stored list left out got no transform block when the parent
    // built its own, and the first renderer update of the scene read a null block.
    {"a parent does not list its child",
     "tA",
     kFirstChild,
     nullptr,
     "A tA mA B tB mB",
     2,
     2,
     {"A loaded Transform of the game object 'B' names a parent that does not list it; it was added to the parent's "
      "children.",
      "CheckConsistency: Transform child can't be loaded"}},
};

TEST_F(GameObjectLinkLoading, WhatIsKeptNamesEachOtherAndTheRestIsDroppedWithOneError)
{
    int n = 0;
    for (const LyingReference& lie : kLyingReferences)
    {
        SCOPED_TRACE(lie.what);
        TwoObjectScene scene;
        StoreReference(scene.file, scene.local[lie.object], lie.offset,
                       lie.target != nullptr ? scene.local[lie.target] : kMissing);
        const std::string path =
            WriteFile("Lie" + std::to_string(n++) + ".assets", WriteTestSerializedFile(scene.file));
        std::map<std::string, int> ids;
        for (const auto& [name, local] : scene.local)
        {
            ids[name] = InstanceID(path, local);
            Track(ids[name]);
        }

        LogCapture log;
        ASSERT_EQ(0, Manager().LoadFileCompletely(path));
        std::vector<std::string> errors;
        for (const LogCapture::Line& line : log.Lines())
        {
            EXPECT_EQ(kLogTypeError, line.type) << line.text;
            errors.push_back(line.text.substr(0, line.text.find('\n')));
        }
        std::sort(errors.begin(), errors.end());
        std::vector<std::string> expected = lie.errors;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, errors);

        std::string kept;
        for (const char* name : {"A", "tA", "mA", "B", "tB", "mB"})
            if (Object::IDToPointer(ids[name]) != nullptr)
                kept += (kept.empty() ? "" : " ") + std::string(name);
        EXPECT_EQ(lie.kept, kept);
        GameObject* a = dynamic_pptr_cast<GameObject>(Object::IDToPointer(ids["A"]));
        GameObject* b = dynamic_pptr_cast<GameObject>(Object::IDToPointer(ids["B"]));
        EXPECT_EQ(lie.componentsOfA, a != nullptr ? a->GetComponentCount() : 0);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(lie.componentsOfB, b->GetComponentCount());
        // Every kept link goes both ways.
        for (GameObject* gameObject : {a, b})
            for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
                EXPECT_EQ(gameObject, gameObject->GetComponentPtrAtIndex(i)->GetGameObjectPtr());
        Transform* tB = b->QueryComponentTransform();
        ASSERT_NE(nullptr, tB);
        Transform* tA = a != nullptr ? a->QueryComponentTransform() : nullptr;
        EXPECT_EQ(tA, tB->GetParent());
        EXPECT_EQ(tA != nullptr ? 1 : 0, tA != nullptr ? tA->GetChildrenCount() : 0);
        // Every kept transform is in a block: its parent's when it has one.
        EXPECT_NE(nullptr, tB->GetTransformAccess().hierarchy);
        if (tA != nullptr)
        {
            EXPECT_EQ(tA->GetTransformAccess().hierarchy, tB->GetTransformAccess().hierarchy);
        }

        // Each kept object is freed once.
        log.Clear();
        DestroyObjectHighLevel(a != nullptr ? a : b);
        if (a != nullptr && Object::IDToPointer(ids["B"]) != nullptr)
            DestroyObjectHighLevel(b);
        for (const char* name : {"A", "tA", "mA", "B", "tB", "mB"})
            EXPECT_EQ(nullptr, Object::IDToPointer(ids[name])) << name;
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}

// Fault: a component read by the loading thread and integrated on its own (a reference to it
// followed before the load's queue was integrated) was awoken without its links being checked.
TEST_F(GameObjectLinkLoading, AComponentIntegratedOnItsOwnIsCheckedLikeTheWholeLoad)
{
    TwoObjectScene scene;
    StoreReference(scene.file, scene.local["mB"], kGameObjectReference, kMissing);
    const std::string path = WriteFile("Single.assets", WriteTestSerializedFile(scene.file));
    std::map<std::string, int> ids;
    for (const auto& [name, local] : scene.local)
    {
        ids[name] = InstanceID(path, local);
        Track(ids[name]);
    }
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress));

    // B, which still lists it, waits with the rest of the load: they are checked together.
    const LogCapture log;
    EXPECT_EQ(nullptr, Manager().ReadObject(ids["mB"], -1));
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ("A loaded MeshFilter component names no game object; it was dropped.",
              log.Lines()[0].text.substr(0, log.Lines()[0].text.find('\n')));
    EXPECT_FALSE(Manager().HasThreadedObjectsToIntegrate());
    GameObject* b = dynamic_pptr_cast<GameObject>(Object::IDToPointer(ids["B"]));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, b->GetComponentCount());
    // Not read again.
    EXPECT_EQ(nullptr, Manager().ReadObject(ids["mB"], -1));
    EXPECT_EQ(1u, log.Count()) << log.Text();
    DestroyObjectHighLevel(Object::IDToPointer(ids["A"]));
}

// Fault (a damaged tree prefab of a terrain game): a game object integrated on its own and dropped
// for having no Transform left the transform that named it, still waiting to be integrated, with a
// link to the freed game object, which its awake then read.
TEST_F(GameObjectLinkLoading, AGameObjectDroppedOnItsOwnLeavesNoWaitingComponentNamingIt)
{
    TwoObjectScene scene;
    // B's list names a missing object where its Transform stands; tB still names B.
    StoreReference(scene.file, scene.local["B"], ListEntry(0), kMissing);
    const std::string path = WriteFile("DroppedAlone.assets", WriteTestSerializedFile(scene.file));
    std::map<std::string, int> ids;
    for (const auto& [name, local] : scene.local)
    {
        ids[name] = InstanceID(path, local);
        Track(ids[name]);
    }
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress));

    LogCapture log;
    EXPECT_EQ(nullptr, Manager().ReadObject(ids["B"], -1));
    // The rest of the load: tB and mB name no game object any more and go with their errors.
    Manager().IntegrateAllThreadedObjects();
    EXPECT_FALSE(Manager().HasThreadedObjectsToIntegrate());
    EXPECT_EQ(nullptr, Object::IDToPointer(ids["tB"]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids["mB"]));
    std::vector<std::string> errors;
    for (const LogCapture::Line& line : log.Lines())
        errors.push_back(line.text.substr(0, line.text.find('\n')));
    std::sort(errors.begin(), errors.end());
    const std::vector<std::string> expected = {
        "A loaded MeshFilter component names no game object; it was dropped.",
        "A loaded Transform component names no game object; it was dropped.",
        "The game object 'B' has no Transform; it was dropped with its 1 component(s).",
        "The game object 'B' listed 1 component(s) that could not be loaded, that were listed already or that "
        "belong to another game object; they were removed from its list."};
    EXPECT_EQ(expected, errors);
    GameObject* a = dynamic_pptr_cast<GameObject>(Object::IDToPointer(ids["A"]));
    ASSERT_NE(nullptr, a);
    Transform* tA = a->QueryComponentTransform();
    ASSERT_NE(nullptr, tA);
    EXPECT_EQ(0, tA->GetChildrenCount());
    log.Clear();
    DestroyObjectHighLevel(a);
    for (const char* name : {"A", "tA", "mA", "B", "tB", "mB"})
        EXPECT_EQ(nullptr, Object::IDToPointer(ids[name])) << name;
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// Fault: a canvas scene whose canvas's rect transform named no game object crashed the player at
// load: the element's canvas renderer looked for its canvas through that transform's game object.
TEST_F(GameObjectLinkLoading, ACanvasElementUnderATransformWithoutAGameObjectLoadsAsARoot)
{
    GameObject& canvas = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
    GameObject& element = CreateGameObject("Element", "RectTransform", "CanvasRenderer", nullptr);
    element.QueryComponentTransform()->SetParent(canvas.QueryComponentTransform());
    SceneWriter writer;
    writer.AddHierarchy(canvas);
    const int64_t canvasTransform = writer.GetLocalID(*canvas.QueryComponentTransform());
    const int64_t elementLocal = writer.GetLocalID(element);
    const int64_t rendererLocal = writer.GetLocalID(*element.GetComponentPtrAtIndex(1));
    TestSerializedFile file;
    file.hasTypeTrees = false;
    std::string error;
    ASSERT_TRUE(writer.AppendTo(file, &error)) << error;
    DestroyObjectHighLevel(&canvas);
    StoreReference(file, canvasTransform, kGameObjectReference, kMissing);
    const std::string path = WriteFile("Canvas.assets", WriteTestSerializedFile(file));
    for (const TestSerializedFile::Object& object : file.objects)
        Track(InstanceID(path, object.pathID));

    const LogCapture log;
    ASSERT_EQ(0, Manager().LoadFileCompletely(path));
    EXPECT_NE(std::string::npos,
              log.Text().find("A loaded RectTransform component names no game object; it was dropped."))
        << log.Text();
    GameObject* loaded = dynamic_pptr_cast<GameObject>(Object::IDToPointer(InstanceID(path, elementLocal)));
    ASSERT_NE(nullptr, loaded);
    ASSERT_NE(nullptr, loaded->QueryComponentTransform());
    EXPECT_EQ(nullptr, loaded->QueryComponentTransform()->GetParent());
    EXPECT_NE(nullptr, Object::IDToPointer(InstanceID(path, rendererLocal)));
    DestroyObjectHighLevel(loaded);
}
} // namespace
