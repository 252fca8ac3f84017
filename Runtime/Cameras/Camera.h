#pragma once
// Camera: the component that renders the scene from its game object's transform. It holds its
// state (clip planes, field of view or orthographic size, viewport, targets, clear settings), keeps
// its view, projection, world-to-clip and skybox matrices cached behind dirty flags, converts
// points between world, screen, viewport and camera space, and registers with the render manager
// while it is active and enabled. Culling and the three-argument Render only announce the render
// (the beginCameraRender callbacks) until the render loops exist.
//
// Main thread only: the matrix getters are const but refresh their caches in place.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"

class RenderTexture;
class Shader;
class SharedRendererScene;
class Texture;
struct CameraTemporarySettings;
class ShaderPassContext;
struct CullResults;

// A script's render buffer: the render texture's instance identifier (0 = none) and a surface
// (null = the device's back buffer).
struct ScriptingRenderBuffer
{
    int32_t m_RenderTextureInstanceID = 0;
    RenderSurfaceBase* m_BufferPtr = nullptr;
};

// What the texture subsystem tells cameras about render textures: the live texture an identifier
// names (with its surfaces), and the identifier of a texture. Installed by the texture subsystem;
// without it no identifier names a texture and textures set in memory have identifier 0.
struct CameraRenderTextureInfo
{
    RenderTexture* texture = nullptr;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
};
struct CameraRenderTextureHooks
{
    bool (*lookup)(int instanceID, CameraRenderTextureInfo& out) = nullptr;
    int (*instanceIDOf)(const RenderTexture* texture) = nullptr;
};
void SetCameraRenderTextureHooks(const CameraRenderTextureHooks& hooks);
const CameraRenderTextureHooks& GetCameraRenderTextureHooks();
// False (and an empty info) for 0, a dead identifier or no hooks.
bool LookupCameraRenderTexture(int instanceID, CameraRenderTextureInfo& out);
int GetCameraRenderTextureInstanceID(const RenderTexture* texture);

class Camera;
class RenderNodeQueue;
struct CullingParameters;
struct Plane;
struct RenderLoop;
struct ImageFilter;
class SharedRendererScene;
class Material;
class IntermediateRenderers;
class Shader;
class ShadowMapCache;
struct SceneNode;
class AABB;

// What a cull is asked for: the camera whose frustum and settings are used, a replacement shader
// and tag (-1 for none) and CullFlag bits.
struct CameraCullingParameters
{
    Camera* cullingCamera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
    int cullFlags = 0;
};

// The camera's transform as one render consumes it.
struct CameraRenderingParams
{
    Matrix4x4f worldToCameraMatrix;
    Matrix4x4f projectionMatrix;
    Vector3f worldCameraPosition;
};

