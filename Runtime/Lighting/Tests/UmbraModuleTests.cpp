#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Kits/Umbra/Query.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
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

    // One whole query with the gates (null: all open); null when it failed.
    UmbraVisibility* Query(const uint8_t* gates)
    {
        UmbraVisibility* visibility = m_Module.AllocateVisibility(m_Tome, nullptr, kMemTempJobAlloc);
        m_Parameters.umbraTome = m_Tome;
        m_Parameters.umbraGateState = gates;
        if (visibility != nullptr && m_Module.QueryPortalVisibility(visibility, m_Parameters, 0, 0, 1))
        {
            m_Module.FreeVisibility(visibility, true, kMemTempJobAlloc);
            return nullptr;
        }
        return visibility;
    }
    void Free(UmbraVisibility* visibility) { m_Module.FreeVisibility(visibility, true, kMemTempJobAlloc); }
    // The output the local-light test reads the visibility from.
    void UseVisibility(UmbraVisibility* visibility)
    {
        m_Output.umbraVisibility = visibility;
        m_Output.useUmbraOcclusionCulling = visibility != nullptr;
        m_Parameters.sceneCullingOutput = &m_Output;
    }
    bool Seen(const UmbraVisibility* visibility, const AABB& box) const
    {
        return UmbraModule::TestAABBVisibility(m_Module.GetUmbraVisibilityOutputBuffer(visibility), box.GetMin(),
                                               box.GetMax());
    }

    UmbraModule m_Module;
    Umbra::Tome* m_Tome = nullptr;
    SceneCullingParameters m_Parameters;
    CullingOutput m_Output;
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
    UmbraVisibility* visibility = Query(nullptr);
    ASSERT_NE(nullptr, visibility);
    UseVisibility(visibility);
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
    EXPECT_TRUE(Seen(visibility, AABB(Vector3f(25, 0, 0), Vector3f(0.5F, 0.5F, 0.5F))));
    EXPECT_FALSE(Seen(visibility, AABB(Vector3f(21, 1.7F, 0), Vector3f(0.3F, 0.3F, 0.3F))));
    Free(visibility);

    // Door 2 closed: what lies behind it goes, the others keep their order.
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    ASSERT_NE(nullptr, gates);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 1, false);
    visibility = Query(gates);
    UseVisibility(visibility);
    visible = {0, 1, 2, 3, 4};
    block.visibleCount = visible.size();
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ((std::vector<int>{3, 0}), std::vector<int>(visible.begin(), visible.begin() + block.visibleCount));

    // Occlusion culling off for the cull (a failed query), or no visibility: nothing is dropped.
    m_Output.useUmbraOcclusionCulling = false;
    visible = {0, 1, 2, 3, 4};
    block.visibleCount = visible.size();
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ(5u, block.visibleCount);
    Free(visibility);
    TAVLO_FREE(kMemCulling, gates);
    UseVisibility(nullptr);
    visible = {0, 1, 2, 3, 4};
    block.visibleCount = visible.size();
    m_Module.OcclusionCullLocalLights(block);
    EXPECT_EQ(5u, block.visibleCount);
}

TEST_F(UmbraModuleTest, SpheresAndDynamicBoxesMeetTheSameView)
{
    UmbraVisibility* visibility = Query(nullptr);
    ASSERT_NE(nullptr, visibility);
    const Umbra::OcclusionBuffer* buffer = m_Module.GetUmbraVisibilityOutputBuffer(visibility);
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
        m_Module.CullBoundingSpheresUmbra(spheres, buffer, c.begin, c.end, flags.data(), 2, c.clearOutside);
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
    m_Module.CullDynamicObjectsUmbra(boxes.data(), buffer, list);
    EXPECT_EQ((std::vector<int>{2, 0}), std::vector<int>(list.begin(), list.end()));
    Free(visibility);
}

TEST_F(UmbraModuleTest, ACameraOutsideTheCellsFailsTheQuery)
{
    m_Parameters.position = Vector3f(-5, 0, 0);
    EXPECT_EQ(nullptr, Query(nullptr));
}

