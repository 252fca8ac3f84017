#pragma once
// Light probe cells of a point cloud for tests and benchmarks, as a bake makes them: the Delaunay
// tetrahedra inside the hull (with each cell's inverse matrix), one outer cell beyond each hull
// triangle (its corners ordered so that the face normal (P2 - P0) x (P1 - P0) points outwards, its
// rows the coefficients of the cubic whose root sweeps the triangle through a point), and one hull
// ray per probe (the normalised sum of the outward normals of the hull triangles around a hull
// probe; zero inside). Neighbour k lies across the face opposite corner k.
//
// A second entry point locates a point with the tetrahedralizer itself, for comparisons: the
// containing tetrahedron's probes and their barycentric weights, false outside the hull.
#include <array>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LightProbes.h"

// Four or more positions not all in one plane.
LightProbes::LightProbeData MakeLightProbeCells(const std::vector<Vector3f>& positions);
// A probe context over the cells alone (no lighting), for walks; it points into data.
LightProbeContext MakeLightProbeCellsContext(const LightProbes::LightProbeData& data);

// The tetrahedralizer's own point location over the same positions.
class ReferenceProbeLocator
{
public:
    explicit ReferenceProbeLocator(const std::vector<Vector3f>& positions);
    ~ReferenceProbeLocator();
    // The probes of the tetrahedron holding the point and their weights (summing to 1); the hint
    // is the last answer's cell, kept by the caller. False for a point outside the hull.
    bool Locate(const Vector3f& point, std::array<int, 4>& probes, std::array<double, 4>& weights);

private:
    struct State;
    std::unique_ptr<State> m_State;
};
