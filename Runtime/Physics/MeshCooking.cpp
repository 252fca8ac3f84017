/*
 * Turns an engine mesh into a cooked PhysX mesh. Positions and triangles are copied out and
 * checked, optionally transformed, then cooked into a growing MemoryStream whose bytes the SDK
 * reads back through a second stream. Both functions that change the cooking's parameters do so
 * inside a scope that holds a lock and restores them. Untransformed results are cached per Mesh in
 * its CollisionMeshData, first filled by a request or the load-time hook and released by the
 * clean-up hook.
 */
#include "Runtime/Physics/MeshCooking.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Meshes/WeldVertices.h"
#include "Runtime/Physics/PhysicsManager.h"

// ---- memory stream

MemoryStream::MemoryStream(uint8_t* buffer, uint32_t size)
    : m_Buffer(buffer), m_Owns(buffer == nullptr), m_Capacity(size)
{
    // An owned stream of size 0 starts without a buffer; its first write allocates one, since 0 +
    // count reaches the capacity of 0.
    if (m_Owns)
        m_Buffer = size > 0 ? static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemFile, size, 16)) : nullptr;
    // With capacity 0 a failed allocation sends the next write into the growing branch instead of
    // copying to a null buffer.
    if (m_Owns && m_Buffer == nullptr)
        m_Capacity = 0;
}

// Bytes wrapped from a caller stay the caller's to free.
MemoryStream::~MemoryStream()
{
    if (m_Owns && m_Buffer != nullptr)
        TAVLO_FREE(kMemFile, m_Buffer);
}

// The return value is the number of bytes taken. An owned stream takes everything or, when it
// cannot grow, nothing; a wrapped one may take a part.
uint32_t MemoryStream::write(const void* source, uint32_t count)
{
    // The sum is 64-bit so that it cannot wrap. An exact fit also counts as full: 4000 written
    // plus 96 in a capacity of 4096 grows an owned buffer, while for a wrapped one the count stays
    // 96.
    if (uint64_t(m_Written) + count >= m_Capacity)
    {
        // Only an owned buffer grows; one over a caller's bytes takes what fits.
        if (!m_Owns)
            count = m_Capacity > m_Written ? m_Capacity - m_Written : 0;
        else
        {
            // Adds 4096 bytes for small writes and twice the count for larger ones, so one step is
            // enough: at capacity 4096 a write of 5000 gives 4096 + 10000 = 14096.
            const uint64_t grown = uint64_t(m_Capacity) + (count <= 4096 ? 4096u : 2ull * count);
            // Capacity and positions are 32-bit, so a larger buffer could not be addressed.
            if (grown > 0xFFFFFFFFull)
                return 0;
            uint8_t* buffer = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemFile, size_t(grown), 16));
            if (buffer == nullptr)
                return 0;
            // The old buffer is freed only after its bytes are copied; a failed allocation has
            // already returned with the earlier contents intact.
            if (m_Written > 0)
                std::memcpy(buffer, m_Buffer, m_Written);
            if (m_Buffer != nullptr)
                TAVLO_FREE(kMemFile, m_Buffer);
            m_Buffer = buffer;
            m_Capacity = uint32_t(grown);
        }
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_Written, source, count);
    m_Written += count;
    return count;
}

