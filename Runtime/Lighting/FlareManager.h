#pragma once
// The flare manager: one per process, made on first use. Every flare source (a light with a flare
// asset, a lens-flare component) holds one slot of the table and pushes its data into it; every
// camera with a flare layer holds a visibility record, one fading value per slot, so that a flare
// fades in and out separately in each camera. Main thread (the thread that renders cameras); the
// visibility jobs run on the workers and each writes only its own slots' values.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/Flare.h"

class Camera;
class Material;
struct DynamicVBOGeometryJobData;
struct FlareManagerUpdateJobData;
struct FlareGeometryData;

// The flare geometry's vertex: position, colour, first texture coordinates (24 bytes).
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

class FlareManager
{
public:
    enum
    {
        kMaxFlaresPerJob = 10
    };
    struct FlareEntry
    {
        ColorRGBAf color = ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F);
        // A directional source's unit direction points the way the light travels.
        Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
        int32_t flareID = 0;
        uint32_t ignoreLayers = ~0u;
        float brightness = 0.0F;
        float fadeSpeed = 3.0F;
        bool directional = false;
        bool used = true;
    };

    // The lowest free slot, or a new one; its value in every camera record starts at 0.
    int AddFlare();
    // Handles are those that AddFlare gave; a null flare stores identifier 0.
    void UpdateFlare(int handle, const Flare* flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers);
    // Frees the slot for the next AddFlare; its values stay until then.
    void DeleteFlare(int handle);
    // A record of zeros, one per slot (an existing record is cleared).
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);

    // The visibility pass for the render manager's current camera: every used slot is tested in
    // jobs of at most ten, all scheduled at once and waited for.
    void Update();
    static void UpdateJob(FlareManagerUpdateJobData* data);

    // Makes the material of the graphics settings' built-in lens-flare shader (at least one pass),
    // or points the one made before at the shader the settings now name; null without one.
    Material* LoadFlareMaterial();
    // Draws the flares of the render manager's current camera, whose world-to-camera matrix this is:
    // the visibility pass, then one geometry job per drawable flare (a used slot seen by the camera,
    // with a flare asset and its texture), and one draw per run of flares sharing a texture, with
    // the world matrix and (unless the camera renders in stereo) the view matrix set to identity
    // and restored after. Nothing without the material or a record for the camera.
    void RenderFlares(const Matrix4x4f& worldToCamera);
    static void ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data);

    // Geometry job of flare `index` of a batch: four vertices per element into its chunk part
    // (nothing when the device had no memory for it). The batch's data follows the header as a
    // FlareGeometryJobData.
    static void RenderGeometryJob(DynamicVBOGeometryJobData* data, unsigned int index);
    // The four vertices of each element of one flare, at the source's depth in camera space.
    static void WriteFlareGeometry(const FlareGeometryData& flare, FlareVertex* out);
    static void SetupMonoFlareElement(FlareVertex* out, const Vector2f& extent, const Vector2f& uvA,
                                      const Vector2f& uvB, ColorRGBA32 color, const Vector3f& centre);
    // A world-space billboard facing the camera, for stereo cameras.
    static void SetupStereoFlareElement(FlareVertex* out, const Vector2f& extent, const Vector2f& uvA,
                                        const Vector2f& uvB, ColorRGBA32 color, const Matrix4x4f& cameraToWorld,
                                        const Vector3f& centre, bool rotate);

    size_t GetSlotCount() const { return flares.size(); }
    const FlareEntry& GetEntry(int handle) const { return flares[size_t(handle)]; }
    bool HasCamera(const Camera& camera) const { return cameraVisibility.count(&camera) != 0; }
    // 0 for a camera without a record.
    float GetVisibility(const Camera& camera, int handle) const;

private:
    std::map<const Camera*, std::vector<float>> cameraVisibility;
    std::vector<FlareEntry> flares;
    // The material by instance identifier: the object system may destroy it (a runtime restart),
    // and a lookup then finds none and makes it again.
    int32_t flareMaterial = 0;
};

// One visibility job's flares (one to ten), allocated under "TempJobAlloc" and freed by the job.
struct FlareManagerUpdateJobData
{
    FlareManager::FlareEntry* entries[FlareManager::kMaxFlaresPerJob];
    float* visibilities[FlareManager::kMaxFlaresPerJob];
    // x and y across the viewport from 0 to 1, z the distance in front of the camera.
    Vector3f viewportPoints[FlareManager::kMaxFlaresPerJob];
    int32_t count;
    float cameraFar;
    Vector3f cameraPosition;
};

// One flare's copy of what its geometry job needs; its elements follow it in memory.
struct FlareGeometryData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    // The entry's brightness times the camera's visibility value.
    float brightness;
    ColorRGBAf color;
    int32_t textureLayout;
    float fogDensity;
    float flareDistance;
    bool directional;
    bool useFog;
    Vector3f position;
    Vector2f halfTexel;
    int32_t elementCount;
    bool stereo;

    const Flare::FlareElement* GetElements() const { return reinterpret_cast<const Flare::FlareElement*>(this + 1); }
    Flare::FlareElement* GetElements() { return reinterpret_cast<Flare::FlareElement*>(this + 1); }
};

// A geometry batch's data after its header: each flare's byte offset into the records.
struct FlareGeometryJobData
{
    const int32_t* offsets;
    const uint8_t* records;
};

// The cameras' post-scene hook: the flares of a camera with an enabled flare layer (one the flare
// manager holds a record for).
void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera);

FlareManager& GetFlareManager();
