// Render targets from a script's buffers, on the real runtime: the validation messages in their
// order, the first eight buffers only, the screen for buffers of identifier 0, and buffers whose
// surface pointer is not one of their texture's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/ScriptingRenderTargets.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
// Feeds managed arrays of render buffers to CheckRenderBuffersFromScript and
// SetRenderTargetFromScript, by way of probes registered as internal calls of the managed class
// RenderTargetProbe. A test makes real textures on a NullGfxDevice, packs pairs of identifier and
// surface pointer into an array, invokes a probe by name, and compares the exception text or the
// active render textures. The setting probes validate first and then set, in that order. SetUp
// replaces the global caps and device, and TearDown puts the caps back and takes the device off
// after the textures are gone.
const ScriptingRenderBuffer* FirstBuffer(MonoArray* colors)
{
    // A null array becomes a null pointer. An empty one still goes through element 0, so the
    // length passed beside the pointer has to say that there is nothing to read.
    return colors != nullptr ? static_cast<const ScriptingRenderBuffer*>(
                                   scripting_array_element_ptr(colors, 0, sizeof(ScriptingRenderBuffer)))
                             : nullptr;
}

// Runs the validation by itself, so a test can look at its message without changing the active
// targets.
void Probe_Check(MonoArray* colors, const ScriptingRenderBuffer* depth)
{
    CheckRenderBuffersFromScript(scripting_array_length_safe(colors), FirstBuffer(colors), depth);
}

void Probe_SetSimple(MonoArray* colors, const ScriptingRenderBuffer* depth)
{
    CheckRenderBuffersFromScript(scripting_array_length_safe(colors), FirstBuffer(colors), depth);
    SetRenderTargetFromScript(scripting_array_length_safe(colors), FirstBuffer(colors), depth, 0, -1, 0);
}

// Passes both action lists with their own lengths, so that the callee can compare them with the
// number of colour buffers.
void Probe_SetFull(MonoArray* colors, const ScriptingRenderBuffer* depth, MonoArray* loads, MonoArray* stores)
{
    CheckRenderBuffersFromScript(scripting_array_length_safe(colors), FirstBuffer(colors), depth);
    // The element size of 4 must match int32_t. A null list gives a null pointer, with its length
    // beside it in the call.
    auto actions = [](MonoArray* array)
    { return array != nullptr ? static_cast<const int32_t*>(scripting_array_element_ptr(array, 0, 4)) : nullptr; };
    SetRenderTargetFromScript(scripting_array_length_safe(colors), FirstBuffer(colors), depth, 0, -1, 0, actions(loads),
                              scripting_array_length_safe(loads), actions(stores), scripting_array_length_safe(stores),
                              0, 0);
}

class ScriptingRenderTargetsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
        // here before the runtime is used.
        if (HasFatalFailure())
            return;
        // The copy comes before the writes below, which go through a reference into the global
        // caps. TearDown restores it whole.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        // Asked before Initialize, which would make the answer useless. TearDown cleans up the map
        // if it was started here.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        // The cast drops the signature, so a probe's parameters must be kept in step with the
        // managed declaration by hand.
        scripting_add_internal_call("RenderTargetProbe::Check", reinterpret_cast<const void*>(&Probe_Check));
        scripting_add_internal_call("RenderTargetProbe::SetSimple", reinterpret_cast<const void*>(&Probe_SetSimple));
        scripting_add_internal_call("RenderTargetProbe::SetFull", reinterpret_cast<const void*>(&Probe_SetFull));
        // A screen buffer is identifier 0 together with the device's own back buffer surface.
        m_Screen = {0, m_Device.GetBackBufferColorSurface().object};
        m_ScreenDepth = {0, m_Device.GetBackBufferDepthSurface().object};
    }
    void TearDown() override
    {
        // No destroyed texture may stay active, so the active target is cleared before the loop.
        // The device is taken off last, because destroying the textures may still need it.
        RenderTexture::SetActive(nullptr);
        // A null entry is a texture that the test has already destroyed itself.
        for (RenderTexture* texture : m_Textures)
            if (texture != nullptr)
                DestroySingleObject(texture);
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Makes a 16 by 16 texture and creates it at once, so that Color and Depth have surfaces to
    // point to. Textures are kept in the order they were made, and tests index m_Textures by that
    // order.
    RenderTexture* Make()
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(texture->Create());
        m_Textures.push_back(texture);
        return texture;
    }
    // The result is a plain copy of identifier and raw pointer. It owns nothing and can outlive
    // the texture.
    static ScriptingRenderBuffer Color(RenderTexture* texture)
    {
        return {texture->GetInstanceID(), texture->GetColorSurfaceHandle().object};
    }
    static ScriptingRenderBuffer Depth(RenderTexture* texture)
    {
        return {texture->GetInstanceID(), texture->GetDepthSurfaceHandle().object};
    }
    MonoArray* Buffers(const std::vector<ScriptingRenderBuffer>& buffers)
    {
        // The managed RenderBuffer must have the size and layout of ScriptingRenderBuffer, because
        // elements are written in place as that struct. It holds an identifier and a native
        // pointer, no managed reference, so plain assignment is enough.
        MonoArray* array =
            scripting_array_new(EngineClass("RenderBuffer"), sizeof(ScriptingRenderBuffer), buffers.size());
        for (size_t i = 0; i < buffers.size(); ++i)
            *static_cast<ScriptingRenderBuffer*>(
                scripting_array_element_ptr(array, int64_t(i), sizeof(ScriptingRenderBuffer))) = buffers[i];
        return array;
    }
    // Returns an empty string when the call raised nothing, otherwise the exception's type and
    // message as one text. Arrays are passed as the object pointer itself, a buffer struct by its
    // address.
    std::string Invoke(const char* method, std::vector<void*> arguments)
    {
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(FixtureClass("RenderTargetProbe"), method, int(arguments.size()));
        // EXPECT does not leave the function, so the return below keeps a method that was not
        // found from being invoked.
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return "missing";
        MonoObject* exception = nullptr;
        scripting_method_invoke(found, nullptr, arguments.data(), &exception);
        if (exception == nullptr)
            return "";
        StackTraceInfo info;
        scripting_stack_trace_info_for(exception, info);
        return info.condition;
    }
    // Depth is taken by value, which gives a temporary from Depth() an address for the length of
    // the call.
    std::string Check(MonoArray* colors, ScriptingRenderBuffer depth) { return Invoke("Check", {colors, &depth}); }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    bool m_StartedMap = false;
    std::vector<RenderTexture*> m_Textures;
    ScriptingRenderBuffer m_Screen, m_ScreenDepth;
};

const std::string kArgument = "ArgumentException: Graphics.SetRenderTarget called with ";

