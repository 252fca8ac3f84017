/*
 * Turns pixel alpha into outline paths and those into triangles. MakeShape builds shapeMask,
 * copies it to traceMask and calls contour until no set corner is left. contour walks one boundary
 * with trace, then invmask flips the region it encloses in traceMask, which exposes holes, and
 * later islands inside them, as new set regions. shapeMask stays unchanged meanwhile, because it
 * tells outlines from holes. A kept contour becomes a path, fitted and offset in its constructor
 * and simplified once all contours are known. Decompose, FindBounds, evaluateLOD and
 * GetOptimizedPath read the resulting paths, so MakeShape comes first.
 */
#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "Runtime/Meshes/Geometry/Tessellator.h"

namespace
{
// Steps to the eight neighbours, in the order the tracer searches them.
const int kDirX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Read with kDirX, index 0 is (-1, 0), 2 is (0, -1), 4 is (1, 0) and 6 is (0, 1). Neighbouring
// entries are 45 degrees apart, so (d + 1) & 7 is an eighth of a turn; trace and opt both depend
// on this order.
const int kDirY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int Sign(float v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The table index of the step from a to b, -1 for no step.
int Direction(const Vector2f& a, const Vector2f& b)
{
    // Only the signs count, so points several pixels apart still map to one of the eight steps:
    // (0, 0) to (5, 2) gives (1, 1), index 5.
    const int dx = Sign(b.x - a.x);
    const int dy = Sign(b.y - a.y);
    for (int d = 0; d < 8; ++d)
    {
        if (kDirX[d] == dx && kDirY[d] == dy)
            return d;
    }
    return -1;
}

float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

float Length(const Vector2f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab(b.x - a.x, b.y - a.y);
    const Vector2f ap(p.x - a.x, p.y - a.y);
    const float lengthSq = ab.x * ab.x + ab.y * ab.y;
    // Coincident ends give no line to project on; t is then 0 and the result is the distance to a.
    float t = lengthSq > 0 ? (ap.x * ab.x + ap.y * ab.y) / lengthSq : 0;
    // Clamping measures to the nearer end when the projection falls outside the segment, so a
    // spike beyond an end is not taken for a point on it.
    t = std::clamp(t, 0.0F, 1.0F);
    const Vector2f d(ap.x - ab.x * t, ap.y - ab.y * t);
    return Length(d);
}

float RoundHalfUp(float c)
{
    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2, where std::round
    // would give -3.
    return std::floor(c + 0.5F);
}

const float kAutoToleranceScale = -0.00040690103F; // bits B9D55555
} // namespace

// ---- mask -------------------------------------------------------------------------------------

void SpriteMeshGenerator::mask::mdist(std::vector<unsigned>& distance, const std::vector<bool>& bits, int w, int h)
{
    // The longest real distance is (w - 1) + (h - 1), so w + h cannot be confused with one.
    const unsigned far = unsigned(w + h);
    distance.assign(size_t(w) * size_t(h), far);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const size_t i = size_t(x) + size_t(y) * size_t(w);
            if (bits[i])
            {
                distance[i] = 0;
                continue;
            }
            // The forward pass knows only distances from above and from the left, which are
            // already final for this pass.
            unsigned d = far;
            if (y > 0)
                d = std::min(d, distance[i - size_t(w)] + 1);
            if (x > 0)
                d = std::min(d, distance[i - 1] + 1);
            distance[i] = d;
        }
    }
    // The backward pass adds the paths from below and from the right. For one row of four pixels
    // with only the last set, the forward pass leaves 5, 5, 5, 0 and this one turns it into 3, 2,
    // 1, 0.
    for (int y = h - 1; y >= 0; --y)
    {
        for (int x = w - 1; x >= 0; --x)
        {
            const size_t i = size_t(x) + size_t(y) * size_t(w);
            unsigned d = distance[i];
            if (y < h - 1)
                d = std::min(d, distance[i + size_t(w)] + 1);
            if (x < w - 1)
                d = std::min(d, distance[i + 1] + 1);
            distance[i] = d;
        }
    }
}

void SpriteMeshGenerator::mask::dilate(std::vector<bool>& bits, int w, int h, unsigned extrusion)
{
    if (w <= 0 || h <= 0)
        return;
    std::vector<unsigned> distance;
    mdist(distance, bits, w, h);
    // All distances are measured before any bit changes, so newly set pixels do not spread
    // further. An extrusion of 1 grows a lone pixel into a plus shape.
    for (size_t i = 0; i < distance.size(); ++i)
    {
        if (distance[i] <= extrusion)
            bits[i] = true;
    }
}

