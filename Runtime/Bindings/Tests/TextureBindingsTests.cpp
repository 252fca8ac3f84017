// 2D textures from scripts on the real runtime: creation and its refusal, mip-level and block
// checks of the 32-bit pixel calls, the readable gate, raw data against the texture's size, and
// encoded images read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Texture calls are invoked by name through the managed runtime while a null graphics device is
// installed, so pixels are checked without a GPU. That device answers each request for a native
// pointer with one constant, whose two halves differ so that the identifier test can tell them
// apart. A test allocates a managed wrapper, has Internal_Create attach a native texture to it,
// then writes and reads through the same script calls. Refusals come back as exceptions or as log
// lines, and several tests read the pixels again to show that a refused call changed nothing.
class NativeHandleTextureDevice : public NullGfxDevice
{
public:
    intptr_t GetNativeTexturePointer(TextureID) override { return intptr_t(0x1234567887654321ll); }
};

class TextureBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base set-up only returns from that function, so it has to be
        // asked for here before going on.
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGfxDevice(&m_Device);
    }
    // The device is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { SetGfxDevice(nullptr); }

    // The wrapper must already exist: the static call attaches the native texture to it instead of
    // returning one. Linear stays false and the native pointer 0, so a test varies only size,
    // format and mipmaps.
    StaticCallResult CreateTexture(MonoObject* wrapper, int width, int height, int format, bool mipmap)
    {
        bool linear = false;
        intptr_t native = 0;
        return CallEngineMember(m_EngineImage, "Texture2D", nullptr, "Internal_Create",
                                {wrapper, &width, &height, &format, &mipmap, &linear, &native});
    }
    // A failed creation is recorded but the wrapper is returned all the same, without a texture
    // behind it.
    MonoObject* NewTexture(int width, int height, int format = kTexFormatRGBA32, bool mipmap = false)
    {
        MonoObject* wrapper = scripting_object_new(EngineClass("Texture2D"));
        EXPECT_EQ("", CreateTexture(wrapper, width, height, format, mipmap).exception);
        return wrapper;
    }
    // Only for a wrapper whose creation succeeded, since the pointer is dereferenced without a
    // check.
    static Texture2D& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    StaticCallResult On(MonoObject* texture, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Texture2D", texture, method, std::move(arguments));
    }
    MonoArray* Colors32(const std::vector<ColorRGBA32>& colors)
    {
        return ManagedArrayOf(EngineClass("Color32"), colors);
    }
    std::vector<ColorRGBA32> Pixels32(MonoObject* texture, int mip = 0)
    {
        return ArrayResult<ColorRGBA32>(On(texture, "GetPixels32", {&mip}).value);
    }
    // The four channels run differently, so swapped channels or shifted pixels show up. Entry 1 is
    // (7, 254, 3, 201), and alpha stays between 200 and 249.
    static std::vector<ColorRGBA32> Ramp(int count)
    {
        std::vector<ColorRGBA32> colors;
        for (int i = 0; i < count; ++i)
            colors.emplace_back(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), uint8_t(200 + i % 50));
        return colors;
    }

    NativeHandleTextureDevice m_Device;
};

bool SamePixels(const std::vector<ColorRGBA32>& a, const std::vector<ColorRGBA32>& b)
{
    // Sizes are compared first, so memcmp never reads past the shorter array, and empty arrays
    // skip it because their data pointer may be null.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(ColorRGBA32)) == 0);
}

