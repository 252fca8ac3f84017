// Culling groups driven by a scripted cull: the two event lists after each cull of the target
// camera, queries over the last cull, sphere counts and distances refused when they do not fit,
// and releases queued from another thread that wait for the main thread.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct CullingGroupSentList
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
std::vector<CullingGroupSentList> s_CullingGroupSent;

void RecordCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    s_CullingGroupSent.push_back({&group, std::vector<CullingGroupEvent>(events, events + count)});
}

class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_CullingGroupSent.clear();
        CullingGroupManager::SetEventSink(&RecordCullingGroupEvents);
    }
    void TearDown() override
    {
        CullingGroupManager::ReleaseQueued();
        CullingGroupManager::SetEventSink(nullptr);
    }
    // Only x > 0 is inside.
    void CullRightHalf(int32_t camera = kCamera)
    {
        const Plane plane(1, 0, 0, 0);
        CullingGroupManager::CullAndSendEvents(camera, &plane, 1);
    }
    static std::string Describe(const std::vector<CullingGroupEvent>& events)
    {
        std::string text;
        for (const CullingGroupEvent& e : events)
            text +=
                std::to_string(e.index) + ":" + std::to_string(e.prevState) + ">" + std::to_string(e.thisState) + " ";
        return text;
    }

    static constexpr int32_t kCamera = 42;
};

TEST_F(CullingGroupTest, EachCullOfTheTargetSendsTwoListsVisibleFirstEmptyOnesToo)
{
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    Vector4f spheres[3] = {Vector4f(5, 0, 0, 1), Vector4f(-5, 0, 0, 1), Vector4f(-0.5F, 0, 0, 1)};
    group.SetBoundingSpheres(spheres, 3, CullingGroup::kNoHandle);
    const float distances[] = {3.0F, 10.0F};
    group.SetBoundingDistances(distances, 2);

    CullRightHalf();
    ASSERT_EQ(2u, s_CullingGroupSent.size());
    // Sphere 1 (outside, distance 4 from the origin: band 1) changed but is not visible.
    EXPECT_EQ("0:0>129 2:0>128 ", Describe(s_CullingGroupSent[0].events));
    EXPECT_EQ("1:0>1 ", Describe(s_CullingGroupSent[1].events));

    s_CullingGroupSent.clear();
    CullRightHalf();
    ASSERT_EQ(2u, s_CullingGroupSent.size());
    EXPECT_TRUE(s_CullingGroupSent[0].events.empty());
    EXPECT_TRUE(s_CullingGroupSent[1].events.empty());

    s_CullingGroupSent.clear();
    spheres[0] = Vector4f(-20, 0, 0, 1);
    CullRightHalf();
    ASSERT_EQ(2u, s_CullingGroupSent.size());
    EXPECT_EQ("", Describe(s_CullingGroupSent[0].events));
    EXPECT_EQ("0:129>2 ", Describe(s_CullingGroupSent[1].events));

    // Another camera's cull, a disabled group and a group without target report nothing.
    s_CullingGroupSent.clear();
    CullRightHalf(7);
    group.SetEnabled(false);
    CullRightHalf();
    group.SetEnabled(true);
    group.SetTargetCamera(0);
    CullRightHalf(0);
    EXPECT_TRUE(s_CullingGroupSent.empty());
}

// Another camera's cull updated nothing of a group: its distance bands stayed those of the last cull
// of its own camera. Now they move, and the visible bits clear (without events) until the group's
// own camera culls again.
TEST_F(CullingGroupTest, AnotherCamerasCullMovesTheDistanceBandsAndClearsVisibility)
{
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    Vector4f spheres[2] = {Vector4f(5, 0, 0, 1), Vector4f(-5, 0, 0, 1)};
    group.SetBoundingSpheres(spheres, 2, CullingGroup::kNoHandle);
    const float distances[] = {3.0F, 10.0F, std::numeric_limits<float>::infinity()};
    group.SetBoundingDistances(distances, 3);
    CullRightHalf();
    ASSERT_EQ(0x81, group.GetCullState(0));
    ASSERT_EQ(0x01, group.GetCullState(1));

    s_CullingGroupSent.clear();
    spheres[0] = Vector4f(50, 0, 0, 1);
    spheres[1] = Vector4f(-1, 0, 0, 1);
    CullRightHalf(7);
    EXPECT_TRUE(s_CullingGroupSent.empty());
    EXPECT_EQ(0x02, group.GetCullState(0));
    EXPECT_EQ(0x00, group.GetCullState(1));
    int indices[2] = {};
    EXPECT_EQ(1, group.QueryIndices(false, 2, 0, indices, 0, 2));
    EXPECT_EQ(0, indices[0]);
    // What scripts were told is unchanged until the target camera culls again.
    EXPECT_EQ(0x81, group.GetReportedState(0));
    CullRightHalf();
    ASSERT_EQ(2u, s_CullingGroupSent.size());
    EXPECT_EQ("0:129>130 ", Describe(s_CullingGroupSent[0].events)) << "a band change while visible";
    EXPECT_EQ("1:1>0 ", Describe(s_CullingGroupSent[1].events));
}