class Camera : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Camera, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMaxColorTargets = 8
    };

    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- state
    float GetNear() const { return m_State.m_NearClip; }
    float GetFar() const { return m_State.m_FarClip; }
    void SetNear(float value);
    void SetFar(float value);
    // Vertical, degrees. The VR device drives it while it is implicit (Reset or ResetFieldOfView).
    float GetFov() const;
    void SetFov(float degrees);
    void ResetFieldOfView();
    float GetOrthographicSize() const { return m_State.m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_State.m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const;
    void SetAspect(float aspect);
    // Width / height of the camera rectangle (1 for a zero height); the aspect becomes implicit.
    void ResetAspect();
    float GetDepth() const { return m_State.m_Depth; }
    // Re-sorts a registered camera in the render manager.
    void SetDepth(float depth);
    unsigned GetClearFlags() const { return m_State.m_ClearFlags; }
    void SetClearFlags(int flags) { m_State.m_ClearFlags = unsigned(flags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_State.m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_State.m_BackGroundColor = color; }
    unsigned GetCullingMask() const { return m_State.m_CullingMask; }
    void SetCullingMask(unsigned mask) { m_State.m_CullingMask = mask; }
    unsigned GetEventMask() const { return m_State.m_EventMask; }
    void SetEventMask(unsigned mask) { m_State.m_EventMask = mask; }
    int GetRenderingPath() const { return m_State.m_RenderingPath; }
    // The path the camera renders with: its own, or for -1 the graphics settings' for the device's
    // active tier; the deferred paths fall back to forward when the device lacks them, on an
    // orthographic camera and under an oblique projection.
    int CalculateRenderingPath() const;
    // Why the camera would render without HDR buffers, in a fixed order (its HDR setting is not
    // consulted).
    std::vector<std::string> GetHDRWarnings() const;
    void SetRenderingPath(int path) { m_State.m_RenderingPath = path; }
    int GetTargetEye() const { return m_State.m_TargetEye; }
    // Turning the eyes on or off changes the target between the eye textures and the window, so an
    // implicit aspect is worked out again.
    void SetTargetEye(int eye);
    int GetCameraType() const { return m_State.m_CameraType; }
    void SetCameraType(int type) { m_State.m_CameraType = type; }
    int GetDepthTextureMode() const { return m_State.m_DepthTextureMode; }
    // Motion vectors (4) need the depth texture (1): it is added, with a warning.
    void SetDepthTextureMode(int mode);
    // 0 by the projection, 1 perspective (squared distances), 2 orthographic (view depth).
    int GetTransparencySortMode() const { return m_State.m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_State.m_TransparencySortMode = mode; }
    bool GetHDR() const { return m_State.m_HDR; }
    void SetHDR(bool hdr) { m_State.m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_State.m_OcclusionCulling; }
    void SetOcclusionCulling(bool value) { m_State.m_OcclusionCulling = value; }
    float GetStereoSeparation() const { return m_State.m_StereoSeparation; }
    float GetStereoConvergence() const { return m_State.m_StereoConvergence; }
    bool GetStereoMirrorMode() const { return m_State.m_StereoMirrorMode; }

    // Renders in stereo: a VR device is registered and active, and the camera draws to the display
    // with at least one eye.
    bool GetStereoEnabled() const;

    // ---- targets and rectangles
    const Rectf& GetNormalizedViewportRect() const { return m_State.m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    // From pixels of the current target; (0, 0, 0, 0) when the target has no size.
    void SetScreenViewportRect(const Rectf& pixels);
    // The viewport applied to the target rectangle and clipped to it; the argument changes nothing.
    Rectf GetCameraRect(bool zeroOrigin) const;
    RectInt GetScreenViewportRectInt() const;
    // The camera rectangle, or the whole of the intermediate texture the camera renders into now.
    Rectf GetRenderRectangle() const;
    void SetCurrentRenderTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // The texture the camera renders into; null for the display.
    RenderTexture* GetTargetTexture() const
    {
        return m_State.m_TargetTexture == 0 ? m_TargetTexturePtr : FindTargetTexture();
    }
    int GetTargetTextureInstanceID() const { return m_State.m_TargetTexture; }
    // With a texture its surfaces, without one the back buffer's (re-registers on a change of kind).
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                 RenderSurfaceHandle depth, RenderTexture* const* colorTextures);
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture* const* colorTextures);
    // A script's buffers: each surface must be the back buffer's or one of the live render texture
    // its identifier names; otherwise an error is logged and nothing changes. count is 1..8.
    void SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth);
    int GetTargetColorBufferCount() const { return m_State.m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_State.m_TargetColorBuffer[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_State.m_TargetDepthBuffer; }
    // The render texture a colour buffer belongs to; null for the screen's or a texture's own target.
    RenderTexture* GetTargetColorTexture(int index) const { return m_State.m_TargetColorTextures[index]; }
    int GetTargetDisplay() const { return m_State.m_TargetDisplay; }
    void SetTargetDisplay(int display);

    // ---- matrices
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    // W = scale(1, 1, -1) * view, C = its affine inverse: camera matrices with +z forward.
    static void CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera,
                                           Matrix4x4f& cameraToWorld);
    const Matrix4x4f& GetProjectionMatrix() const;
    // Makes the projection explicit; a matrix whose near plane is not oblique is the skybox's too.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionMatrixCustom() const { return !m_State.m_ImplicitProjectionMatrix; }
    // Near and far of the projection in use: read back from an explicit axis-aligned matrix.
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect, Matrix4x4f& out) const;
    void GetSkyboxProjectionMatrix(float nearPlane, Matrix4x4f& out) const;
    void GetStereoSkyboxProjectionMatrix(int eye, float nearPlane, Matrix4x4f& out) const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void GetClipToWorldMatrix(Matrix4x4f& out) const;
    const Matrix4x4f& GetStereoProjectionMatrix(int eye) const;
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    const Matrix4x4f& GetNonJitteredProjectionMatrix() const;
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    void UpdatePreviousViewProjectionMatrix();

    // ---- conversions
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p) const;
    Ray ScreenPointToRay(const Vector2f& p) const;
    Ray ViewportPointToRay(const Vector2f& p) const;
    // The corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) of rect in viewport units as
    // camera-space vectors (+z forward) reaching depth; eye 2 is the mono projection.
    void CalculateViewportRayVectors(const Rectf& rect, float depth, int eye, Vector3f* out) const;
    float CalculateNearPlaneWorldSpaceLength() const;
    float CalculateFarPlaneWorldSpaceLength() const;

    // ---- notices from the render manager
    void WindowSizeHasChanged();
    void TransformChanged();
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture);
    void OnRenderTextureDestroyed(RenderTexture* texture);

    // ---- rendering (culling and drawing arrive with the render loops)
    // Culls with the camera itself: the given flags plus lighting, plus occlusion when the camera
    // uses it.
    void Cull(CullResults& results, int cullFlags);
    // Silent for a camera that cannot render; an error for a nested cull of the same camera. The
    // camera's game object hears OnPreCull first; an inactive or disabled camera stops there
    // unless forced.
    void CustomCull(const CameraCullingParameters& request, CullResults& results);
    // Frustum planes and layer distances of the camera for culling.
    void CalculateCullingParameters(CullingParameters& parameters) const;
    // The six planes of matrix; near and far are taken from the transform unless the view is
    // explicit (and force is false). baseFar is the far plane's distance without the far clip.
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& matrix, float farPlane, float& baseFar,
                                bool force) const;
    // Per layer: its distance (the far clip for 0) plus baseFar.
    void CalculateFarCullDistances(float* distances, float baseFar) const;
    const Matrix4x4f& GetCullingMatrix() const;
    void SetLayerCullDistances(const float* distances);
    const float* GetLayerCullDistances() const { return m_State.m_LayerCullDistances; }
    void SetLayerCullSpherical(bool spherical) { m_State.m_LayerCullSpherical = spherical; }
    bool IsCulling() const { return m_IsCulling; }
    void UpdateVelocity();
    void Render(CullResults& results, ShaderPassContext& context, int renderFlags);
    // Renders from culled results: refused silently for an invalid camera or unculled results,
    // with a warning while this camera renders. Flag 64 skips every script callback. Null params
    // are taken from the camera.
    void Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params, int renderFlags);
    // The device's matrices and the camera's shader values for drawing.
    void SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, int renderFlags);
    // Draws a camera render in place of the render loop driver, from a node queue.
    using RenderFunction = void (*)(Camera& camera, RenderLoop& loop, const RenderNodeQueue& queue);
    // The render-loop step: the context over the shared scene, the driver (or function with queue,
    // null for the scene's nodes), the post-render work.
    void DoRender(CullResults& results, SharedRendererScene& scene, int renderFlags, RenderFunction function = nullptr,
                  const RenderNodeQueue* queue = nullptr);
    // The same step in three, so that a caller runs several functions in one render: Pre makes the
    // context, Multi runs function i with queue i (the scene's nodes for a null array or entry; the
    // driver for a null function), Post does the post-render work. The bools change nothing.
    void PreMultiCustomRender(CullResults& results, int renderFlags, bool);
    void MultiCustomRender(CullResults& results, const RenderFunction* functions, const RenderNodeQueue* const* queues,
                           int count, bool);
    void PostMultiCustomRender(int renderFlags, bool);
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    // The render settings' skybox material; null when none.
    Material* GetSkyboxMaterial() const;
    // Clears the render rectangle by the clear mode with the background colour as stored.
    void Clear();
    // As Clear without the skybox: a skybox camera with a skybox clears to transparent black, any
    // other takes the background colour, linearised in linear colour space.
    void ClearNoSkybox(bool colorOnly);
    using PostRenderCallback = void (*)(Camera& camera, void* userData);
    // A null function or a pair already present is ignored.
    void AddPostRenderCallback(PostRenderCallback callback, void* userData);
    void RemovePostRenderCallback(PostRenderCallback callback, void* userData);
    void InvokePostRenderCallbacks();
    // The scripts' image filters of the camera's render loop (made here when it has none yet); a
    // filter of the same component and callback is replaced.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    // Not drawable: a viewport of no size or off the target, near >= far, a perspective near <= 0,
    // or no field of view / orthographic size. NaN anywhere counts as invalid.
    bool IsValidToRender() const;
    CameraRenderingParams ExtractCameraRenderingParams() const;
    // The camera's built-in shader values on the device.
    void SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params);
    void ClearIntermediateRenderers(unsigned long index = 0);
    // The one-frame renderers only this camera draws (made on first use).
    IntermediateRenderers& GetIntermediateRenderers();
    const Vector3f& GetVelocity() const { return m_State.m_Velocity; }

    // ---- depth textures and renders of its own (CameraDepthTextures.cpp, CameraStandaloneRender.cpp)
    // Before the render loop: renders "_CameraDepthTexture" and "_CameraDepthNormalsTexture" into
    // temporaries when the depth texture mode, the path or a cascaded shadowed directional light
    // needs them, and sets "SOFTPARTICLES_ON". The flags are not used.
    void UpdateDepthTextures(const CullResults& cull, SharedRendererScene& scene, int renderFlags);
    void RenderDepthTexture(const CullResults& cull, SharedRendererScene& scene, ShaderPassContext& context,
                            int renderFlags);
    void RenderDepthNormalsTexture(const CullResults& cull, SharedRendererScene& scene, ShaderPassContext& context,
                                   int renderFlags);
    // Gives both temporaries back to the render buffer manager (the end of every camera render).
    void CleanupDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    // Type 2: the current target; others the render loop's per-render textures.
    RenderTexture* GetBuiltinRenderTexture(int type);
    // Culls and renders the camera outside the render manager's loop, with the device and pass
    // state saved and restored around it unless flags has 16. A replacement shader renders with
    // flags | 65 (no script callbacks), else flags | 1.
    void StandaloneRender(int renderFlags, Shader* replacementShader, const std::string& replacementTag);
    // Renders the faces faceMask selects into a cubemap (read back, readable RGBA32, ARGB32 or
    // RGB24) or a cube render texture (blitted). False, with an error, for any other target.
    // The optional callback filters each face's visible renderers after the built-in tests (the
    // reflection probes' culling): it keeps, in place and in order, the indices of a renderer list
    // that pass and returns their number; userData is handed to it.
    using CubemapCullCallback = size_t (*)(const SceneNode* nodes, const AABB* bounds, int* indices, size_t count,
                                           void* userData);
    bool StandaloneRenderToCubemap(Texture* target, int faceMask, CubemapCullCallback callback = nullptr,
                                   void* userData = nullptr);
    // The camera current and set up for immediate drawing (its target active, viewport set).
    void StandaloneSetup(ShaderPassContext& context);
    void GetTemporarySettings(CameraTemporarySettings& settings) const;
    void SetTemporarySettings(const CameraTemporarySettings& settings);

