// The manifest's script calls on the real runtime: names come back as managed string arrays in
// byte order, names go in through the same lower-casing as native queries, and a manifest whose
// native object is gone raises a null reference.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Player/AssetBundleManifest.h"

namespace
{
// Each test runs against one small manifest whose bundles are keyed by index, with dependencies
// stored as sets of those indices. SetUp fills it natively and takes its managed wrapper; Call
// then invokes a managed method by name on that wrapper, and Strings turns a returned managed
// array into native strings to compare.
class AssetBundleManifestBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a failed setup.
        if (HasFatalFailure())
            return;
        m_Manifest = static_cast<AssetBundleManifest*>(
            Object::Produce(TypeOf<AssetBundleManifest>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manifest);
        auto& names = m_Manifest->GetAssetBundleNames();
        // Index order differs from name order: by index, "textures/hero" (3) precedes "shared"
        // (7), so a list left unsorted by name would be noticed.
        names[3] = "textures/hero";
        names[1] = "Zeta";
        names[2] = "alpha";
        names[7] = "shared";
        m_Manifest->GetAssetBundlesWithVariant().insert(2);
        auto& hero = m_Manifest->GetAssetBundleInfos()[3];
        // Sixteen different non-zero bytes, 0xA0 to 0xAF, make a swapped or dropped byte visible.
        for (int i = 0; i < 16; ++i)
            hero.AssetBundleHash.hashData.bytes[i] = uint8_t(0xA0 + i);
        hero.AssetBundleDependencies.insert(2);
        hero.AssetBundleDependencies.insert(7);
        // "shared" needs "Zeta", so the hero bundle reaches index 1 only indirectly, which
        // separates direct from full dependencies.
        m_Manifest->GetAssetBundleInfos()[7].AssetBundleDependencies.insert(1);
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Manifest);
        ASSERT_NE(nullptr, m_Wrapper);
    }

    // Calls a method of the managed manifest; the exception, if one was raised, goes to exception.
    MonoObject* Call(const char* method, const char* argument, MonoObject** exception = nullptr)
    {
        // ASSERT macros need a void function, so the checks here are EXPECT and execution
        // continues after a failure.
        MonoClass* klass = EngineClass("AssetBundleManifest");
        EXPECT_NE(nullptr, klass);
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(klass, method, argument != nullptr ? 1 : 0);
        EXPECT_NE(nullptr, found.method) << method;
        void* arguments[] = {argument != nullptr ? MonoStringNew(argument) : nullptr};
        MonoObject* raised = nullptr;
        MonoObject* result = scripting_method_invoke(found, m_Wrapper, arguments, &raised);
        // A caller that passes no exception pointer expects success, so a raise then fails the
        // test.
        if (exception != nullptr)
            *exception = raised;
        else
            EXPECT_EQ(nullptr, raised) << method;
        return result;
    }
    std::vector<std::string> Strings(MonoObject* result)
    {
        std::vector<std::string> strings;
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
            strings.push_back(MonoStringToCpp(Scripting::GetScriptingArrayStringElementNoRefImpl(array, int(i))));
        return strings;
    }

    AssetBundleManifest* m_Manifest = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(AssetBundleManifestBindingsTest, ListsComeBackSortedByBytes)
{
    EXPECT_EQ((Names{"Zeta", "alpha", "shared", "textures/hero"}), Strings(Call("GetAllAssetBundles", nullptr)));
    EXPECT_EQ((Names{"alpha"}), Strings(Call("GetAllAssetBundlesWithVariant", nullptr)));
    // The query is lower-cased and its backslash becomes a slash, so it matches index 3, whose set
    // is {2, 7}.
    EXPECT_EQ((Names{"alpha", "shared"}), Strings(Call("GetDirectDependencies", "Textures\\Hero")));
    // From 3 the walk reaches 2 and 7, then 1 through 7; the queried bundle itself is not listed.
    EXPECT_EQ((Names{"Zeta", "alpha", "shared"}), Strings(Call("GetAllDependencies", "textures/hero")));
    // A name stored with capitals is never found, and an unknown name gives an empty array.
    EXPECT_EQ(Names{}, Strings(Call("GetAllDependencies", "Zeta")));
    EXPECT_EQ(Names{}, Strings(Call("GetDirectDependencies", "nothing")));
}

TEST_F(AssetBundleManifestBindingsTest, TheHashComesBackByteForByte)
{
    MonoObject* boxed = Call("GetAssetBundleHash", "TEXTURES\\hero");
    ASSERT_NE(nullptr, boxed);
    uint8_t bytes[16];
    std::memcpy(bytes, scripting_object_unbox(boxed), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0xA0 + i, bytes[i]) << i;

    LogCapture log;
    // An unknown name still yields a boxed hash, all zeros, along with the logged message.
    boxed = Call("GetAssetBundleHash", "x");
    std::memcpy(bytes, scripting_object_unbox(boxed), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    EXPECT_NE(std::string::npos,
              log.Text().find("AssetBundle with name \"x\" doesn't exist in the AssetBundleManifest."));
}

TEST_F(AssetBundleManifestBindingsTest, ADestroyedManifestRaisesANullReference)
{
    // Only the native side goes: Call still invokes through m_Wrapper, while m_Manifest must not
    // be used after this.
    DestroySingleObject(m_Manifest);
    MonoObject* exception = nullptr;
    Call("GetAllAssetBundles", nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(std::string("NullReferenceException"), scripting_class_get_name(scripting_object_get_class(exception)));
}
} // namespace