// Two answers that share objects and cells merge into the first, each once, first seen first; the
// static list of the output is the first visibility's object array.
TEST_F(UmbraModuleTest, MergingVisibilitiesKeepsFirstSeenOrderAndListsEachObjectOnce)
{
    OcclusionBake bake = MakeOcclusionCorridor(3);
    // Objects 0-2 in cells 0-2, object 3 in cells 1 and 2.
    for (int c = 0; c < 3; ++c)
        bake.objects.push_back({{10.0F * c + 4, -0.5F, -0.5F}, {10.0F * c + 5, 0.5F, 0.5F}, c, {uint32_t(c)}});
    bake.objects.push_back({{18, -0.5F, -0.5F}, {22, 0.5F, 0.5F}, 3, {1u, 2u}});
    const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
    m_Module.CleanupUmbraTomeData(m_Tome);
    m_Tome = m_Module.LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, m_Tome);

    CullingOutput output;
    InitIndexList(output.visible[kStaticSceneRenderers], 4);
    UmbraVisibility* visibilities[2] = {
        m_Module.AllocateVisibility(m_Tome, output.visible[kStaticSceneRenderers].indices, kMemTempJobAlloc),
        m_Module.AllocateVisibility(m_Tome, nullptr, kMemTempJobAlloc)};
    ASSERT_NE(nullptr, visibilities[0]);
    ASSERT_NE(nullptr, visibilities[1]);
    m_Parameters.umbraTome = m_Tome;
    // From cell 2 looking back along -x: objects 2, 3 (cell 2), then 1 (cell 1) and 0 (cell 0).
    SceneCullingParameters back = m_Parameters;
    const Vector3f eye(28, 0, 0);
    for (int i = 0; i < 5; ++i)
    {
        Vector3f n = m_Parameters.cullingPlanes[i].normal;
        n.x = -n.x;
        back.cullingPlanes[i] = Plane(n, -Dot(n, eye));
    }
    back.position = eye;
    // Door 1 closed for the first camera, at x = 1 looking along +x: it sees object 0 only.
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 0, false);
    m_Parameters.umbraGateState = gates;
    ASSERT_FALSE(m_Module.QueryPortalVisibility(visibilities[0], m_Parameters, 0, 0, 1));
    ASSERT_FALSE(m_Module.QueryPortalVisibility(visibilities[1], back, 0, 0, 1));
    m_Module.RemoveDuplicatesFromMultipleIndexLists(output, m_Tome, visibilities, 2);
    const IndexList& statics = output.visible[kStaticSceneRenderers];
    EXPECT_EQ((std::vector<int>{0, 2, 3, 1}), std::vector<int>(statics.begin(), statics.end()));
    // The merged buffer sees what either camera saw.
    EXPECT_TRUE(Seen(visibilities[0], AABB(Vector3f(4.5F, 0, 0), Vector3f(0.2F, 0.2F, 0.2F))));
    EXPECT_TRUE(Seen(visibilities[0], AABB(Vector3f(24.5F, 0, 0), Vector3f(0.2F, 0.2F, 0.2F))));
    m_Module.FreeVisibility(visibilities[1], true, kMemTempJobAlloc);
    m_Module.FreeVisibility(visibilities[0], false, kMemTempJobAlloc);
    TAVLO_FREE(kMemCulling, gates);
}
} // namespace

// Door 1 closed: the camera sees cell 0 alone. A caster is active when its box, swept along the
// light's direction, reaches a cell the camera sees or a further receiver box.
TEST_F(UmbraModuleTest, AShadowCasterIsActiveWhenItsBoxSweptAlongTheLightReachesWhatTheCameraSees)
{
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    ASSERT_NE(nullptr, gates);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 0, false);
    UmbraVisibility* visibility = Query(gates);
    ASSERT_NE(nullptr, visibility);
    // A visible renderer behind the closed door, low in cell 1.
    const Vector3f receiver[] = {Vector3f(14, -2, -1), Vector3f(16, -1.5F, 1)};
    const struct
    {
        Vector3f centre;
        Vector3f direction;
        bool active;
    } cases[] = {
        {Vector3f(5, 0, 0), Vector3f(0, -1, 0), true},              // in the seen cell
        {Vector3f(25, 0, 0), Vector3f(-1, 0, 0), true},             // its shadow falls back into cell 0
        {Vector3f(25, 0, 0), Vector3f(1, 0, 0), false},             // away from the camera's cell
        {Vector3f(25, 1, 0), Vector3f(0, -1, 0), false},            // down onto nothing seen
        {Vector3f(15, 1, 0), Vector3f(0, -1, 0), true},             // down onto the receiver
        {Vector3f(25, 1.5F, 0), Vector3f(-0.6F, -0.8F, 0), false},  // over the receiver, not into cell 0
    };
    for (const auto& c : cases)
    {
        Umbra::ShadowCuller* culler = m_Module.CreateShadowCuller();
        ASSERT_NE(nullptr, culler);
        EXPECT_EQ(0, m_Module.BuildMaskShadowCuller(culler, visibility, m_Parameters, c.direction, receiver, 1));
        // Through the caster test of a dynamic list's block.
        const AABB box(c.centre, Vector3f(0.5F, 0.5F, 0.5F));
        RendererCullGroup group;
        group.boundingBoxes = &box;
        group.count = 1;
        IndexList list;
        InitIndexList(list, 1);
        const ShadowCasterOcclusionBlock block = {&m_Parameters, kDynamicSceneRenderers, &group, culler, &list};
        const BlockRange range = {0, 1, 1};
        EXPECT_EQ(c.active ? 1 : 0, m_Module.CullShadowCastersWithUmbraThreaded(block, range, 0, 1))
            << c.centre.x << " " << c.direction.x;
        m_Module.DeleteShadowCuller(culler);
    }
    Free(visibility);
    TAVLO_FREE(kMemCulling, gates);
}