TEST_F(ScriptingRenderTargetsTest, BuffersAreValidatedInTheirOrder)
{
    RenderTexture* a = Make();
    RenderTexture* b = Make();
    struct Case
    {
        const char* name;
        std::vector<ScriptingRenderBuffer> colors;
        bool nullArray;
        ScriptingRenderBuffer depth;
        std::string message;
    };
    // For example, {Color(a), m_Screen} holds a texture's identifier and 0, and so gives the mixed
    // message. The last two cases are consistent and expect no exception.
    const Case cases[] = {
        {"null array", {}, true, Depth(a), "empty (or null) color RenderBuffer array."},
        {"empty", {}, false, Depth(a), "empty (or null) color RenderBuffer array."},
        {"no depth surface", {Color(a)}, false, {a->GetInstanceID(), nullptr}, "bad depth RenderBuffer."},
        {"no colour surface", {Color(a), {b->GetInstanceID(), nullptr}}, false, Depth(a), "bad color RenderBuffer."},
        {"mixed colours",
         {Color(a), m_Screen},
         false,
         Depth(a),
         "the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"screen colour, texture depth",
         {m_Screen},
         false,
         Depth(a),
         "color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"texture colour, screen depth",
         {Color(a), Color(b)},
         false,
         m_ScreenDepth,
         "depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
        {"two textures", {Color(a), Color(b)}, false, Depth(a), ""},
        {"screen", {m_Screen}, false, m_ScreenDepth, ""},
    };
    for (const Case& c : cases)
    {
        MonoArray* colors = c.nullArray ? nullptr : Buffers(c.colors);
        // An empty message stands for success, so the prefix is left off there. With it, success
        // would be compared with the bare prefix.
        EXPECT_EQ(c.message.empty() ? "" : kArgument + c.message, Check(colors, c.depth)) << c.name;
    }
}

// A buffer's raw surface pointer was trusted, read and written even after its texture was released.
TEST_F(ScriptingRenderTargetsTest, ABufferIsTrustedOnlyWithASurfaceOfItsOwnTexture)
{
    RenderTexture* a = Make();
    RenderTexture* b = Make();
    // Another texture's surface under this texture's identifier.
    EXPECT_EQ(kArgument + "bad color RenderBuffer.",
              Check(Buffers({{a->GetInstanceID(), b->GetColorSurfaceHandle().object}}), Depth(a)));
    // A pointer that is no surface at all, under identifier 0.
    RenderSurfaceBase madeUp;
    // The surface claims to be a back buffer and carries the screen's identifier, yet it is not
    // the device's own surface, so it must still be refused.
    madeUp.backBuffer = true;
    EXPECT_EQ(kArgument + "bad color RenderBuffer.", Check(Buffers({{0, &madeUp}}), m_ScreenDepth));

    // The buffer outlives its texture: its pointer is not read again.
    const ScriptingRenderBuffer stale = Color(b);
    // Both copies are taken while the texture is alive, since its handles cannot be asked for
    // afterwards.
    const ScriptingRenderBuffer staleDepth = Depth(b);
    // b was the second texture made, so it has index 1. Clearing the slot keeps TearDown from
    // destroying it twice.
    m_Textures[1] = nullptr;
    DestroySingleObject(b);
    // Both buffers are stale here and the depth message wins, which shows that depth is judged
    // before colour. The next call passes a good depth to get as far as the colour check.
    EXPECT_EQ(kArgument + "bad depth RenderBuffer.", Check(Buffers({stale}), staleDepth));
    EXPECT_EQ(kArgument + "bad color RenderBuffer.", Check(Buffers({stale}), Depth(a)));
}

TEST_F(ScriptingRenderTargetsTest, TheFirstEightBuffersAreSetAndTheirActionsConsumed)
{
    std::vector<ScriptingRenderBuffer> colors;
    // Nine buffers for eight slots: indices 0 to 7 are set, and the ninth is passed over without
    // an exception.
    for (int i = 0; i < 9; ++i)
        colors.push_back(Color(Make()));
    RenderTexture* first = m_Textures[0];
    // Nonzero values, so that the zeros read after the call show that setting the target consumed
    // them.
    first->GetColorSurfaceHandle().object->loadAction = 2;
    first->GetColorSurfaceHandle().object->storeAction = 1;
    ScriptingRenderBuffer depth = Depth(first);
    EXPECT_EQ("", Invoke("SetSimple", {Buffers(colors), &depth}));
    EXPECT_EQ(first, RenderTexture::GetActive(0));
    EXPECT_EQ(m_Textures[7], RenderTexture::GetActive(7));
    EXPECT_EQ(0, first->GetColorSurfaceHandle().object->loadAction);
    EXPECT_EQ(0, first->GetColorSurfaceHandle().object->storeAction);

    // With screen buffers no render texture is active, so slot 0 reads null.
    EXPECT_EQ("", Invoke("SetSimple", {Buffers({m_Screen}), &m_ScreenDepth}));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

// Load and store actions were read for every colour buffer whatever the length of the lists given.
TEST_F(ScriptingRenderTargetsTest, ActionListsShorterThanTheBuffersAreRefused)
{
    RenderTexture* a = Make();
    RenderTexture* b = Make();
    MonoClass* intClass = GetScriptingManager().GetCommonClasses().int32;
    MonoArray* one = scripting_array_new(intClass, 4, 1);
    MonoArray* two = scripting_array_new(intClass, 4, 2);
    ScriptingRenderBuffer depth = Depth(a);
    // Two colours come with two load actions and one store action. One is fewer than two, so the
    // call is refused.
    EXPECT_EQ(kArgument + "fewer load or store actions than color RenderBuffers.",
              Invoke("SetFull", {Buffers({Color(a), Color(b)}), &depth, two, one}));
    // The refusal comes before any target is changed.
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_EQ("", Invoke("SetFull", {Buffers({Color(a), Color(b)}), &depth, two, two}));
    EXPECT_EQ(b, RenderTexture::GetActive(1));
}
} // namespace
