#pragma once
// Engine meshes into the physics kit's collision meshes: positions and triangles read out of a
// Mesh (checked), cooked into a MemoryStream and made into a convex or triangle mesh of the SDK,
// and the shared cooked meshes every Mesh keeps in its CollisionMeshData. Main thread, except
// the load-time cooking of a mesh's shared meshes; cooking calls never overlap.
#include <cstdint>
#include <string>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

class Mesh;

// A growable byte buffer that the cooking writes into and the SDK reads back from. Over a
// caller's buffer it is not owned and its capacity is the given size.
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    MemoryStream(uint8_t* buffer, uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    uint32_t write(const void* source, uint32_t count) override;
    // At most what is left before the capacity.
    uint32_t read(void* destination, uint32_t count) override;
    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenLength() const { return m_Written; }

private:
    uint8_t* m_Buffer;
    bool m_Owns;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Written = 0;
    uint32_t m_Capacity;
};

// Positions (welded) and the triangle list of every sub-mesh; false (logged, mesh as context) for
// a mesh without vertices, unreadable vertex data, a non-finite vertex or an unsupported sub-mesh.
bool ExtractDataFromMesh(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap);
std::string GetMeshLocationDetail(Mesh& mesh);
bool CreatePxStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                 uint32_t transformType, MemoryStream& stream);
// A physx::PxConvexMesh (convex) or physx::PxTriangleMesh, or null; the cooking's parameters are
// restored afterwards in every case.
void* CreatePxMeshFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                uint32_t transformType, float skinWidth);
void BakePxMeshStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, bool otherPlatform,
                                   dynamic_array<uint8_t>& bytes);
// A mesh from cooked bytes the caller keeps; null when they are not usable.
void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size);
void ReleaseNxTriangleMesh(void* mesh);
void ReleaseNxConvexMesh(void* mesh);

// The mesh's shared cooked meshes, cooked on first request (a failure is retried next time).
physx::PxTriangleMesh* GetSharedPxMesh(Mesh& mesh);
physx::PxConvexMesh* GetSharedPxConvexMesh(Mesh& mesh);
// Whether the mesh's positions or indices changed after a shared mesh was cooked.
bool HasCollisionVertexDataChanged(const Mesh& mesh);
// Installs the mesh's collision hooks (changes, load-time cooking, clean-up).
void InstallMeshCollisionHooks();