private:
    // Copied whole by CopyFrom.
    struct CopiableState
    {
        mutable Matrix4x4f m_WorldToCameraMatrix;
        mutable Matrix4x4f m_ProjectionMatrix;
        mutable Matrix4x4f m_WorldToClipMatrix;
        mutable Matrix4x4f m_SkyboxProjectionMatrix;
        mutable float m_FieldOfView = 60.0f;
        mutable Matrix4x4f m_StereoViewMatrices[2];
        mutable Matrix4x4f m_StereoProjectionMatrices[2];
        mutable Matrix4x4f m_CullingMatrix;
        int m_TargetColorBufferCount = 1;
        RenderSurfaceHandle m_TargetDepthBuffer;
        RenderTexture* m_TargetColorTextures[kMaxColorTargets] = {};
        PPtr<Shader> m_ReplacementShader;
        std::string m_ReplacementTag;
        unsigned m_CullingMask = 0xFFFFFFFFu;
        unsigned m_EventMask = 0xFFFFFFFFu;
        Vector3f m_Velocity;
        Vector3f m_LastPosition;
        int m_DepthTextureMode = 0;
        // What the wake of an animated camera reads and writes sits beside the fields animation
        // writes, so a wake touches few cache lines of its own.
        int m_TargetTexture = 0; // instance identifier of a render texture
        int m_TargetDisplay = 0;
        int m_TargetEye = kTargetEyeMaskBoth;
        unsigned m_ClearFlags = kClearSkybox;
        ColorRGBAf m_BackGroundColor;
        Rectf m_NormalizedViewPortRect;
        float m_Depth = 0.0f;
        float m_OrthographicSize = 5.0f;
        float m_NearClip = 0.3f;
        float m_FarClip = 1000.0f;
        int m_RenderingPath = -1;
        float m_Aspect = 1.0f;
        int m_OpaqueSortMode = 0;
        int m_TransparencySortMode = 0;
        mutable bool m_DirtyWorldToCameraMatrix = true;
        mutable bool m_DirtyProjectionMatrix = true;
        mutable bool m_DirtyWorldToClipMatrix = true;
        mutable bool m_DirtySkyboxProjectionMatrix = true;
        bool m_ImplicitWorldToCameraMatrix = true;
        bool m_ImplicitProjectionMatrix = true;
        bool m_ImplicitSkyboxProjectionMatrix = true;
        bool m_ImplicitStereoViewMatrices = true;
        bool m_ImplicitStereoProjectionMatrices = true;
        bool m_ImplicitCullingMatrix = true;
        bool m_ImplicitAspect = true;
        bool m_ImplicitFieldOfView = true;
        bool m_Orthographic = false;
        bool m_OcclusionCulling = true;
        bool m_LayerCullSpherical = false;
        bool m_HDR = false;
        bool m_UsingHDR = false;
        bool m_ClearStencilAfterLightingPass = false;
        RenderSurfaceHandle m_TargetColorBuffer[kMaxColorTargets];
        float m_StereoSeparation = 0.022f;
        float m_StereoConvergence = 10.0f;
        int m_CameraType = kCameraTypeGame;
        bool m_StereoMirrorMode = false;
        bool m_UseJitteredProjectionMatrixForTransparentRendering = true;
        float m_LayerCullDistances[32] = {};
    };

