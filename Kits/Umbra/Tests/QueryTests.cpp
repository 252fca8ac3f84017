#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kits/Umbra/Query.h"
#include "Tests/Support/OcclusionBakeWriter.h"

namespace
{
using Umbra::Plane;
using Umbra::Vector3;

// A 90-degree square frustum from eye along +x (dir 1) or -x (dir -1), near plane 0.1 away.
Umbra::Camera CameraAlongX(Vector3 eye, float dir)
{
    const float s = std::sqrt(0.5f);
    auto through = [&](Vector3 n) { return Plane{n, -(n.x * eye.x + n.y * eye.y + n.z * eye.z)}; };
    Umbra::Camera camera;
    camera.position = eye;
    camera.planes = {through({dir, 0, 0}), through({dir * s, -s, 0}), through({dir * s, s, 0}),
                     through({dir * s, 0, -s}), through({dir * s, 0, s})};
    camera.planes[0].distance -= 0.1f;
    return camera;
}

struct Corridor
{
    static constexpr int kCells = 5;
    OcclusionBake bake = MakeOcclusionCorridor(kCells);
    Umbra::Tome* tome = nullptr;

    Corridor()
    {
        // A grid of small boxes filling every cell, each in the cell that holds its centre.
        for (int c = 0; c < kCells; ++c)
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 4; ++j)
                    for (int k = 0; k < 4; ++k)
                    {
                        const Vector3 centre = {10.0f * c + 1 + 2.0f * i, -1.5f + j, -1.5f + k};
                        bake.objects.push_back({{centre.x - 0.2f, centre.y - 0.2f, centre.z - 0.2f},
                                                {centre.x + 0.2f, centre.y + 0.2f, centre.z + 0.2f},
                                                int32_t(bake.objects.size()),
                                                {uint32_t(c)}});
                    }
        const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
        int status;
        tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
    }
    ~Corridor() { Umbra::FreeTome(tome); }

    struct Result
    {
        int code;
        std::vector<int32_t> objects, clusters;
        Umbra::OcclusionBuffer buffer;
    };
    Result Query(const Umbra::Camera& camera, const std::vector<uint8_t>& gates, int jobs = 1) const
    {
        Result result;
        std::vector<int32_t> objects(bake.objects.size()), clusters(kCells);
        result.code = Umbra::kQueryOK;
        for (int job = 0; job < jobs; ++job)
        {
            Umbra::OcclusionBuffer buffer;
            Umbra::Visibility out;
            out.objects = objects.data();
            out.clusters = clusters.data();
            out.buffer = &buffer;
            std::vector<uint8_t> closed;
            for (uint8_t open : gates)
                closed.push_back(open ? 0 : 1);
            const int code = Umbra::QueryPortalVisibility(tome, closed.data(), camera, out, job, jobs);
            if (code != Umbra::kQueryOK)
                result.code = code;
            result.objects.insert(result.objects.end(), objects.begin(), objects.begin() + out.objectCount);
            if (job == 0)
                result.clusters.assign(clusters.begin(), clusters.begin() + out.clusterCount);
            result.buffer.Combine(buffer);
        }
        return result;
    }
};

// The reference: a point is seen when it is in the camera's frustum and the straight line to it
// crosses every wall between the eye's cell and its own through an open doorway.
bool PointSeen(const Umbra::Camera& camera, const std::vector<uint8_t>& gates, const Vector3& p)
{
    for (const Plane& plane : camera.planes)
        if (plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.distance < 0)
            return false;
    const Vector3& e = camera.position;
    const int from = int(std::floor(e.x / 10)), to = int(std::floor(p.x / 10));
    for (int wall = std::min(from, to) + 1; wall <= std::max(from, to); ++wall)
    {
        const float t = (10.0f * wall - e.x) / (p.x - e.x);
        const float y = e.y + (p.y - e.y) * t, z = e.z + (p.z - e.z) * t;
        if (!gates[wall - 1] || std::fabs(y) > 1 || std::fabs(z) > 1)
            return false;
    }
    return true;
}

bool BoxSeen(const Umbra::Camera& camera, const std::vector<uint8_t>& gates, const OcclusionBake::Object& o)
{
    const int n = 6;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k)
            {
                const Vector3 p = {o.min.x + (o.max.x - o.min.x) * i / n, o.min.y + (o.max.y - o.min.y) * j / n,
                                   o.min.z + (o.max.z - o.min.z) * k / n};
                if (PointSeen(camera, gates, p))
                    return true;
            }
    return false;
}

struct Case
{
    const char* what;
    Vector3 eye;
    float dir;
    std::vector<uint8_t> gates; // doors 1-4, 1 for open
    std::vector<int32_t> clusters;
};

