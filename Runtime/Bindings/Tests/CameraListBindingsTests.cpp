// The render manager's camera lists as scripts see them: screen cameras by depth, then texture
// cameras, and the checks on the array a script hands in to be filled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Fills the render manager with cameras of chosen depth and target and checks the order in which
// scripts see them. AddCamera sets a camera up, registers it and remembers it for TearDown;
// OnCameraClass makes the static call, and NativesOf turns the returned wrappers into native
// pointers that can be compared with a plain vector. The render manager is shared state, so the
// expected counts hold just while the cameras added by the test are the ones registered.
class CameraListBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        for (Camera* camera : m_Cameras)
        {
            // The camera leaves the manager before it is destroyed, so the manager's lists are not
            // left with a dead pointer.
            GetRenderManager().RemoveCamera(camera);
            DestroySingleObject(camera);
        }
        // The texture goes after the cameras that render into it.
        if (m_Target != nullptr)
            DestroySingleObject(m_Target);
    }
    Camera* AddCamera(float depth, bool toTexture)
    {
        Camera* camera =
            static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        // Depth and target are set before the camera is registered, because they decide its list
        // and its place there.
        camera->SetDepth(depth);
        if (toTexture)
        {
            // Made on first use and shared by later texture cameras of the same test.
            if (m_Target == nullptr)
                m_Target = static_cast<RenderTexture*>(
                    Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
            camera->SetTargetTexture(m_Target);
        }
        m_Cameras.push_back(camera);
        GetRenderManager().AddCamera(camera);
        return camera;
    }
    StaticCallResult OnCameraClass(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Camera", method, int(arguments.size()),
                                arguments.data());
    }
    std::vector<Camera*> NativesOf(MonoArray* array, uint32_t count)
    {
        std::vector<Camera*> natives;
        for (uint32_t i = 0; i < count; ++i)
        {
            // An empty slot stays null in the result, so the cleared tail of a long array can be
            // compared too.
            MonoObject* wrapper = *Scripting::GetScriptingArrayObjectElementImpl(array, int(i));
            natives.push_back(wrapper != nullptr
                                  ? static_cast<Camera*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper))
                                  : nullptr);
        }
        return natives;
    }

    std::vector<Camera*> m_Cameras;
    RenderTexture* m_Target = nullptr;
};

TEST_F(CameraListBindingsTest, ScreenCamerasByDepthInAddOrderAmongEqualsThenTextureCameras)
{
    Camera* high = AddCamera(2.0f, false);
    Camera* first = AddCamera(0.0f, false);
    Camera* second = AddCamera(0.0f, false);
    // With a depth of -5 this camera would come first if depth alone decided; it is expected last
    // because it draws to a texture.
    Camera* texture = AddCamera(-5.0f, true);
    const std::vector<Camera*> expected = {first, second, high, texture};

    EXPECT_EQ(4, UnboxedResult<int>(OnCameraClass("get_allCamerasCount")));
    MonoArray* all = reinterpret_cast<MonoArray*>(OnCameraClass("get_allCameras").value);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(4u, scripting_array_length(all));
    EXPECT_EQ(expected, NativesOf(all, 4));

    // A longer array is filled from the start and the rest nulled, even where it held a camera.
    MonoArray* longer = scripting_array_new(GetCoreScriptingClasses().camera, sizeof(void*), 6);
    // The last two slots hold a real camera beforehand, so finding null there means that the call
    // cleared them.
    for (int i = 4; i < 6; ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(longer, i) = Scripting::ScriptingWrapperFor(high);
    EXPECT_EQ(4, UnboxedResult<int>(OnCameraClass("GetAllCameras", {longer})));
    std::vector<Camera*> filled = expected;
    filled.push_back(nullptr);
    filled.push_back(nullptr);
    EXPECT_EQ(filled, NativesOf(longer, 6));
}

TEST_F(CameraListBindingsTest, AnArrayTooShortOrMissingIsRefused)
{
    AddCamera(0.0f, false);
    AddCamera(1.0f, false);
    // Room for one camera while two are registered.
    MonoArray* shorter = scripting_array_new(GetCoreScriptingClasses().camera, sizeof(void*), 1);
    EXPECT_EQ("ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
              OnCameraClass("GetAllCameras", {shorter}).exception);
    EXPECT_EQ("NullReferenceException: (null)", OnCameraClass("GetAllCameras", {nullptr}).exception);
}
} // namespace