// With three job threads or more the query splits the visible cells' objects over six jobs; the
// merged answer is the one job's, in the same order, for every camera place and door (a camera
// outside the cells fails the query: occlusion culling off).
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
                // The static query as a cull runs it: jobs into a fence, merged into the output.
                CullingOutput output;
                InitIndexList(output.visible[kStaticSceneRenderers], 40);
                output.umbraVisibility =
                    module.AllocateVisibility(tome, output.visible[kStaticSceneRenderers].indices, kMemTempJobAlloc);
                output.useUmbraOcclusionCulling = true;
                parameters.umbraTome = tome;
                parameters.umbraGateState = gates;
                JobFence fence;
                CullStaticSceneWithUmbra(fence, parameters, output);
                CompleteFenceInternal(fence);
                std::vector<int> seen = {output.useUmbraOcclusionCulling ? 1 : 0};
                if (output.useUmbraOcclusionCulling)
                    seen.insert(seen.end(), output.visible[kStaticSceneRenderers].begin(),
                                output.visible[kStaticSceneRenderers].end());
                module.FreeVisibility(output.umbraVisibility, false, kMemTempJobAlloc);
                all.push_back(seen);
            }
        return all;
    };
    IUmbra* const previous = GetIUmbra();
    SetIUmbra(&module);
    const bool hadQueue = JobQueueCreated();
    if (hadQueue)
        DestroyJobQueue();
    const SceneCullingParameters plain;
    ASSERT_EQ(1, GetPortalQueryJobCount(plain));
    const std::vector<std::vector<int>> one = answers();
    CreateJobQueue("Job", "Worker", 4);
    EXPECT_EQ(6, GetPortalQueryJobCount(plain));
    EXPECT_EQ(one, answers());
    DestroyJobQueue();
    if (hadQueue)
        CreateJobSystem();
    SetIUmbra(previous);
    size_t seenAny = 0;
    for (const std::vector<int>& seen : one)
        seenAny += seen.size() > 2 ? 1 : 0;
    EXPECT_GT(seenAny, 8u) << "the cases see something";
    TAVLO_FREE(kMemCulling, gates);
    module.CleanupUmbraTomeData(tome);
}

namespace
{
// What a query drew, line by line with its colour and the thread that drew it.
class RecordingDebugRenderer : public Umbra::DebugRenderer
{
public:
    struct Line
    {
        Umbra::Vector3 start, end;
        Umbra::Vector4 colour;
    };
    void addLine(const Umbra::Vector3& start, const Umbra::Vector3& end, const Umbra::Vector4& colour) override
    {
        lines.push_back({start, end, colour});
        threads.push_back(std::this_thread::get_id());
    }
    // The lines of a colour, and the x range they span.
    std::vector<Line> Of(const Umbra::Vector4& colour) const
    {
        std::vector<Line> found;
        for (const Line& line : lines)
            if (std::memcmp(&line.colour, &colour, sizeof(colour)) == 0)
                found.push_back(line);
        return found;
    }
    static std::pair<float, float> XRange(const std::vector<Line>& lines)
    {
        std::pair<float, float> range(INFINITY, -INFINITY);
        for (const Line& line : lines)
            for (const float x : {line.start.x, line.end.x})
                range = {std::min(range.first, x), std::max(range.second, x)};
        return range;
    }
    std::vector<Line> lines;
    std::vector<std::thread::id> threads;
};
} // namespace