TEST(OcclusionQuery, TheCorridorShowsWhatOpenDoorsLetThroughAndNoObjectTheReferenceSees)
{
    const Corridor corridor;
    ASSERT_NE(corridor.tome, nullptr);
    const Case cases[] = {
        {"all doors open, looking down the corridor", {1, 0, 0}, 1, {1, 1, 1, 1}, {0, 1, 2, 3, 4}},
        {"door 2 closed", {1, 0, 0}, 1, {1, 0, 1, 1}, {0, 1}},
        {"door 1 closed", {1, 0, 0}, 1, {0, 1, 1, 1}, {0}},
        {"looking back from the far end", {49, 0, 0}, -1, {1, 1, 1, 1}, {4, 3, 2, 1, 0}},
        {"looking back, door 3 closed", {49, 0, 0}, -1, {1, 1, 0, 1}, {4, 3}},
        {"looking away from every door", {45, 0, 0}, 1, {1, 1, 1, 1}, {4}},
        {"off the axis, the far doors leave the narrowed view", {9, 1.9f, 1.9f}, 1, {1, 1, 1, 1}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        const Umbra::Camera camera = CameraAlongX(c.eye, c.dir);
        const Corridor::Result result = corridor.Query(camera, c.gates);
        EXPECT_EQ(result.code, Umbra::kQueryOK) << c.what;
        EXPECT_EQ(result.clusters, c.clusters) << c.what;
        std::vector<bool> visible(corridor.bake.objects.size(), false);
        for (int32_t o : result.objects)
            visible[o] = true;
        int seen = 0, culledBeyondTheFirstCell = 0;
        for (size_t o = 0; o < visible.size(); ++o)
        {
            const bool reference = BoxSeen(camera, c.gates, corridor.bake.objects[o]);
            seen += reference;
            // Never hidden when a ray reaches it; a visible cell's object off the narrowed view is
            // left out.
            EXPECT_TRUE(!reference || visible[o]) << c.what << ": object " << o;
            const uint32_t cell = corridor.bake.objects[o].cells[0];
            const bool cellVisible = std::find(c.clusters.begin(), c.clusters.end(), int32_t(cell)) != c.clusters.end();
            if (!cellVisible)
                EXPECT_FALSE(visible[o]) << c.what << ": object " << o;
            else if (cell != uint32_t(c.clusters[0]) && !visible[o])
                ++culledBeyondTheFirstCell;
        }
        EXPECT_GT(seen, 0) << c.what;
        if (c.clusters.size() > 1)
        {
            EXPECT_GT(culledBeyondTheFirstCell, 0) << c.what << ": the portals narrow nothing";
        }
    }
}

TEST(OcclusionQuery, AnObjectBesideADoorwayOutsideTheViewThroughItIsHidden)
{
    Corridor corridor;
    // In cell 2, just past door 2 and above it: the eye at x = 1 sees through door 2 only up to
    // y = 1.08 there, while the camera's own frustum holds the box.
    corridor.bake.objects = {{{20.5f, 1.5f, -0.2f}, {21.5f, 1.9f, 0.2f}, 0, {2}},
                             {{20.5f, 0.0f, -0.2f}, {21.5f, 0.4f, 0.2f}, 1, {2}}};
    const std::vector<uint8_t> bytes = WriteOcclusionTome(corridor.bake);
    int status;
    Umbra::FreeTome(corridor.tome);
    corridor.tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
    ASSERT_NE(corridor.tome, nullptr);
    const Umbra::Camera camera = CameraAlongX({1, 0, 0}, 1);
    const Corridor::Result result = corridor.Query(camera, {1, 1, 1, 1});
    EXPECT_EQ(result.objects, std::vector<int32_t>{1});
    // The occlusion buffer answers the same for the same boxes, and nothing in a hidden cell.
    EXPECT_FALSE(result.buffer.TestAABBVisibility({20.5f, 1.5f, -0.2f}, {21.5f, 1.9f, 0.2f}));
    EXPECT_TRUE(result.buffer.TestAABBVisibility({20.5f, 0.0f, -0.2f}, {21.5f, 0.4f, 0.2f}));
    const Corridor::Result closed = corridor.Query(camera, {1, 0, 1, 1});
    EXPECT_TRUE(closed.objects.empty());
    EXPECT_FALSE(closed.buffer.TestAABBVisibility({20.5f, 0.0f, -0.2f}, {21.5f, 0.4f, 0.2f}));
    EXPECT_TRUE(closed.buffer.TestAABBVisibility({12, 0, 0}, {13, 0.5f, 0.5f}));
    EXPECT_TRUE(closed.buffer.TestAABBMeetsVisibleCell({19, 1.5f, 1.5f}, {19.5f, 1.9f, 1.9f}));
    EXPECT_FALSE(closed.buffer.TestAABBMeetsVisibleCell({21, 0, 0}, {22, 1, 1}));
}

TEST(OcclusionQuery, SplitJobsTogetherFindWhatOneFinds)
{
    const Corridor corridor;
    const Umbra::Camera camera = CameraAlongX({1, 0.3f, -0.2f}, 1);
    const std::vector<uint8_t> gates = {1, 1, 0, 1};
    const Corridor::Result one = corridor.Query(camera, gates, 1);
    for (int jobs : {2, 3, 6, 500})
    {
        const Corridor::Result split = corridor.Query(camera, gates, jobs);
        EXPECT_EQ(split.objects, one.objects) << jobs;
        EXPECT_EQ(split.clusters, one.clusters) << jobs;
    }
    EXPECT_FALSE(one.objects.empty());
}

// An object that lies in several cells, or names one cell twice, is listed once: under the first
// reached cell that shows it, the cells in the order reached and each cell's objects ascending, in
// one job and in the shares of a split query alike.
TEST(OcclusionQuery, AnObjectOfSeveralCellsIsListedOnceUnderTheFirstCellThatShowsIt)
{
    OcclusionBake bake = MakeOcclusionCorridor(3);
    bake.objects.push_back({{14, -0.5f, -0.5f}, {15, 0.5f, 0.5f}, 0, {1u, 1u}});      // cell 1, named twice
    bake.objects.push_back({{9, -0.5f, -0.5f}, {11, 0.5f, 0.5f}, 1, {1u, 0u}});       // across door 1
    bake.objects.push_back({{24, -0.5f, -0.5f}, {25, 0.5f, 0.5f}, 2, {2u, 0u}});      // cell 2, baked into 0 too
    bake.objects.push_back({{24, 1.6f, 1.6f}, {24.2f, 1.8f, 1.8f}, 3, {2u}});          // out of the view
    const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
    int status = 0;
    Umbra::Tome* tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
    ASSERT_NE(nullptr, tome);
    const Umbra::Camera camera = CameraAlongX({1, 0, 0}, 1);
    for (int jobs : {1, 2, 3, 5})
    {
        std::vector<int32_t> listed;
        for (int job = 0; job < jobs; ++job)
        {
            std::vector<int32_t> objects(bake.objects.size()), clusters(3);
            Umbra::Visibility out;
            out.objects = objects.data();
            out.clusters = clusters.data();
            ASSERT_EQ(Umbra::kQueryOK, Umbra::QueryPortalVisibility(tome, nullptr, camera, out, job, jobs));
            ASSERT_LE(out.objectCount, objects.size());
            listed.insert(listed.end(), objects.begin(), objects.begin() + out.objectCount);
        }
        EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), listed) << jobs << " jobs";
    }
    Umbra::FreeTome(tome);
}

