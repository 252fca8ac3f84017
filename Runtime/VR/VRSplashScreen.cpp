/*
 * Runs the splash as a small state machine that Update advances by one step per call: create the
 * quad and start the load, follow the head until the time is up, hide, then hand over to the first
 * scene. The constructor only makes a camera object and a separate root object;
 * CreateSplashObjects hangs the textured quad under that root, and UpdateTagalongTransform moves
 * the root. Time, scene loading and the compositor layer are reached through the function pointers
 * in m_Services. A null m_CameraObject marks the splash as over.
 */
#include "Runtime/VR/VRSplashScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerSettingsSplashScreen.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SaveAndLoadHelper.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
// Written by CreateSplashQuad and compared by DestroySplashQuadAssets to recognise the materials
// it may destroy, so both have to use this same value.
const int kSplashMaterialHideFlags = 61;

// Applies to the compositor layer alone; the quad is placed by m_Distance.
const float kCompositorLayerDistance = 3.0f;

PreloadManagerOperation* StartFirstScene(bool async)
{
    return PlayerStartFirstScene(async);
}

VRDevice* ActiveVRDevice()
{
    // Null both when there is no device and when the device is of another type; the two callers
    // below treat these cases alike.
    return dynamic_cast<VRDevice*>(GetIVRDevice());
}

// Answers false without a device, which CreateSplashObjects takes as a refusal and falls back to
// the plain quad.
bool DeviceSetCompositorLayer(Texture* texture, const Vector3f& position, const Vector3f& scale)
{
    VRDevice* device = ActiveVRDevice();
    return device != nullptr && device->SetCompositorLayer(texture, position, scale);
}

void DeviceResetCompositorLayer()
{
    if (VRDevice* device = ActiveVRDevice())
        device->ResetCompositorLayer();
}

float AngleBetweenDegrees(const Vector3f& a, const Vector3f& b)
{
    // Expects unit vectors. Rounding can push the dot product of two equal directions slightly
    // above 1, where acos would give NaN and spoil the follow speed for good.
    const float cosine = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / float(M_PI);
}
} // namespace

// Update calls timeSinceStartup and startFirstScene unchecked, so a replacement set has to supply
// both; the other three pointers may stay null.
VRSplashScreenServices GetDefaultVRSplashScreenServices()
{
    VRSplashScreenServices services;
    services.timeSinceStartup = &GetTimeSinceStartup;
    services.startFirstScene = &StartFirstScene;
    services.unloadGameScene = &UnloadGameScene;
    services.setCompositorLayer = &DeviceSetCompositorLayer;
    services.resetCompositorLayer = &DeviceResetCompositorLayer;
    return services;
}

Texture* GetCustomVRSplashTexture()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    return settings->GetSplashScreenSettings().m_VirtualRealitySplashScreen;
}

VRSplashScreen::VRSplashScreen(bool loadAsync, float duration, const ColorRGBAf& background, int tagAlongMode,
                               float distance, const Vector3f& position, const VRSplashScreenServices& services)
    : m_Services(services), m_LoadAsync(loadAsync), m_Duration(duration), m_Distance(distance),
      m_TagAlong(tagAlongMode == 1)
{
    m_CameraObject = &CreateGameObject("camera", "Transform", "Camera", nullptr);
    Transform* camera = CameraTransform();
    camera->SetPosition(position);
    if (Camera* component = m_CameraObject->QueryComponent<Camera>())
    {
        component->SetClearFlags(kClearSolidColor);
        // A texture of the game's own keeps what is behind it: transparent black.
        component->SetBackgroundColor(GetCustomVRSplashTexture() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)
                                                                            : background);
    }
    // Not a child of the camera: it would otherwise move rigidly with the head and could not lag
    // behind it.
    m_RootObject = &CreateGameObject("SplashRootObject", "Transform", nullptr);
    RootTransform()->SetPosition(camera->GetPosition());
}

Transform* VRSplashScreen::CameraTransform() const
{
    return m_CameraObject != nullptr ? m_CameraObject->QueryComponentTransform() : nullptr;
}