// A cull with a debug renderer queries in one job, even with many job threads, and the renderer
// gets what that query found: from x = 1 with door 2 closed, cells 0 and 1, door 1 open, door 2
// closed, the objects of cells 0 and 1 (not those of cell 2); the sun's shadow culler draws the
// cells it was built over and the further receiver.
TEST_F(UmbraModuleTest, ADebugRendererGetsTheCellsPortalsAndObjectsOfOneQueryJob)
{
    OcclusionBake bake = MakeOcclusionCorridor(3);
    for (int c = 0; c < 3; ++c)
        bake.objects.push_back({{10.0F * c + 4, -0.5F, -0.5F}, {10.0F * c + 5, 0.5F, 0.5F}, c, {uint32_t(c)}});
    const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
    m_Module.CleanupUmbraTomeData(m_Tome);
    m_Tome = m_Module.LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, m_Tome);
    uint8_t* gates = m_Module.SetupPortals(m_Tome);
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 1, false);

    IUmbra* const previous = GetIUmbra();
    SetIUmbra(&m_Module);
    const bool hadQueue = JobQueueCreated();
    if (hadQueue)
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", 4);
    RecordingDebugRenderer debug;
    m_Parameters.umbraTome = m_Tome;
    m_Parameters.umbraGateState = gates;
    EXPECT_EQ(kPortalQueryJobCount, GetPortalQueryJobCount(m_Parameters));
    m_Parameters.umbraDebugRenderer = &debug;
    m_Parameters.umbraDebugFlags =
        Umbra::kDebugDrawCells | Umbra::kDebugDrawPortals | Umbra::kDebugDrawObjects | Umbra::kDebugDrawShadowReceivers;
    EXPECT_EQ(1, GetPortalQueryJobCount(m_Parameters));

    CullingOutput output;
    InitIndexList(output.visible[kStaticSceneRenderers], 3);
    output.umbraVisibility =
        m_Module.AllocateVisibility(m_Tome, output.visible[kStaticSceneRenderers].indices, kMemTempJobAlloc);
    output.useUmbraOcclusionCulling = true;
    JobFence fence;
    CullStaticSceneWithUmbra(fence, m_Parameters, output);
    CompleteFenceInternal(fence);
    ASSERT_TRUE(output.useUmbraOcclusionCulling);
    const IndexList& statics = output.visible[kStaticSceneRenderers];
    EXPECT_EQ((std::vector<int>{0, 1}), std::vector<int>(statics.begin(), statics.end()));

    const std::vector<RecordingDebugRenderer::Line> cells = debug.Of(Umbra::kDebugCellColour);
    const std::vector<RecordingDebugRenderer::Line> open = debug.Of(Umbra::kDebugOpenPortalColour);
    const std::vector<RecordingDebugRenderer::Line> closed = debug.Of(Umbra::kDebugClosedPortalColour);
    const std::vector<RecordingDebugRenderer::Line> objects = debug.Of(Umbra::kDebugObjectColour);
    EXPECT_EQ(24u, cells.size());
    EXPECT_EQ(std::make_pair(0.0F, 20.0F), RecordingDebugRenderer::XRange(cells));
    EXPECT_EQ(4u, open.size());
    EXPECT_EQ(std::make_pair(10.0F, 10.0F), RecordingDebugRenderer::XRange(open));
    EXPECT_EQ(4u, closed.size());
    EXPECT_EQ(std::make_pair(20.0F, 20.0F), RecordingDebugRenderer::XRange(closed));
    EXPECT_EQ(24u, objects.size());
    EXPECT_EQ(std::make_pair(4.0F, 15.0F), RecordingDebugRenderer::XRange(objects));
    EXPECT_EQ(debug.lines.size(), cells.size() + open.size() + closed.size() + objects.size());
    for (const std::thread::id& thread : debug.threads)
        EXPECT_EQ(debug.threads.front(), thread) << "one query job draws";

    debug.lines.clear();
    Umbra::ShadowCuller* culler = m_Module.CreateShadowCuller();
    const Vector3f receiver[] = {Vector3f(24, -1, -1), Vector3f(26, 1, 1)};
    EXPECT_EQ(0, m_Module.BuildMaskShadowCuller(culler, output.umbraVisibility, m_Parameters, Vector3f(0, -1, 0),
                                                receiver, 1));
    const std::vector<RecordingDebugRenderer::Line> receivers = debug.Of(Umbra::kDebugShadowReceiverColour);
    EXPECT_EQ(36u, receivers.size());
    EXPECT_EQ(std::make_pair(0.0F, 26.0F), RecordingDebugRenderer::XRange(receivers));
    m_Module.DeleteShadowCuller(culler);

    // Without flags nothing is drawn.
    debug.lines.clear();
    m_Parameters.umbraDebugFlags = 0;
    UmbraVisibility* plain = Query(gates);
    ASSERT_NE(nullptr, plain);
    EXPECT_TRUE(debug.lines.empty());
    Free(plain);

    m_Module.FreeVisibility(output.umbraVisibility, false, kMemTempJobAlloc);
    DestroyJobQueue();
    if (hadQueue)
        CreateJobSystem();
    SetIUmbra(previous);
    TAVLO_FREE(kMemCulling, gates);
}