uint32_t MemoryStream::read(void* destination, uint32_t count)
{
    // The limit is the capacity, not the written length. A stream that grew has unwritten bytes at
    // its end, which is why cooked data is read through a second stream sized to what was written.
    const uint32_t left = m_Capacity > m_ReadPosition ? m_Capacity - m_ReadPosition : 0;
    if (count > left)
        count = left;
    if (count > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}

// ---- extraction

namespace
{
// Indexed by the topology's value and used for the error text alone; values above 5 get the
// fallback name.
const char* TopologyName(uint32_t topology)
{
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return topology <= 5 ? kNames[topology] : "Unknown type";
}

void ExtractionError(Mesh& mesh, const std::string& message)
{
    const std::string detail = GetMeshLocationDetail(mesh);
    const std::string text = detail.empty() ? message : message + " " + detail;
    ErrorStringObject(text.c_str(), mesh.GetInstanceID());
}

// The separator appears only between two non-empty parts.
std::string Join(const std::string& a, const char* separator, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + separator + b;
}
} // namespace

std::string GetMeshLocationDetail(Mesh& mesh)
{
    // The player keeps no asset paths, so the quotes of the asset path enclose nothing.
    std::string detail = Join(std::string(), ", ", "Mesh asset path \"\"");
    // A mesh named Cube gives: Mesh asset path "" Mesh name "Cube".
    return Join(detail, " ", std::string("Mesh name \"") + mesh.GetName() + "\"");
}

bool ExtractDataFromMesh(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap)
{
    // A mesh without vertices fails silently; the failures below are logged. On false the output
    // arrays may already be partly filled, so callers must not use them.
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (mesh.GetVertexData().GetDataPtr() == nullptr)
    {
        ExtractionError(mesh,
                        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(positions.data());
    // Stops at the first bad vertex, before welding or cooking can see it.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        {
            ExtractionError(mesh, Format("Failed extracting collision mesh because vertex at index %i contains a "
                                         "non-finite value (%f, %f, %f).",
                                         int(i), p.x, p.y, p.z));
            return false;
        }
    }
    indices.clear();
    const uint32_t totalIndices = mesh.GetTotalIndexCount();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* buffer = mesh.GetSubMeshBuffer16(s);
        // firstByte is a byte offset, halved to count 16-bit indices. With firstByte 12 and 6
        // indices the range ends at 6 + 6 = 12, which must not exceed the total. The sum is 64-bit
        // so that a huge count cannot wrap past the check.
        if (buffer == nullptr || subMesh.firstByte / 2 + uint64_t(subMesh.indexCount) > totalIndices)
        {
            ExtractionError(mesh, Format("Failed getting triangles. Submesh %u has no indices.", s));
            return false;
        }
        const uint32_t topology = uint32_t(subMesh.topology);
        if (topology == kPrimitiveTriangles)
        {
            // One or two left-over indices form no triangle and are dropped: 8 indices give 6.
            const uint32_t whole = subMesh.indexCount - subMesh.indexCount % 3;
            for (uint32_t i = 0; i < whole; ++i)
                indices.push_back(buffer[i]);
        }
        else if (topology == kPrimitiveTriangleStrip)
        {
            // Strips are expanded so that the result is one plain triangle list, whatever mix of
            // strips and lists the sub-meshes use.
            TempIndices16 triangles;
            Destripify(buffer, subMesh.indexCount, triangles);
            for (uint16_t index : triangles)
                indices.push_back(index);
        }
        else
        {
            std::string message = Format(
                "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use "
                "either \"%s\" or \"%s\".",
                s, TopologyName(topology), "TriangleStrip", "Triangles");
            if (topology == kPrimitiveQuads)
                message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ExtractionError(mesh, message);
            return false;
        }
    }
    // Must come before welding and cooking, which use the indices to address positions. An empty
    // list passes, as a convex hull needs points only; the triangle path checks for that case
    // itself.
    for (uint16_t index : indices)
        if (index >= vertexCount)
        {
            ExtractionError(mesh, "Failed getting triangles. An index names no vertex.");
            return false;
        }
    // Welding may change the number of positions, so callers take the count from the array and not
    // from the mesh.
    WeldVertexArray(positions, indices, remap);
    return true;
}

// ---- cooking