Transform* VRSplashScreen::RootTransform() const
{
    return m_RootObject != nullptr ? m_RootObject->QueryComponentTransform() : nullptr;
}

Vector3f VRSplashScreen::QuadSize(int width, int height)
{
    // Integer division: 1024 x 1024 gives q = 1 and a 1 x 1 quad, 2048 x 1024 gives q = 2 and 1 x
    // 0.5. A height of 0 gives q = 0 instead of dividing by zero.
    const int q = height > 0 ? width / height : 0;
    if (q < 2)
        return Vector3f(float(q), 1.0f, 1.0f);
    return Vector3f(1.0f, 1.0f / float(q), 1.0f);
}

// With a duration of 4.5 and a first call at time 10, the quad follows the head until 14.5. The
// first call from then on that finds the load ready hides it, and a later call finishes.
bool VRSplashScreen::Update(VRSplashUpdateLoopCallback callback)
{
    if (m_CameraObject == nullptr)
        return false;
    const double now = m_Services.timeSinceStartup();
    if (!m_Started)
    {
        CreateSplashObjects(nullptr, 1.0f);
        if (m_LoadAsync)
        {
            // Activation is held back so that a load finishing early cannot replace the splash
            // before its time is up. A null operation is accepted and simply not waited for.
            m_LoadOperation = m_Services.startFirstScene(true);
            if (m_LoadOperation != nullptr)
                m_LoadOperation->SetAllowSceneActivation(false);
        }
        // Taken before the quad was created, so the time spent creating it counts towards the
        // duration.
        m_StartTime = now;
        m_Started = true;
        return true;
    }
    if (m_Showing && m_TagAlong)
        UpdateTagalongTransform(callback);
    if (now < m_StartTime + m_Duration)
        return true;
    if (m_Showing)
    {
        // Either condition is enough to go on. Until then the splash stays visible and keeps
        // following the head, so a slow load extends it beyond m_Duration.
        if (m_LoadAsync && m_LoadOperation != nullptr &&
            m_LoadOperation->GetStatus() != PreloadManagerOperation::kStatusPerformed && !m_LoadOperation->IsDone())
            return true;
        if (m_RootObject != nullptr)
            m_RootObject->Deactivate(kNormalDeactivate);
        // The scene switch is left to the next call, so hiding the splash and activating the scene
        // never happen in the same step.
        m_Showing = false;
        return true;
    }
    if (m_LoadAsync)
    {
        if (m_LoadOperation != nullptr)
        {
            // Repeated on each call until the operation is done; IsDone is polled rather than
            // waited for, so frames keep running.
            m_LoadOperation->SetAllowSceneActivation(true);
            if (!m_LoadOperation->IsDone())
                return true;
        }
        m_CameraObject = nullptr;
        m_RootObject = nullptr;
        if (m_Services.resetCompositorLayer != nullptr)
            m_Services.resetCompositorLayer();
        if (m_LoadOperation != nullptr)
            m_LoadOperation->Release();
        m_LoadOperation = nullptr;
        return false;
    }
    // The pointers are dropped before the scene is unloaded, so the splash keeps none to objects
    // the unload may take away.
    m_CameraObject = nullptr;
    m_RootObject = nullptr;
    if (m_Services.resetCompositorLayer != nullptr)
        m_Services.resetCompositorLayer();
    if (m_Services.unloadGameScene != nullptr)
        m_Services.unloadGameScene();
    m_Services.startFirstScene(false);
    return false;
}

