#pragma once
// Cooked-data streams, triangle and convex meshes, height fields and the geometries shapes take.
#include "Kits/PhysX/PxMaterial.h"

namespace physx
{
// Streams of cooked mesh data: the cooking writes into an output stream, the SDK reads a mesh back
// from an input stream. read returns how many bytes it could give (fewer at the end).
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

// Meshes made by the SDK from cooked data. A mesh lives while its maker or a shape holds it:
// release drops the maker's hold, and the last shape to let go frees it.
class PxTriangleMesh
{
public:
    void release() { releaseReference(); }
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    uint32_t getNbTriangles() const { return uint32_t(m_Triangles.size() / 3); }
    // Three vertex indices per triangle.
    const uint32_t* getTriangles() const { return m_Triangles.data(); }
    // For each triangle its index in the description it was cooked from.
    const uint32_t* getTrianglesRemap() const { return m_Remap.data(); }
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct MeshAccess;
    PxTriangleMesh() = default;
    ~PxTriangleMesh();
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    std::vector<PxVec3> m_Vertices;
    std::vector<uint32_t> m_Triangles;
    std::vector<uint32_t> m_Remap;
    void* m_Bullet = nullptr; // the kit's shared search tree over the triangles
};

// A convex hull: its vertices, and the hull grown by an inflation distance when it was cooked so.
class PxConvexMesh
{
public:
    void release() { releaseReference(); }
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    float getInflation() const { return m_Inflation; }
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    PxConvexMesh() = default;
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    std::vector<PxVec3> m_Vertices;
    float m_Inflation = 0.0f;
};

// A height field: rows along x, columns along z, one signed 16-bit height per sample. Sample
// (row, column) stands at (row, height, column) before the geometry's scales. Made by
// PxPhysics::createHeightField once height fields are registered (PxRegisterHeightFields); lives
// while its maker or a shape holds it, like a mesh.
struct PxHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0; // bit 7: the tessellation flag
    uint8_t materialIndex1 = 0;
};

struct PxHeightFieldFormat
{
    enum Enum : int
    {
        eS16_TM = 1,
    };
};

struct PxStridedData
{
    uint32_t stride = 0;
    const void* data = nullptr;
};

struct PxHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint16_t flags = 0;
    // Sound with at least 2 rows and 2 columns, samples, a stride of at least one sample and a
    // finite thickness.
    bool isValid() const;
};

// A field's sample block: taken from the heap as one block that may be refused (a grid of 8193 x
// 8193 samples is hundreds of megabytes), so that a refusal fails the creation instead of the
// program.
template<class T>
class PxSampleBlock
{
public:
    PxSampleBlock() = default;
    PxSampleBlock(const PxSampleBlock&) = delete;
    PxSampleBlock& operator=(const PxSampleBlock&) = delete;
    ~PxSampleBlock() { std::free(m_Data); }
    bool allocate(size_t count)
    {
        std::free(m_Data);
        m_Count = 0;
        m_Data = static_cast<T*>(std::calloc(count, sizeof(T)));
        if (m_Data == nullptr)
            return false;
        m_Count = count;
        return true;
    }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Count; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Count; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Count; }

private:
    T* m_Data = nullptr;
    size_t m_Count = 0;
};

class PxHeightField
{
public:
    void release() { releaseReference(); }
    uint32_t getNbRows() const { return m_Rows; }
    uint32_t getNbColumns() const { return m_Columns; }
    PxHeightFieldSample getSample(uint32_t row, uint32_t column) const
    {
        return m_Samples[size_t(row) * m_Columns + column];
    }
    int16_t getMinHeight() const { return m_Low; }
    int16_t getMaxHeight() const { return m_High; }
    float getThickness() const { return m_Thickness; }
    float getConvexEdgeThreshold() const { return m_ConvexEdgeThreshold; }
    // Overwrites the rows startRow ... and columns startColumn ... that the description covers
    // (clipped to the field) in place, so shapes built over the field see the new heights. The
    // height range only grows unless shrinkBounds. False for an unsound description.
    bool modifySamples(int32_t startColumn, int32_t startRow, const PxHeightFieldDesc& subfield,
                       bool shrinkBounds = false);
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct MeshAccess;
    PxHeightField() = default;
    ~PxHeightField();
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    int16_t m_Low = 0;
    int16_t m_High = 0;
    float m_Thickness = -1.0f;
    float m_ConvexEdgeThreshold = 0.0f;
    PxSampleBlock<PxHeightFieldSample> m_Samples;
    PxSampleBlock<int16_t> m_Heights; // column-major (index column * rows + row), as Bullet reads them
};

