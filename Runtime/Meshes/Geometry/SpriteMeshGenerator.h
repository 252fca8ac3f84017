#pragma once
// Sprite outlines and meshes from the alpha of a sprite's pixels: a mask on the pixel corners,
// contours traced on it (outer outlines and holes), each optimised, pushed outwards and simplified
// to a vertex budget, then all of them triangulated into welded 16-bit triangles. Coordinates are
// pixels of the given image, origin at the corner of pixel (0, 0). A plain value used by one thread;
// nothing is logged.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class SpriteMeshGenerator
{
public:
    struct vertex
    {
        Vector2f position;
        Vector2f normal;
        int convexity = 0;
        float accumulated = 0;
        float cost = 0; // -1: not removable
        float offset = 0;
    };

    struct path_segment
    {
        int first;
        int last;
        int farthest; // -1 when first equals last
        int span;     // vertices from first up to, not including, last

        path_segment(const std::vector<vertex>& vertices, int first, int last);
        void max_distance(const std::vector<vertex>& vertices);
    };

    class mask
    {
    public:
        mask() = default;
        // A mask of the (w + 1) x (h + 1) pixel corners: every pixel whose alpha is above the
        // tolerance, dilated by extrusion pixels, sets its four corners.
        mask(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned extrusion);

        bool get(int x, int y) const { return m_Bits[size_t(x) + size_t(y) * size_t(width)]; }
        void set(int x, int y, bool value) { m_Bits[size_t(x) + size_t(y) * size_t(width)] = value; }
        bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
        // Index of the first set bit, -1 when none.
        int first_set() const;

        // Sets every pixel of bits (w x h) within city-block distance extrusion of a set one.
        static void dilate(std::vector<bool>& bits, int w, int h, unsigned extrusion);
        // The city-block distance of every pixel to the nearest set one (w + h where none).
        static void mdist(std::vector<unsigned>& distance, const std::vector<bool>& bits, int w, int h);

        int width = 0;
        int height = 0;

    private:
        std::vector<bool> m_Bits;
    };

    class path
    {
    public:
        path() = default;
        // Optimises the traced vertices with the given outward offset and records the result.
        path(const std::vector<vertex>& traced, int w, int h, int sign, float area, float offset);

        void opt(float offset);
        void fit(std::vector<int>& result, int s, int e) const;
        void dec(int i);
        void bbox();
        void SetSizeUnOptimized(int w, int h);

        // Replaces vertices by a simplified copy of optimized (mode 1: hull decimation, else
        // farthest-point refinement).
        void simplify(float hullTolerance, int mode);
        void inf(int i);
        void cve_cost(int i);
        void cvx_cost(int i);
        int min_cost() const;
        bool select();
        bool self_intersect(const Vector2f& a, const Vector2f& b) const;
        void clip();
        void clip_edge(int code);
        bool clip_test(const Vector2f& point, int code) const;
        Vector2f clip_isec(const Vector2f& a, const Vector2f& b, int code) const;
        int find_max_distance(int index) const;

        std::vector<vertex> vertices;
        int width = 0;
        int height = 0;
        int sign = '+';
        float area = 0;
        float bounds[4] = {0, 0, 0, 0}; // min x, min y, max x, max y
        std::vector<vertex> optimized;
        std::vector<int> dirty;

    private:
        void simplify_decimate(int target);
        void simplify_refine(int target);
    };

    // Traces, optimises and simplifies the outlines of the w x h pixels (row by row). A negative
    // hull tolerance picks one from the outlines found.
    void MakeShape(const ColorRGBA32* pixels, int w, int h, float hullTolerance, uint8_t alphaTolerance,
                   bool holeDetection, unsigned extrusion, float offset, int mode);
    // A copy of the path with vertices that lie on the segment between their neighbours removed.
    path GetOptimizedPath(int index) const;
    // Triangulates all paths; with no paths the outputs are left as they are. Indices are 16-bit:
    // a triangulation of more than 65536 distinct vertices leaves both outputs empty.
    void Decompose(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool round) const;
    // false when there are no paths.
    bool FindBounds(RectT<float>& outRect) const;
    float evaluateLOD(float a, float b) const;

    bool contour(std::vector<vertex>& outVertices, int& outSign, float& outArea);
    void invmask(const std::vector<vertex>& vertices);
    bool trace(const Vector2f& previous, const Vector2f& current, Vector2f& outNext) const;

    std::vector<path> paths;
    mask shapeMask;
    mask traceMask;
};

// Removes vertices within 1e-4 of the segment between their neighbours, across the ends too.
void ProcessVertices(std::vector<SpriteMeshGenerator::vertex>& vertices);
