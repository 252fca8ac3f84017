// The LOD group manager: descriptions built from groups (thresholds, fade bands and markers), the
// per-camera selection with fade bands, range positions and animated cross-fades, the renderers'
// fade values, and the camera data's reuse and collection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
uint32_t LODManagerTestBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A logged line's message, without the location that follows it.
std::string LODManagerTestMessage(const LogCapture& log, size_t line)
{
    const std::string text = log.Lines()[line].text;
    return text.substr(0, text.find('\n'));
}

class LODGroupManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (LODGroup* group : m_Groups)
            DestroySingleObject(group);
    }
    // A group outside any game object: its world point and size are what the test passes.
    LODGroup& Group(const std::vector<float>& heights, int fadeMode, float width = 0.0F, bool animate = false)
    {
        LODGroup* group =
            static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Groups.push_back(group);
        std::vector<LODGroup::LOD> lods(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            lods[i].fadeTransitionWidth = width;
        }
        group->SetLODArray(lods);
        group->SetFadeMode(fadeMode);
        group->SetAnimateCrossFading(animate);
        return *group;
    }
    static LODParameters Perspective(float distance)
    {
        LODParameters parameters;
        parameters.cameraPosition = Vector3f(0, 0, -distance);
        parameters.fieldOfView = 60.0F;
        return parameters;
    }
    struct Selection
    {
        uint8_t mask;
        float fade;
    };
    // The selection of one description at relative distance d from a previous state.
    static Selection Select(const LODGroupManager::LODGroupDesc& desc, float d, Selection previous = {0, 0.0F},
                            float step = 0.0F, int firstLOD = 0)
    {
        LODGroupManager::CalculateLODMask(desc, d, firstLOD, 1u << firstLOD, step, previous.mask, previous.fade);
        return previous;
    }

    LODGroupManager m_Manager{kMemRenderer};
    LogCapture m_Log;
    std::vector<LODGroup*> m_Groups;
};

