#pragma once
// The engine brought up without graphics, a screen of a size the test picks, and cameras on game
// objects of their own that the fixture destroys afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace CameraTesting
{
inline int s_ScreenWidth = 1920;
inline int s_ScreenHeight = 1080;

class SizedScreenManager : public ScreenManager
{
public:
    int GetWidth() const override { return s_ScreenWidth; }
    int GetHeight() const override { return s_ScreenHeight; }
};

inline ScreenManager* MakeSizedScreen()
{
    return new SizedScreenManager();
}
} // namespace CameraTesting

class CameraFixture : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Graphics start-up resolves the message handlers; cameras hear their transforms move.
        MessageHandler::Get().ResolveCallbacks();
        CameraTesting::s_ScreenWidth = 1920;
        CameraTesting::s_ScreenHeight = 1080;
        m_SavedFactory = GetScreenManagerFactory();
        ReleaseScreenManager();
        SetScreenManagerFactory(&CameraTesting::MakeSizedScreen);
        InitScreenManager();
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        for (RenderTexture* texture : m_RenderTextures)
            DestroySingleObject(texture);
        m_RenderTextures.clear();
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        RuntimeStartupTest::TearDown();
    }

    // An active camera (registered with the render manager) at the given depth.
    Camera& MakeCamera(float depth = 0.0f, const char* name = "Camera")
    {
        GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_GameObjects.push_back(&go);
        // Adding components at run time does not refresh the game object's message interest, so
        // the transform would not tell the camera that it moved.
        go.SetSupportedMessagesDirty();
        Camera* camera = go.QueryComponent<Camera>();
        EXPECT_NE(nullptr, camera);
        camera->SetDepth(depth);
        return *camera;
    }
    // A render texture object (not created on the device), destroyed after the cameras.
    RenderTexture& MakeRenderTexture()
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, texture);
        m_RenderTextures.push_back(texture);
        return *texture;
    }
    static Transform& TransformOf(Camera& camera) { return *camera.GetGameObject().QueryComponentTransform(); }

    ScreenManagerFactory m_SavedFactory = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<RenderTexture*> m_RenderTextures;
};
