/*
 * Drives the grab pass code on a null device that only counts copies, checking when the screen is
 * copied, when an earlier texture is handed back, and what size and format it has. The tests go in
 * through GrabPasses, where Add prepares entries and ApplyGrabPass copies and binds, or straight
 * through GetSizedTexture. Both routes share the named textures kept until
 * ClearGrabPassFrameState. The device's list of copies is never emptied within a test, so each
 * expected count is a running total.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::FastPropertyName;
using Lumivex::GrabPasses;

// Counts the screen copies the grab code asks for.
class GrabCountingDevice : public NullGfxDevice
{
public:
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                               int height) override
    {
        m_Grabs.push_back({color.object, RectInt(x, y, width, height)});
    }
    struct Grab
    {
        RenderSurfaceBase* surface;
        RectInt rect;
    };
    std::vector<Grab> m_Grabs;
};

class GrabPassesTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The caps are global and changed below, so a full copy is kept for TearDown to put back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        // Both "started" flags must be read before the matching initialise call. Read afterwards
        // they would always be false, and TearDown would leave running what this fixture had
        // started.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        RenderBufferManager::InitRenderBufferManager();
        m_StartedContext = g_SharedPassContext == nullptr;
        ShaderPassContextInitialize();
        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->Reset();
        // Width and height differ, so a grab that swapped them would fail the size checks.
        m_Target->SetWidth(64);
        m_Target->SetHeight(32);
        m_Target->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Target->Create());
        m_Camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        m_Camera->SetTargetTexture(m_Target);
    }
    void TearDown() override
    {
        // Named textures kept for the frame are let go first, while the camera, the buffer manager
        // and the device still exist.
        Lumivex::ClearGrabPassFrameState();
        for (Lumivex::Pass* pass : m_Passes)
            pass->Release();
        // The camera goes before the target it renders into.
        DestroySingleObject(m_Camera);
        DestroySingleObject(m_Target);
        RenderBufferManager::CleanupRenderBufferManager();
        if (m_StartedContext)
            ShaderPassContextCleanup();
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        // Detached only after the textures are destroyed, and before m_Device itself goes away
        // with the fixture.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Builds a new runtime pass on every call, even for a repeated name. The fixture keeps the
    // pointer and releases it in TearDown, so the returned reference stays good for the whole
    // test, even when m_Passes grows.
    Lumivex::Pass& GrabPass(const char* name)
    {
        Lumivex::SerializedPass stored;
        stored.m_Type = Lumivex::kPassTypeGrab;
        stored.m_TextureName = name;
        m_Passes.push_back(Lumivex::Pass::CreateFromSerializedGrabPass(stored));
        return *m_Passes.back();
    }
    static FastPropertyName Named(const char* name) { return FastPropertyName(name); }

    GraphicsCaps m_SavedCaps;
    GrabCountingDevice m_Device;
    bool m_StartedMap = false;
    bool m_StartedContext = false;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<Lumivex::Pass*> m_Passes;
};

TEST_F(GrabPassesTest, DefaultGrabsCopyAtEveryApplicationNamedOnesOnce)
{
    ShaderPassContext context;
    GrabPasses grabs(kMemTempAlloc);
    Lumivex::Pass& unnamed = GrabPass("");
    ASSERT_TRUE(grabs.Add(unnamed, *m_Camera));
    ASSERT_TRUE(grabs.Add(GrabPass(""), *m_Camera));
    ASSERT_TRUE(grabs.Add(GrabPass("_GrabTexture"), *m_Camera)) << "the default name spelt out";
    ASSERT_TRUE(grabs.Add(GrabPass("_GPNamed"), *m_Camera));
    ASSERT_TRUE(grabs.Add(GrabPass("_GPNamed"), *m_Camera));
    // Five passes make two entries: the two empty names and "_GrabTexture" share one, the two
    // "_GPNamed" passes the other.
    EXPECT_EQ(2u, grabs.GetEntries().size());
    EXPECT_TRUE(m_Device.m_Grabs.empty()) << "Add copies nothing";

    // A default-constructed name selects the default entry, the one made by passes with an empty
    // name.
    FastPropertyName none;
    for (int i = 0; i < 3; ++i)
    {
        GrabPasses::ApplyGrabPass(none, context, grabs);
        // Only the first round copies for this name; later rounds find the entry already copied.
        GrabPasses::ApplyGrabPass(Named("_GPNamed"), context, grabs);
    }
    EXPECT_EQ(4u, m_Device.m_Grabs.size()) << "three default copies and one named";
    EXPECT_GE(context.properties.FindProperty(Lumivex::kSLPropGrabTexture, ShaderPropertySheet::kTexture), 0);
    EXPECT_GE(context.properties.FindProperty(Named("_GPNamed"), ShaderPropertySheet::kTexture), 0);
    ASSERT_NE(nullptr, g_SharedPassContext);
    // A named grab is also bound in the shared context, though only the local one was passed in.
    EXPECT_GE(g_SharedPassContext->properties.FindProperty(Named("_GPNamed"), ShaderPropertySheet::kTexture), 0);
    // The whole target: the camera covers it.
    EXPECT_EQ(RectInt(0, 0, 64, 32), m_Device.m_Grabs[0].rect);

    // A name without an entry binds nothing.
    GrabPasses::ApplyGrabPass(Named("_GPAbsent"), context, grabs);
    EXPECT_EQ(4u, m_Device.m_Grabs.size());
    EXPECT_LT(context.properties.FindProperty(Named("_GPAbsent"), ShaderPropertySheet::kTexture), 0);
}

TEST_F(GrabPassesTest, ANamedTextureIsSharedForTheCameraRenderUntilTheFrameStateClears)
{
    // Starts true so that the false expected below proves the call writes it.
    bool reused = true;
    RenderTexture* first = Lumivex::GetSizedTexture(*m_Camera, Named("_GPShared"), false, true, reused);
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(reused);
    // The copy is made by GetSizedTexture itself here, with no ApplyGrabPass.
    EXPECT_EQ(1u, m_Device.m_Grabs.size());
    EXPECT_EQ(64, first->GetWidth());
    EXPECT_EQ(32, first->GetHeight());
    EXPECT_EQ(first, Lumivex::GetSizedTexture(*m_Camera, Named("_GPShared"), false, true, reused));
    EXPECT_TRUE(reused);
    EXPECT_EQ(1u, m_Device.m_Grabs.size());

    // A second render loop of the same camera render: its entry starts as already copied.
    GrabPasses grabs(kMemTempAlloc);
    ASSERT_TRUE(grabs.Add(GrabPass("_GPShared"), *m_Camera));
    ShaderPassContext context;
    GrabPasses::ApplyGrabPass(Named("_GPShared"), context, grabs);
    EXPECT_EQ(1u, m_Device.m_Grabs.size());

    Lumivex::ClearGrabPassFrameState();
    // With the frame state gone the same name counts as new, so it is copied again: one earlier
    // copy plus this one makes two.
    Lumivex::GetSizedTexture(*m_Camera, Named("_GPShared"), false, true, reused);
    EXPECT_FALSE(reused);
    EXPECT_EQ(2u, m_Device.m_Grabs.size());
}

TEST_F(GrabPassesTest, AnHDRCameraGrabsIntoTheDevicesHDRFormat)
{
    struct Case
    {
        bool hdr;
        int format;
    } cases[] = {{false, m_Device.GetDefaultRTFormat()}, {true, m_Device.GetDefaultHDRRTFormat()}};
    // Were the two formats equal, the loop could not tell which one was chosen.
    ASSERT_NE(cases[0].format, cases[1].format);
    for (const Case& c : cases)
    {
        m_Camera->SetHDR(c.hdr);
        bool reused = false;
        // The frame state is not cleared between the cases, so the second also shows that an
        // unnamed request is not answered with the first case's texture.
        RenderTexture* texture = Lumivex::GetSizedTexture(*m_Camera, FastPropertyName(), true, false, reused);
        ASSERT_NE(nullptr, texture) << c.hdr;
        EXPECT_EQ(c.format, texture->GetColorFormat()) << c.hdr;
    }
}

// A named request after a failed one found the failure's null record, took it as a reuse and left
// the new texture uncreated, uncopied and unfiltered, beside a second record.
TEST_F(GrabPassesTest, ARequestAfterAFailedOneGetsACreatedCopiedTexture)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0)); // no pixels: the pool refuses
    bool reused = false;
    EXPECT_EQ(nullptr, Lumivex::GetSizedTexture(*m_Camera, Named("_GPRetry"), false, true, reused));
    GrabPasses refused(kMemTempAlloc);
    // A refused texture makes Add fail and leaves no entry behind for ApplyGrabPass to find.
    EXPECT_FALSE(refused.Add(GrabPass("_GPOther"), *m_Camera));
    EXPECT_TRUE(refused.GetEntries().empty());

    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // The same name that failed above now has to succeed within the same frame state.
    RenderTexture* texture = Lumivex::GetSizedTexture(*m_Camera, Named("_GPRetry"), false, true, reused);
    ASSERT_NE(nullptr, texture);
    EXPECT_FALSE(reused);
    EXPECT_TRUE(texture->IsCreated());
    // One copy in total, so neither refused request reached the device.
    EXPECT_EQ(1u, m_Device.m_Grabs.size());
    EXPECT_EQ(texture, Lumivex::GetSizedTexture(*m_Camera, Named("_GPRetry"), false, true, reused));
    EXPECT_TRUE(reused);
}
} // namespace
