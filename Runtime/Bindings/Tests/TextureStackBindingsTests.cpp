// Cube maps, volumes, texture arrays and sparse textures from scripts on the real runtime: refused
// creations and what they leave behind, the sizes of whole-level pixel arrays, and the readable
// flag that an apply gives up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The refused-creation test compares this count before and after each attempt, so a texture that
// stays registered as an object shows up as a difference even when no wrapper points to it.
size_t LiveTextureCount()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture>(), found);
    return found.size();
}

// Puts a null graphics device and fixed capabilities under the managed runtime, so the size limits
// the tests run into do not depend on the machine.
class TextureStackBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        // GetGraphicsCaps returns a reference to shared state. The copy must be taken before the
        // first change, because TearDown writes it back for the tests that follow.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.has3DTexture = true;
        caps.has2DArrayTexture = true;
        caps.hasCubeArrayTexture = true;
        caps.sparseTextures = 0;
        // The edge of 100000 in the refused cases lies far above these limits, while the edges of
        // 4 to 16 in the other tests lie well below them.
        caps.maxTextureSize = 4096;
        caps.maxCubeMapSize = 4096;
        caps.maxTextureArraySlices = 64;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so it is taken out of use before the fixture and
        // the device are destroyed.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Internal_Create is called without an instance and gets the new wrapper as its first
    // argument. The wrapper is handed out before the call, so a test can still look at it when the
    // creation raises.
    StaticCallResult Create(const char* className, MonoObject*& wrapper, std::vector<void*> arguments)
    {
        wrapper = scripting_object_new(EngineClass(className));
        // The vector is the function's own copy, so putting the wrapper in front leaves the
        // caller's list, such as the one in a const test case, as it was.
        arguments.insert(arguments.begin(), wrapper);
        return CallEngineMember(m_EngineImage, className, nullptr, "Internal_Create", std::move(arguments));
    }
    // The cast is unchecked: T must be the native class the wrapper was created for, and the
    // creation must have succeeded, since the cached pointer is null after a refusal.
    template<class T>
    static T& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

// A cube map, volume or array whose set-up failed stayed alive, unconnected, after the exception.
TEST_F(TextureStackBindingsTest, RefusedCreationsLeaveNoTextureBehind)
{
    // Arguments travel as addresses, so these locals have to outlive each call made from the table
    // below.
    int rgba = kTexFormatRGBA32, bad = 3, one = 1, huge = 100000, mipCount = 1;
    bool no = false;
    struct Case
    {
        const char* className;
        // Addresses of the values in parameter order, without the wrapper, which Create adds.
        std::vector<void*> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"Cubemap", {&bad, &rgba, &no}, "TavloException: Failed to create texture because of invalid parameters."},
        {"Texture3D",
         {&bad, &one, &one, &rgba, &no},
         "TavloException: Failed to create texture because of invalid parameters."},
        {"Texture2DArray",
         {&huge, &one, &one, &rgba, &no, &no},
         "TavloException: Failed to create 2D array texture because of invalid parameters."},
        {"CubemapArray",
         {&bad, &one, &rgba, &no, &no},
         "TavloException: Failed to create cubemap array texture because of invalid parameters."},
        {"SparseTexture",
         {&huge, &huge, &rgba, &mipCount, &no},
         "TavloException: Failed to create sparse texture because of invalid parameters."},
    };
    // Taken once for the whole loop, so every refusal has to bring the count back to the same
    // number.
    const size_t before = LiveTextureCount();
    for (const Case& c : cases)
    {
        MonoObject* wrapper = nullptr;
        LogCapture quiet;
        EXPECT_EQ(c.message, Create(c.className, wrapper, c.arguments).exception) << c.className;
        // The wrapper must not keep a pointer to the texture that was given up.
        EXPECT_EQ(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) << c.className;
        EXPECT_EQ(before, LiveTextureCount()) << c.className;
    }
}

