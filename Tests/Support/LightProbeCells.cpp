/*
 * Triangulates probe positions with CGAL and converts the result into the engine's light probe
 * cells. Every CGAL vertex carries the index of its probe, which is the link back from a cell's
 * corners to the input. Cells are numbered before any is built, because neighbours are stored as
 * numbers; the hull rays must likewise be complete before the outer cells' coefficients are
 * derived from them. The reference locator builds its own triangulation from the same helper and
 * queries CGAL directly, without the converted cells.
 */
#include "Tests/Support/LightProbeCells.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <cmath>
#include <map>

#include "Tests/Support/LightProbesWriter.h"

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<int, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_3<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, DataStructure>;
using CgalPoint = Kernel::Point_3;

// Each point is paired with its input index, as CGAL inserts points in an order of its own.
// Coincident points end up as one vertex with one index, so the other probe is a corner of no
// cell.
Delaunay Triangulate(const std::vector<Vector3f>& positions)
{
    std::vector<std::pair<CgalPoint, int>> points;
    points.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        points.emplace_back(CgalPoint(positions[i].x, positions[i].y, positions[i].z), int(i));
    return Delaunay(points.begin(), points.end());
}

// The coordinates began as floats, so narrowing them from double loses nothing.
Vector3f PositionOf(const Delaunay::Vertex_handle& vertex)
{
    const CgalPoint& p = vertex->point();
    return Vector3f(float(p.x()), float(p.y()), float(p.z()));
}

// Row r of an outer cell's matrix: coefficient = dot(linear, point) + constant.
void SetOuterRow(LightProbeTetrahedron& cell, int row, const Vector3f& linear, float constant)
{
    // The matrix is stored by columns, three entries each: x, y and z factors, then the constants
    // from index 9.
    cell.matrix[row] = linear.x;
    cell.matrix[3 + row] = linear.y;
    cell.matrix[6 + row] = linear.z;
    cell.matrix[9 + row] = constant;
}

// The point lies in the plane of the swept corners Q_k = P_k + t R_k where
// (p - Q0) . ((Q1 - Q0) x (Q2 - Q0)) = 0, a cubic in t; its rows are that cubic made monic.
void SetOuterCoefficients(LightProbeTetrahedron& cell, const Vector3f corners[3], const Vector3f rays[3])
{
    const Vector3f p10 = corners[1] - corners[0], p20 = corners[2] - corners[0];
    const Vector3f r10 = rays[1] - rays[0], r20 = rays[2] - rays[0];
    // The swept normal (P1 - P0 + t r10) x (P2 - P0 + t r20) multiplied out: c0 + c1 t + c2 t^2.
    const Vector3f c0 = Cross(p10, p20);
    const Vector3f c1 = Cross(p10, r20) + Cross(r10, p20);
    const Vector3f c2 = Cross(r10, r20);
    const Vector3f& p0 = corners[0];
    const Vector3f& r0 = rays[0];
    // The factor of t^3 once (p - P0 - t R0) is dotted with that normal. Rows 0, 1 and 2 hold the
    // factors of t^2, t and 1, and dividing them by this one makes the t^3 factor 1.
    const float cubic = -Dot(r0, c2);
    if (std::fabs(cubic) > 1e-6F)
    {
        const float f = 1.0F / cubic;
        SetOuterRow(cell, 0, c2 * f, -(Dot(c2, p0) + Dot(r0, c1)) * f);
        SetOuterRow(cell, 1, c1 * f, -(Dot(c1, p0) + Dot(r0, c0)) * f);
        SetOuterRow(cell, 2, c0 * f, -Dot(c0, p0) * f);
        // An outer cell has no fourth probe, so this slot tells the form of its equation: -1 for
        // the monic cubic, -2 for the undivided rows below.
        cell.indices[3] = -1;
        return;
    }
    // Rays that keep the sweep's normal in one direction: a quadratic (or linear) equation.
    SetOuterRow(cell, 0, c2, -(Dot(c2, p0) + Dot(r0, c1)));
    // With corners (0,0,0), (1,0,0), (0,1,0) and all rays (0,0,-1), c1 and c2 vanish and c0 is
    // (0,0,1). Row 1 gives 1 and row 2 gives z, so t + z = 0 and a point at z = -2 has t = 2.
    SetOuterRow(cell, 1, c1, -(Dot(c1, p0) + Dot(r0, c0)));
    SetOuterRow(cell, 2, c0, -Dot(c0, p0));
    cell.indices[3] = -2;
}
} // namespace

