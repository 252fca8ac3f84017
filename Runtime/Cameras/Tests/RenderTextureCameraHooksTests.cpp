// What the cameras give render textures: the current camera's rectangle, and cameras letting go of
// a target texture that is destroyed.
#include <gtest/gtest.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Runs cameras and render textures, made through the type system, against a null graphics device,
// and checks what is left once a texture or the current camera goes away. SetUp makes both classes
// producible and installs the device before a test body creates objects. The render manager, the
// device pointer and the graphics caps are global and outlast a test, so changes to them are
// undone.
class RenderTextureCameraHooksTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The name lookup comes first, so the factories are read only once Camera is known. Later
        // tests in the same process find both factories set and skip registration.
        if (Tavlo::Type::FindTypeByName("Camera") == nullptr || TypeOf<Camera>()->factory == nullptr ||
            TypeOf<RenderTexture>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, so the current camera may still be set here.
        GetRenderManager().SetCurrentCamera(nullptr);
        // The device is a member of the fixture, so the global pointer has to go before the
        // fixture does.
        SetGfxDevice(nullptr);
        RuntimeStartupTest::TearDown();
    }
    template<class T>
    T* Make()
    {
        // The cast is unchecked and relies on Produce making the type asked for. The caller
        // destroys the result.
        return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    NullGfxDevice m_Device;
};

TEST_F(RenderTextureCameraHooksTest, DestroyedTargetTextureLeavesTheCamera)
{
    Camera* camera = Make<Camera>();
    RenderTexture* texture = Make<RenderTexture>();
    camera->SetTargetTexture(texture);
    GetRenderManager().AddCamera(camera);
    ASSERT_EQ(GetRenderManager().GetOffscreenCameras().size(), 1u);
    DestroySingleObject(texture);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    GetRenderManager().RemoveCamera(camera);
    DestroySingleObject(camera);
}

TEST_F(RenderTextureCameraHooksTest, AnIdentifierNamesItsLiveRenderTextureAndItsSurfacesOnly)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    RenderTexture* texture = Make<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    const bool created = texture->Create();
    // Restored before the ASSERT, which would otherwise return with the altered caps still in
    // force.
    GetGraphicsCaps() = savedCaps;
    ASSERT_TRUE(created);
    // Kept now because the texture cannot be asked for it after its destruction.
    const int id = texture->GetInstanceID();
    EXPECT_EQ(id, GetCameraRenderTextureInstanceID(texture));
    CameraRenderTextureInfo info;
    ASSERT_TRUE(LookupCameraRenderTexture(id, info));
    EXPECT_EQ(texture, info.texture);
    EXPECT_EQ(texture->GetColorSurfaceHandle().object, info.color.object);
    EXPECT_EQ(texture->GetDepthSurfaceHandle().object, info.depth.object);
    EXPECT_NE(nullptr, info.color.object);
    Camera* camera = Make<Camera>();
    // An identifier of another kind of object names no render texture.
    EXPECT_FALSE(LookupCameraRenderTexture(camera->GetInstanceID(), info));
    // The earlier lookup filled info, so null here shows that a failed lookup clears it.
    EXPECT_EQ(nullptr, info.texture);
    DestroySingleObject(texture);
    EXPECT_FALSE(LookupCameraRenderTexture(id, info));
    DestroySingleObject(camera);
}

TEST_F(RenderTextureCameraHooksTest, CurrentCameraGivesItsPixelRectangle)
{
    const RenderTexture::CameraHooks& hooks = RenderTexture::GetCameraHooks();
    ASSERT_NE(hooks.currentCameraRect, nullptr);
    RectInt rect(1, 2, 3, 4);
    EXPECT_FALSE(hooks.currentCameraRect(rect));
    Camera* camera = Make<Camera>();
    GetRenderManager().SetCurrentCamera(camera);
    EXPECT_EQ(GetRenderManager().GetCurrentCameraPtr(), camera);
    ASSERT_TRUE(hooks.currentCameraRect(rect));
    const RectInt expected = RectfToRectInt(camera->GetCameraRect(false));
    EXPECT_EQ(rect.x, expected.x);
    EXPECT_EQ(rect.width, expected.width);
    EXPECT_EQ(rect.height, expected.height);
    // Cleared before the camera is destroyed, so the manager never holds a dangling pointer.
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroySingleObject(camera);
    EXPECT_FALSE(hooks.currentCameraRect(rect));
}
} // namespace
