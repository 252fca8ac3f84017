#pragma once
// Where a new particle is born and which way it starts: the emitter's shape. The primitive shapes
// (spheres, hemispheres, cones, boxes, circles, a line) place and aim new particles; the mesh kinds
// emit from a mesh asset's or a renderer's mesh (ShapeModuleMesh.cpp).
// Start runs in the system's update job and advances only the module's own generator.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

class Matrix4x4f;
class MinMaxAABB;
class ParticleSystemParticles;
struct Vector2f;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
template<class T>
struct ParticleLaneVector;

enum ParticleSystemShapeType
{
    kShapeSphere = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereSurface = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeRim = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
    kShapeCircle = 10,
    kShapeCircleRim = 11,
    kShapeLine = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16
};

// One triangle a mesh shape may emit from: the colour of its sub-mesh, its area, its corners.
struct MeshTriangleData
{
    ColorRGBA32 color;
    float area;
    uint16_t indices[3];
};

enum ShapeMeshPlacement
{
    kShapeMeshVertex = 0,
    kShapeMeshEdge = 1,
    kShapeMeshTriangle = 2
};

// Four generators stepped together, one for each lane of a group of four particles.
struct ParticleRandom4
{
    void SetSeed(uint32_t seed)
    {
        for (uint32_t k = 0; k < 4; ++k)
            lanes[k].SetSeed(seed + 367u * k);
    }
    Rand lanes[4];
};

struct ShapeModule : ParticleSystemModule
{
    ShapeModule() { Reset(); }
    static const char* GetTypeString() { return "ShapeModule"; }

    void Reset();
    void CheckConsistency();
    // The four lanes from the main module's seed (s, s + 367, s + 734, s + 1101).
    void ResetSeed(const ParticleSystemReadOnlyState& ro);

    // Places and aims the particles [from, end): each particle's velocity holds its start direction
    // (a unit vector, which keeps its length); the emitter matrix's 3 x 3 part turns the shape.
    // setAxisOfRotation false keeps the rotation axes the particles were given. All the
    // primitive kinds sample four particles at once.
    void Start(const ParticleSystemState& state, ParticleSystemParticles& particles, const Matrix4x4f& emitter,
               size_t from, bool setAxisOfRotation = true);
    // The mesh kinds (main thread): the mesh the kind names, its bounds and triangle table, and the
    // system's node in the mesh's users (so that it hears the mesh change or go).
    bool IsMeshKind() const
    {
        return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    }
    void UpdateCachedMesh(UserListNode& node);
    // Rebuilds the triangle table and the total area from the cached mesh.
    void DidModifyMeshData();
    // The cached mesh went: nothing is emitted from it.
    void DidDeleteMesh(UserListNode& node);
    // Holds the mesh's vertex data over an update that may emit (the mesh kinds only), then lets it go.
    // A skinned mesh renderer's current pose is taken too, its bones relative to worldToLocal.
    void AcquireMeshData(UserListNode& node, const Matrix4x4f& worldToLocal);
    void ReleaseMeshData();
    // Places and aims particles [from, end) on the held mesh (nothing without one).
    void StartMesh(const ParticleSystemState& state, ParticleSystemParticles& particles, const Matrix4x4f& emitter,
                   size_t from);

    // The store step of every kind: p and d of a sample become the particle's offset and direction
    // in the shape's space; WriteStart turns them by the emitter into particle i, faces its 3D
    // rotation along d (alignToDirection) and sets its rotation axis from d.
    void StoreSample(Rand& r, Vector3f& p, Vector3f& d, float storeRandom, const Vector3f& scale) const;
    void WriteStart(ParticleSystemParticles& particles, size_t i, const Vector3f& p, const Vector3f& d,
                    const Matrix4x4f& emitter) const;
    // WriteStart for the four particles [i, i + 4) from their samples in lanes.
    void WriteLanes(ParticleSystemParticles& particles, size_t i, const ParticleLaneVector<ParticleFloat4>& p,
                    const ParticleLaneVector<ParticleFloat4>& d, const Matrix4x4f& emitter) const;
    // WriteStart's facing and rotation axis of particle i, from d and the turned offset.
    void WriteFacing(ParticleSystemParticles& particles, size_t i, const Vector3f& d, const Vector3f& offset) const;
    // Both steps for one sample.
    void EmitterStoreData(Rand& r, ParticleSystemParticles& particles, size_t i, Vector3f& p, Vector3f& d,
                          float storeRandom, const Vector3f& scale, const Matrix4x4f& emitter) const
    {
        StoreSample(r, p, d, storeRandom, scale);
        WriteStart(particles, i, p, d, emitter);
    }

    // The box in which particles of this shape can be once they travelled between the two distances
    // of travel (nearest, farthest) along their start directions; the shape is scaled by scale first.
    // Overwrites bounds (kept for a type without a shape).
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& scale, const Vector2f& travel) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(mesh, "m_Mesh");
        transfer.Transfer(meshRenderer, "m_MeshRenderer");
        transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
        transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(meshScale, "m_MeshScale");
        transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(useMeshColors, "m_UseMeshColors");
        transfer.Transfer(alignToDirection, "alignToDirection");
        transfer.Align();
        transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
        transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        {
            // Layouts 2 and older had a switch; without it, directions were random.
            bool randomDirection = true;
            transfer.Transfer(randomDirection, "randomDirection");
            randomDirectionAmount = randomDirection ? 1.0F : 0.0F;
        }
    }

    int type;
    float radius;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    float arc;
    int placementMode;
    PPtr<Mesh> mesh;
    PPtr<MeshRenderer> meshRenderer;
    PPtr<SkinnedMeshRenderer> skinnedMeshRenderer;
    int meshMaterialIndex = 0;
    float meshNormalOffset;
    float meshScale;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    bool alignToDirection;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    ParticleRandom4 random;

    // Not stored: the mesh kinds' cache and the vertex data held over an update.
    Mesh* cachedMesh = nullptr;
    AABB cachedMeshBounds = AABB::zero;
    dynamic_array<MeshTriangleData> triangles{kMemDynamicArray};
    float totalArea = 0.0F;
    SharedMeshData* meshData = nullptr;
    SkinMeshInfo* skinInfo = nullptr;
    // Of the Start call under way.
    bool setAxisOfRotation = true;
};
