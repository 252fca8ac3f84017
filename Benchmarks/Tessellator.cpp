// Triangulating a polygon of 10^4 vertices with 100 holes (nonzero rule) beside GLU's tessellator
// on the same contours, and a 1024 x 1024 sprite traced and meshed. Both tessellators' triangles
// must cover the same area before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Meshes/Geometry/Tessellator.h"

namespace
{
// Coordinates are stored flat as x, y, x, y, so a contour of n vertices holds 2n floats. The
// counts, strides and index steps below all rest on that.
typedef std::vector<float> Contour;

// An outer circle of 5000 vertices and 100 clockwise holes of 50 on a 10 x 10 grid.
const std::vector<Contour>& Contours()
{
    // Built on the first call and kept, so both tessellators read identical coordinates and the
    // timed loops don't pay for the sines and cosines.
    static const std::vector<Contour> contours = []
    {
        std::vector<Contour> result;
        Contour outer;
        for (int i = 0; i < 5000; ++i)
        {
            const double a = 2 * M_PI * i / 5000;
            outer.push_back(float(1000 * std::cos(a)));
            outer.push_back(float(1000 * std::sin(a)));
        }
        result.push_back(outer);
        for (int h = 0; h < 100; ++h)
        {
            // Centres run from -540 to 540 in steps of 120. With radius 40, neighbouring holes
            // stay 40 apart, and the corner ones reach about 804 from the origin, well inside the
            // outer radius of 1000.
            const double cx = -540 + 120 * (h % 10), cy = -540 + 120 * (h / 10);
            Contour hole;
            for (int i = 0; i < 50; ++i)
            {
                // The minus sign makes the hole run against the outer circle. Under the nonzero
                // rule the winding inside it is then 1 - 1 = 0, which is empty; with the same
                // direction it would be 2, and the hole would be filled.
                const double a = -2 * M_PI * i / 50;
                hole.push_back(float(cx + 40 * std::cos(a)));
                hole.push_back(float(cy + 40 * std::sin(a)));
            }
            result.push_back(hole);
        }
        return result;
    }();
    return contours;
}

// Creates and destroys a tessellator on every call, so setup and release are part of the measured
// time. Returns the summed triangle area, or 0 when measureArea is false.
double Tessellate(bool measureArea)
{
    TESStesselator* tess = tessNewTess(nullptr);
    // The stride of 8 bytes is one vertex of two floats, and size() / 2 turns the number of floats
    // into a number of vertices.
    for (const Contour& c : Contours())
        tessAddContour(tess, 2, c.data(), 8, int(c.size() / 2));
    tessTesselate(tess, kTessWindingNonzero, kTessPolygons, 3, 2, nullptr);
    double area = 0;
    if (measureArea)
    {
        // Both arrays belong to the tessellator, so they have to be read before tessDeleteTess.
        const float* v = tessGetVertices(tess);
        const int* e = tessGetElements(tess);
        for (int t = 0; t < tessGetElementCount(tess); ++t)
        {
            const float* a = v + e[t * 3] * 2;
            const float* b = v + e[t * 3 + 1] * 2;
            const float* c = v + e[t * 3 + 2] * 2;
            // Half the absolute cross product of two edges, so the orientation of a triangle
            // doesn't matter. (0,0), (4,0), (0,3) gives |4 * 3 - 0 * 0| / 2 = 6.
            area += std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                              (double(c[0]) - a[0]) * (double(b[1]) - a[1])) /
                    2;
        }
    }
    benchmark::DoNotOptimize(tessGetElements(tess));
    tessDeleteTess(tess);
    return area;
}

// What the callbacks gather during one GLU run. points takes two doubles per emitted vertex, so
// six make a triangle; combined owns the vertices allocated in GluCombine until GluTessellate
// deletes them.
struct GluState
{
    std::vector<double> points;
    std::vector<double*> combined;
};
void GLAPIENTRY GluBegin(GLenum, void*)
{
}
// Does nothing, but has to be registered: with an edge flag callback GLU emits separate triangles
// only, no fans or strips. That is why GluBegin can ignore the primitive type and the area loop
// can step by whole triangles.
void GLAPIENTRY GluEdgeFlag(GLboolean, void*)
{
}
void GLAPIENTRY GluVertex(void* vertex, void* data)
{
    const double* v = static_cast<const double*>(vertex);
    static_cast<GluState*>(data)->points.push_back(v[0]);
    static_cast<GluState*>(data)->points.push_back(v[1]);
}
// GLU calls this when it needs a vertex that isn't in the input, such as at a crossing of edges.
// The vertex must stay alive until the polygon ends, so it is recorded in the state and not freed
// here.
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    double* v = new double[3]{coords[0], coords[1], coords[2]};
    static_cast<GluState*>(data)->combined.push_back(v);
    *out = v;
}