SpriteMeshGenerator::mask::mask(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned extrusion)
{
    // A negative size, or null pixels for a non-empty image, is treated as an empty image: the
    // mask is then a single unset corner and pixels is not read.
    if (w < 0 || h < 0 || (pixels == nullptr && w > 0 && h > 0))
        w = h = 0;
    std::vector<bool> bits(size_t(w) * size_t(h));
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = pixels[i].a > alphaTolerance;
    if (extrusion > 0)
        dilate(bits, w, h, extrusion);

    // Corners outnumber pixels by one per axis. Tracing corners lets a contour run along pixel
    // edges, so a block of 2 x 2 pixels encloses an area of 4 rather than 1.
    width = w + 1;
    height = h + 1;
    m_Bits.assign(size_t(width) * size_t(height), false);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            if (!bits[size_t(x) + size_t(y) * size_t(w)])
                continue;
            set(x, y, true);
            set(x + 1, y, true);
            set(x, y + 1, true);
            set(x + 1, y + 1, true);
        }
    }
}

int SpriteMeshGenerator::mask::first_set() const
{
    // The scan goes row by row, so the result is the leftmost set corner of the lowest set row.
    // contour relies on this: the corner to its left is unset and can serve as the previous
    // position.
    for (size_t i = 0; i < m_Bits.size(); ++i)
    {
        if (m_Bits[i])
            return int(i);
    }
    return -1;
}

// ---- tracing ----------------------------------------------------------------------------------

bool SpriteMeshGenerator::trace(const Vector2f& previous, const Vector2f& current, Vector2f& outNext) const
{
    // The search turns from the side it came from. With k = 8 it tries that side last, so a dead
    // end is walked back along itself, and only an isolated corner fails.
    const int back = Direction(current, previous);
    const int cx = int(current.x);
    const int cy = int(current.y);
    for (int k = 1; k <= 8; ++k)
    {
        const int d = (back + k) & 7;
        const int nx = cx + kDirX[d];
        const int ny = cy + kDirY[d];
        if (traceMask.inside(nx, ny) && traceMask.get(nx, ny))
        {
            outNext = Vector2f(float(nx), float(ny));
            return true;
        }
    }
    outNext = Vector2f(-1, -1);
    return false;
}

bool SpriteMeshGenerator::contour(std::vector<vertex>& outVertices, int& outSign, float& outArea)
{
    for (;;)
    {
        outVertices.clear();
        const int first = traceMask.first_set();
        if (first < 0)
            return false;
        const int sx = first % traceMask.width;
        const int sy = first / traceMask.width;
        // A region set in traceMask but not in shapeMask was set by an earlier flip, so it is a
        // hole.
        outSign = shapeMask.get(sx, sy) ? '+' : '-';
        float area = 0;
        const Vector2f start{float(sx), float(sy)};
        Vector2f previous{float(sx - 1), float(sy)};
        Vector2f current = start;
        // A boundary visits each corner from at most eight sides.
        const size_t maxSteps = size_t(traceMask.width) * size_t(traceMask.height) * 8 + 8;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            vertex v;
            v.position = current;
            outVertices.push_back(v);
            if (previous.x == current.x && previous.y == current.y)
                break;
            Vector2f next;
            if (!trace(previous, current, next))
                break;
            // Shoelace term of this step. It is added before the test for the start, so the
            // closing edge counts too.
            area += (current.x * next.y - current.y * next.x) * 0.5F;
            if (next.x == start.x && next.y == start.y)
                break;
            previous = current;
            current = next;
        }
        // This runs before the size test: a contour that is dropped must still leave traceMask, or
        // the next search would find the same start again.
        invmask(outVertices);
        // Contours enclosing less than 4 square pixels are noise here: a lone pixel (1) or a pair
        // (2) is skipped, a 2 x 2 block (4) is kept.
        if (std::fabs(area) < 4)
            continue;
        // Outlines leave with positive area and holes with negative. dec derives the normal's side
        // from this winding, and the nonzero rule in Decompose needs the opposite turns to cancel
        // inside a hole.
        if ((area < 0 && outSign == '+') || (area > 0 && outSign == '-'))
            std::reverse(outVertices.begin(), outVertices.end());
        outArea = std::fabs(area);
        return true;
    }
}

