#pragma once
// ParticleRenderer (persistent class 26): draws the legacy emitter's particles of its game object as
// quads built on the CPU into the device's dynamic vertex buffer: camera-facing billboards, sorted
// billboards, quads stretched along the velocity, or quads fixed to the emitter's axes, each limited
// to a fraction of the view width and optionally animated through a grid of texture frames over the
// particle's life. A camera's render takes a snapshot of the particles (AddAsRenderNode); the node's
// draw reads only the snapshot. Main thread, except the draw on the render thread.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/LegacyParticles/ParticleStruct.h"
#include "Runtime/Renderers/Renderer.h"

class ParticleEmitter;
struct ChannelAssigns;

enum ParticleRenderMode
{
    kBillboard = 0,
    kStretchForward = 1,
    kSortedBillboard = 2,
    kStretch = 3,
    kHorizontalBillboard = 4,
    kVerticalBillboard = 5
};

// What one node's draw needs, copied when the camera renders.
struct LegacyParticleRenderingData
{
    Matrix4x4f localToWorld;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    // The size limit at view-space depth z is z * maxSizeDepthFactor + maxSizeConstant.
    float maxSizeDepthFactor;
    float maxSizeConstant;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    int32_t renderMode;
    int32_t uvFrameCycles;
    bool useWorldSpace;
    int32_t particleCount;
    Particle* particles;
    int32_t uvFrameCount;
    Rectf* uvFrames;
};

// Four a particle: position (world), normal, colour, texture coordinate.
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 36, "the particle vertex is 36 bytes");

struct ParticleSorterPred
{
    float key;
    int32_t index;
    bool operator<(const ParticleSorterPred& other) const { return key < other.key; }
};

// Writes 4 * data.particleCount vertices; frames null or data.uvFrameCount of them.
void ParticleRenderer_FillVertexData(ParticleVertex* destination, const LegacyParticleRenderingData& data,
                                     const Particle* particles, const Rectf* frames);

class ParticleRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(ParticleRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct UVAnimation
    {
        int32_t xTile = 1;
        int32_t yTile = 1;
        float cycles = 1.0F;

        static const char* GetTypeString() { return "UVAnimation"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(xTile, "x Tile");
            transfer.Transfer(yTile, "y Tile");
            transfer.Transfer(cycles, "cycles");
        }
    };

    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    // -1 without an emitter or without particles.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // Queues the renderer for this frame's renderer update; the emitter calls it after its frame.
    void UpdateParticleRenderer();
    void AdjustBoundsForStretch(const ParticleEmitter& emitter, MinMaxAABB& box) const;

    // Rebuilds the frame table from the tile counts (none for a single tile).
    void GenerateUVFrames();
    // Replaces the frame table by a copy of count rectangles; a negative count, or one too large
    // to allocate, leaves no table.
    void SetUVFrames(const Rectf* rects, int count);
    // As SetUVFrames, uninitialised; null for no table.
    Rectf* AllocateUVFrames(int count);
    const Rectf* GetUVFrames() const { return m_UVFrames; }
    int GetNumberOfUVFrames() const { return m_NumberOfUVFrames; }

    static void DrawParticlesFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                           int subMesh);
    static void CleanupParticlesFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex);

    // Any value is stored; only 0 ... 5 have geometry and other values draw as billboards.
    void SetRenderMode(int mode) { m_StretchParticles = mode; }
    int GetRenderMode() const { return m_StretchParticles; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    // Below 1 becomes 1; a changed count regenerates the frames.
    void SetUVAnimationXTile(int tiles);
    void SetUVAnimationYTile(int tiles);
    // Negative becomes 0.
    void SetUVAnimationCycles(float cycles);
    const UVAnimation& GetUVAnimation() const { return m_UVAnimation; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    ParticleEmitter* FindEmitter() const;

    float m_CameraVelocityScale = 0.0F;
    int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0F;
    float m_VelocityScale = 0.0F;
    float m_MaxParticleSize = 0.25F;
    UVAnimation m_UVAnimation;
    int32_t m_NumberOfUVFrames = 0;
    Rectf* m_UVFrames = nullptr;
};

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // The first version kept only a frame count along x.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}
