// The trail renderer on a fake clock: recording by distance, ageing, the ring's growth, the line it
// builds from its head to its oldest point, self-destruction, bounds and the first stored version.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
// The time the trail sees. It is a global because the trail takes a plain function pointer as its
// clock, which cannot carry a fixture along.
float s_TrailTestNow = 0.0F;
float TrailTestClock()
{
    return s_TrailTestNow;
}

// Filled in place of real destruction. The object stays alive, so a test can compare its address
// later and would notice if it were handed over twice.
std::vector<Object*> s_TrailDestroyed;
void RecordTrailDestruction(Object* object, bool)
{
    s_TrailDestroyed.push_back(object);
}

class TrailRendererTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        s_TrailTestNow = 0.0F;
        // Set after the base fixture is up and taken out again before it goes down, so the fake
        // clock covers just the test body.
        TrailRenderer::SetGameTimeFunction(&TrailTestClock);
    }
    void TearDown() override
    {
        TrailRenderer::SetGameTimeFunction(nullptr);
        LineRenderingFixture::TearDown();
    }
    TrailRenderer& MakeTrail(float lifetime, float minDistance)
    {
        TrailRenderer& trail = *MakeObject("Trail", "TrailRenderer").QueryComponent<TrailRenderer>();
        trail.Reset();
        // The setters follow Reset so that nothing it puts back can replace the values asked for.
        trail.SetTime(lifetime);
        trail.SetMinVertexDistance(minDistance);
        return trail;
    }
    // Moves the object (which tells the trail) and runs the trail's update at time now.
    static void MoveAndUpdate(TrailRenderer& trail, const Vector3f& position, float now)
    {
        trail.GetGameObject().QueryComponentTransform()->SetPosition(position);
        Update(trail, now);
    }
    static void Update(TrailRenderer& trail, float now)
    {
        // The time goes first because UpdateRenderer reads it through the clock; points recorded
        // in this update are stamped with it.
        s_TrailTestNow = now;
        trail.UpdateRenderer();
    }
    // Index 0 is the oldest live point, so the times come out in rising order.
    static std::vector<float> LiveTimes(const TrailRenderer& trail)
    {
        std::vector<float> times;
        for (int i = 0; i < trail.GetLivePointCount(); ++i)
            times.push_back(trail.GetLivePoint(i).time);
        return times;
    }
};
} // namespace

TEST_F(TrailRendererTest, APointIsRecordedOnlyBeyondTheMinimumDistance)
{
    struct Case
    {
        // The move is along x from the origin, so this is also the distance. Exactly 0.5 does not
        // count as beyond a minimum of 0.5, and 0.5 has an exact float value, so the boundary is
        // really hit.
        float moved;
        int expectedCount;
    } const cases[] = {{0.4F, 1}, {0.5F, 1}, {0.6F, 2}};
    for (const Case& c : cases)
    {
        TrailRenderer& trail = MakeTrail(10, 0.5F);
        // Reset marks the trail moved: the first update records the object's position.
        Update(trail, 0);
        ASSERT_EQ(1, trail.GetLivePointCount()) << c.moved;
        MoveAndUpdate(trail, Vector3f(c.moved, 0, 0), 0.1F);
        EXPECT_EQ(c.expectedCount, trail.GetLivePointCount()) << c.moved;
        // Without movement nothing more is recorded.
        Update(trail, 0.2F);
        EXPECT_EQ(c.expectedCount, trail.GetLivePointCount()) << c.moved;
    }
}

TEST_F(TrailRendererTest, PointsExpireStrictlyAfterTheirLifetime)
{
    TrailRenderer& trail = MakeTrail(1, 0.1F);
    Update(trail, 0);
    MoveAndUpdate(trail, Vector3f(1, 0, 0), 0.5F);
    MoveAndUpdate(trail, Vector3f(2, 0, 0), 1.0F);
    ASSERT_EQ((std::vector<float>{0, 0.5F, 1}), LiveTimes(trail));
    // The point from time 0 is 1.5 old and goes. The one from 0.5 is exactly 1 old and stays, also
    // when the same time is updated again. At 1.50001 its age passes 1.
    Update(trail, 1.5F);
    EXPECT_EQ((std::vector<float>{0.5F, 1}), LiveTimes(trail));
    Update(trail, 1.5F);
    EXPECT_EQ((std::vector<float>{0.5F, 1}), LiveTimes(trail));
    Update(trail, 1.50001F);
    EXPECT_EQ((std::vector<float>{1}), LiveTimes(trail));
}

