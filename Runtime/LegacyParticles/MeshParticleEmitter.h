#pragma once
// MeshParticleEmitter (persistent class 87): a legacy emitter that starts its particles on the
// vertices or triangles of a mesh, scaled by the emitter's transform, and pushes them along the
// mesh normals. The mesh follows the game object's mesh filter. A mesh it cannot read (none, no
// index list of a whole triangle, a strip without one, positions not in three or more floats,
// indices or channels past the vertex data) is treated as no mesh: the particles start at the
// emitter with no normal speed. Its generator is shared by all mesh emitters and reseeded after
// every scene load.
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class Matrix4x4f;

class MeshParticleEmitter : public ParticleEmitter
{
    TAVLO_DECLARE_OBJECT(MeshParticleEmitter, ParticleEmitter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshParticleEmitter() override;

    static void InitializeClass();
    static void CleanupClass();
    // Puts the generator back to seed 4.
    static void ResetRandSeedForMeshParticleEmitter();
    static Rand& GetMeshEmitterRand();

    // Both flags off and both normal speeds 0.
    void Reset() override;
    // Takes the mesh of the game object's mesh filter.
    void OnMeshFilterChanged();

    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    int GetVertexIndex() const { return m_VertexIndex; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0F;
    float m_MaxNormalVelocity = 0.0F;

    // The mesh's channels as read in place: a start, a byte step, and whether they exist.
    struct Channel
    {
        const uint8_t* start = nullptr;
        size_t stride = 0;
        bool Has() const { return start != nullptr; }
        Vector3f operator[](size_t i) const;
    };
    struct Frame
    {
        Matrix3x3f scale;
        Matrix3x3f rotation;
        Matrix3x3f normalMatrix;
        Vector3f velocityOffset;
        float deltaTime = 0.0F;
    };

protected:
    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                        int firstIndex) override;
    void ThreadedCleanup() {}

private:
    void SetupParticle(Particle& p, const Frame& frame, const Channel& positions, const Channel& normals,
                       size_t vertexIndex);
    void SetupParticleTri(Particle& p, const Frame& frame, const Channel& positions, const Channel& normals,
                          const uint16_t* indices, size_t triangleCount);
    void SetupParticleStrip(Particle& p, const Frame& frame, const Channel& positions, const Channel& normals,
                            const uint16_t* indices, size_t indexCount);
    // The draws after the surface point: time offset, path spread, normal speed, then the shared ones.
    void FinishParticle(Particle& p, const Frame& frame, const Vector3f& q, const Vector3f& n, bool hasNormals);

    PPtr<Mesh> m_Mesh;
    int m_VertexIndex = 0;
};