public:
    // Takes the other camera's transform pose, layer and copiable state; not re-registered.
    void CopyFrom(const Camera& other);

    // ---- settings that scripts read and write as they are stored
    int GetOpaqueSortMode() const { return m_State.m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_State.m_OpaqueSortMode = mode; }
    void SetStereoSeparation(float separation) { m_State.m_StereoSeparation = separation; }
    void SetStereoConvergence(float convergence) { m_State.m_StereoConvergence = convergence; }
    void SetStereoMirrorMode(bool mirror) { m_State.m_StereoMirrorMode = mirror; }
    bool GetUseJitteredProjectionMatrixForTransparentRendering() const
    {
        return m_State.m_UseJitteredProjectionMatrixForTransparentRendering;
    }
    void SetUseJitteredProjectionMatrixForTransparentRendering(bool value)
    {
        m_State.m_UseJitteredProjectionMatrixForTransparentRendering = value;
    }
    bool GetLayerCullSpherical() const { return m_State.m_LayerCullSpherical; }
    bool GetClearStencilAfterLightingPass() const { return m_State.m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool value) { m_State.m_ClearStencilAfterLightingPass = value; }
    // Whether HDR buffers are really used: asked for and nothing rules them out.
    bool CalculateUsingHDR() const;
    // Whether this camera's objects can receive real-time shadows: the device and the quality level
    // allow them, with a shadow distance above 0.
    bool CalculateCanDoShadows() const;

    // An explicit culling matrix; after the reset the world-to-clip matrix culls again.
    void SetCullingMatrix(const Matrix4x4f& matrix)
    {
        m_State.m_CullingMatrix = matrix;
        m_State.m_ImplicitCullingMatrix = false;
    }
    void ResetCullingMatrix() { m_State.m_ImplicitCullingMatrix = true; }

    // Implicit eye views come from the VR device while the camera renders in stereo; without one
    // they are the camera's own view.
    Matrix4x4f GetStereoViewMatrix(int eye) const;
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
    {
        m_State.m_StereoViewMatrices[eye == kMonoOrStereoscopicEyeRight] = matrix;
        m_State.m_ImplicitStereoViewMatrices = false;
    }
    void ResetStereoViewMatrices() { m_State.m_ImplicitStereoViewMatrices = true; }
    bool GetImplicitStereoViewMatrices() const { return m_State.m_ImplicitStereoViewMatrices; }
    void ResetStereoProjectionMatrices() { m_State.m_ImplicitStereoProjectionMatrices = true; }

    // The command buffers scripts attached to the camera's 23 render events; not copied by CopyFrom.
    enum
    {
        kCameraEventCount = 23
    };
    RenderEventsContext& GetRenderEventsContext() { return m_RenderEvents; }

    // ---- a render's targets, its stages and its saved matrices
    // Culls for a render of its own: forced, with lighting (and occlusion when on); a non-null
    // shader replaces the camera's own replacement shader, with the tag's identifier (-1 for "").
    void StandaloneCull(Shader* replacementShader, const std::string& replacementTag, CullResults& results);
    void SetReplacementShader(Shader* shader, const std::string& tag);
    // The camera's own replacement shader (null for none).
    Shader* GetReplacementShader() const;
    // The culling parameters of a request with the given path (nothing culled; lists emptied).
    void PrepareCullingParameters(const CameraCullingParameters& request, int renderingPath,
                                  CullResults& results) const;
    // The five renderer groups of the cull: the scene's, the global and the camera's one-frame
    // renderers (no static/dynamic split and no trees yet).
    void PrepareCullingParametersRendererArrays(const CameraCullingParameters& request, CullResults& results) const;
    // Every LOD group manager's selection for the camera, at the scene parameters' LOD parameters
    // and the frame's time step; the scene parameters point at the results' array.
    static void PrepareLODCullingData(CullResults& results, const Camera* camera);
    void ResetReplacementShader() { SetReplacementShader(nullptr, std::string()); }
    // The deferred paths, multisampling with a resolving device and filters, or after-opaque
    // filters draw into an intermediate texture.
    bool CalculateNeedsToRenderIntoRT() const;
    int CalculateAntiAliasingForRT() const;
    // Draws straight onto the screen, so that image filters grab it.
    bool GetUsesScreenForCompositing(bool needsRT) const;
    // The result of the last set-up.
    bool GetUsingHDR() const { return m_State.m_UsingHDR; }
    // The texture the camera draws into now (an intermediate one inside a render); null for the
    // back buffer.
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // Activates the current target (or the explicit target buffers); true on the back buffer.
    bool ApplyRenderTexture();
    // A multisampled surface of the texture (the back buffer for null) is drawn resolved.
    static void SetSurfaceUseResolvedBuffer(RenderTexture* texture);
    // The same for a colour surface and its depth surface (either may be none).
    static void SetSurfaceUseResolvedBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    void SetupRender(ShaderPassContext& context, int renderFlags);
    // For a skybox clear with a skybox material: events 14 and 15 around the sky.
    void RenderSkybox();
    // Halos, lens flares and the OnRenderObject callbacks.
    void DoRenderPostLayers(const CullResults* results, ShaderPassContext& context, int renderFlags);
    // The legacy GUI layer over the camera rectangle, when its component installed one.
    void DoRenderGUILayer(ShaderPassContext& context, int renderFlags);
    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitSkyboxProjection;
    };
    void SaveMatrixState(MatrixState& state) const;
    // Also marks every cached matrix dirty.
    void RestoreMatrixState(const MatrixState& state);
    // Made with the render loop.
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }

    // ---- stereo (CameraStereo.cpp)
    // The eyes a stereo render draws, begin inclusive, end exclusive: eye 0 alone in mirror mode,
    // else those of the target eye mask.
    int GetStereoEyeBegin() const;
    int GetStereoEyeEnd() const;
    // One cull serves both eyes: implicit eye matrices of a stereo camera drawing both eyes, or
    // mirror mode.
    bool GetStereoSingleCullEnabled() const;
    // The eye's projection times its view, refreshed from the device as the getters do.
    const Matrix4x4f& GetStereoWorldToClipMatrix(int eye) const;
    bool IsRenderingStereo() const { return m_IsRenderingStereo; }
    using StereoRenderMethod = void (Camera::*)(CullResults& results, ShaderPassContext& context,
                                                const CameraRenderingParams* params, int renderFlags);
    // Culls once or per eye and renders each eye through method (null: the VR notices only), then
    // puts the camera's matrices, viewport and targets back. Nothing without a VR device.
    // userData is kept for methods that take one; the camera's own Render takes none.
    void RenderStereo(int renderFlags, int cullFlags, StereoRenderMethod method, void* userData);