void SpriteMeshGenerator::invmask(const std::vector<vertex>& vertices)
{
    const size_t n = vertices.size();
    if (n == 0)
        return;
    // Every crossing of a row flips the cells between itself and this reference column, so cells
    // between a left and a right crossing change an odd number of times. With r = 4 and crossings
    // at 2 and 7, [2, 4) and [4, 7) are flipped, together 2 to 6.
    const int r = int(vertices[0].position.x);
    float yPrev = vertices[n - 1].position.y;
    auto flip = [this](int row, int from, int to)
    {
        for (int x = from; x < to; ++x)
        {
            if (traceMask.inside(x, row))
                traceMask.set(x, row, !traceMask.get(x, row));
        }
    };
    size_t k = 0;
    for (;;)
    {
        // Vertices in one row form a single run, reduced to one crossing: its rightmost vertex
        // when the walk came from a smaller y, its leftmost when it came from a larger one.
        Vector2f current = vertices[k].position;
        const float y = current.y;
        size_t j = k + 1;
        for (; j < n && vertices[j].position.y == y; ++j)
        {
            const Vector2f& p = vertices[j].position;
            if (yPrev < y && p.x > current.x)
                current = p;
            else if (yPrev > y && p.x < current.x)
                current = p;
        }
        const int row = int(y);
        const int cx = int(current.x);
        flip(row, std::min(cx, r), std::max(cx, r));
        // A contour that goes back to the row it came from crosses this one twice.
        if (j < n && yPrev != y && vertices[j].position.y == yPrev)
            flip(row, std::min(cx, r), std::max(cx, r));
        yPrev = y;
        if (j >= n)
            break;
        k = j;
    }
    // The flips are half-open and leave boundary corners in either state, so the contour itself is
    // cleared last.
    for (const vertex& v : vertices)
    {
        const int x = int(v.position.x);
        const int yy = int(v.position.y);
        if (traceMask.inside(x, yy))
            traceMask.set(x, yy, false);
    }
}

// ---- path -------------------------------------------------------------------------------------

SpriteMeshGenerator::path::path(const std::vector<vertex>& traced, int w, int h, int inSign, float inArea, float offset)
    : vertices(traced), width(w), height(h), sign(inSign), area(inArea)
{
    // The order matters: bbox has to see the fitted and offset positions, and optimized is the
    // copy from which simplify starts.
    opt(offset);
    bbox();
    optimized = vertices;
}

void SpriteMeshGenerator::path::bbox()
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = FLT_MIN, maxY = FLT_MIN;
    for (const vertex& v : vertices)
    {
        minX = std::min(minX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxX = std::max(maxX, v.position.x);
        maxY = std::max(maxY, v.position.y);
    }
    // Bounds are limited to the image, although an offset can push vertices outside it. simplify
    // does not refresh them; clip cuts against these values.
    bounds[0] = std::clamp(minX, 0.0F, float(width));
    bounds[1] = std::clamp(minY, 0.0F, float(height));
    bounds[2] = std::clamp(maxX, 0.0F, float(width));
    bounds[3] = std::clamp(maxY, 0.0F, float(height));
}

void SpriteMeshGenerator::path::SetSizeUnOptimized(int w, int h)
{
    width = w;
    height = h;
    bbox();
}

void SpriteMeshGenerator::path::dec(int i)
{
    const int n = int(vertices.size());
    if (n < 3)
        return;
    const Vector2f& p = vertices[size_t((i + n - 1) % n)].position;
    const Vector2f& c = vertices[size_t(i)].position;
    const Vector2f& nx = vertices[size_t((i + 1) % n)].position;
    // Both vectors point backwards along the outline, so their sum follows its mean direction at
    // this vertex.
    Vector2f a(p.x - c.x, p.y - c.y);
    Vector2f b(c.x - nx.x, c.y - nx.y);
    const float la = Length(a);
    const float lb = Length(b);
    a = la > 1e-5F ? Vector2f(a.x / la, a.y / la) : Vector2f(0, 0);
    b = lb > 1e-5F ? Vector2f(b.x / lb, b.y / lb) : Vector2f(0, 0);
    const Vector2f d(a.x + b.x, a.y + b.y);
    const float ld = Length(d);
    // The quarter turn points away from the solid. For (0, 0), (4, 0), (4, 4) the middle vertex
    // gets (1, -1) / sqrt(2), outwards from a positive outline; a hole's reversed winding makes it
    // point into the hole. An outline that folds straight back has no direction and gets a zero
    // normal.
    vertices[size_t(i)].normal = ld > 1e-5F ? Vector2f(-d.y / ld, d.x / ld) : Vector2f(0, 0);
}