TEST_F(LODGroupManagerTest, ThresholdsAndFadeBandsFollowSizeOverHeight)
{
    // Size 2, heights 0.5 and 0.25: thresholds 4 and 8; a width of 0.1 on LOD 0 gives a band of
    // 4 - 2 / (0.1 * 0.5 + 0.5).
    const uint32_t hard = m_Manager.AddLODGroup(Group({0.5F, 0.25F}, LODGroup::kFadeNone), Vector3f(0, 0, 0), 2.0F);
    LODGroup& faded = Group({0.5F, 0.25F}, LODGroup::kFadeCrossFade);
    std::vector<LODGroup::LOD> lods = faded.GetLODs();
    lods[0].fadeTransitionWidth = 0.1F;
    faded.SetLODArray(lods);
    const uint32_t crossFade = m_Manager.AddLODGroup(faded, Vector3f(0, 0, 0), 2.0F);
    EXPECT_EQ(1u, hard);
    EXPECT_EQ(2u, crossFade);

    const LODGroupManager::LODGroupDesc& desc = m_Manager.GetDescription(hard);
    EXPECT_EQ(2u, desc.lodCount);
    EXPECT_FLOAT_EQ(4.0F, desc.thresholds[0]);
    EXPECT_FLOAT_EQ(8.0F, desc.thresholds[1]);
    EXPECT_FLOAT_EQ(8.0F, desc.cullDistance);
    EXPECT_EQ(0u, LODManagerTestBits(desc.fadeParameters[0]));
    const LODGroupManager::LODGroupDesc& band = m_Manager.GetDescription(crossFade);
    EXPECT_NEAR(0.3636F, band.fadeParameters[0], 1e-4F);
    EXPECT_EQ(0u, LODManagerTestBits(band.fadeParameters[1])); // no width, no band

    struct Case
    {
        uint32_t index;
        float distance;
        uint8_t mask;
        float fade;
    };
    const Case cases[] = {
        {hard, 3.0F, 0b01, 0.0F},      {hard, 3.8F, 0b01, 0.0F},       {hard, 5.0F, 0b10, 0.0F},
        {hard, 8.0F, 0b00, 0.0F},      {crossFade, 3.8F, 0b11, 0.55F}, {crossFade, 3.0F, 0b01, 0.0F},
        {crossFade, 5.0F, 0b10, 0.0F},
    };
    for (const Case& c : cases)
    {
        const Selection s = Select(m_Manager.GetDescription(c.index), c.distance);
        EXPECT_EQ(c.mask, s.mask) << c.index << " at " << c.distance;
        EXPECT_NEAR(c.fade, s.fade, 1e-4F) << c.index << " at " << c.distance;
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(LODGroupManagerTest, CamerasSelectByTheTangentOfHalfTheFieldOfViewUnderTheBias)
{
    m_Manager.AddLODGroup(Group({0.5F, 0.25F}, LODGroup::kFadeNone), Vector3f(0, 0, 0), 2.0F);
    struct Case
    {
        float cameraDistance;
        float bias;
        int maximumLevel;
        uint8_t mask;
    };
    // d = distance * 2 tan(30 degrees) / bias: 5 -> 5.77 (LOD 1), 10 -> 11.5 (culled), 10 at bias 2 ->
    // 5.77; a maximum level of 1 never shows LOD 0, and 8 culls everything.
    const Case cases[] = {{5.0F, 1.0F, 0, 0b10}, {10.0F, 1.0F, 0, 0b00}, {10.0F, 2.0F, 0, 0b10},
                          {1.0F, 1.0F, 0, 0b01}, {1.0F, 1.0F, 1, 0b10},  {1.0F, 1.0F, 8, 0b00}};
    for (const Case& c : cases)
    {
        m_Manager.SetLODBias(c.bias);
        m_Manager.SetMaximumLODLevel(c.maximumLevel);
        uint8_t masks[2] = {0xFF, 0xFF};
        float fades[2] = {1.0F, 1.0F};
        m_Manager.CalculateLODMasks(Perspective(c.cameraDistance), 0.0F, masks, fades);
        EXPECT_EQ(c.mask, masks[1]) << c.cameraDistance << " bias " << c.bias << " max " << c.maximumLevel;
        EXPECT_EQ(0.0F, fades[0]);
    }
    // Orthographic: the distance is 2 * size / bias wherever the camera is.
    m_Manager.SetLODBias(1.0F);
    m_Manager.SetMaximumLODLevel(0);
    LODParameters ortho;
    ortho.orthographic = true;
    ortho.orthoSize = 2.5F; // d = 5
    ortho.cameraPosition = Vector3f(0, 0, -1000);
    uint8_t masks[2] = {};
    float fades[2] = {};
    m_Manager.CalculateLODMasks(ortho, 0.0F, masks, fades);
    EXPECT_EQ(0b10, masks[1]);
}

TEST_F(LODGroupManagerTest, PercentageModeReportsRangePositionsAndCrossFadesItsLastMeshLOD)
{
    // Three mesh LODs: the first two report their position in their own range (marker -0.0, which a
    // float comparison cannot tell from 0), the last fades by its width.
    const uint32_t index =
        m_Manager.AddLODGroup(Group({0.5F, 0.25F, 0.1F}, LODGroup::kFadePercentage, 0.2F), Vector3f(0, 0, 0), 2.0F);
    const LODGroupManager::LODGroupDesc& desc = m_Manager.GetDescription(index);
    EXPECT_EQ(kLODFadeRangePositionBits, LODManagerTestBits(desc.fadeParameters[0]));
    EXPECT_EQ(kLODFadeRangePositionBits, LODManagerTestBits(desc.fadeParameters[1]));
    const float lastBand = 20.0F - 2.0F / (0.2F * (0.25F - 0.1F) + 0.1F);
    EXPECT_NEAR(lastBand, desc.fadeParameters[2], 1e-4F);

    Selection s = Select(desc, 3.0F); // (3 - 2) / (4 - 2)
    EXPECT_EQ(0b001, s.mask);
    EXPECT_FLOAT_EQ(0.5F, s.fade);
    EXPECT_FLOAT_EQ(-0.5F, LODGroupManager::CalculateLODFade(0b001, s.mask, s.fade));
    s = Select(desc, 6.0F); // (6 - 4) / (8 - 4)
    EXPECT_EQ(0b010, s.mask);
    EXPECT_FLOAT_EQ(0.5F, s.fade);
    s = Select(desc, 18.0F); // inside the last band: it fades towards the bit beyond it
    EXPECT_EQ(0b1100, s.mask);
    EXPECT_NEAR(2.0F / lastBand, s.fade, 1e-4F);
}

// With a single billboard as its last LOD, percentage mode cross-fades the last two LODs (the mesh
// before the billboard and the billboard) and only the earlier ones report range positions.
TEST_F(LODGroupManagerTest, PercentageModeWithABillboardLastCrossFadesTheLastTwoLODs)
{
    Object* billboard = Object::Produce(TypeOf<BillboardRenderer>(), 0, kMemBaseObject, kCreateObjectDefault);
    Object* mesh = Object::Produce(TypeOf<MeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault);
    for (Object* last : {billboard, mesh})
    {
        SCOPED_TRACE(last == billboard ? "billboard last" : "mesh last");
        LODGroup& group = Group({0.5F, 0.25F, 0.1F}, LODGroup::kFadePercentage, 0.2F);
        std::vector<LODGroup::LOD> lods = group.GetLODs();
        lods[2].renderers.push_back({PPtr<Renderer>(static_cast<Renderer*>(last))});
        group.SetLODArray(lods);
        ASSERT_EQ(last == billboard, group.IsLastLODBillboard());
        const uint32_t index = m_Manager.AddLODGroup(group, Vector3f(0, 0, 0), 2.0F);
        const LODGroupManager::LODGroupDesc& desc = m_Manager.GetDescription(index);
        EXPECT_EQ(kLODFadeRangePositionBits, LODManagerTestBits(desc.fadeParameters[0]));
        if (last == billboard)
            EXPECT_NEAR(8.0F - 2.0F / (0.2F * (0.5F - 0.25F) + 0.25F), desc.fadeParameters[1], 1e-4F);
        else
            EXPECT_EQ(kLODFadeRangePositionBits, LODManagerTestBits(desc.fadeParameters[1]));
        EXPECT_NEAR(20.0F - 2.0F / (0.2F * (0.25F - 0.1F) + 0.1F), desc.fadeParameters[2], 1e-4F);
        // Inside LOD 1's band the mesh and the billboard share the screen; without the billboard
        // LOD 1 alone reports where in its range it is.
        const Selection s = Select(desc, 7.9F);
        EXPECT_EQ(last == billboard ? 0b110 : 0b010, s.mask);
        m_Manager.RemoveLODGroup(index);
        group.SetLODArray({});
    }
    DestroySingleObject(billboard);
    DestroySingleObject(mesh);
}

TEST_F(LODGroupManagerTest, AnimatedCrossFadesStepOncePerUpdateBothWaysAndFadeOutPastTheLast)
{
    const uint32_t index =
        m_Manager.AddLODGroup(Group({0.5F, 0.25F}, LODGroup::kFadeCrossFade, 0.0F, true), Vector3f(0, 0, 0), 2.0F);
    const LODGroupManager::LODGroupDesc& desc = m_Manager.GetDescription(index);
    EXPECT_EQ(kLODFadeAnimatedBackBits, LODManagerTestBits(desc.fadeParameters[0]));
    EXPECT_EQ(kLODFadeAnimatedBothBits, LODManagerTestBits(desc.fadeParameters[1]));

    struct Step
    {
        float distance;
        uint8_t mask;
        float fade;
    };
    // Thresholds 4 and 8, a step of 0.25 per update.
    const Step steps[] = {
        {3.0F, 0b001, 0.0F},  {5.0F, 0b011, 1.0F}, {5.0F, 0b011, 0.75F}, {5.0F, 0b011, 0.5F},  {5.0F, 0b011, 0.25F},
        {5.0F, 0b010, 0.0F},  {5.0F, 0b010, 0.0F}, {3.0F, 0b011, 0.0F},  {3.0F, 0b011, 0.25F}, {3.0F, 0b011, 0.5F},
        {3.0F, 0b011, 0.75F}, {3.0F, 0b001, 0.0F}, {5.0F, 0b011, 1.0F},  {5.0F, 0b011, 0.75F}, {5.0F, 0b011, 0.5F},
        {5.0F, 0b011, 0.25F}, {5.0F, 0b010, 0.0F}, {9.0F, 0b110, 1.0F},  {9.0F, 0b110, 0.75F}, {9.0F, 0b110, 0.5F},
        {9.0F, 0b110, 0.25F}, {9.0F, 0b100, 0.0F}, {9.0F, 0b100, 0.0F},
    };
    Selection state = {0b001, 0.0F};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        state = Select(desc, steps[i].distance, state, 0.25F);
        EXPECT_EQ(steps[i].mask, state.mask) << "update " << i;
        EXPECT_FLOAT_EQ(steps[i].fade, state.fade) << "update " << i;
    }
    // Without a time step nothing animates.
    EXPECT_EQ(0b010, Select(desc, 5.0F, {0b001, 0.0F}, 0.0F).mask);
    EXPECT_EQ(0b100, Select(desc, 9.0F, {0b010, 0.0F}, 0.0F).mask);
}

TEST_F(LODGroupManagerTest, EightLODsAreNotAnimatedAndAForcedMaskWins)
{
    const uint32_t eight = m_Manager.AddLODGroup(
        Group({0.9F, 0.8F, 0.7F, 0.6F, 0.5F, 0.4F, 0.3F, 0.2F}, LODGroup::kFadeCrossFade, 0.0F, true),
        Vector3f(0, 0, 0), 1.0F);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Animated Cross-fading is disabled for LODGroups with 8 LODs.", LODManagerTestMessage(m_Log, 0));
    const LODGroupManager::LODGroupDesc& desc = m_Manager.GetDescription(eight);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0u, LODManagerTestBits(desc.fadeParameters[i])) << i;

    const uint32_t forced = m_Manager.AddLODGroup(Group({0.5F, 0.25F, 0.1F}, LODGroup::kFadeNone), Vector3f(), 2.0F);
    m_Manager.SetForceLODMask(forced, 0b100);
    for (float d : {0.5F, 5.0F, 1000.0F})
    {
        const Selection s = Select(m_Manager.GetDescription(forced), d, {0b011, 0.5F});
        EXPECT_EQ(0b100, s.mask) << d;
        EXPECT_EQ(0.0F, s.fade) << d;
    }
    m_Manager.ClearAllForceLODMask();
    EXPECT_EQ(0b001, Select(m_Manager.GetDescription(forced), 0.5F).mask);
}

