/*
 * Stores test assets on disk, builds bundles that point at them and answers class questions from a
 * static table of managed classes. WriteAssets turns class identifiers into a serialized file and
 * returns instance identifiers, which the tests hand to Add to fill a bundle made by MakeBundle.
 * The scripting double passes table entries off as Mono pointers, so its methods accept just the
 * pointers that it or SystemTypeOf produced. SetUp installs that double after the engine starts,
 * and TearDown undoes the steps in reverse using the recorded bundles and identifiers.
 */
#include "Runtime/Player/Tests/AssetBundleTestSupport.h"

#include <algorithm>
#include <memory>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TestObjectClasses.h"

TEST_VALUE_OBJECT_CLASS(TestBundleAsset, Object)
TEST_VALUE_OBJECT_CLASS(TestBundleTexture, Texture2D)
TEST_VALUE_OBJECT_CLASS(TestBundleSprite, Sprite)
TEST_VALUE_OBJECT_CLASS(TestScript, MonoScript)

TAVLO_IMPLEMENT_CLASS(TestBundleAsset, "TestBundleAsset", "", 1420, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestBundleAsset)
TAVLO_IMPLEMENT_CLASS(TestBundleTexture, "TestBundleTexture", "", 1421, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestBundleTexture)
TAVLO_IMPLEMENT_CLASS(TestBundleSprite, "TestBundleSprite", "", 1422, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestBundleSprite)
TAVLO_IMPLEMENT_CLASS(TestScript, "TestScript", "", 1423, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestScript)

const TestManagedClass kManagedObject{"Object", nullptr, nullptr};
const TestManagedClass kManagedTexture2D{"Texture2D", &kManagedObject, nullptr};
const TestManagedClass kManagedSprite{"Sprite", &kManagedObject, nullptr};
const TestManagedClass kManagedBehaviour{"Behaviour", &kManagedObject, nullptr};
const TestManagedClass kManagedIShape{"IShape", nullptr, nullptr};
const TestManagedClass kManagedMyScript{"MyScript", &kManagedBehaviour, &kManagedIShape};
const TestManagedClass kManagedOtherScript{"OtherScript", &kManagedBehaviour, nullptr};

namespace
{
// The MonoClass pointer is only a disguised table address. It must come back through AsTest before
// a field is read, and must not reach the real Mono runtime.
MonoClass* AsMono(const TestManagedClass* klass)
{
    return reinterpret_cast<MonoClass*>(const_cast<TestManagedClass*>(klass));
}
const TestManagedClass* AsTest(MonoClass* klass)
{
    return reinterpret_cast<const TestManagedClass*>(klass);
}

// A System.Type stand-in is a pointer to the class pointer.
struct SystemType
{
    const TestManagedClass* klass;
};
} // namespace

MonoObject* SystemTypeOf(const TestManagedClass& klass)
{
    // One entry per class, kept for the life of the process, so repeated calls for a class return
    // the same pointer.
    static std::map<const TestManagedClass*, std::unique_ptr<SystemType>> s_Types;
    std::unique_ptr<SystemType>& type = s_Types[&klass];
    if (!type)
        type = std::make_unique<SystemType>(SystemType{&klass});
    return reinterpret_cast<MonoObject*>(type.get());
}

MonoClass* TestAssetBundleScripting::ClassFromSystemType(MonoObject* systemType)
{
    return systemType != nullptr ? AsMono(reinterpret_cast<SystemType*>(systemType)->klass) : nullptr;
}

MonoClass* TestAssetBundleScripting::ClassForType(const Tavlo::Type* type)
{
    // Walks from the object's own type towards the root, so the nearest known base wins.
    // TestBundleTexture matches nothing itself, and its base Texture2D then gives
    // kManagedTexture2D. Object is the root, so testing it cannot hide a closer match.
    for (; type != nullptr; type = type->GetBaseClass())
    {
        if (type == TypeOf<Texture2D>())
            return AsMono(&kManagedTexture2D);
        if (type == TypeOf<Sprite>())
            return AsMono(&kManagedSprite);
        if (type->GetPersistentTypeID() == kTestScriptBehaviourClassID)
            return AsMono(&kManagedBehaviour);
        if (type == TypeOf<Object>())
            return AsMono(&kManagedObject);
    }
    return nullptr;
}

MonoObject* TestAssetBundleScripting::WrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    const TestManagedClass* klass = AsTest(ClassForType(object->GetType()));
    // An entry in scriptClasses overrides the class found from the native type; this is how a test
    // makes a stored component pass as MyScript.
    const auto script = scriptClasses.find(object->GetInstanceID());
    if (script != scriptClasses.end())
        klass = script->second;
    // The wrapper is the address of a one-element vector holding the class pointer, which ClassOf
    // reads back. The map owns that storage, so a wrapper lives as long as the scripting double.
    std::vector<const TestManagedClass*>& held = wrappers[object->GetInstanceID()];
    held.assign(1, klass);
    return reinterpret_cast<MonoObject*>(held.data());
}