LightProbes::LightProbeData MakeLightProbeCells(const std::vector<Vector3f>& positions)
{
    LightProbes::LightProbeData data;
    data.positions = positions;
    const Delaunay triangulation = Triangulate(positions);

    // Inner cells first, then one outer cell per hull triangle.
    std::map<Delaunay::Cell_handle, int> numbers;
    std::vector<Delaunay::Cell_handle> inner, outer;
    for (auto cell = triangulation.all_cells_begin(); cell != triangulation.all_cells_end(); ++cell)
        (triangulation.is_infinite(cell) ? outer : inner).push_back(cell);
    // These numbers become indices into data.tetrahedra, so the loops that push cells below must
    // keep this order. A lone tetrahedron gets 0 and its four outer cells 1 to 4.
    for (const Delaunay::Cell_handle& cell : inner)
        numbers.emplace(cell, int(numbers.size()));
    for (const Delaunay::Cell_handle& cell : outer)
        numbers.emplace(cell, int(numbers.size()));

    // Hull rays: the outward normals of the hull triangles around each hull probe, summed.
    struct OuterCorners
    {
        int vertex[3]; // CGAL's index of each corner in the cell
        Vector3f normal;
    };
    std::vector<OuterCorners> outerCorners;
    data.hullRays.assign(positions.size(), Vector3f(0, 0, 0));
    for (const Delaunay::Cell_handle& cell : outer)
    {
        // The three corners other than the infinite one are the hull triangle: with the infinite
        // vertex at 2 they are 3, 0 and 1.
        const int infinite = cell->index(triangulation.infinite_vertex());
        OuterCorners corners{{(infinite + 1) % 4, (infinite + 2) % 4, (infinite + 3) % 4}, {}};
        Vector3f p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = PositionOf(cell->vertex(corners.vertex[k]));
        corners.normal = Cross(p[2] - p[0], p[1] - p[0]);
        // The probe of the inner cell across the face lies on the inner side.
        const Delaunay::Cell_handle across = cell->neighbor(infinite);
        const Vector3f inside = PositionOf(across->vertex(across->index(cell)));
        if (Dot(inside - p[0], corners.normal) > 0.0F)
        {
            // Swapping two corners reverses the cross product, so the normal is negated along with
            // them to stay in step with the corner order.
            std::swap(corners.vertex[1], corners.vertex[2]);
            corners.normal = -corners.normal;
        }
        // Normalised before it is summed, so a large triangle weighs no more in a probe's ray than
        // a small one.
        corners.normal = Normalize(corners.normal);
        for (int k = 0; k < 3; ++k)
            data.hullRays[size_t(cell->vertex(corners.vertex[k])->info())] += corners.normal;
        outerCorners.push_back(corners);
    }
    // Probes inside the hull were never added to; their zero rays are left alone, as they have no
    // direction to normalise.
    for (Vector3f& ray : data.hullRays)
        if (SqrMagnitude(ray) > 0.0F)
            ray = Normalize(ray);

    for (const Delaunay::Cell_handle& cell : inner)
    {
        // CGAL's neighbour k is the cell opposite vertex k, so vertices and neighbours can be
        // passed on in the same order.
        data.tetrahedra.push_back(MakeInnerLightProbeCell(
            positions.data(), cell->vertex(0)->info(), cell->vertex(1)->info(), cell->vertex(2)->info(),
            cell->vertex(3)->info(),
            {numbers[cell->neighbor(0)], numbers[cell->neighbor(1)], numbers[cell->neighbor(2)],
             numbers[cell->neighbor(3)]}));
    }
    for (size_t o = 0; o < outer.size(); ++o)
    {
        const Delaunay::Cell_handle& cell = outer[o];
        const OuterCorners& corners = outerCorners[o];
        LightProbeTetrahedron out = {};
        Vector3f p[3], rays[3];
        for (int k = 0; k < 3; ++k)
        {
            const int probe = cell->vertex(corners.vertex[k])->info();
            out.indices[k] = probe;
            // Looked up through the stored corner index, not k, because the corners may have been
            // swapped.
            out.neighbors[k] = numbers[cell->neighbor(corners.vertex[k])];
            p[k] = positions[size_t(probe)];
            rays[k] = data.hullRays[size_t(probe)];
        }
        // Across the hull triangle itself, opposite the infinite vertex, lies the inner cell.
        out.neighbors[3] = numbers[cell->neighbor(cell->index(triangulation.infinite_vertex()))];
        SetOuterCoefficients(out, p, rays);
        data.tetrahedra.push_back(out);
    }
    return data;
}