// Bands count the squared distances strictly below |c - r|^2 - radius^2; past a last band that is
// not infinite a sphere is not visible. Distances must be fewer than 128 and ascending.
TEST_F(CullingGroupTest, BandsCountSquaredDistancesStrictlyBelowAndPastTheLastOneHide)
{
    struct Case
    {
        float x, radius;
        bool infiniteLast;
        uint8_t expected;
    };
    const Case cases[] = {
        {std::sqrt(50.0F), 0, true, 0x80},
        {10, 0, true, 0x80},
        {std::sqrt(101.0F), 0, true, 0x81},
        {11, std::sqrt(21.0F), true, 0x80},
        {1e6F, 0, true, 0x82},
        {1e6F, 0, false, 0x02},
        {15, 0, false, 0x81},
    };
    for (const Case& c : cases)
    {
        CullingGroup group;
        group.SetTargetCamera(kCamera);
        Vector4f sphere(c.x, 0, 0, c.radius);
        group.SetBoundingSpheres(&sphere, 1, CullingGroup::kNoHandle);
        const float distances[] = {10, 20, std::numeric_limits<float>::infinity()};
        group.SetBoundingDistances(distances, c.infiniteLast ? 3 : 2);
        CullRightHalf();
        EXPECT_EQ(c.expected, group.GetCullState(0)) << c.x << " radius " << c.radius << " " << c.infiniteLast;
    }
    // Distances -30 and 5 are ascending, their squares 900 and 25 are not: a sphere at 10 counts the
    // one square below 100 (band 1, not past the last band of two: visible), where stopping at the
    // first square not below would give band 0.
    {
        CullingGroup group;
        group.SetTargetCamera(kCamera);
        Vector4f sphere(10, 0, 0, 0);
        group.SetBoundingSpheres(&sphere, 1, CullingGroup::kNoHandle);
        const float distances[] = {-30, 5};
        group.SetBoundingDistances(distances, 2);
        CullRightHalf();
        EXPECT_EQ(0x81, group.GetCullState(0));
    }

    CullingGroup group;
    std::vector<float> ascending(128);
    for (size_t i = 0; i < ascending.size(); ++i)
        ascending[i] = float(i);
    const float equal[] = {5, 5}, falling[] = {5, 4};
    struct Refusal
    {
        const float* distances;
        int count;
        const char* message; // null: accepted
    };
    const Refusal refusals[] = {
        {ascending.data(), 127, nullptr},
        {ascending.data(), 128, "CullingGroup only supports a maximum of 127 bounding distances."},
        {equal, 2, nullptr},
        {falling, 2, "CullingGroup bounding distances must be sorted in ascending order."},
    };
    for (const Refusal& r : refusals)
    {
        const size_t before = group.GetSquaredDistances().size();
        LogCapture log;
        group.SetBoundingDistances(r.distances, r.count);
        if (r.message == nullptr)
        {
            EXPECT_EQ(0u, log.Count()) << r.count;
            EXPECT_EQ(size_t(r.count), group.GetSquaredDistances().size());
        }
        else
        {
            EXPECT_NE(std::string::npos, log.Text().find(r.message)) << log.Text();
            EXPECT_EQ(before, group.GetSquaredDistances().size()) << "unchanged";
        }
    }
}