TEST_F(LODGroupManagerTest, RendererFadesKeepClearOfZeroHalfAndOne)
{
    struct Case
    {
        uint32_t renderer;
        uint32_t selection;
        float fade;
        float expected;
    };
    const Case cases[] = {
        {0b01, 0b11, 0.3F, 0.3F},    {0b10, 0b11, 0.3F, 0.7F},          {0b01, 0b11, 0.5F, 0.4999F},
        {0b10, 0b11, 0.5F, 0.4999F}, {0b01, 0b11, 0.0F, 1e-4F},         {0b10, 0b11, 0.0F, 0.9999F},
        {0b01, 0b11, 1.0F, 0.9999F}, {0b11, 0b11, 0.3F, 0.0F},          {0b01, 0b00, 0.3F, 0.0F},
        {0b001, 0b111, 0.3F, 0.0F},  {0b01, 0b01, 0.25F, -0.25F},       {0b01, 0b01, -0.25F, 0.0F},
        {0b100, 0b1100, 0.6F, 0.6F}, {0b010, 0b110, 0.50005F, 0.5001F}, {0b01, 0b11, 0.00005F, 1e-4F},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, LODGroupManager::CalculateLODFade(c.renderer, c.selection, c.fade))
            << c.renderer << " " << c.selection << " " << c.fade;
}