LightProbeContext MakeLightProbeCellsContext(const LightProbes::LightProbeData& data)
{
    LightProbeContext context;
    // The context borrows the vectors' storage: data must outlive it and its vectors must not be
    // resized meanwhile.
    context.positions = data.positions.data();
    context.positionCount = uint32_t(data.positions.size());
    context.tetrahedra = data.tetrahedra.data();
    context.tetrahedronCount = uint32_t(data.tetrahedra.size());
    context.hullRays = data.hullRays.data();
    context.hullRayCount = uint32_t(data.hullRays.size());
    return context;
}

struct ReferenceProbeLocator::State
{
    Delaunay triangulation;
    Delaunay::Cell_handle hint;
};

ReferenceProbeLocator::ReferenceProbeLocator(const std::vector<Vector3f>& positions)
    : m_State(new State{Triangulate(positions), {}})
{
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
ReferenceProbeLocator::~ReferenceProbeLocator() = default;

bool ReferenceProbeLocator::Locate(const Vector3f& point, std::array<int, 4>& probes, std::array<double, 4>& weights)
{
    Delaunay& triangulation = m_State->triangulation;
    const CgalPoint p(point.x, point.y, point.z);
    Delaunay::Locate_type type;
    int li = 0, lj = 0;
    // A default handle means no earlier answer. Later searches start from the last cell, which
    // shortens the walk when successive points are close together.
    const Delaunay::Cell_handle cell = m_State->hint == Delaunay::Cell_handle()
                                           ? triangulation.locate(p, type, li, lj)
                                           : triangulation.locate(p, type, li, lj, m_State->hint);
    // Kept even when the cell is an infinite one, so the next search starts there. In that case
    // probes and weights are left untouched.
    m_State->hint = cell;
    if (triangulation.is_infinite(cell))
        return false;
    // Barycentric weights as ratios of signed volumes.
    CgalPoint corners[4];
    for (int k = 0; k < 4; ++k)
    {
        corners[k] = cell->vertex(k)->point();
        probes[size_t(k)] = cell->vertex(k)->info();
    }
    // Weight k is the volume with corner k replaced by the point, over the whole. For the corners
    // (0,0,0), (1,0,0), (0,1,0), (0,0,1) and the point (0.5, 0.25, 0) the weights are 0.25, 0.5,
    // 0.25 and 0. Both volumes are signed, so the cell's orientation cancels out.
    const double whole = CGAL::volume(corners[0], corners[1], corners[2], corners[3]);
    for (int k = 0; k < 4; ++k)
    {
        CgalPoint replaced[4] = {corners[0], corners[1], corners[2], corners[3]};
        replaced[k] = p;
        weights[size_t(k)] = CGAL::volume(replaced[0], replaced[1], replaced[2], replaced[3]) / whole;
    }
    return true;
}