bool CreatePxStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                 uint32_t transformType, MemoryStream& stream)
{
    physx::PxCooking* cooking = GetCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractDataFromMesh(mesh, positions, indices, remap))
        return false;
    // Type 0 means untransformed: the matrix is then ignored, and callers pass identity.
    if (transformType != 0)
        for (Vector3f& p : positions)
            p = transform.MultiplyVector3(p);
    // The hull is built from the points alone; the triangles are not handed over.
    if (convex)
    {
        physx::PxConvexMeshDesc desc;
        desc.points.count = uint32_t(positions.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = positions.data();
        // Inflating adds the bit 8 to the 4 that is set either way (8 + 4 = 12). The skin width
        // itself comes from the cooking's parameters, which the caller must have set.
        desc.flags = inflate ? 12 : 4;
        desc.vertexLimit = 256;
        const bool cooked = cooking->cookConvexMesh(desc, stream);
        if (!cooked)
        {
            const std::string message =
                Format("Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many "
                       "smooth surface regions. Please reduce the surface smoothness of the source mesh. "
                       "Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                       mesh.GetName());
            ErrorStringObject(message.c_str(), mesh.GetInstanceID());
        }
        return cooked;
    }
    // Without a whole triangle there is nothing to cook; this returns false without a message.
    if (indices.size() < 3)
        return false;
    physx::PxTriangleMeshDesc desc;
    desc.points.count = uint32_t(positions.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = positions.data();
    desc.triangles.count = uint32_t(indices.size() / 3);
    // Three 16-bit indices per triangle, matching the 16-bit flag below.
    desc.triangles.stride = 6;
    desc.triangles.data = indices.data();
    // The bit 4 of transformType makes the cooker flip the normals: type 5 flips them, type 3 does
    // not.
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES | ((transformType & 4) != 0 ? physx::PxMeshFlag::eFLIPNORMALS : 0);
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

namespace
{
// The pointer's real type follows from convex, so the caller must remember that choice to cast it
// and to release it with the matching function.
void* CreateFromStream(bool convex, MemoryStream& stream)
{
    physx::PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr)
        return nullptr;
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

// The loading thread cooks a mesh's shared meshes while the main thread may cook for a collider:
// one cooking at a time, since each sets the cooking's parameters.
std::mutex s_CookingLock;

// Saves the cooking's parameters and puts them back however the cooking went; holds the cooking
// meanwhile.
class CookingParamsScope
{
public:
    // The lock is taken before the parameters are read, so the saved set cannot be another
    // cooking's temporary one.
    explicit CookingParamsScope(physx::PxCooking& cooking)
        : m_Lock(s_CookingLock), m_Cooking(cooking), m_Saved(cooking.getParams())
    {
    }
    // Runs before the members are destroyed, so the parameters are back in place while the lock is
    // still held.
    ~CookingParamsScope() { m_Cooking.setParams(m_Saved); }
    physx::PxCookingParams Copy() const { return m_Saved; }

private:
    // Must stay the first member: members are initialized in declaration order, and m_Saved has to
    // be read under the lock.
    std::lock_guard<std::mutex> m_Lock;
    physx::PxCooking& m_Cooking;
    physx::PxCookingParams m_Saved;
};
} // namespace

void* CreatePxMeshFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                uint32_t transformType, float skinWidth)
{
    physx::PxCooking* cooking = GetCooking();
    if (cooking == nullptr)
        return nullptr;
    MemoryStream stream(nullptr, 0);
    CookingParamsScope scope(*cooking);
    physx::PxCookingParams params = scope.Copy();
    // The other parameters keep their saved values.
    params.skinWidth = skinWidth;
    cooking->setParams(params);
    if (!CreatePxStreamFromTavloMesh(mesh, convex, inflate, transform, transformType, stream))
        return nullptr;
    // Wraps the cooked bytes without owning them, with the written length as capacity so that
    // reading ends at the last cooked byte. The first stream was declared earlier and therefore
    // outlives this one.
    MemoryStream input(const_cast<uint8_t*>(stream.GetData()), stream.GetWrittenLength());
    return CreateFromStream(convex, input);
}

void BakePxMeshStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, bool otherPlatform,
                                   dynamic_array<uint8_t>& bytes)
{
    // Cleared first, so an empty array tells the caller that cooking failed.
    bytes.clear();
    physx::PxCooking* cooking = GetCooking();
    if (cooking == nullptr)
        return;
    MemoryStream stream(nullptr, 0);
    CookingParamsScope scope(*cooking);
    physx::PxCookingParams params = scope.Copy();
    params.targetPlatform = otherPlatform ? 2 : 0;
    cooking->setParams(params);
    if (CreatePxStreamFromTavloMesh(mesh, convex, inflate, Matrix4x4f::identity, 0, stream))
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
}

void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size)
{
    // The null check also matters for ownership: a MemoryStream given a null buffer would allocate
    // its own and read that.
    if (bytes == nullptr || size == 0)
        return nullptr;
    MemoryStream stream(const_cast<uint8_t*>(bytes), size);
    return CreateFromStream(convex, stream);
}