TEST_F(LODGroupManagerTest, CamerasShareOneComputationPerMillisecondAndLoseUnusedData)
{
    const uint32_t index = m_Manager.AddLODGroup(Group({0.5F, 0.25F}, LODGroup::kFadeNone), Vector3f(), 2.0F);
    int cameraA = 0;
    int cameraB = 0;
    LODDataArray a = m_Manager.CalculateLODDataArray(Perspective(5.0F), &cameraA, 0.0F, 10.0);
    ASSERT_EQ(2u, a.count);
    EXPECT_EQ(0b10, a.masks[index]);
    // A second cull of the same camera within 1 ms reuses the result, even though it moved.
    a = m_Manager.CalculateLODDataArray(Perspective(1.0F), &cameraA, 0.0F, 10.0005);
    EXPECT_EQ(0b10, a.masks[index]);
    a = m_Manager.CalculateLODDataArray(Perspective(1.0F), &cameraA, 0.0F, 10.002);
    EXPECT_EQ(0b01, a.masks[index]);
    const LODDataArray b = m_Manager.CalculateLODDataArray(Perspective(5.0F), &cameraB, 0.0F, 10.002);
    EXPECT_EQ(0b10, b.masks[index]);
    EXPECT_EQ(2u, m_Manager.GetCameraLODDataCount());

    // A group added later gets a zeroed entry in every camera's data.
    const uint32_t added = m_Manager.AddLODGroup(Group({0.5F}, LODGroup::kFadeNone), Vector3f(), 2.0F);
    a = m_Manager.CalculateLODDataArray(Perspective(1.0F), &cameraA, 0.0F, 10.0025);
    ASSERT_EQ(3u, a.count);
    EXPECT_EQ(0, a.masks[added]);

    // Unused for longer than the cross-fade duration (0.5 s): dropped.
    m_Manager.CalculateLODDataArray(Perspective(5.0F), &cameraB, 0.0F, 10.3);
    m_Manager.GarbageCollectCameraLODData(10.4);
    EXPECT_EQ(2u, m_Manager.GetCameraLODDataCount());
    m_Manager.GarbageCollectCameraLODData(10.6);
    ASSERT_EQ(1u, m_Manager.GetCameraLODDataCount()); // B was culled at 10.3
    m_Manager.GarbageCollectCameraLODData(10.9);
    EXPECT_EQ(0u, m_Manager.GetCameraLODDataCount());
    m_Manager.CalculateLODDataArray(Perspective(1.0F), &cameraA, 0.0F, 11.0);
    m_Manager.DestroyCameraLODData(&cameraA);
    EXPECT_EQ(0u, m_Manager.GetCameraLODDataCount());

    // A camera's first cull computes its selection even in the clock's first millisecond (the clock
    // starts at its first reading).
    int early = 0;
    EXPECT_EQ(0b01, m_Manager.CalculateLODDataArray(Perspective(1.0F), &early, 0.0F, 0.0002).masks[index]);
}

