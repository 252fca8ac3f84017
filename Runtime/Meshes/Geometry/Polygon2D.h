#pragma once
// The outline model of the 2D polygon collider and of sprite outlines: a list of paths, each an
// ordered list of 2D points whose last point connects back to the first when treated as a loop.
// A plain value owned by one collider; not thread-safe.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef std::vector<TPath> TPaths;

    Polygon2D();

    // Exactly one path: the square (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Reset();
    // Exactly one path holding a copy of the points.
    void SetPoints(const Vector2f* points, uint64_t count);
    // Extra paths are destroyed from the end, new ones are empty; a negative count counts as 0.
    void SetPathCount(int count);
    // Logs "Failed setting path. Index is out of bounds." and changes nothing for a bad index.
    void SetPath(int index, const TPath& path);
    void CopyFrom(const Polygon2D& other);
    // The sprite's outline shifted by offset.
    void GenerateFrom(Sprite* sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection);
    // One path of sides points, clockwise from the top; fewer than 1 side gives one empty path.
    void GenerateNSidedPolygon(int sides, const Vector2f& scale, const Vector2f& offset);
    // Every non-finite point becomes (0, 0).
    void CheckConsistency();

    bool GetNearestPoint(const Vector2f& point, int& outPath, int& outPointIndex, float& outDistance) const;
    bool GetNearestEdge(const Vector2f& point, int& outPath, int& outEdgeStart, int& outEdgeEnd, float& outDistance,
                        bool loop) const;

    int GetPathCount() const { return int(m_Paths.size()); }
    const TPath& GetPath(int index) const { return m_Paths[size_t(index)]; }
    size_t GetTotalPointCount() const;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

private:
    void MakeOnePath();

    TPaths m_Paths;
};