private:
    void SetCullResultsReplacementData(const CameraCullingParameters& request, CullResults& results) const;
    bool MultisamplingApplies() const;
    void RunCameraEvent(int event, ShaderPassContext& context);

    RenderEventsContext m_RenderEvents{kCameraEventCount};
    ShadowMapCache* m_ShadowMapCache = nullptr;

public:
protected:
    void ThreadedCleanup();

private:
    void RefreshWorldToCamera() const;
    void BuildImplicitProjection(float nearPlane, float farPlane, Matrix4x4f& out) const;
    bool UsesVRFieldOfViewAndAspect() const;
    void RecomputeImplicitAspect();
    void MarkProjectionDirty();
    void ReregisterIfAdded();
    bool HasNoTarget() const;
    RenderTexture* FindTargetTexture() const;

    CopiableState m_State;
    RenderLoop* m_RenderLoop = nullptr; // made on the first render
    IntermediateRenderers* m_IntermediateRenderers = nullptr;
    std::vector<std::pair<PostRenderCallback, void*>> m_PostRenderCallbacks;
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_IsCulling = false;
    bool m_HasNonJitteredProjectionMatrix = false;
    bool m_UseJitteredProjectionMatrixForTransparentRendering = true;
    RenderTexture* m_TargetTexturePtr = nullptr; // set with the identifier when known in memory
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr; // temporaries of one render
    RenderTexture* m_DepthNormalsTexture = nullptr;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    mutable Matrix4x4f m_StereoWorldToClipMatrices[2];
    // Sets the camera's view and projection to the eye's, explicitly.
    void SetStereoEyeMatrices(int eye);
};

// With a camera its pixel rectangle; with none the screen (0, 0, width, height).
Rectf GetCameraOrWindowRect(const Camera* camera);
// The whole target of the camera, origin (0, 0): its texture, its explicit surfaces, its display,
// the VR eye texture, else the screen. The bool changes nothing.
Rectf GetCameraTargetRect(const Camera& camera, bool zeroOrigin);

// The part of the target rectangle that a normalized viewport covers.
inline Rectf ClipViewportToTarget(const Rectf& t, const Rectf& v)
{
    const float x0 = t.x + v.x * t.width;
    const float y0 = t.y + v.y * t.height;
    const float x1 = x0 + v.width * t.width;
    const float y1 = y0 + v.height * t.height;
    Rectf r;
    r.x = x0 < t.x ? t.x : x0;
    r.y = y0 < t.y ? t.y : y0;
    r.width = std::max(0.0f, std::min(t.x + t.width, x1) - std::max(t.x, x0));
    r.height = std::max(0.0f, std::min(t.y + t.height, y1) - std::max(t.y, y0));
    return r;
}