void VRSplashScreen::CreateSplashObjects(Texture* texture, float scale)
{
    // An explicit texture wins, then the one from the player settings, then the built-in one. With
    // none of them nothing is drawn, but Update still runs its timing and the load.
    if (texture == nullptr)
        texture = GetCustomVRSplashTexture();
    if (texture == nullptr)
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            texture = resources->GetResource<Texture2D>("TavloSplash-cube.png");
    if (texture == nullptr)
        return;
    Vector3f size = QuadSize(texture->GetDataWidth(), texture->GetDataHeight());
    size.x *= scale;
    size.y *= scale;
    const bool layered = m_Services.setCompositorLayer != nullptr &&
                         m_Services.setCompositorLayer(texture, Vector3f(0.0f, 0.0f, kCompositorLayerDistance),
                                                       Vector3f(size.x, size.y, 1.0f));
    // Beside a layer the quad is half as wide: a 2048 x 1024 texture at scale 1 asks for a 1 x 0.5
    // layer but makes a 0.5 x 0.5 quad.
    if (layered)
    {
        // The headset shows the layer; the camera only draws the window's view.
        CreateSplashQuad(RootTransform(), texture, Vector3f(0.0f, 0.0f, m_Distance),
                         Vector3f(size.x * 0.5f, size.y, 1.0f));
        if (Camera* camera = m_CameraObject->QueryComponent<Camera>())
            camera->SetTargetEye(0);
        return;
    }
    CreateSplashQuad(RootTransform(), texture, Vector3f(0.0f, 0.0f, m_Distance), Vector3f(size.x, size.y, 1.0f));
}

void VRSplashScreen::UpdateTagalongTransform(VRSplashUpdateLoopCallback callback)
{
    Transform* camera = CameraTransform();
    Transform* root = RootTransform();
    if (camera == nullptr || root == nullptr)
        return;
    const Quaternionf head = camera->GetRotation();
    const Vector3f headPosition = camera->GetPosition();
    // Has to be read before the root moves. Both offsets are taken from the current head position,
    // so their difference is the distance the root itself moved.
    const Vector3f previousOffset = root->GetPosition() - headPosition;
    const double now = m_Services.timeSinceStartup();
    // On the first call this spans the whole time since startup, as m_LastUpdateTime is still 0.
    // That step uses it neither for following nor for the velocity.
    const float dt = float(now - m_LastUpdateTime);
    m_LastUpdateTime = now;

    const bool wasInitialized = m_TagAlongInitialized;
    Quaternionf target = head;
    // The first step keeps target at the head's rotation, so the splash starts straight ahead
    // instead of drifting in.
    if (!m_TagAlongInitialized)
        m_TagAlongInitialized = true;
    else
    {
        const Quaternionf rootRotation = root->GetRotation();
        const float angle = AngleBetweenDegrees(RotateVectorByQuat(rootRotation, Vector3f(0.0f, 0.0f, 1.0f)),
                                                RotateVectorByQuat(head, Vector3f(0.0f, 0.0f, 1.0f)));
        // Beyond 7.5 degrees the follow speed grows by 0.05 per second; within it, it falls in
        // proportion to the angle, by 0.2 per second at 4 degrees.
        const float acceleration = angle < kFollowAngleDegrees ? -0.05f * angle : 0.05f;
        m_FollowSpeed = std::clamp(m_FollowSpeed + acceleration * dt, -kMaxFollowSpeed, kMaxFollowSpeed);
        // From rest with the head far off, the speed reaches its limit of 0.05 after 1 second with
        // the amount at about 0.025, and the amount reaches its own limit about half a second
        // later.
        m_FollowAmount += m_FollowSpeed * dt;
        if (m_FollowAmount < 0.0f)
        {
            m_FollowAmount = 0.0f;
            // Without this the speed would stay negative, and the next head turn would first have
            // to make up for it before the splash moved.
            m_FollowSpeed = 0.0f;
        }
        else if (m_FollowAmount > kMaxFollowAmount)
            m_FollowAmount = kMaxFollowAmount;
        // The amount is the share of the remaining turn closed in this call: at its limit of 0.05,
        // 40 degrees shrink by 2.
        target = Slerp(rootRotation, head, m_FollowAmount);
    }
    // The splash never rolls with the head.
    Vector3f euler = QuaternionToEuler(target, math::kOrderZXY);
    euler.z = 0.0f;
    target = EulerToQuaternion(euler, math::kOrderZXY);

    const Vector3f offset = RotateVectorByQuat(target, Vector3f(0.0f, 0.0f, m_Distance));
    root->SetLocalPosition(headPosition + offset);
    root->SetLocalRotation(target);
    if (callback != nullptr)
    {
        // Zero on the first step, which is a jump and not a movement, and when no time has passed,
        // which would divide by zero.
        const Vector3f velocity = wasInitialized && dt > 0.0f ? (offset - previousOffset) / dt : Vector3f(0, 0, 0);
        callback(head, offset, velocity);
    }
}