// The pointer must come from a non-convex cooking, since the cast is unchecked; the same holds for
// convex meshes in the function below.
void ReleaseNxTriangleMesh(void* mesh)
{
    if (mesh != nullptr)
        static_cast<physx::PxTriangleMesh*>(mesh)->release();
}

void ReleaseNxConvexMesh(void* mesh)
{
    if (mesh != nullptr)
        static_cast<physx::PxConvexMesh*>(mesh)->release();
}

// ---- the shared meshes of a mesh

physx::PxTriangleMesh* GetSharedPxMesh(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    // Cached without transform or skin width so that colliders can share it. A cached mesh is
    // returned even after the vertices changed; HasCollisionVertexDataChanged tells callers about
    // that.
    if (data.m_NxTriangleMesh == nullptr)
        data.m_NxTriangleMesh = CreatePxMeshFromTavloMesh(mesh, false, false, Matrix4x4f::identity, 0, 0.0f);
    return static_cast<physx::PxTriangleMesh*>(data.m_NxTriangleMesh);
}

physx::PxConvexMesh* GetSharedPxConvexMesh(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    // The hull has its own slot, so one mesh can hold both forms. It is never inflated.
    if (data.m_NxConvexMesh == nullptr)
        data.m_NxConvexMesh = CreatePxMeshFromTavloMesh(mesh, true, false, Matrix4x4f::identity, 0, 0.0f);
    return static_cast<physx::PxConvexMesh*>(data.m_NxConvexMesh);
}

bool HasCollisionVertexDataChanged(const Mesh& mesh)
{
    return const_cast<Mesh&>(mesh).GetCollisionMeshData().m_VertexDataChanged;
}

namespace
{
void VertexDataHasChanged(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    // Before anything is cooked there is nothing to be out of date, as a later cooking reads the
    // current vertices.
    if (data.m_NxConvexMesh != nullptr || data.m_NxTriangleMesh != nullptr)
        data.m_VertexDataChanged = true;
}

void AwakeFromLoadThreaded(Mesh& mesh)
{
    // The two bits are independent, so flags of 6 cook both forms. The results are not needed here
    // because they stay in the mesh's CollisionMeshData.
    if ((mesh.GetMeshUsageFlags() & 4) != 0)
        GetSharedPxMesh(mesh);
    if ((mesh.GetMeshUsageFlags() & 2) != 0)
        GetSharedPxConvexMesh(mesh);
}

void CleanupCollisionMesh(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    ReleaseNxTriangleMesh(data.m_NxTriangleMesh);
    ReleaseNxConvexMesh(data.m_NxConvexMesh);
    // Cleared so that a second clean-up releases nothing and a later request cooks anew.
    data.m_NxTriangleMesh = nullptr;
    data.m_NxConvexMesh = nullptr;
}
} // namespace

// The hook functions are local to this file, so the mesh code reaches them only through this
// table.
void InstallMeshCollisionHooks()
{
    MeshCollisionHooks hooks;
    hooks.vertexDataHasChanged = &VertexDataHasChanged;
    hooks.awakeFromLoadThreaded = &AwakeFromLoadThreaded;
    hooks.cleanup = &CleanupCollisionMesh;
    SetMeshCollisionHooks(hooks);
}
