// Culling groups driven by a scripted cull: the two event lists after each cull of the target
// camera, queries over the last cull, sphere counts and distances refused when they do not fit,
// and releases queued from another thread that wait for the main thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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
// of its own camera.
TEST_F(CullingGroupTest, AnotherCamerasCullMovesTheDistanceBandsAndKeepsVisibility)
{
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    Vector4f spheres[2] = {Vector4f(5, 0, 0, 1), Vector4f(-5, 0, 0, 1)};
    group.SetBoundingSpheres(spheres, 2, CullingGroup::kNoHandle);
    const float distances[] = {3.0F, 10.0F};
    group.SetBoundingDistances(distances, 2);
    CullRightHalf();
    ASSERT_EQ(0x81, group.GetCullState(0));
    ASSERT_EQ(0x01, group.GetCullState(1));

    s_CullingGroupSent.clear();
    spheres[0] = Vector4f(50, 0, 0, 1);
    spheres[1] = Vector4f(-1, 0, 0, 1);
    CullRightHalf(7);
    EXPECT_TRUE(s_CullingGroupSent.empty());
    EXPECT_EQ(0x82, group.GetCullState(0));
    EXPECT_EQ(0x00, group.GetCullState(1));
    int indices[2] = {};
    EXPECT_EQ(1, group.QueryIndices(true, 2, 0, indices, 0, 2));
    EXPECT_EQ(0, indices[0]);
    // What scripts were told is unchanged until the target camera culls again.
    EXPECT_EQ(0x81, group.GetReportedState(0));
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