TEST(OcclusionQuery, ACameraOutsideEveryCellAsksForThePlaneCull)
{
    const Corridor corridor;
    const Corridor::Result result = corridor.Query(CameraAlongX({-5, 0, 0}, 1), {1, 1, 1, 1});
    EXPECT_EQ(result.code, Umbra::kQueryOutsideCells);
    EXPECT_TRUE(result.objects.empty());
    EXPECT_TRUE(result.buffer.Empty());
}

// Portals that lead round in every way between many cells would make the walk follow more paths
// than there are atoms: the query gives up and asks for the plane cull.
TEST(OcclusionQuery, PortalsLeadingRoundInEveryWayEndTheWalk)
{
    OcclusionBake bake;
    const int cells = 12;
    for (int i = 0; i < cells; ++i)
        bake.cells.push_back({{-50, -50, -50}, {50, 50, 50}});
    for (int a = 0; a < cells; ++a)
        for (int b = a + 1; b < cells; ++b)
            bake.portals.push_back(
                {uint32_t(a), uint32_t(b), {{5, -10, -10}, {5, 10, -10}, {5, 10, 10}, {5, -10, 10}}, 1});
    const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
    int status;
    Umbra::Tome* tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
    ASSERT_NE(tome, nullptr);
    std::vector<int32_t> clusters(cells);
    Umbra::OcclusionBuffer buffer;
    Umbra::Visibility out;
    out.clusters = clusters.data();
    out.buffer = &buffer;
    EXPECT_EQ(Umbra::QueryPortalVisibility(tome, nullptr, CameraAlongX({0, 0, 0}, 1), out), Umbra::kQueryOutsideCells);
    Umbra::FreeTome(tome);
}
} // namespace

namespace
{
// A chain of cells longer than one walk follows gives up the same way.
TEST(OcclusionQuery, AChainOfPortalsLongerThanAWalkFollowsAsksForThePlaneCull)
{
    for (const int cells : {200, 300})
    {
        const OcclusionBake bake = MakeOcclusionCorridor(cells, 1.0f);
        const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
        int status;
        Umbra::Tome* tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
        ASSERT_NE(tome, nullptr);
        std::vector<int32_t> clusters(size_t(cells), -1);
        Umbra::OcclusionBuffer buffer;
        Umbra::Visibility out;
        out.clusters = clusters.data();
        out.buffer = &buffer;
        // Looking down the corridor's axis through every doorway (a wide near plane only).
        Umbra::Camera camera;
        camera.position = {0.5f, 0, 0};
        camera.planes = {{{1, 0, 0}, -0.5f}};
        const int code = Umbra::QueryPortalVisibility(tome, nullptr, camera, out);
        if (cells == 200)
        {
            EXPECT_EQ(code, Umbra::kQueryOK);
            EXPECT_EQ(out.clusterCount, 200u);
        }
        else
        {
            EXPECT_EQ(code, Umbra::kQueryOutsideCells);
        }
        Umbra::FreeTome(tome);
    }
}
} // namespace
