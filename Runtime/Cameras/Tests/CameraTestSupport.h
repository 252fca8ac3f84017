#pragma once
// The engine brought up without graphics, a screen of a size the test picks, and cameras on game
// objects of their own that the fixture destroys afterwards.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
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
// The scene's reflection probes for one test: a default reflection and probes added with their
// boxes and cubemaps; the probes go and the default comes back when it ends.
class ScopedReflectionProbes
{
public:
    ScopedReflectionProbes(int defaultTextureInstanceID, float intensity)
        : m_Probes(GetReflectionProbesPtr()), m_SavedDefault(m_Probes->GetDefaultTextureInstanceID()),
          m_SavedIntensity(m_Probes->GetDefaultIntensity())
    {
        m_Probes->SetDefaultTexture(defaultTextureInstanceID, intensity);
    }
    ~ScopedReflectionProbes()
    {
        for (ReflectionProbeData& probe : m_Added)
            m_Probes->RemoveProbe(probe);
        m_Probes->SetDefaultTexture(m_SavedDefault, m_SavedIntensity);
    }
    ScopedReflectionProbes(const ScopedReflectionProbes&) = delete;
    ScopedReflectionProbes& operator=(const ScopedReflectionProbes&) = delete;

    void Add(const AABB& bounds, int textureInstanceID)
    {
        ReflectionProbeData& probe = m_Added.emplace_back();
        probe.m_GlobalAABB = bounds;
        probe.m_TextureInstanceID = textureInstanceID;
        m_Probes->AddProbe(probe);
    }

private:
    ReflectionProbes* m_Probes;
    int m_SavedDefault;
    float m_SavedIntensity;
    std::deque<ReflectionProbeData> m_Added; // registered by address
};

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