TEST_F(CullingGroupTest, QueriesReadTheLastCullInsideTheRangeAskedFor)
{
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    std::vector<Vector4f> spheres;
    for (int i = 0; i < 6; ++i)
        spheres.push_back(Vector4f(i % 2 == 0 ? 5.0F : -5.0F, 0, 0, 1)); // even ones visible
    group.SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), CullingGroup::kNoHandle);
    CullRightHalf();

    struct Case
    {
        bool visible;
        int distance;
        int options;
        int first;
        int length; // -1: no result array
        std::vector<int> expected;
        int count;
    };
    for (const Case& c :
         {Case{true, 0, 0, 0, 6, {0, 2, 4}, 3}, Case{false, 0, 0, 0, 6, {1, 3, 5}, 3}, Case{true, 0, 0, 1, 2, {2}, 1},
          Case{true, 0, 3, 2, 3, {2, 3, 4}, 3}, Case{true, 1, 0, 0, 6, {}, 0}, Case{true, 1, 2, 0, 6, {0, 2, 4}, 3},
          Case{true, 0, 0, 3, -1, {}, 1}, Case{false, 9, 3, 0, -1, {}, 6}, Case{true, 0, 3, 6, 4, {}, 0},
          Case{true, 0, 3, 9, 4, {}, 0}, Case{true, 0, 3, 5, 0x7FFFFFFF, {5}, 1},
          Case{true, 0, 3, 0x7FFFFFF0, 100, {}, 0},
          // Band indices no sphere can have, not their low seven bits.
          Case{true, 128, 0, 0, 6, {}, 0}, Case{true, -128, 0, 0, -1, {}, 0}, Case{false, 128, 1, 0, 6, {}, 0}})
    {
        std::vector<int> result(c.length > 0 && c.length < 100 ? size_t(c.length) : 8, -1);
        const int found = group.QueryIndices(c.visible, c.distance, c.options, c.length < 0 ? nullptr : result.data(),
                                             c.first, c.length < 0 ? 0 : std::min<int>(c.length, int(result.size())));
        EXPECT_EQ(c.count, found) << c.options << " from " << c.first;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(c.expected[i], result[i]) << c.options << " from " << c.first;
        }
    }
}

TEST_F(CullingGroupTest, CountsIndicesAndDistancesThatDoNotFitChangeNothing)
{
    CullingGroup group;
    Vector4f spheres[4] = {Vector4f(1, 0, 0, 1), Vector4f(2, 0, 0, 1), Vector4f(3, 0, 0, 1), Vector4f(4, 0, 0, 1)};
    group.SetBoundingSpheres(spheres, 4, CullingGroup::kNoHandle);
    EXPECT_EQ(4u, group.GetBoundingSphereCount());
    {
        LogCapture log;
        group.SetBoundingSphereCount(5);
        group.SetBoundingSphereCount(0xFFFFFFFFu);
        EXPECT_NE(std::string::npos,
                  log.Text().find("Bounding sphere count must be less or equal to the bounding sphere array."));
        EXPECT_EQ(4u, group.GetBoundingSphereCount());
    }
    group.SetTargetCamera(kCamera);
    CullRightHalf();
    group.EraseSwapBack(0);
    EXPECT_EQ(3u, group.GetBoundingSphereCount());
    EXPECT_EQ(4.0F, spheres[0].x);
    for (int index : {-1, 3, 1 << 30})
    {
        LogCapture log;
        group.EraseSwapBack(index);
        EXPECT_NE(std::string::npos, log.Text().find("CullingGroup index is out of bounds")) << index;
        EXPECT_EQ(3u, group.GetBoundingSphereCount());
    }

    const float unsorted[] = {5, 2};
    std::vector<float> tooMany(128, 1.0F);
    for (int i = 0; i < 128; ++i)
        tooMany[size_t(i)] = float(i);
    const float good[] = {1, 1, 2};
    group.SetBoundingDistances(good, 3);
    {
        LogCapture log;
        group.SetBoundingDistances(unsorted, 2);
        EXPECT_NE(std::string::npos,
                  log.Text().find("CullingGroup bounding distances must be sorted in ascending order."));
    }
    {
        LogCapture log;
        group.SetBoundingDistances(tooMany.data(), 128);
        EXPECT_FALSE(log.Text().empty());
    }
    // Still the three good distances: sphere 1 at 2 from the origin, surface 1, is in band 2.
    group.SetBoundingSphereCount(2);
    CullRightHalf();
    EXPECT_EQ(2, group.GetCullState(1) & CullingGroup::kDistanceMask);
    // An empty array (or none) leaves no spheres.
    group.SetBoundingSpheres(nullptr, 7, CullingGroup::kNoHandle);
    EXPECT_EQ(0u, group.GetBoundingSphereCount());
    CullRightHalf();
}

TEST_F(CullingGroupTest, EnablingIsCountedOnceAndDestroyingUnregisters)
{
    const int before = CullingGroupManager::GetEnabledCount();
    auto* a = new CullingGroup();
    CullingGroup b;
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_EQ(before + 2, CullingGroupManager::GetEnabledCount());
    a->SetEnabled(true);
    EXPECT_EQ(before + 2, CullingGroupManager::GetEnabledCount());
    a->SetEnabled(false);
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(before + 1, CullingGroupManager::GetEnabledCount());
    a->SetEnabled(true);
    delete a;
    EXPECT_EQ(before + 1, CullingGroupManager::GetEnabledCount());
    EXPECT_TRUE(b.IsEnabled());
}

