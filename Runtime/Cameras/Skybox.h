#pragma once
// The sky drawn around a camera: a material whose shader has exactly six passes and no lit pass is
// drawn face by face on a cube (pass f draws face f: +z, -z, +x, -x, +y, -y); any other material is
// drawn once per eligible pass on a tessellated unit sphere whose texture coordinates are the view
// directions. Both meshes are made on first use and released at graphics clean-up.
//
// Main thread; drawing goes to the render target bound at the time.
#include <cstdint>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class GfxBuffer;
class GfxDevice;
class Material;
class MeshVertexFormat;
struct Vector3f;

// The Skybox component: a camera's own sky material; while enabled it is drawn in place of the
// render settings' sky (Camera::GetSkyboxMaterial).
class Skybox : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Skybox, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Skybox() override { ThreadedCleanup(); }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The material, resolved from its reference; null when there is none.
    Material* GetMaterial() const;
    // Stores the material's instance identifier (0 for null).
    void SetMaterial(Material* material);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // While non-zero the sun colour given to skies is black (probe renders raise it around their faces).
    static int32_t s_DisableSun;

    // Draws the material as the camera's sky; a null material draws nothing. The device's world, view
    // and projection matrices are the same afterwards.
    static void RenderSkybox(Material* material, const Camera& camera);
    // The sun built-ins ("_WorldSpaceLightPos0" towards the render settings' sun, "_LightColor0" its
    // vertex-light colour, black without a sun or while the sun is disabled), no vertex lights and a
    // zero ambient SH. The camera is not consulted.
    static void SetupSun(const Camera& camera, GfxDevice& device);
    // Face 0..5 of the cube with the pass of the same index; matrices and sun are the caller's.
    static void RenderSingleFace(Material* material, int face);
    // The sphere once with every pass of light mode always, vertex or forward base.
    static void RenderAllFaces(Material* material);

protected:
    void ThreadedCleanup() {}

private:
    PPtr<Material> m_CustomSkybox;
};

namespace SkyboxGenerator
{
constexpr int kSixFaceVertexCount = 36;
constexpr int kSixFaceVertexSize = 24;
constexpr int kSphereVertexSize = 28;
// Position, colour and texture coordinate 0.
constexpr uint32_t kSkyboxChannelMask = 13;

// The cube's vertices in draw order: position, opaque white colour, (u, v).
struct SixFaceVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
const SixFaceVertex* GetSixFaceSkyboxVertices();

// The sphere's unit positions as a non-indexed triangle list: the octahedron's triangles split into
// four, three times over, each with every edge split further by how far its mid-point lies from the
// horizon. Fills out (which may be null to count) and returns the count.
int BuildCubemapSkyboxPositions(Vector3f* out, int capacity);

GfxBuffer* GetSixFaceSkyboxVB();
MeshVertexFormat* GetSixFaceSkyboxVertexFormat();
GfxBuffer* GetCubemapSkyboxVB();
MeshVertexFormat* GetCubemapSkyboxVertexFormat();
// Valid once GetCubemapSkyboxVB has run; 0 before.
int GetCubemapSkyboxVertexCount();
// Frees both buffers on the current device; the next use makes them again.
void ReleaseSkyboxVertexBuffers();
} // namespace SkyboxGenerator