MonoClass* TestAssetBundleScripting::ClassOf(MonoObject* object)
{
    return object != nullptr ? AsMono(*reinterpret_cast<const TestManagedClass* const*>(object)) : nullptr;
}

bool TestAssetBundleScripting::IsSubclassOf(MonoClass* klass, MonoClass* base, bool withInterfaces)
{
    if (klass == nullptr || base == nullptr)
        return false;
    // A class counts as its own subclass. MyScript against IShape matches on the first step
    // through its implemented field, but only with withInterfaces set; without it the walk passes
    // Behaviour and Object and ends false.
    for (const TestManagedClass* c = AsTest(klass); c != nullptr; c = c->parent)
        if (c == AsTest(base) || (withInterfaces && c->implemented == AsTest(base)))
            return true;
    return false;
}

void AssetBundleFileTest::SetUp()
{
    RuntimeStartupTest::SetUp();
    ASSERT_TRUE(InitializeEngineNoGraphics());
    SetAssetBundleScripting(&m_Scripting);
}

void AssetBundleFileTest::TearDown()
{
    // Bundles leave the manager before they are destroyed, so the registry holds no dangling
    // pointer. The scripting double is a member of the fixture and is uninstalled before the
    // fixture goes away.
    ReleasePreloadManager();
    for (AssetBundle* bundle : m_Bundles)
    {
        GetAssetBundleManager().UnloadAssetBundle(bundle);
        DestroySingleObject(bundle);
    }
    // Identifiers whose object was not loaded, or was already deleted by the test, resolve to null
    // and are skipped.
    for (const int id : m_StoredIDs)
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
    SetAssetBundleScripting(nullptr);
    RuntimeStartupTest::TearDown();
}

std::vector<int> AssetBundleFileTest::WriteAssets(const std::string& name, const std::vector<int32_t>& classes)
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    // Each object gets a type record of its own, even when classes repeat. Index 0 becomes local
    // identifier 1 with value 100, index 1 becomes 2 with value 101.
    for (size_t i = 0; i < classes.size(); ++i)
    {
        TestSerializedFile::Type type;
        type.classID = classes[i];
        file.types.push_back(type);
        StoredValue stored{int32_t(100 + i)};
        TestSerializedFile::Object object;
        object.pathID = int64_t(i + 1);
        object.type = int32_t(i);
        object.data = WriteStreamed<false>(stored);
        file.objects.push_back(object);
    }
    const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
    const std::string path = m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    std::vector<int> ids;
    for (size_t i = 0; i < classes.size(); ++i)
        ids.push_back(GetPersistentManager().GetInstanceIDFromPathAndFileID(path, int64_t(i + 1)));
    m_StoredIDs.insert(m_StoredIDs.end(), ids.begin(), ids.end());
    return ids;
}

// The bundle is not registered with the manager; a test that needs the registry does that itself.
// TearDown destroys it, so a test that deletes it earlier must take it out of m_Bundles.
AssetBundle& AssetBundleFileTest::MakeBundle(const char* name, std::vector<const char*> dependencies)
{
    AssetBundle* bundle =
        static_cast<AssetBundle*>(Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetName(name);
    bundle->m_AssetBundleName = ConstantString(name, kMemString);
    for (const char* dependency : dependencies)
        bundle->m_Dependencies.push_back(ConstantString(dependency, kMemString));
    m_Bundles.push_back(bundle);
    return *bundle;
}

void AssetBundleFileTest::Add(AssetBundle& bundle, const char* path, int asset, std::vector<int> preload)
{
    AssetBundle::AssetInfo info;
    // The start index is the table size before the identifiers are appended. Adding two and then
    // one gives the ranges 0 with size 2 and 2 with size 1.
    info.preloadIndex = int32_t(bundle.m_PreloadTable.size());
    info.preloadSize = int32_t(preload.size());
    info.asset.SetInstanceID(asset);
    for (const int id : preload)
        bundle.m_PreloadTable.push_back(PPtr<Object>(id));
    bundle.m_Container.emplace(TavloStr(path), info);
    // The lookups are derived from the container, so they are rebuilt after each entry.
    bundle.BuildLookupAndNameContainerFromPathContainer();
}

bool AssetBundleFileTest::IsLoaded(int instanceID)
{
    return Object::IDToPointer(instanceID) != nullptr;
}

std::vector<int> AssetBundleFileTest::Sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}
