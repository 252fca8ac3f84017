#pragma once
// The splash shown in the headset before the first scene: a textured quad in front of the viewer
// (or the device's compositor layer showing the texture) that follows the head with a lag, hidden
// after a fixed time, after which the first scene activates (loaded in the background meanwhile)
// or loads. The device drives it once per frame and destroys it when Update answers false.
// Main thread; the background load is only observed.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class GameObject;
class PreloadManagerOperation;
class Texture;
class Transform;

// What the splash needs of the player, replaceable where no player runs.
struct VRSplashScreenServices
{
    double (*timeSinceStartup)() = nullptr;
    // Starts the build's first scene; an asynchronous start answers its operation (may be null).
    PreloadManagerOperation* (*startFirstScene)(bool async) = nullptr;
    void (*unloadGameScene)() = nullptr;
    // The device's compositor layer (false: refused) and its reset.
    bool (*setCompositorLayer)(Texture* texture, const Vector3f& position, const Vector3f& scale) = nullptr;
    void (*resetCompositorLayer)() = nullptr;
};
// The player's and the active device's.
VRSplashScreenServices GetDefaultVRSplashScreenServices();

// Told each tag-along step: the head rotation, the splash offset from the head and its velocity.
using VRSplashUpdateLoopCallback = void (*)(const Quaternionf& head, const Vector3f& offset, const Vector3f& velocity);

class VRSplashScreen
{
public:
    static constexpr float kDefaultDuration = 4.5f;
    static constexpr float kMaxFollowAmount = 0.05f;
    static constexpr float kMaxFollowSpeed = 0.05f;
    static constexpr float kFollowAngleDegrees = 7.5f;

    VRSplashScreen(bool loadAsync, float duration, const ColorRGBAf& background, int tagAlongMode, float distance,
                   const Vector3f& position,
                   const VRSplashScreenServices& services = GetDefaultVRSplashScreenServices());
    virtual ~VRSplashScreen() = default;
    VRSplashScreen(const VRSplashScreen&) = delete;
    VRSplashScreen& operator=(const VRSplashScreen&) = delete;

    // One frame; false once the splash has finished.
    bool Update(VRSplashUpdateLoopCallback callback);
    void CreateSplashObjects(Texture* texture, float scale);
    void UpdateTagalongTransform(VRSplashUpdateLoopCallback callback);
    void CleanupSplashMaterials();
    void StopTrackingLossSplash();

    // Width over height in whole numbers: below 2 the quad is q wide and 1 high, else 1 by 1/q.
    static Vector3f QuadSize(int width, int height);
    GameObject* GetCameraObject() const { return m_CameraObject; }
    GameObject* GetRootObject() const { return m_RootObject; }
    bool GetShowing() const { return m_Showing; }
    float GetFollowAmount() const { return m_FollowAmount; }
    float GetFollowSpeed() const { return m_FollowSpeed; }

private:
    Transform* CameraTransform() const;
    Transform* RootTransform() const;

    VRSplashScreenServices m_Services;
    GameObject* m_CameraObject = nullptr;
    GameObject* m_RootObject = nullptr;
    PreloadManagerOperation* m_LoadOperation = nullptr;
    bool m_Started = false;
    bool m_Showing = true;
    bool m_LoadAsync;
    double m_StartTime = 0.0;
    double m_Duration;
    float m_Distance;
    bool m_TagAlong;
    bool m_TagAlongInitialized = false;
    float m_FollowAmount = 0.0f;
    float m_FollowSpeed = 0.0f;
    double m_LastUpdateTime = 0.0;
};

// One textured quad under parent at the given local pose.
GameObject* CreateSplashQuad(Transform* parent, Texture* texture, const Vector3f& localPosition,
                             const Vector3f& localScale);
// Destroys the mesh copy and material a splash quad made for itself (its game object stays).
void DestroySplashQuadAssets(GameObject& quad);
// The custom VR splash texture of the player settings, when it exists.
Texture* GetCustomVRSplashTexture();
