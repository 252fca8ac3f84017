#pragma once
// The billboard atlas of one tree renderer: a render texture 256 texels high with one column per
// tree prototype, into which a hidden orthographic camera draws each mesh-tree prototype as seen
// from the viewing camera's pitch and yaw. Redrawn only when the viewing camera turned by 0.1 degree
// or more (or the texture lost its surfaces); moving the camera never redraws. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Terrain/TreeDatabase.h"

class Camera;
class RenderTexture;

class ImposterRenderTexture
{
public:
    explicit ImposterRenderTexture(const TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Called while the viewing camera renders; the render manager's current camera is restored.
    // True when the atlas was drawn; never for a texture the device could not make.
    bool UpdateImposters(const Camera& camera);
    void UpdateImposter(const Rectf& area, const TreeDatabase::Prototype& prototype);
    // From the last drawing's pitch: 1 - cos(pitch), and the squash weight (0.1 below 40 degrees,
    // rising smoothly to 1 at 90).
    void GetBillboardParams(float& first, float& second) const;

    RenderTexture* GetTexture() const { return m_Texture; }
    Camera* GetCamera() const { return m_Camera; }
    const Rectf& GetArea(size_t prototype) const { return m_Areas[prototype]; }
    size_t GetAreaCount() const { return m_Areas.size(); }
    int GetTextureWidth() const { return m_TextureWidth; }
    // The imposter camera's camera-to-world matrix at the last drawing: right, up, front axes.
    const Matrix4x4f& GetCameraMatrix() const { return m_CameraMatrix; }

private:
    const TreeDatabase* m_Database;
    dynamic_array<Rectf> m_Areas{kMemTerrain};
    Camera* m_Camera = nullptr;
    RenderTexture* m_Texture = nullptr;
    float m_LastPitch;
    float m_LastYaw;
    int32_t m_TextureWidth = 0;
    int32_t m_TextureHeight = 256;
    int32_t m_MaxTextureWidth = 2048;
    Matrix4x4f m_CameraMatrix;
    bool m_TextureFailed = false;
};