TEST_F(TextureBindingsTest, AFailedCreationRaisesAndLeavesNoTextureBehind)
{
    // Counted before the failures, so that a native texture left alive by either of them shows as
    // a higher count at the end.
    dynamic_array<Object*> before(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture2D>(), before);
    // One width below zero and one of 1048576, far too large, so both ends of the range are
    // refused.
    for (int width : {-4, 0x100000})
    {
        MonoObject* wrapper = scripting_object_new(EngineClass("Texture2D"));
        LogCapture quiet;
        EXPECT_EQ("TavloException: Failed to create texture because of invalid parameters.",
                  CreateTexture(wrapper, width, 4, kTexFormatRGBA32, false).exception)
            << width;
        // The managed object outlives the failure, so it must not point at a native texture.
        EXPECT_EQ(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    dynamic_array<Object*> after(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture2D>(), after);
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(TextureBindingsTest, ThirtyTwoBitReadsCountLevelsFromTheFormatsSmallestBlock)
{
    MonoObject* texture = NewTexture(64, 32, kTexFormatDXT1, true);
    const int mipCount = NativeOf(texture).CountDataMipmaps();
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1 makes seven levels, numbered 0 to 6.
    ASSERT_EQ(7, mipCount);
    struct Case
    {
        int mip;
        // Colours in the returned array: 64 * 32 = 2048 at level 0 and 8 * 4 = 32 at level 3.
        // Levels 5 and 6 are smaller than a block and both give 4 * 4 = 16.
        size_t count;
    };
    // 64 x 32 halves to 8 x 4 at level 3 and 2 x 1 at level 5; a DXT level is never below 4 x 4.
    for (const Case& c : {Case{0, 2048}, Case{3, 32}, Case{5, 16}, Case{6, 16}})
        EXPECT_EQ(c.count, Pixels32(texture, c.mip).size()) << c.mip;
    // The nearest values outside 0 to 6 on either side. Both give the script null and a log line.
    for (int mip : {-1, mipCount})
    {
        LogCapture log;
        EXPECT_EQ(nullptr, On(texture, "GetPixels32", {&mip}).value) << mip;
        EXPECT_EQ(std::vector<std::string>{"GetPixels32 failed: invalid miplevel, must be between 0 and 7"},
                  LoggedMessages(log));
    }
    // Made without mipmaps, so level 0 is the only one. The array has the full 16 colours, which
    // leaves the level as the only ground for refusal.
    MonoObject* plain = NewTexture(4, 4);
    int mip = 1;
    MonoArray* colors = Colors32(Ramp(16));
    LogCapture log;
    EXPECT_EQ("", On(plain, "SetAllPixels32", {colors, &mip}).exception);
    EXPECT_EQ(std::vector<std::string>{"SetPixels32 failed: invalid miplevel, must be between 0 and 1"},
              LoggedMessages(log));
}

// Arrays of several megabytes are filled over pages asked for as huge ones: every pixel, to the last,
// comes back, and a second read into a fresh array again.
TEST_F(TextureBindingsTest, LargeReadsGiveBackEveryPixel)
{
    // Over 8 MiB (huge pages inside), just over 1 MiB (pre-faulted, no whole huge page) and just
    // under it (left to the runtime).
    const std::pair<int, int> sizes[] = {{2048, 1031}, {513, 511}, {511, 511}};
    for (const auto& [width, height] : sizes)
    {
        MonoObject* texture = NewTexture(width, height);
        // The index is spread over red, green and blue, so no two pixels are alike and a page that
        // is lost or repeated is noticed. Pixel 70000 is red 112, green 17, blue 1, as 1 * 65536 +
        // 17 * 256 + 112 = 70000.
        std::vector<ColorRGBA32> colors;
        for (uint32_t i = 0; i < uint32_t(width * height); ++i)
            colors.emplace_back(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i * 7 + 1));
        int mip = 0;
        ASSERT_EQ("", On(texture, "SetAllPixels32", {Colors32(colors), &mip}).exception);
        for (int round = 0; round < 2; ++round)
        {
            const std::vector<ColorRGBA32> read = Pixels32(texture);
            ASSERT_EQ(colors.size(), read.size()) << width << " " << round;
            EXPECT_TRUE(SamePixels(colors, read)) << width << " " << round;
            // Collecting between the rounds lets the runtime reclaim the first array, so the
            // second read may be given used memory. The colours compared are in a native vector,
            // which the collector does not touch.
            scripting_gc_collect(scripting_gc_maxgeneration());
        }
    }
}

// A block of -1 x -1 multiplied to an area of 1 and reached the block copy with negative sides.
TEST_F(TextureBindingsTest, BlocksWithANegativeSideOrTooFewColorsAreRefused)
{
    MonoObject* texture = NewTexture(4, 4);
    // The known content against which every refused block is compared.
    const std::vector<ColorRGBA32> start = Ramp(16);
    int mip = 0;
    On(texture, "SetAllPixels32", {Colors32(start), &mip});
    struct Case
    {
        int width, height, length;
        const char* message;
    };
    // 65536 * 65536 is 2 to the power 32, which is 0 in 32 bits, so an area computed that way
    // would seem to fit in four colours. 2 x 2 with three colours is the plain case, one short.
    const Case refused[] = {
        {-1, -1, 4, "SetPixels32 failed: array of size 4 cannot contain -1x-1 area"},
        {-1, 2, 4, "SetPixels32 failed: array of size 4 cannot contain -1x2 area"},
        {2, -3, 4, "SetPixels32 failed: array of size 4 cannot contain 2x-3 area"},
        {2, 2, 3, "SetPixels32 failed: array of size 3 cannot contain 2x2 area"},
        {65536, 65536, 4, "SetPixels32 failed: array of size 4 cannot contain 65536x65536 area"},
    };
    for (const Case& c : refused)
    {
        int x = 1, y = 1, width = c.width, height = c.height;
        // A red of 1 does not occur in the ramp, whose reds are multiples of 7, so even one stray
        // pixel would break the comparison below.
        MonoArray* colors = Colors32(std::vector<ColorRGBA32>(size_t(c.length), ColorRGBA32(1, 2, 3, 4)));
        LogCapture log;
        EXPECT_EQ("", On(texture, "SetBlockOfPixels32", {&x, &y, &width, &height, colors, &mip}).exception);
        EXPECT_EQ(std::vector<std::string>{c.message}, LoggedMessages(log));
        EXPECT_TRUE(SamePixels(start, Pixels32(texture))) << c.width << " x " << c.height;
    }
    // The same position with a valid size, to show that the refusals above were due to size or
    // length and not to the offset.
    int x = 1, y = 1, width = 2, height = 2;
    MonoArray* four = Colors32(std::vector<ColorRGBA32>(4, ColorRGBA32(9, 8, 7, 6)));
    EXPECT_EQ("", On(texture, "SetBlockOfPixels32", {&x, &y, &width, &height, four, &mip}).exception);
    const std::vector<ColorRGBA32> after = Pixels32(texture);
    ASSERT_EQ(16u, after.size());
    // Row 1, column 1 of a 4 wide image is index 5, the first pixel of the block. Index 0 lies
    // outside it and keeps its old colour.
    EXPECT_EQ(9, after[1 * 4 + 1].r);
    EXPECT_EQ(start[0].r, after[0].r);
}

TEST_F(TextureBindingsTest, PixelCallsRefuseATextureThatIsNotReadableButLoadImageDoesNot)
{
    // Encoded from a separate readable texture, because the locked one refuses EncodeToPNG. Its 4
    // x 2 size differs from the 2 x 2 target, so a successful load can be seen.
    MonoObject* source = NewTexture(4, 2);
    int mip = 0;
    On(source, "SetAllPixels32", {Colors32(Ramp(8)), &mip});
    MonoObject* png = On(source, "EncodeToPNG").value;
    ASSERT_NE(nullptr, png);

    MonoObject* texture = NewTexture(2, 2);
    // The name is part of the expected message, so it has to be set before the calls.
    NativeOf(texture).SetName("Locked");
    NativeOf(texture).SetIsReadable(false);
    const std::string refused = "TavloException: Texture 'Locked' is not readable, the texture memory can not be "
                                "accessed from scripts. You can make the texture readable in the Texture Import "
                                "Settings.";
    int x = 0, y = 0;
    ColorRGBAf color(1, 0, 0, 1);
    EXPECT_EQ(refused, On(texture, "GetPixels32", {&mip}).exception);
    EXPECT_EQ(refused, On(texture, "INTERNAL_CALL_SetPixel", {texture, &x, &y, &color}).exception);
    EXPECT_EQ(refused, On(texture, "EncodeToPNG").exception);
    bool keepUnreadable = false;
    // Loading replaces the image and does not read the old one through the script gate. The new
    // size is then read on the native object, which does not pass the gate either.
    EXPECT_TRUE(UnboxedResult<bool>(On(texture, "LoadImage", {png, &keepUnreadable})));
    EXPECT_EQ(4, NativeOf(texture).GetDataWidth());
    EXPECT_EQ(2, NativeOf(texture).GetDataHeight());
}

TEST_F(TextureBindingsTest, RawDataMustCoverTheImageAndShortDataChangesNothing)
{
    MonoObject* texture = NewTexture(2, 2);
    int mip = 0;
    const std::vector<ColorRGBA32> start = Ramp(4);
    On(texture, "SetAllPixels32", {Colors32(start), &mip});
    MonoClass* byteClass = GetScriptingManager().GetCommonClasses().byteClass;
    {
        LogCapture log;
        // An empty array is only logged, whereas one that is merely too short throws.
        EXPECT_EQ("", On(texture, "LoadRawTextureData_ImplArray", {ManagedArrayOf<uint8_t>(byteClass, {})}).exception);
        EXPECT_EQ(std::vector<std::string>{"No texture data provided to LoadRawTextureData"}, LoggedMessages(log));
    }
    // 2 x 2 pixels of four bytes need 16, so 15 is the longest array that must be refused.
    EXPECT_EQ("TavloException: LoadRawTextureData: not enough data provided (will result in overread).",
              On(texture, "LoadRawTextureData_ImplArray",
                 {ManagedArrayOf<uint8_t>(byteClass, std::vector<uint8_t>(15, 0xEE))})
                  .exception);
    EXPECT_TRUE(SamePixels(start, Pixels32(texture)));
    // Exactly the needed size. The values run from 0 to 165 in steps of 11, all different and
    // within a byte, so a shifted copy would be noticed.
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 11);
    EXPECT_EQ("", On(texture, "LoadRawTextureData_ImplArray", {ManagedArrayOf(byteClass, bytes)}).exception);
    EXPECT_EQ(bytes, ArrayResult<uint8_t>(On(texture, "GetRawTextureData").value));
    // A pointer form told a size smaller than the image is refused the same way.
    intptr_t pointer = intptr_t(bytes.data());
    // The buffer really holds 16 bytes, so the refusal can come only from the stated size, which
    // is all the call has to go by.
    int size = 8;
    EXPECT_EQ("TavloException: LoadRawTextureData: not enough data provided (will result in overread).",
              On(texture, "LoadRawTextureData_ImplPointer", {&pointer, &size}).exception);
}

TEST_F(TextureBindingsTest, EncodedImagesLoadBackToTheSamePixelsAndJpegQualityIsHeldToItsRange)
{
    MonoObject* texture = NewTexture(8, 4);
    int mip = 0;
    const std::vector<ColorRGBA32> pixels = Ramp(32);
    On(texture, "SetAllPixels32", {Colors32(pixels), &mip});
    MonoObject* png = On(texture, "EncodeToPNG").value;
    ASSERT_NE(nullptr, png);
    // Starts at 2 x 2 and must take on the 8 x 4 of the image, or the comparison fails on the
    // pixel count alone.
    MonoObject* loaded = NewTexture(2, 2);
    bool markNonReadable = false;
    ASSERT_TRUE(UnboxedResult<bool>(On(loaded, "LoadImage", {png, &markNonReadable})));
    // PNG is lossless, so exact equality holds, alpha included. JPEG is not, which is why only its
    // encoded bytes are compared below.
    EXPECT_TRUE(SamePixels(pixels, Pixels32(loaded)));

    auto jpeg = [&](int quality) { return ArrayResult<uint8_t>(On(texture, "EncodeToJPG", {&quality}).value); };
    const std::vector<uint8_t> best = jpeg(100), worst = jpeg(0);
    ASSERT_FALSE(best.empty());
    // Shows that quality changes the output at all; without it the two clamping checks would also
    // pass if the argument were ignored.
    EXPECT_NE(best, worst);
    // 150 must encode exactly like 100, and -5 exactly like 0.
    EXPECT_EQ(best, jpeg(150));
    EXPECT_EQ(worst, jpeg(-5));
}

TEST_F(TextureBindingsTest, TheNativeTextureIdentifierIsTheLowHalfOfTheNativePointer)
{
    MonoObject* texture = NewTexture(2, 2);
    intptr_t pointer = 0;
    MonoClass* base = EngineClass("Texture");
    // Looked up on the base class with its two parameters, the texture and the address that
    // receives the pointer. It is static, hence the null self in the invoke.
    const ScriptingMethodMono get = scripting_class_get_method_from_name(base, "INTERNAL_CALL_GetNativeTexturePtr", 2);
    void* arguments[] = {texture, &pointer};
    MonoObject* exception = nullptr;
    scripting_method_invoke(get, nullptr, arguments, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(intptr_t(0x1234567887654321ll), pointer);
    // The low 32 bits of 0x1234567887654321 are 0x87654321. Their top bit is set, so the script
    // sees a negative int, and the expected value is cast the same way.
    EXPECT_EQ(int(0x87654321u),
              UnboxedResult<int>(CallEngineMember(m_EngineImage, "Texture", texture, "GetNativeTextureID")));
}
TEST_F(TextureBindingsTest, TheTextureGroupRegistersItsClassesInOneRunInTableOrder)
{
    const char* const classes[] = {"Texture",        "Texture2D",    "Cubemap",       "Texture3D",
                                   "Texture2DArray", "CubemapArray", "SparseTexture", "RenderTexture"};
    const std::vector<std::string> registered = GetRegisteredInternalCallNames();
    std::vector<size_t> positions;
    // Searching backwards from position 0 is a starts-with test. The prefix ends in two colons, so
    // Texture does not also match Texture2D and each name is counted at most once.
    for (size_t i = 0; i < registered.size(); ++i)
        for (const char* klass : classes)
            if (registered[i].rfind(std::string("TavloEngine.") + klass + "::", 0) == 0)
                positions.push_back(i);
    // Fatal on a mismatch, because front and back below need a list that is not empty.
    ASSERT_EQ(132u, positions.size());
    // The positions are distinct and ascending, so 132 of them span exactly 131 only if no other
    // call lies in between.
    EXPECT_EQ(positions.front() + 131, positions.back()) << "the group's calls are not registered in one run";
    const size_t first = positions.front();
    struct Landmark
    {
        size_t index;
        const char* name;
    };
    // Indexes count from the group's first call. 18 and 19 lie on either side of the change from
    // Texture to Texture2D, and 131 is the last entry, so two classes swapped in the table would
    // move a landmark even though the total stayed at 132.
    for (const Landmark& landmark :
         {Landmark{0, "Texture::get_masterTextureLimit"}, Landmark{18, "Texture::GetNativeTextureID"},
          Landmark{19, "Texture2D::get_mipmapCount"}, Landmark{44, "Texture2D::EncodeToJPG"},
          Landmark{45, "Cubemap::INTERNAL_CALL_SetPixel"}, Landmark{54, "Texture3D::get_depth"},
          Landmark{62, "Texture2DArray::get_depth"}, Landmark{70, "CubemapArray::get_cubemapCount"},
          Landmark{78, "SparseTexture::get_tileWidth"}, Landmark{85, "RenderTexture::Internal_GetWidth"},
          Landmark{131, "RenderTexture::SupportsStencil"}})
        EXPECT_EQ(std::string("TavloEngine.") + landmark.name, registered[first + landmark.index]) << landmark.index;
}
} // namespace