void SpriteMeshGenerator::path::fit(std::vector<int>& result, int s, int e) const
{
    const int n = int(vertices.size());
    for (;;)
    {
        // Adjacent or equal ends have nothing between them to test. Only the end is appended,
        // since the start was already added as the end of the preceding piece.
        if (e == (s + 1) % n || e == s)
        {
            result.push_back(e);
            return;
        }
        const Vector2f& S = vertices[size_t(s)].position;
        const Vector2f& E = vertices[size_t(e)].position;
        const Vector2f se(E.x - S.x, E.y - S.y);
        float largest = 0;
        int u = s;
        for (int i = s;; i = (i + 1) % n)
        {
            const Vector2f& U = vertices[size_t(i)].position;
            // This is the distance from the chord times the chord's length, which avoids a square
            // root and a division.
            const float c = std::fabs(Cross(se, Vector2f(U.x - S.x, U.y - S.y)));
            if (c > largest)
            {
                largest = c;
                u = i;
            }
            if (i == e)
                break;
        }
        // The limit is on the same scale. For a chord from (0, 0) to (4, 0) it is 2, so a vertex
        // one pixel off, with a product of 4, splits the chord.
        const float allowed = float(0.5 * std::max(std::fabs(double(E.x) - S.x), std::fabs(double(E.y) - S.y)));
        if (allowed >= largest)
        {
            result.push_back(e);
            return;
        }
        // The part before the split is handled by recursion and the part after it by the loop, so
        // indices are appended in outline order.
        fit(result, s, u);
        s = u;
    }
}

void SpriteMeshGenerator::path::opt(float offset)
{
    const int n = int(vertices.size());
    if (n < 3)
        return;

    // Straight runs: steps within one direction of the first, using at most two directions.
    std::vector<int> breaks(1, 0);
    int i = 0;
    while (i < n)
    {
        while (i < n && Direction(vertices[size_t(i)].position, vertices[size_t((i + 1) % n)].position) < 0)
            ++i;
        if (i >= n)
            break;
        // A digitised straight line uses at most two neighbouring directions. A run starting with
        // index 4 may mix in 5, but when 3 follows as well, marks holds three bits and the run
        // ends at the vertex where that step begins.
        const int d = Direction(vertices[size_t(i)].position, vertices[size_t((i + 1) % n)].position);
        unsigned marks = 1u << d;
        int j = i + 1;
        bool broke = false;
        for (; j < n; ++j)
        {
            const int e = Direction(vertices[size_t(j)].position, vertices[size_t((j + 1) % n)].position);
            if (e < 0)
                continue;
            marks |= 1u << e;
            const bool near = e == d || e == ((d + 1) & 7) || e == ((d + 7) & 7);
            if (!near || __builtin_popcount(marks) > 2)
            {
                breaks.push_back(j);
                broke = true;
                break;
            }
        }
        if (!broke)
            break;
        i = j + 1;
    }

    std::vector<int> result;
    for (size_t k = 0; k + 1 < breaks.size(); ++k)
        fit(result, breaks[k], breaks[k + 1]);
    // The last run ends at vertex 0 and closes the loop, so vertex 0 comes last in the result
    // instead of first.
    fit(result, breaks.back(), 0);

    std::vector<vertex> fitted;
    fitted.reserve(result.size());
    for (int index : result)
    {
        vertex v;
        v.position = vertices[size_t(index)].position;
        fitted.push_back(v);
    }
    vertices.swap(fitted);

    // All normals are computed before any vertex moves, because dec reads the neighbours'
    // positions.
    const int m = int(vertices.size());
    for (int k = 0; k < m; ++k)
        dec(k);
    for (vertex& v : vertices)
    {
        v.position.x += offset * v.normal.x;
        v.position.y += offset * v.normal.y;
    }
}

// ---- generator --------------------------------------------------------------------------------