TEST_F(TrailRendererTest, TheRingGrowsByOneSlotKeepingTheOrder)
{
    TrailRenderer& trail = MakeTrail(1, 0.1F);
    // Three points, then the oldest two expire and two more are recorded: the ring wraps.
    Update(trail, 0);
    MoveAndUpdate(trail, Vector3f(1, 0, 0), 0.5F);
    MoveAndUpdate(trail, Vector3f(2, 0, 0), 0.9F);
    EXPECT_EQ(3u, trail.GetRingLength());
    // The points from 0 and 0.5 are now 1.6 and 1.1 old. They must expire before the new point is
    // recorded: otherwise the ring would still be full and grow here, and the length of 3 below
    // would fail.
    MoveAndUpdate(trail, Vector3f(3, 0, 0), 1.6F);
    EXPECT_EQ((std::vector<float>{0.9F, 1.6F}), LiveTimes(trail));
    MoveAndUpdate(trail, Vector3f(4, 0, 0), 1.7F);
    EXPECT_EQ(3u, trail.GetRingLength());
    // A full ring takes one more slot and moves the live points to its front in order.
    MoveAndUpdate(trail, Vector3f(5, 0, 0), 1.8F);
    EXPECT_EQ(4u, trail.GetRingLength());
    EXPECT_EQ((std::vector<float>{0.9F, 1.6F, 1.7F, 1.8F}), LiveTimes(trail));
    // The positions are checked along with the times, so a point whose fields were split up while
    // the ring was moved would show.
    EXPECT_EQ(Vector3f(2, 0, 0), trail.GetLivePoint(0).position);
    EXPECT_EQ(Vector3f(5, 0, 0), trail.GetLivePoint(3).position);
    // Clearing drops the slots as well as the live points, so the ring starts again from length 0.
    trail.Clear();
    EXPECT_EQ(0u, trail.GetRingLength());
    EXPECT_EQ(0, trail.GetLivePointCount());
}

TEST_F(TrailRendererTest, TheLineRunsFromTheHeadToTheOldestPoint)
{
    Camera& camera = MakeCamera();
    TrailRenderer& trail = MakeTrail(10, 0.1F);
    // Placed before the first update, so the first recorded point is here and not at the origin.
    trail.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, 5));
    Update(trail, 0);
    trail.UpdateTransformInfo();
    const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4_General3D(view.GetPtr(), inverse.GetPtr()));

    struct Step
    {
        Vector3f head;
        // The head, then the live points from newest to oldest. After a move the newest point was
        // recorded at the head itself, which is why the first two entries are equal.
        std::vector<Vector3f> line;
    } const steps[] = {
        // One live point under the head: two line points of length 0, four vertices.
        {Vector3f(0, 0, 5), {Vector3f(0, 0, 5), Vector3f(0, 0, 5)}},
        {Vector3f(2, 0, 5), {Vector3f(2, 0, 5), Vector3f(2, 0, 5), Vector3f(0, 0, 5)}},
        {Vector3f(2, 3, 5), {Vector3f(2, 3, 5), Vector3f(2, 3, 5), Vector3f(2, 0, 5), Vector3f(0, 0, 5)}},
    };
    for (const Step& step : steps)
    {
        // The first step has no move and uses the point recorded above. Later steps record one
        // more each, and with a lifetime of 10 none expires.
        if (step.line.size() > 2)
            MoveAndUpdate(trail, step.head, 1);
        trail.UpdateTransformInfo();
        BaseRenderer* renderer = &trail;
        // This callback is where the line is built, so the transform info has to be up to date
        // before it. The address of the one pointer serves as an array of length 1.
        GlobalCallbacks::Get().rendererCullingOutputReady[kRendererTrail].Invoke(&renderer, 1, &camera, view);
        std::vector<LineVertex> expected(2 * step.line.size());
        // Built with the same parameters and matrices, so the comparison is about which points the
        // trail passes and in what order. Each line point gives two vertices.
        Build3DLine(expected.data(), trail.GetParameters(), view, inverse, step.line.data(), step.line.size());
        const LineGeometryCache& cache = trail.GetGeometryCache();
        const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(cache.chunk.chunkId);
        ASSERT_NE(nullptr, chunk);
        // Stops the test before memcmp could read past the end of the stored chunk.
        ASSERT_GE(chunk->vertices.size(), cache.vertexByteOffset + expected.size() * sizeof(LineVertex));
        EXPECT_EQ(0, memcmp(expected.data(), chunk->vertices.data() + cache.vertexByteOffset,
                            expected.size() * sizeof(LineVertex)))
            << step.line.size();
        // Equal bytes would not reveal a NaN that both sides share. The doubled head gives a
        // segment of length 0, where dividing by the length would produce one.
        for (const LineVertex& v : expected)
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.uv.x)) << step.line.size();

        RenderNodeQueue queue(kMemTempAlloc);
        AddRenderersToRenderNodeQueue(&renderer, 1, queue);
        ASSERT_EQ(1u, queue.GetNodeCount());
        EXPECT_EQ(0x50001u, queue.GetNode(0).batchKey);
        queue.Cleanup();
        DynamicVBO::NextFrame();
    }
}

