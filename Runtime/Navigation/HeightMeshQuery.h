#pragma once
// Heights of the real ground under the navigation mesh: a surface may carry baked height meshes
// (world-space triangles with a bounding-volume tree) and terrains; a position is put onto the
// highest of them that lies below it (raised by the vertical offset) within a small square.
//
// The query holds pointers to each surface's lists and owns none of them. Lookups are const and run
// on the main thread and in the crowd's jobs at once; adding and removing surfaces happens on the
// main thread while no crowd step runs. Stored meshes are not trusted: triangles with indices
// outside the vertices and tree nodes that point past the triangles are skipped.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

// One node of a height mesh's tree, depth first: a leaf (i >= 0) holds the n triangles from
// triangle i on; an inner node's i is minus the count of nodes below it.
struct HeightMeshBVNode
{
    Vector3f min = Vector3f(0, 0, 0);
    Vector3f max = Vector3f(0, 0, 0);
    int32_t i = 0;
    int32_t n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(i, "i");
        transfer.Transfer(n, "n");
    }
};

// A baked height mesh: world-space triangles, three indices each, their bounds and their tree.
struct HeightMeshData
{
    std::vector<Vector3f> m_Vertices;
    std::vector<int32_t> m_Indices;
    AABB m_Bounds;
    std::vector<HeightMeshBVNode> m_Nodes;

    static const char* GetTypeString() { return "HeightMeshData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_Indices, "m_Indices");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Nodes, "m_Nodes");
    }
};

// A terrain under the surface: its data and where it stands.
struct HeightmapData
{
    Vector3f position = Vector3f(0, 0, 0);
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(terrainData, "terrainData");
    }
};

class HeightMeshQuery
{
public:
    struct HeightData
    {
        const std::vector<HeightMeshData>* meshes = nullptr;
        const std::vector<HeightmapData>* heightmaps = nullptr;
    };

    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;

    // The tolerance is floored at 0.001.
    void Init(float verticalOffset, float horizontalTolerance);
    // Nothing when the surface has neither meshes nor heightmaps.
    void AddHeightData(uint32_t layer, const std::vector<HeightMeshData>* meshes,
                       const std::vector<HeightmapData>* heightmaps);
    void RemoveHeightData(uint32_t layer);
    bool HasHeightData() const { return !m_HeightData.empty(); }

    // Moves position[1] onto the ground below and returns true, or leaves it and returns false.
    bool SetPositionHeight(float* position) const;
    bool GetGeometryHeight(const Vector3f& position, float& height) const;
    bool GetTerrainHeight(const Vector3f& position, float& height) const;

    float GetVerticalOffset() const { return m_VerticalOffset; }
    float GetHorizontalTolerance() const { return m_HorizontalTolerance; }

private:
    std::map<uint32_t, HeightData> m_HeightData;
    float m_VerticalOffset = 0.0f;
    float m_HorizontalTolerance = 0.001f;
};

// The highest point of triangle (a, b, c) inside the square of half side t around p (x, z); false
// when the triangle covers less than an area of it.
bool ClosestHeightPointTriangle(const Vector3f& p, float t, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                float& height);
// Clips the polygon to the half space normal . v + distance >= 0; the output count.
int ClipPoly(const Vector3f* in, int n, Vector3f* out, const Vector3f& normal, float distance);

// Rebuilds the tree over the triangles of indices (reordered so that each leaf's triangles follow
// one another), at most leafSize triangles a leaf.
void BuildBVTree(const std::vector<Vector3f>& vertices, std::vector<int>& indices, std::vector<HeightMeshBVNode>& nodes,
                 int leafSize);