void VRSplashScreen::CleanupSplashMaterials()
{
    // Forgets the objects without destroying them; from here on Update answers false at once.
    m_CameraObject = nullptr;
    m_RootObject = nullptr;
}

void VRSplashScreen::StopTrackingLossSplash()
{
    if (m_CameraObject != nullptr)
        DestroyObjectHighLevel(m_CameraObject);
    if (m_RootObject != nullptr)
    {
        // The quads' meshes and materials are reached through the children's components, so they
        // have to go before the root is destroyed.
        if (Transform* root = m_RootObject->QueryComponentTransform())
            for (int i = 0; i < root->GetChildrenCount(); ++i)
                if (GameObject* quad = root->GetChild(i).GetGameObjectPtr())
                    DestroySplashQuadAssets(*quad);
        DestroyObjectHighLevel(m_RootObject);
    }
    m_Showing = false;
    // Makes the next tag-along step snap to the head again rather than ease from an old pose.
    m_TagAlongInitialized = false;
    m_CameraObject = nullptr;
    m_RootObject = nullptr;
}

// A splash quad's own mesh copy and material are no components: they go with the quad, not with its
// game object.
void DestroySplashQuadAssets(GameObject& quad)
{
    if (MeshFilter* filter = quad.QueryComponent<MeshFilter>())
    {
        // The copy, never the built-in quad it was made from.
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        Mesh* builtin = resources != nullptr ? resources->GetResource<Mesh>("Quad.fbx") : nullptr;
        Mesh* mesh = filter->GetSharedMesh();
        if (mesh != nullptr && mesh != builtin && !mesh->IsPersistent())
        {
            // Detached first, so the filter, which outlives this call, does not keep a reference
            // to a destroyed mesh.
            filter->SetSharedMesh(PPtr<Mesh>());
            DestroyObjectHighLevel(mesh);
        }
    }
    if (MeshRenderer* renderer = quad.QueryComponent<MeshRenderer>())
        for (int m = 0; m < renderer->GetMaterialCount(); ++m)
        {
            Object* object = Object::IDToPointer(renderer->GetMaterial(m));
            Material* material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
            // Materials with other flags were not made by CreateSplashQuad and are left in place.
            if (material != nullptr && material->GetHideFlags() == kSplashMaterialHideFlags)
            {
                renderer->SetMaterial(PPtr<Material>(), m);
                DestroyObjectHighLevel(material);
            }
        }
}

GameObject* CreateSplashQuad(Transform* parent, Texture* texture, const Vector3f& localPosition,
                             const Vector3f& localScale)
{
    GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (MeshFilter* filter = quad.QueryComponent<MeshFilter>())
    {
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            filter->SetSharedMesh(PPtr<Mesh>(resources->GetResource<Mesh>("Quad.fbx")));
        // Gives this quad its own mesh, so the colours below are not written into the built-in one
        // that others share.
        if (Mesh* mesh = filter->GetInstantiatedMesh())
        {
            const std::vector<ColorRGBAf> colors(mesh->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            if (!colors.empty())
                mesh->SetColors(colors.data(), uint32_t(colors.size()));
        }
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    // If the shader is not found the quad is still returned, just without a material.
    if (shader != nullptr)
    {
        Material* material = Material::CreateMaterial(*shader, kSplashMaterialHideFlags);
        material->SetTexture("_MainTex", texture);
        if (MeshRenderer* renderer = quad.QueryComponent<MeshRenderer>())
            renderer->SetMaterial(PPtr<Material>(material), 0);
    }
    Transform* transform = quad.QueryComponentTransform();
    transform->SetParent(parent, Transform::kWorldPositionStays);
    // Set after SetParent, which rewrites the local values to keep the world pose; in the reverse
    // order the requested position and scale would be lost.
    transform->SetLocalPosition(localPosition);
    transform->SetLocalScale(localScale);
    return &quad;
}
