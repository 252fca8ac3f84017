#pragma once
// The halo manager: the soft glowing discs of lights whose halo flag is set and of Halo
// components, one entry each, identified by a handle. One per process between
// InitializeHaloManager and CleanupHaloManager (the render manager's class hooks).
//
// Every camera, after its scene and before its flares, calls RenderHalos: entries behind or within
// one radius of the camera plane, or on layers the camera does not see, are left out; the rest are
// copied in batches of 64 into one job data block, whose geometry jobs (one per batch, under the
// graphics device) write 21 vertices per halo as one triangle strip, drawn in one call with the
// built-in light-halo material. Main thread; the jobs read only their copies.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class CullResults;
class Material;
struct DynamicVBOGeometryJobData;
struct ShaderPassContext;

class HaloManager
{
public:
    struct Halo
    {
        Halo() = default;
        explicit Halo(int32_t h) : handle(h) {}
        Halo(const Vector3f& p, ColorRGBA32 c, float s, int32_t h, uint32_t l)
            : position(p), color(c), size(s), handle(h), layers(l)
        {
        }
        Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
        Vector3f viewPosition = Vector3f(0.0F, 0.0F, 0.0F); // of the camera that rendered last
        ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
        float size = 1.0F;
        int32_t handle = 0;
        uint32_t layers = 1;
    };
    // One halo's 21 vertices: position, colour (red lowest), first texture coordinate.
    struct Vertex
    {
        Vector3f position;
        ColorRGBA32 color;
        Vector2f uv;
    };
    static constexpr int kHalosPerBatch = 64;
    static constexpr int kVerticesPerHalo = 21;

    // The last entry's handle + 1, 1 without entries; appends a default entry under it.
    int32_t AddHalo();
    // Unknown handles change nothing.
    void UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers);
    void DeleteHalo(int32_t handle);
    size_t GetHaloCount() const { return halos.size(); }
    const Halo* FindHalo(int32_t handle) const;

    // Draws every halo for the render manager's current camera; nothing for the cull results of a
    // replacement-shader render, or without the graphics settings' light-halo shader.
    void RenderHalos(const CullResults* cull, ShaderPassContext& context, const Matrix4x4f& worldToCamera);

    static void RenderGeometryJob(DynamicVBOGeometryJobData* data, unsigned int batchIndex);
    static void ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data);
    // The 21 positions: mono in camera space around the view position, the centre a third of the
    // radius towards the camera; stereo in world space facing the camera, the centre a third of the
    // radius away from it.
    static void GetHaloVertexPositionsMono(Vector3f* out, const Vector3f& viewPosition, float size);
    static void GetHaloVertexPositionsStereo(Vector3f* out, const Vector3f& position, const Vector3f& cameraPosition,
                                             float size);
    // Writes one halo's 21 vertices, faded within two radii of the camera plane (and taken to linear
    // space when the active colour space is linear).
    static void WriteHaloVertices(Vertex* out, const Halo& halo, const Vector3f& cameraPosition, bool stereo);
    static void WriteHaloVertices(Vertex* out, const Halo& halo, const Vector3f& cameraPosition, bool stereo,
                                  bool linear);

    std::vector<Halo> halos;
};

// The unit of the geometry jobs: copies of up to 64 visible halos.
struct HaloGeometryBatch
{
    HaloManager::Halo halos[HaloManager::kHalosPerBatch];
    Vector3f cameraPosition = Vector3f(0.0F, 0.0F, 0.0F);
    int32_t count = 0;
    bool stereo = false;
};

// Creates the manager and installs the cameras' halo stage; the clean-up removes both.
void InitializeHaloManager();
void CleanupHaloManager();
// Null outside the two calls above; never creates the manager.
HaloManager* GetHaloManagerPtr();