TEST_F(TextureStackBindingsTest, WholeLevelArraysAreSizedFromTheLevel)
{
    // Checks that the returned array has width times height (times depth for a volume) elements of
    // the asked level, with each edge halved per level and never below 1.
    int rgba = kTexFormatRGBA32, four = 4, sixteen = 16, one = 1;
    bool no = false, yes = true;
    MonoObject* cube = nullptr;
    ASSERT_EQ("", Create("Cubemap", cube, {&four, &rgba, &no}).exception);
    struct Case
    {
        int mip;
        size_t count;
    };
    // For an edge of 4, level 0 gives 4 x 4 = 16 and level 1 gives 2 x 2 = 4. Level 10 would shift
    // the edge down to 0, and the expected 1 shows that it is held at 1.
    for (const Case& c : {Case{0, 16}, Case{1, 4}, Case{10, 1}})
    {
        int face = 2, mip = c.mip;
        LogCapture quiet;
        EXPECT_EQ(c.count, ArrayResult<ColorRGBAf>(
                               CallEngineMember(m_EngineImage, "Cubemap", cube, "GetPixels", {&face, &mip}).value)
                               .size())
            << c.mip;
    }
    MonoObject* volume = nullptr;
    ASSERT_EQ("", Create("Texture3D", volume, {&sixteen, &sixteen, &one, &rgba, &yes}).exception);
    int mip = 1;
    // 16 x 16 x 1 at level 1 is 8 x 8 x 1 = 64: the depth of 1 stays 1 instead of halving to 0 and
    // emptying the array.
    EXPECT_EQ(
        64u, ArrayResult<ColorRGBA32>(CallEngineMember(m_EngineImage, "Texture3D", volume, "GetPixels32", {&mip}).value)
                 .size());
    MonoObject* array = nullptr;
    int width = 8, height = 4, slices = 3;
    ASSERT_EQ("", Create("Texture2DArray", array, {&width, &height, &slices, &rgba, &yes, &no}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(CallEngineMember(m_EngineImage, "Texture2DArray", array, "get_depth")));
    int slice = 2;
    mip = 2;
    // 8 x 4 at level 2 is 2 x 1 = 2. The three slices do not enter the size, because one call
    // reads one slice.
    EXPECT_EQ(2u, ArrayResult<ColorRGBA32>(
                      CallEngineMember(m_EngineImage, "Texture2DArray", array, "GetPixels32", {&slice, &mip}).value)
                      .size());
    // A script's colours written into one slice come back from it and from no other.
    mip = 0;
    int other = 0;
    // The level is captured by reference, so the reads below depend on mip having been set to 0
    // first. The index is a reference because its address is passed on.
    auto slicePixels = [&](int& index)
    {
        return ArrayResult<ColorRGBA32>(
            CallEngineMember(m_EngineImage, "Texture2DArray", array, "GetPixels32", {&index, &mip}).value);
    };
    // Slice 0 is read before slice 2 is written, to have something to compare with. Its size of 8
    // x 4 = 32 is asserted because the memcmp below reads that many elements.
    const std::vector<ColorRGBA32> untouched = slicePixels(other);
    ASSERT_EQ(32u, untouched.size());
    std::vector<ColorRGBA32> colors(32, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "Texture2DArray", array, "SetPixels32",
                                   {ManagedArrayOf(EngineClass("Color32"), colors), &slice, &mip})
                      .exception);
    // Index 31 is the last pixel of the slice, so the blue value 3 there shows that the write
    // reached the end.
    EXPECT_EQ(3, slicePixels(slice)[31].b);
    const std::vector<ColorRGBA32> after = slicePixels(other);
    ASSERT_EQ(32u, after.size());
    EXPECT_EQ(0, memcmp(untouched.data(), after.data(), 32 * sizeof(ColorRGBA32)));
}

TEST_F(TextureStackBindingsTest, AnApplyThatGivesUpReadabilityDoesSoBeforeItUploads)
{
    int rgba = kTexFormatRGBA32, four = 4, two = 2;
    bool no = false, yes = true;
    MonoObject* array = nullptr;
    ASSERT_EQ("", Create("Texture2DArray", array, {&four, &four, &two, &rgba, &no, &no}).exception);
    NativeOf<Texture2DArray>(array).SetName("Slices");
    // The second flag is the one that gives up readability. The call itself must succeed, and only
    // later access is refused.
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "Texture2DArray", array, "Apply", {&no, &yes}).exception);
    EXPECT_FALSE(NativeOf<Texture2DArray>(array).IsReadable());
    int slice = 0, mip = 0;
    // The message quotes the name set above, which ties the refusal to this texture.
    EXPECT_EQ("TavloException: Texture 'Slices' is not readable, the texture memory can not be accessed from scripts. "
              "You can make the texture readable in the Texture Import Settings.",
              CallEngineMember(m_EngineImage, "Texture2DArray", array, "GetPixels", {&slice, &mip}).exception);
    // A second apply is refused even though it no longer asks to give anything up: the array is
    // already unreadable.
    EXPECT_EQ("TavloException: Texture 'Slices' is not readable, the texture memory can not be accessed from scripts. "
              "You can make the texture readable in the Texture Import Settings.",
              CallEngineMember(m_EngineImage, "Texture2DArray", array, "Apply", {&no, &no}).exception);
    MonoObject* cube = nullptr;
    ASSERT_EQ("", Create("Cubemap", cube, {&four, &rgba, &no}).exception);
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "Cubemap", cube, "Apply", {&yes, &yes}).exception);
    EXPECT_FALSE(NativeOf<Cubemap>(cube).IsReadable());
    // On a cube map the same apply also sets the mark that its pixels cannot be uploaded again.
    EXPECT_TRUE(NativeOf<Cubemap>(cube).GetCannotReupload());
}
} // namespace