TEST_F(LODGroupManagerTest, RemovingMovesTheLastDescriptionAndItsCameraEntries)
{
    LODGroup& first = Group({0.5F}, LODGroup::kFadeNone);
    LODGroup& last = Group({0.5F, 0.25F}, LODGroup::kFadeNone);
    const uint32_t firstIndex = m_Manager.AddLODGroup(first, Vector3f(), 2.0F);
    const uint32_t lastIndex = m_Manager.AddLODGroup(last, Vector3f(), 2.0F);
    m_Manager.SetForceLODMask(lastIndex, 0b10);
    int camera = 0;
    m_Manager.CalculateLODDataArray(Perspective(5.0F), &camera, 0.0F, 10.0);
    m_Manager.RemoveLODGroup(firstIndex);
    ASSERT_EQ(2u, m_Manager.GetDescriptionCount());
    EXPECT_EQ(&last, m_Manager.GetDescription(firstIndex).group);
    EXPECT_EQ(0b10u, m_Manager.GetDescription(firstIndex).forceMask);
    EXPECT_EQ(int(firstIndex), last.GetLODGroupManagerIndex()); // told its new index
    const LODDataArray data = m_Manager.CalculateLODDataArray(Perspective(5.0F), &camera, 0.0F, 10.0001);
    ASSERT_EQ(2u, data.count);
    EXPECT_EQ(0b10, data.masks[firstIndex]);
}
} // namespace
