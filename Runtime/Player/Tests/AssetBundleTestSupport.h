#pragma once
// Stored assets, bundles and a managed class tree for the tests of bundle registration, dependency
// collection and asset loading: objects live in serialized files the fixture writes, bundles are
// made in memory with containers that point at them, and a small scripting double answers the
// class questions the loaders ask.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleScripting.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

// Class identifiers of the stored stand-ins.
enum : int32_t
{
    kTestBundleAssetClassID = 1420,
    kTestBundleTextureClassID = 1421,
    kTestBundleSpriteClassID = 1422,
    // A script asset of its own stored form, derived from the engine's script asset class.
    kTestScriptClassID = 1423,
    // The engine's script component, which the loaders test for.
    kTestScriptBehaviourClassID = 114
};

// The managed class tree: Object <- Texture2D, Object <- Sprite, Object <- Behaviour <- MyScript,
// and the interface IShape that only MyScript implements.
struct TestManagedClass
{
    const char* name;
    const TestManagedClass* parent;
    const TestManagedClass* implemented;
};
extern const TestManagedClass kManagedObject;
extern const TestManagedClass kManagedTexture2D;
extern const TestManagedClass kManagedSprite;
extern const TestManagedClass kManagedBehaviour;
extern const TestManagedClass kManagedMyScript;
extern const TestManagedClass kManagedOtherScript;
extern const TestManagedClass kManagedIShape;

// A System.Type stand-in for a class of the tree.
MonoObject* SystemTypeOf(const TestManagedClass& klass);

class TestAssetBundleScripting : public AssetBundleScripting
{
public:
    MonoClass* ClassFromSystemType(MonoObject* systemType) override;
    MonoClass* ClassForType(const Tavlo::Type* type) override;
    MonoObject* WrapperFor(Object* object) override;
    MonoClass* ClassOf(MonoObject* object) override;
    bool IsSubclassOf(MonoClass* klass, MonoClass* base, bool withInterfaces) override;

    // The class of a script component's wrapper, by instance identifier (kManagedBehaviour when unset).
    std::map<int, const TestManagedClass*> scriptClasses;
    std::map<int, std::vector<const TestManagedClass*>> wrappers; // kept alive for ClassOf
};

class AssetBundleFileTest : public RuntimeStartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A serialized file of one object per class (local identifiers 1, 2, ...) without type trees;
    // the objects' instance identifiers in order.
    std::vector<int> WriteAssets(const std::string& name, const std::vector<int32_t>& classes);
    AssetBundle& MakeBundle(const char* name, std::vector<const char*> dependencies = {});
    static void Add(AssetBundle& bundle, const char* path, int asset, std::vector<int> preload);
    static bool IsLoaded(int instanceID);
    static std::vector<int> Sorted(std::vector<int> ids);
    static std::vector<int> IDs(const dynamic_array<int>& ids) { return std::vector<int>(ids.begin(), ids.end()); }

    TemporaryFolder m_Folder;
    TestAssetBundleScripting m_Scripting;
    std::vector<AssetBundle*> m_Bundles; // unregistered and destroyed at the end
    std::vector<int> m_StoredIDs;
};
