#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/UmbraModule.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OcclusionBakeWriter.h"

namespace
{
// The corridor of three cells (doors at x = 10 and 20) and a camera at x = 1 looking along +x.
class UmbraModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> bytes = WriteOcclusionTome(MakeOcclusionCorridor(3));
        m_Tome = m_Module.LoadUmbraTome(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, m_Tome);
        ASSERT_EQ(int(bytes.size()), m_Module.GetTomeSize(m_Tome));
        const float s = std::sqrt(0.5F);
        const Vector3f eye(1, 0, 0);
        const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(s, s, 0), Vector3f(s, -s, 0), Vector3f(s, 0, s),
                                    Vector3f(s, 0, -s)};
        for (int i = 0; i < 5; ++i)
            m_Parameters.cullingPlanes[i] = Plane(normals[i], -Dot(normals[i], eye));
        m_Parameters.cullingPlaneCount = 5;
        m_Parameters.position = eye;
    }
    void TearDown() override { m_Module.CleanupUmbraTomeData(m_Tome); }

    UmbraModule m_Module;
    Umbra::Tome* m_Tome = nullptr;
    SceneCullingParameters m_Parameters;
};

TEST_F(UmbraModuleTest, NoBytesGiveNoTomeSilentlyAndBytesThatAreNoTomeAreRefusedWithTheRebakeMessage)
{
    LogCapture log;
    EXPECT_EQ(nullptr, m_Module.LoadUmbraTome(nullptr, 0));
    const uint8_t empty = 0;
    EXPECT_EQ(nullptr, m_Module.LoadUmbraTome(&empty, 0));
    EXPECT_EQ(0u, log.Count());
    std::vector<uint8_t> old = WriteOcclusionTome(MakeOcclusionCorridor(2));
    old[4] = 7; // a version the kit does not read
    EXPECT_EQ(nullptr, m_Module.LoadUmbraTome(old.data(), old.size()));
    const std::vector<uint8_t> other(64, 0xAB);
    EXPECT_EQ(nullptr, m_Module.LoadUmbraTome(other.data(), other.size()));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    for (const LogCapture::Line& line : lines)
        EXPECT_EQ(0u, line.text.find("Loading deprecated Occlusion Culling is not supported. Please rebake the "
                                     "occlusion culling data."));
}

TEST_F(UmbraModuleTest, LocalLightsTheViewThroughTheDoorsMissesAreDroppedAndThoseWithoutShadowsFollowTheOthers)
{
    UmbraVisibility* visibility = m_Module.QueryPortalVisibility(m_Tome, nullptr, m_Parameters);
    ASSERT_NE(nullptr, visibility);
    m_Parameters.umbraVisibility = visibility;
    // 0: cell 1, no shadows; 1: cell 2, shadows; 2: cell 2 above door 2, out of the view through
    // it; 3: cell 0, shadows; 4: cell 2, no shadows.
    const Vector4f spheres[] = {Vector4f(15, 0, 0, 1), Vector4f(25, 0, 0, 1), Vector4f(21, 1.7F, 0, 0.5F),
                                Vector4f(5, 0, 0, 1), Vector4f(27, 0, 0, 1)};
    const int32_t shadows[] = {0, 1, 1, 1, 0};
    std::vector<int> visible = {0, 1, 2, 3, 4};
    LocalLightOcclusionBlock block = {&m_Parameters, spheres, shadows, 5, visible.data(), visible.size()};
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ((std::vector<int>{1, 3, 0, 4}), std::vector<int>(visible.begin(), visible.begin() + block.visibleCount));

    // The same boxes as renderers: the buffer answers alike.
    EXPECT_TRUE(m_Module.TestAABBVisibility(visibility, AABB(Vector3f(25, 0, 0), Vector3f(0.5F, 0.5F, 0.5F))));
    EXPECT_FALSE(m_Module.TestAABBVisibility(visibility, AABB(Vector3f(21, 1.7F, 0), Vector3f(0.3F, 0.3F, 0.3F))));
    m_Module.FreeVisibility(visibility);

    // Door 2 closed: what lies behind it goes, the others keep their order.
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    ASSERT_NE(nullptr, gates);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 1, false);
    visibility = m_Module.QueryPortalVisibility(m_Tome, gates, m_Parameters);
    m_Parameters.umbraVisibility = visibility;
    visible = {0, 1, 2, 3, 4};
    block.visibleCount = visible.size();
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ((std::vector<int>{3, 0}), std::vector<int>(visible.begin(), visible.begin() + block.visibleCount));
    m_Module.FreeVisibility(visibility);
    TAVLO_FREE(kMemCulling, gates);

    // Without a visibility (occlusion off, or the plane cull) nothing is dropped.
    m_Parameters.umbraVisibility = nullptr;
    visible = {0, 1, 2, 3, 4};
    block.visibleCount = visible.size();
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ(5u, block.visibleCount);
}