double GluTessellate(std::vector<std::vector<double>>& storage, bool measureArea)
{
    GluState state;
    // Triangulating n vertices with h holes gives n + 2h - 2 triangles: 10000 + 200 - 2 = 10198,
    // or 61188 doubles. The reserve covers that, so points doesn't reallocate during the run.
    state.points.reserve(70000);
    GLUtesselator* glu = gluNewTess();
    // The _DATA variants hand the pointer given to gluTessBeginPolygon to each callback as its
    // last argument, which is how they reach state without a global.
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(GluBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(GluEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(GluVertex));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(GluCombine));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessBeginPolygon(glu, &state);
    for (std::vector<double>& c : storage)
    {
        gluTessBeginContour(glu);
        // The first pointer gives the position, the second is what GluVertex gets back. GLU keeps
        // the latter until the polygon ends, so storage must not be resized in between.
        for (size_t i = 0; i < c.size(); i += 3)
            gluTessVertex(glu, &c[i], &c[i]);
        gluTessEndContour(glu);
    }
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    double area = 0;
    if (measureArea)
    {
        // Writing the test as t + 6 <= size avoids the unsigned wrap that size - 6 would have on
        // an empty result.
        for (size_t t = 0; t + 6 <= state.points.size(); t += 6)
        {
            const double* p = &state.points[t];
            area += std::fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2;
        }
    }
    for (double* v : state.combined)
        delete[] v;
    return area;
}

// GLU takes three double coordinates per vertex, so the float pairs are widened and given z = 0.
std::vector<std::vector<double>> GluStorage()
{
    std::vector<std::vector<double>> storage;
    for (const Contour& c : Contours())
    {
        storage.emplace_back();
        for (size_t i = 0; i < c.size(); i += 2)
        {
            storage.back().push_back(c[i]);
            storage.back().push_back(c[i + 1]);
            storage.back().push_back(0);
        }
    }
    return storage;
}

void CheckSameArea(benchmark::State& state)
{
    std::vector<std::vector<double>> storage = GluStorage();
    const double ours = Tessellate(true);
    const double theirs = GluTessellate(storage, true);
    // The area is about 2.64 million, so the tolerance is about 2640, while a single hole covers
    // about 5013: one wrongly filled hole is enough to fail. The test for ours <= 0 catches the
    // case where both produce nothing and would agree on 0.
    if (std::fabs(ours - theirs) > 1e-3 * theirs || ours <= 0)
        state.SkipWithError("the two tessellators disagree on the filled area");
}

void BM_Tessellate(benchmark::State& state)
{
    CheckSameArea(state);
    for (auto _ : state)
        Tessellate(false);
    // Items are input vertices: 5000 on the circle plus 100 * 50 on the holes.
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_Tessellate)->Unit(benchmark::kMillisecond);

void BM_GluTessellate(benchmark::State& state)
{
    CheckSameArea(state);
    // Converted outside the loop, so that only GLU's own work is timed.
    std::vector<std::vector<double>> storage = GluStorage();
    for (auto _ : state)
        GluTessellate(storage, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_GluTessellate)->Unit(benchmark::kMillisecond);

// A 1024 x 1024 sprite: a disc with a ring of round holes and a few islands.
std::vector<ColorRGBA32> Sprite()
{
    const int side = 1024;
    std::vector<ColorRGBA32> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const double dx = x - 512.0, dy = y - 512.0;
            bool opaque = dx * dx + dy * dy < 480.0 * 480.0;
            for (int h = 0; h < 12 && opaque; ++h)
            {
                const double a = h * M_PI / 6;
                // The hole centres lie 30 degrees apart at radius 300, about 155 from each other.
                // With radius 60 the holes neither touch each other nor reach the rim at 480,
                // which gives the 13 separate paths checked below.
                const double hx = 512 + 300 * std::cos(a) - x, hy = 512 + 300 * std::sin(a) - y;
                opaque = hx * hx + hy * hy > 60.0 * 60.0;
            }
            pixels[size_t(x) + size_t(y) * side] = ColorRGBA32(255, 255, 255, opaque ? 255 : 0);
        }
    return pixels;
}

void BM_SpriteMakeShapeAndDecompose(benchmark::State& state)
{
    const std::vector<ColorRGBA32> pixels = Sprite();
    size_t triangles = 0;
    for (auto _ : state)
    {
        // A new generator for each iteration, so no paths carry over from the one before.
        SpriteMeshGenerator generator;
        generator.MakeShape(pixels.data(), 1024, 1024, 0.25F, 0, true, 1, 1, 0);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        generator.Decompose(vertices, indices, true);
        triangles = indices.size() / 3;
        if (generator.paths.size() != 13 || triangles == 0)
        {
            state.SkipWithError("the sprite did not trace into one outline and 12 holes");
            break;
        }
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_SpriteMakeShapeAndDecompose)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Tessellate", "BM_GluTessellate", "<=1.0");