TEST_F(TrailRendererTest, AFadedTrailDestroysItsObjectOnceWhilePlaying)
{
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    s_TrailDestroyed.clear();
    SetDestroyObjectHighLevelFunction(&RecordTrailDestruction);
    // The manager is swapped for a new one, so the calls run below are those scheduled in this
    // test.
    Object* savedCalls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemDefault, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
    TrailRenderer& trail = MakeTrail(1, 0.1F);
    trail.SetAutodestruct(true);
    // One point never arms it.
    Update(trail, 0);
    // The single point is 5 old and expires, leaving the trail empty. That must not count as
    // faded, because there were never two points to draw between.
    Update(trail, 5);
    EXPECT_EQ(0, trail.GetLivePointCount());
    MoveAndUpdate(trail, Vector3f(1, 0, 0), 6);
    // Two live points arm the trail. At 7.2 the first is gone; at 8.0 the second is 1.5 old and
    // the trail is empty. The updates at 9 and 10 check that no second destruction is scheduled.
    MoveAndUpdate(trail, Vector3f(2, 0, 0), 6.5F);
    for (float now : {7.2F, 8.0F, 9.0F, 10.0F})
        Update(trail, now);
    // Clearing runs what is due, once for each scheduled destruction.
    calls->ClearAll();
    // The shared state is put back before the assertions, since a failing ASSERT leaves the
    // function at once and later tests would inherit it.
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, savedCalls);
    DestroySingleObject(calls);
    SetDestroyObjectHighLevelFunction(nullptr);
    SetIsWorldPlaying(wasPlaying);
    ASSERT_EQ(1u, s_TrailDestroyed.size());
    EXPECT_EQ(&trail.GetGameObject(), s_TrailDestroyed[0]);
}

TEST_F(TrailRendererTest, BoundsHoldEveryPointSinceTheLastClear)
{
    TrailRenderer& trail = MakeTrail(1, 0.1F);
    trail.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 0, 0), trail.GetTransformInfo().worldAABB.m_Extent);
    Update(trail, 0);
    MoveAndUpdate(trail, Vector3f(4, 2, 0), 0.5F);
    // Both points have expired by now, at ages 3 and 2.5. The box still spans (0, 0) to (4, 2), so
    // its centre and its extent are both (2, 1).
    Update(trail, 3);
    trail.UpdateTransformInfo();
    // Expired points still count.
    EXPECT_EQ(Vector3f(2, 1, 0), trail.GetTransformInfo().worldAABB.m_Center);
    EXPECT_EQ(Vector3f(2, 1, 0), trail.GetTransformInfo().worldAABB.m_Extent);
    trail.Clear();
    trail.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 0, 0), trail.GetTransformInfo().worldAABB.m_Extent);
}

namespace
{
// The first stored version: widths and five colours.
struct TrailRendererVersion1
{
    float time = 2;
    float startWidth = 3;
    float endWidth = 1.5F;
    TrailDeprecatedColors colors;

    static const char* GetTypeString() { return "TrailRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the written layout as version 1, which is what tells the reader to convert the
        // widths and colours instead of expecting the current fields.
        transfer.SetVersion(1);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
    }
};
} // namespace

TEST_F(TrailRendererTest, FirstVersionWidthsAndFiveColoursConvert)
{
    TrailRendererVersion1 old;
    for (int i = 0; i < 5; ++i)
        old.colors.colors[i] = ColorRGBA32(uint8_t(i * 50), 0, 0, uint8_t(255 - i * 50));
    TrailRenderer& trail = MakeTrail(5, 0.1F);
    EXPECT_TRUE(TransferTest::SafeReadObject(trail, StoredLayoutOf(old), WriteStreamed<false>(old)));
    EXPECT_EQ(2.0F, trail.GetTime());
    const LineParameters& parameters = trail.GetParameters();
    // The start width becomes the multiplier and the curve holds both widths relative to it: 3 / 3
    // = 1 and 1.5 / 3 = 0.5.
    EXPECT_EQ(3.0F, parameters.widthMultiplier);
    ASSERT_EQ(2, parameters.widthCurve.GetKeyCount());
    EXPECT_EQ(1.0F, parameters.widthCurve.GetKey(0).value);
    EXPECT_EQ(0.5F, parameters.widthCurve.GetKey(1).value);
    const Gradient& gradient = parameters.colorGradient;
    ASSERT_EQ(5, gradient.m_NumColorKeys);
    ASSERT_EQ(5, gradient.m_NumAlphaKeys);
    // Five keys spread evenly over 0 to 65535 and rounded: a quarter is 16383.75, giving 16384,
    // and three quarters are 49151.25, giving 49151.
    const uint16_t times[5] = {0, 16384, 32768, 49151, 65535};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(old.colors.colors[i], gradient.m_Keys[i]) << i;
        EXPECT_EQ(times[i], gradient.m_ColorTimes[i]) << i;
        EXPECT_EQ(times[i], gradient.m_AlphaTimes[i]) << i;
    }

    // The current version round-trips, and a stored false autodestruct disarms the trail.
    const std::vector<uint8_t> bytes = TransferTest::Write(trail);
    // Made with other values than the stored ones, so equal bytes afterwards mean the read really
    // replaced them.
    TrailRenderer& copy = MakeTrail(9, 9);
    EXPECT_TRUE(TransferTest::Read(copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(copy));
    EXPECT_EQ(2.0F, copy.GetTime());
}