TEST_F(UmbraModuleTest, SpheresAndDynamicBoxesMeetTheSameView)
{
    UmbraVisibility* visibility = m_Module.QueryPortalVisibility(m_Tome, nullptr, m_Parameters);
    ASSERT_NE(nullptr, visibility);
    // Seen, above door 2 out of the view through it, seen, behind the camera.
    const Vector4f spheres[] = {Vector4f(25, 0, 0, 1), Vector4f(21, 1.7F, 0, 0.5F), Vector4f(5, 0, 0, 1),
                                Vector4f(0.5F, 0, 0, 0.2F)};
    struct Case
    {
        int begin, end;
        bool clearOutside;
        std::vector<uint8_t> expected; // from flags 0x81 each
    } cases[] = {{0, 4, true, {0x83, 0x81 & ~2, 0x83, 0x81 & ~2}},
                 {0, 4, false, {0x83, 0x81, 0x83, 0x81}},
                 {1, 3, true, {0x81, 0x81 & ~2, 0x83, 0x81}}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> flags(4, 0x81);
        // Bit 1 set beforehand where the case clears it, to see it cleared.
        for (uint8_t& f : flags)
            f |= c.clearOutside ? 2 : 0;
        m_Module.CullBoundingSpheresUmbra(spheres, visibility, c.begin, c.end, flags.data(), 2, c.clearOutside);
        std::vector<uint8_t> expected = c.expected;
        for (int i = 0; i < 4; ++i)
            if (c.clearOutside && (i < c.begin || i >= c.end))
                expected[size_t(i)] |= 2;
        EXPECT_EQ(expected, flags) << c.begin << " " << c.end << " " << c.clearOutside;
    }

    std::vector<AABB> boxes;
    for (const Vector4f& s : spheres)
        boxes.push_back(AABB(Vector3f(s.x, s.y, s.z), Vector3f(s.w, s.w, s.w) * 0.5F));
    IndexList list;
    InitIndexList(list, 4);
    const int order[] = {3, 2, 1, 0};
    for (int i : order)
        list[list.size++] = i;
    m_Module.CullDynamicObjectsUmbra(boxes.data(), visibility, list);
    EXPECT_EQ((std::vector<int>{2, 0}), std::vector<int>(list.begin(), list.end()));
    m_Module.FreeVisibility(visibility);
}

TEST_F(UmbraModuleTest, ACameraOutsideTheCellsGetsNoVisibility)
{
    m_Parameters.position = Vector3f(-5, 0, 0);
    EXPECT_EQ(nullptr, m_Module.QueryPortalVisibility(m_Tome, nullptr, m_Parameters));
}
} // namespace