// Scale of a mesh in the shape's frame (the rotation of the scale axes is always identity here).
struct PxMeshScale
{
    PxVec3 scale = PxVec3(1.0f, 1.0f, 1.0f);
    PxQuat rotation;
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
};

struct PxMeshGeometryFlag
{
    enum Enum : uint8_t
    {
        eDOUBLE_SIDED = 2,
    };
};

// Geometry.
struct PxGeometryType
{
    enum Enum : int
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
    };
};

// A sphere (radius), a box (half extents), a capsule along local x (radius, half height), a plane
// (the half space x <= 0 of the shape's frame; static actors only), or a convex or triangle mesh
// under a scale, or a height field under its three scales. Triangle meshes and height fields
// collide only on static and kinematic actors.
struct PxGeometry
{
    PxGeometryType::Enum type = PxGeometryType::eBOX;
    PxVec3 halfExtents = PxVec3(0.5f, 0.5f, 0.5f);
    float radius = 0.5f;
    float halfHeight = 0.5f;
    PxMeshScale scale;
    uint8_t meshFlags = 0;
    PxConvexMesh* convexMesh = nullptr;
    PxTriangleMesh* triangleMesh = nullptr;
    PxHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;

    static PxGeometry convex(PxConvexMesh* mesh, const PxMeshScale& meshScale)
    {
        PxGeometry g;
        g.type = PxGeometryType::eCONVEXMESH;
        g.convexMesh = mesh;
        g.scale = meshScale;
        return g;
    }
    static PxGeometry triangles(PxTriangleMesh* mesh, const PxMeshScale& meshScale, uint8_t flags = 0)
    {
        PxGeometry g;
        g.type = PxGeometryType::eTRIANGLEMESH;
        g.triangleMesh = mesh;
        g.scale = meshScale;
        g.meshFlags = flags;
        return g;
    }

    static PxGeometry heightFieldGeometry(PxHeightField* field, float heightScale, float rowScale, float columnScale)
    {
        PxGeometry g;
        g.type = PxGeometryType::eHEIGHTFIELD;
        g.heightField = field;
        g.heightScale = heightScale;
        g.rowScale = rowScale;
        g.columnScale = columnScale;
        return g;
    }

    static PxGeometry box(const PxVec3& half)
    {
        PxGeometry g;
        g.type = PxGeometryType::eBOX;
        g.halfExtents = half;
        return g;
    }
    static PxGeometry sphere(float r)
    {
        PxGeometry g;
        g.type = PxGeometryType::eSPHERE;
        g.radius = r;
        return g;
    }
    static PxGeometry capsule(float r, float halfHeight)
    {
        PxGeometry g;
        g.type = PxGeometryType::eCAPSULE;
        g.radius = r;
        g.halfHeight = halfHeight;
        return g;
    }
    static PxGeometry plane()
    {
        PxGeometry g;
        g.type = PxGeometryType::ePLANE;
        return g;
    }
    // Sound when every size is finite and positive (a mesh: it is there and every scale axis is
    // finite and positive; a height field: it is there, its three scales finite and positive).
    bool isValid() const;
};

struct PxShapeFlag
{
    enum Enum : uint8_t
    {
        eSIMULATION_SHAPE = 1,
        eSCENE_QUERY_SHAPE = 2,
        eTRIGGER_SHAPE = 4,
        eVISUALIZATION = 8,
    };
};
using PxShapeFlags = uint8_t;
} // namespace physx