void SpriteMeshGenerator::MakeShape(const ColorRGBA32* pixels, int w, int h, float hullTolerance,
                                    uint8_t alphaTolerance, bool holeDetection, unsigned extrusion, float offset,
                                    int mode)
{
    paths.clear();
    shapeMask = mask(pixels, w, h, alphaTolerance, extrusion);
    // contour uses up this copy while it traces.
    traceMask = shapeMask;

    std::vector<vertex> traced;
    int sign = '+';
    float area = 0;
    float total = 0;
    while (contour(traced, sign, area))
    {
        if (sign == '-')
        {
            // The hole is skipped only after contour has flipped it, so islands inside it are
            // still found.
            if (!holeDetection)
                continue;
            // With an automatic tolerance, holes below a quarter of the image are left filled:
            // under 1024 square pixels for a 64 x 64 image.
            if (hullTolerance < 0 && area < float(w) * float(h) * 0.25F)
                continue;
        }
        paths.push_back(path(traced, w, h, sign, area, offset));
        total += sign == '+' ? area : -area;
    }

    // The automatic tolerance depends on the net area of all kept paths and their vertex counts
    // before simplification, so it needs the finished list.
    float x = hullTolerance;
    if (x < 0)
    {
        float s = 0;
        for (const path& p : paths)
            s += p.sign == '-' ? 2.0F : float(p.vertices.size()) - 2.0F;
        // The more area there is per unit of s, the lower the tolerance and the more vertices
        // survive. An area of 1000 with one outline of six vertices (s = 4) gives 1 - 0.4069 / 4,
        // about 0.9.
        x = s != 0 ? (total * kAutoToleranceScale) / s + 1.0F : 1.0F;
        x = x < 0 ? 0 : std::min(x, 1.0F);
    }
    for (path& p : paths)
        p.simplify(x, mode);
    // Rounding can line up or merge neighbours; ProcessVertices removes those from the copies that
    // GetOptimizedPath and Decompose make.
    for (path& p : paths)
    {
        for (vertex& v : p.vertices)
        {
            v.position.x = RoundHalfUp(v.position.x);
            v.position.y = RoundHalfUp(v.position.y);
        }
    }
}

float SpriteMeshGenerator::evaluateLOD(float a, float b) const
{
    // s is the same measure as in MakeShape, taken from the current vertices. With a * b = 5 and s
    // = 20 the result is 0.75.
    float s = 0;
    for (const path& p : paths)
        s += p.sign == '-' ? 2.0F : float(p.vertices.size()) - 2.0F;
    if (s == 0)
        return 1.0F;
    const float x = 1.0F - (a * b) / s;
    return x < 0 ? 0 : std::min(x, 1.0F);
}

SpriteMeshGenerator::path SpriteMeshGenerator::GetOptimizedPath(int index) const
{
    // The index is not checked. Working on a copy leaves the stored path as MakeShape made it.
    path copy = paths[size_t(index)];
    ProcessVertices(copy.vertices);
    return copy;
}

void ProcessVertices(std::vector<SpriteMeshGenerator::vertex>& v)
{
    const float kTolerance = 1e-4F;
    for (size_t i = 0; i + 2 < v.size();)
    {
        // After a removal i stays put, so the vertex is tested again with its new neighbours. A
        // duplicate of a neighbour has distance 0 and goes as well.
        if (DistanceToSegment(v[i + 1].position, v[i].position, v[i + 2].position) <= kTolerance)
            v.erase(v.begin() + std::ptrdiff_t(i + 1));
        else
            ++i;
    }
    // The loop never tests the two end vertices as middle ones, so the closing corners are checked
    // here, each only while at least three vertices remain.
    if (v.size() >= 3 && DistanceToSegment(v[0].position, v.back().position, v[1].position) <= kTolerance)
        v.erase(v.begin());
    if (v.size() >= 3 && DistanceToSegment(v.back().position, v[v.size() - 2].position, v[0].position) <= kTolerance)
        v.pop_back();
}