// Door 1 closed: the camera sees cell 0 alone. A caster counts when its box, swept along the light
// up to the shadow distance, reaches a cell the camera sees.
TEST_F(UmbraModuleTest, AShadowCasterCountsWhenItsBoxSweptAlongTheLightReachesASeenCell)
{
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    ASSERT_NE(nullptr, gates);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 0, false);
    UmbraVisibility* visibility = m_Module.QueryPortalVisibility(m_Tome, gates, m_Parameters);
    ASSERT_NE(nullptr, visibility);
    const struct
    {
        Vector3f centre;
        Vector3f sweep;
        bool active;
    } cases[] = {
        {Vector3f(5, 0, 0), Vector3f(0, 0, 0), true},      // in the seen cell
        {Vector3f(15, 0, 0), Vector3f(0, 0, 0), false},    // behind the door, not swept
        {Vector3f(15, 0, 0), Vector3f(-10, 0, 0), true},   // its shadow falls back into cell 0
        {Vector3f(15, 0, 0), Vector3f(10, 0, 0), false},   // away from the camera's cell
        {Vector3f(25, 0, 0), Vector3f(-4, -20, 0), false}, // too short to come back through
        {Vector3f(15, 1, 0), Vector3f(-5.6F, 0, 0), true}, // just reaches x = 10
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.active,
                  m_Module.IsShadowCasterActive(visibility, AABB(c.centre, Vector3f(0.5F, 0.5F, 0.5F)), c.sweep))
            << c.centre.x << " " << c.sweep.x;
    m_Module.FreeVisibility(visibility);
    TAVLO_FREE(kMemCulling, gates);
}

// With three job threads or more the query splits the baked objects over six jobs; the merged
// answer is the one job's, for every camera place and door.
TEST(UmbraModuleJobs, SixJobsFindWhatOneFinds)
{
    OcclusionBake bake = MakeOcclusionCorridor(4);
    for (int i = 0; i < 40; ++i)
    {
        const float x = 1.0F + float(i), y = float(i % 5) * 0.7F - 1.4F;
        bake.objects.push_back({{x, y - 0.2F, -0.2F}, {x + 0.4F, y + 0.2F, 0.2F}, int32_t(i), {std::min(uint32_t(x / 10), 3u)}});
    }
    UmbraModule module;
    const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
    Umbra::Tome* tome = module.LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, tome);
    uint8_t* gates = module.SetupPortals(tome);
    const auto answers = [&]()
    {
        std::vector<std::vector<int>> all;
        for (const float eye : {1.0F, 12.0F, 25.0F, -3.0F})
            for (const unsigned closed : {9u, 0u, 1u, 2u})
            {
                for (unsigned g = 0; g < 3; ++g)
                    module.SetOcclusionPortalEnabled(tome, gates, g, g != closed);
                SceneCullingParameters parameters;
                const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(0.6F, 0.8F, 0), Vector3f(0.6F, -0.8F, 0),
                                            Vector3f(0.6F, 0, 0.8F), Vector3f(0.6F, 0, -0.8F)};
                for (int p = 0; p < 5; ++p)
                    parameters.cullingPlanes[p] = Plane(normals[p], -Dot(normals[p], Vector3f(eye, 0, 0)));
                parameters.cullingPlaneCount = 5;
                parameters.position = Vector3f(eye, 0, 0);
                UmbraVisibility* visibility = module.QueryPortalVisibility(tome, gates, parameters);
                std::vector<int> seen = {visibility != nullptr ? 1 : 0};
                for (int o = 0; visibility != nullptr && o < 40; ++o)
                    if (module.IsObjectVisible(visibility, o))
                        seen.push_back(o);
                module.FreeVisibility(visibility);
                all.push_back(seen);
            }
        return all;
    };
    const bool hadQueue = JobQueueCreated();
    if (hadQueue)
        DestroyJobQueue();
    ASSERT_EQ(1, UmbraModule::GetPortalQueryJobCount());
    const std::vector<std::vector<int>> one = answers();
    CreateJobQueue("Job", "Worker", 4);
    EXPECT_EQ(6, UmbraModule::GetPortalQueryJobCount());
    EXPECT_EQ(one, answers());
    DestroyJobQueue();
    if (hadQueue)
        CreateJobSystem();
    size_t seenAny = 0;
    for (const std::vector<int>& seen : one)
        seenAny += seen.size() > 2 ? 1 : 0;
    EXPECT_GT(seenAny, 8u) << "the cases see something";
    TAVLO_FREE(kMemCulling, gates);
    module.CleanupUmbraTomeData(tome);
}