// A group released from the finaliser thread was destroyed there while the main thread culled it.
TEST_F(CullingGroupTest, AReleaseQueuedFromAnotherThreadWaitsForTheMainThread)
{
    const int before = CullingGroupManager::GetEnabledCount();
    auto* group = new CullingGroup();
    group->SetTargetCamera(kCamera);
    Vector4f sphere(1, 0, 0, 1);
    group->SetBoundingSpheres(&sphere, 1, CullingGroup::kNoHandle);
    std::thread finaliser([&] { CullingGroupManager::QueueRelease(group); });
    finaliser.join();
    // Queued, not destroyed: still registered until the main thread gets to it.
    EXPECT_EQ(1u, CullingGroupManager::GetQueuedReleaseCount());
    EXPECT_EQ(before + 1, CullingGroupManager::GetEnabledCount());
    EXPECT_TRUE(group->IsEnabled());
    // The next cull on the main thread releases it before reading any group.
    CullRightHalf();
    EXPECT_TRUE(s_CullingGroupSent.empty());
    EXPECT_EQ(0u, CullingGroupManager::GetQueuedReleaseCount());
    EXPECT_EQ(before, CullingGroupManager::GetEnabledCount());
}
} // namespace

namespace
{
// 100,000 spheres over two groups, one targeting the culled camera: the states written by the
// culling jobs on 1, 2 and 8 workers, hashed (FNV-1a) after checking them against the rules
// sphere by sphere.
uint64_t CullManySpheresAndHash(int workers, uint64_t& mismatches)
{
    CreateJobQueue("Job", "Worker", workers);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-60.0F, 60.0F), radius(0.0F, 3.0F);
    std::vector<Vector4f> spheres[2];
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < (g == 0 ? 70001 : 29999); ++i)
            spheres[g].emplace_back(coordinate(random), coordinate(random), coordinate(random), radius(random));
    const float distances[] = {5.0F, 15.0F, 40.0F};
    const Vector3f reference(1, 2, 3);
    CullingGroup target, other;
    target.SetTargetCamera(42);
    other.SetTargetCamera(43);
    CullingGroup* groups[2] = {&target, &other};
    for (int g = 0; g < 2; ++g)
    {
        groups[g]->SetBoundingSpheres(spheres[g].data(), uint32_t(spheres[g].size()), CullingGroup::kNoHandle);
        groups[g]->SetBoundingDistances(distances, 3);
        groups[g]->SetDistanceReferencePoint(reference);
    }
    const Plane planes[2] = {Plane(1, 0, 0, 10), Plane(0, -1, 0, 20)};
    CullingGroupManager::CullAndSendEvents(42, planes, 2);
    uint64_t hash = 1469598103934665603ull;
    mismatches = 0;
    for (int g = 0; g < 2; ++g)
        for (size_t i = 0; i < spheres[g].size(); ++i)
        {
            const Vector4f& s = spheres[g][i];
            const Vector3f d(s.x - reference.x, s.y - reference.y, s.z - reference.z);
            const float v = ((d.x * d.x + d.y * d.y) + d.z * d.z) - s.w * s.w;
            int band = 0;
            for (float distance : distances)
                band += distance * distance < v ? 1 : 0;
            bool visible = g == 0 && band < 3;
            for (const Plane& plane : planes)
                visible = visible && plane.GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
            const uint8_t state = groups[g]->GetCullState(int(i));
            mismatches += state == uint8_t((visible ? 0x80 : 0) | band) ? 0 : 1;
            hash = (hash ^ state) * 1099511628211ull;
        }
    DestroyJobSystem();
    return hash;
}
} // namespace

TEST_F(CullingGroupTest, ManySpheresCullAlikeOnOneTwoAndEightWorkers)
{
    const bool hadJobs = JobQueueCreated();
    if (hadJobs)
        DestroyJobSystem();
    for (int workers : {1, 2, 8})
    {
        uint64_t mismatches = 0;
        const uint64_t hash = CullManySpheresAndHash(workers, mismatches);
        EXPECT_EQ(0u, mismatches) << workers << " workers";
        EXPECT_EQ(11118087859875617732ull, hash) << workers << " workers";
    }
    if (hadJobs)
        CreateJobSystem();
}