namespace
{
// Finds the first output vertex within the weld tolerance of a point, as a search of every earlier
// vertex in order would; cells twice the tolerance wide keep it to the neighbouring cells.
class WeldIndex
{
public:
    int Find(const dynamic_array<Vector2f>& vertices, const Vector2f& p) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return -1; // never within the tolerance of anything
        // A cell is 4e-5 wide and the tolerance 1e-5, so a match lies in the point's own cell or
        // one next to it.
        const int64_t cx = CellOf(p.x);
        const int64_t cy = CellOf(p.y);
        int best = -1;
        for (int64_t dy = -1; dy <= 1; ++dy)
        {
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                auto it = m_Cells.find(Key(cx + dx, cy + dy));
                if (it == m_Cells.end())
                    continue;
                // Different cells may share a key; the coordinate test below rejects strangers, so
                // a collision costs only time.
                for (int index : it->second)
                {
                    const Vector2f& q = vertices[size_t(index)];
                    if (std::fabs(q.x - p.x) <= kWeld && std::fabs(q.y - p.y) <= kWeld && (best < 0 || index < best))
                        best = index;
                }
            }
        }
        return best;
    }
    void Add(const Vector2f& p, int index)
    {
        if (std::isfinite(p.x) && std::isfinite(p.y))
            m_Cells[Key(CellOf(p.x), CellOf(p.y))].push_back(index);
    }

private:
    static constexpr float kWeld = 1e-5F;
    static int64_t CellOf(float c) { return int64_t(std::floor(double(c) / 4e-5)); }
    static uint64_t Key(int64_t x, int64_t y) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y); }
    std::unordered_map<uint64_t, std::vector<int>> m_Cells;
};
} // namespace

void SpriteMeshGenerator::Decompose(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices,
                                    bool round) const
{
    if (paths.empty())
        return;
    outVertices.clear();
    outIndices.clear();

    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    for (const path& p : paths)
    {
        // ProcessVertices edits its argument, so it gets a copy and the paths stay unchanged.
        std::vector<vertex> v = p.vertices;
        ProcessVertices(v);
        if (!v.empty())
            tessAddContour(tess, 2, &v[0].position, int(sizeof(vertex)), int(v.size()));
    }
    // A failed tessellation reports no elements.
    tessTesselate(tess, kTessWindingNonzero, kTessPolygons, 3, 2, nullptr);
    const float* corners = tessGetVertices(tess);
    const int* elements = tessGetElements(tess);
    const int cornerCount = tessGetVertexCount(tess);
    const int triangles = tessGetElementCount(tess);

    WeldIndex weld;
    bool overflow = false;
    for (int t = 0; t < triangles && !overflow; ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int e = elements[t * 3 + k];
            if (e < 0 || e >= cornerCount)
                continue;
            const Vector2f corner(corners[e * 2], corners[e * 2 + 1]);
            int index = weld.Find(outVertices, corner);
            if (index < 0)
            {
                // 16-bit indices reach 65536 vertices; more would wrap into wrong triangles.
                if (outVertices.size() >= 65536)
                {
                    overflow = true;
                    break;
                }
                // The largest index handed out is 65535. Find reads positions through these
                // indices, so outVertices may only grow while welding.
                index = int(outVertices.size());
                outVertices.push_back(corner);
                weld.Add(corner, index);
            }
            outIndices.push_back(uint16_t(index));
        }
    }
    // corners and elements belong to the tessellator and are not used after this. It is freed
    // before the overflow return so that both exits release it.
    tessDeleteTess(tess);
    if (overflow)
    {
        outVertices.clear();
        outIndices.clear();
        return;
    }
    // Rounding comes after welding: vertices that land on the same pixel keep separate indices,
    // and the triangles keep their index triples.
    if (round)
    {
        for (Vector2f& v : outVertices)
        {
            v.x = RoundHalfUp(v.x);
            v.y = RoundHalfUp(v.y);
        }
    }
}

bool SpriteMeshGenerator::FindBounds(RectT<float>& outRect) const
{
    if (paths.empty())
        return false;
    // Starting from the first path rather than from zero keeps the origin out of the result. The
    // bounds date from before simplification.
    float minX = paths[0].bounds[0], minY = paths[0].bounds[1];
    float maxX = paths[0].bounds[2], maxY = paths[0].bounds[3];
    for (const path& p : paths)
    {
        minX = std::min(minX, p.bounds[0]);
        minY = std::min(minY, p.bounds[1]);
        maxX = std::max(maxX, p.bounds[2]);
        maxY = std::max(maxY, p.bounds[3]);
    }
    outRect = RectT<float>(minX, minY, maxX - minX, maxY - minY);
    return true;
}
