/*
 * Checks how a vertex layout and a requested channel mask become a vertex declaration. One fixture
 * installs a table of static functions through SetMeshVertexFormatDevice; the other registers
 * graphics devices, so the route from a format to its device is exercised too. Both kinds of
 * device keep one heap copy per channel description and hand out its address as the declaration,
 * so equal pointers mean equal descriptions and a test can cast back to read the streams. Mask
 * bits are shader channels: 0 position, 1 normal, 2 colour, 3 to 6 texture coordinates, 7 tangent.
 * The last tests cover scripting layouts and statically declared default formats.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A device that keeps one declaration per channel description (as every device does), supplies
// default streams for colour, normal and tangent, and tells which description a declaration is.
struct TestDevice
{
    // Guards s_Declarations, since the threaded test reaches Get from eight threads at once.
    static std::mutex s_Mutex;
    // Owns the descriptions behind the opaque pointers. They are static, so declarations outlive
    // the formats and fixtures that asked for them.
    static std::map<VertexChannelsInfo, std::unique_ptr<VertexChannelsInfo>> s_Declarations;
    static std::atomic<int> s_Created;

    // The first request for a description inserts a null pointer through operator[] and then fills
    // it; later requests find the filled one. The heap object does not move when the map grows, so
    // the returned address stays usable as an identity.
    static VertexDeclaration* Get(const VertexChannelsInfo& channels, bool)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        std::unique_ptr<VertexChannelsInfo>& declaration = s_Declarations[channels];
        if (!declaration)
            declaration = std::make_unique<VertexChannelsInfo>(channels);
        s_Created.fetch_add(1);
        return reinterpret_cast<VertexDeclaration*>(declaration.get());
    }
    static uint32_t DefaultMask()
    {
        return (1u << kShaderChannelColor) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    }
    // Makes a fake address that encodes its arguments, so a test can tell which kind and vertex
    // count were asked for: kind 1 with 10 vertices gives 0x200A. The pointer is for comparison
    // and must not be dereferenced.
    static VertexStreamSource DefaultBuffer(GfxDevice&, int kind, uint32_t vertexCount)
    {
        VertexStreamSource source;
        source.buffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000 * (kind + 1) + vertexCount));
        source.stride = 8;
        return source;
    }
    // Undoes the cast made in Get. It is valid just for declarations that came from there, because
    // they really point to a VertexChannelsInfo.
    static const VertexChannelsInfo& Channels(VertexDeclaration* declaration)
    {
        return *reinterpret_cast<VertexChannelsInfo*>(declaration);
    }
};
std::mutex TestDevice::s_Mutex;
std::map<VertexChannelsInfo, std::unique_ptr<VertexChannelsInfo>> TestDevice::s_Declarations;
std::atomic<int> TestDevice::s_Created{0};

class MeshVertexFormatTest : public testing::Test
{
protected:
    // The table is process-wide, so the one in force is kept for TearDown to put back; otherwise
    // later tests would still get declarations from TestDevice.
    void SetUp() override
    {
        m_Previous = GetMeshVertexFormatDevice();
        SetMeshVertexFormatDevice({&TestDevice::Get, &TestDevice::DefaultMask, &TestDevice::DefaultBuffer});
    }
    void TearDown() override { SetMeshVertexFormatDevice(m_Previous); }

    // Lets VertexDataInfo work out the offsets, so the tests use packed layouts as it computes
    // them. The mask names the channels present and the streams argument says which stream holds
    // which of them.
    static VertexChannelsInfo Layout(uint32_t mask, const VertexStreamsLayout& streams)
    {
        VertexDataInfo info;
        info.UpdateStreams(1, mask, 0, streams, VertexLayouts::kVertexChannelsDefault);
        return info.GetChannelsInfo();
    }

    MeshVertexFormatDevice m_Previous;
    MeshVertexFormatManager m_Manager;
    NullGfxDevice m_Device;
};
} // namespace

TEST_F(MeshVertexFormatTest, OneFormatPerLayout)
{
    // 0x09 is position and the first texture coordinate, both in stream 0.
    const VertexChannelsInfo a = Layout(0x09, VertexLayouts::kVertexStreamsDefault);
    MeshVertexFormat* first = m_Manager.GetMeshVertexFormat(a);
    EXPECT_EQ(first, m_Manager.GetMeshVertexFormat(a));
    EXPECT_EQ(1u, first->GetIdentifier());
    EXPECT_EQ(0x09u, first->GetAvailableChannels());
    VertexChannelsInfo b = a;
    // Moving a single offset is enough to make a different layout, although the available channels
    // stay the same.
    b.channels[kShaderChannelTexCoord0].offset = 16;
    MeshVertexFormat* second = m_Manager.GetMeshVertexFormat(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, second->GetIdentifier());
    // The default lookup for the same mask must find the format already made from the equal
    // layout. The count of 2 below shows that it added no third one.
    EXPECT_EQ(first, m_Manager.GetDefault(0x09));
    EXPECT_EQ(2u, m_Manager.GetFormatCount());
    EXPECT_EQ(1u, first->GetUsedStreamCount());
    // Position is in stream 0 and the texture coordinate in stream 2. The count is the highest
    // used stream plus one, so the empty stream 1 is included and the result is 3, not 2.
    EXPECT_EQ(3u, m_Manager.GetMeshVertexFormat(Layout(0x09, {{0x01, 0, 0x08, 0}}))->GetUsedStreamCount());
}

TEST_F(MeshVertexFormatTest, MissingChannelsAliasOrTakeDefaultStreams)
{
    // Position in stream 0, texture coordinate in stream 1. Default streams therefore start at
    // index 2 in the checks below.
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(Layout(0x09, {{0x01, 0x08, 0, 0}}));
    // A missing texture coordinate reads the highest lower one present.
    const VertexChannelsInfo& uv = TestDevice::Channels(format->GetVertexDeclaration(0x18));
    // 0x18 asks for texture coordinates 0 and 1 while the format has just the first, so both
    // entries must describe the same data.
    EXPECT_EQ(uv.channels[kShaderChannelTexCoord0], uv.channels[kShaderChannelTexCoord1]);
    EXPECT_EQ(1, uv.channels[kShaderChannelTexCoord1].stream);

    // Colour first takes a default stream after the format's two; normal then a second one.
    const VertexChannelsInfo& colour = TestDevice::Channels(format->GetVertexDeclaration(0x05));
    // 0x05 is position and colour. The format uses streams 0 and 1, which leaves 2 as the first
    // free index.
    EXPECT_EQ(2, colour.channels[kShaderChannelColor].stream);
    EXPECT_EQ(0, colour.channels[kShaderChannelColor].offset);
    EXPECT_EQ(kChannelFormatColor, colour.channels[kShaderChannelColor].format);
    EXPECT_EQ(4, colour.channels[kShaderChannelColor].dimension);
    const VertexChannelsInfo& both = TestDevice::Channels(format->GetVertexDeclaration(0x87));
    EXPECT_EQ(2, both.channels[kShaderChannelNormal].stream); // kind 1 first needed by the normal
    EXPECT_EQ(3, both.channels[kShaderChannelColor].stream);
    // The tangent shares the normal's default buffer, 4 bytes further on, instead of opening
    // another stream. Three missing channels thus cost two streams.
    EXPECT_EQ(2, both.channels[kShaderChannelTangent].stream);
    EXPECT_EQ(4, both.channels[kShaderChannelTangent].offset);

    // Channels outside available | defaults | texture coordinates make the same request.
    const size_t cached = format->GetCacheSize();
    // Bits 8 and 31 are stripped before the lookup, so the second call hits the entry of the first
    // and the cache does not grow.
    EXPECT_EQ(format->GetVertexDeclaration(0x05), format->GetVertexDeclaration(0x05 | 0x100 | 0x80000000u));
    EXPECT_EQ(cached, format->GetCacheSize());

    // The streams are appended after the mesh's own, so the count must hold the format's used
    // streams before the call. It goes from 2 to 4, matching the slots that the declaration for
    // the same 0x87 refers to.
    MeshBuffers buffers;
    buffers.vertexStreamCount = format->GetUsedStreamCount();
    AddDefaultStreamsToMeshBuffers(m_Device, buffers, 10, 0x87, format->GetAvailableChannels());
    ASSERT_EQ(4u, buffers.vertexStreamCount);
    // In the declaration's order: the normal's kind first, then the colour's.
    EXPECT_EQ(reinterpret_cast<GfxBuffer*>(uintptr_t(0x2000 + 10)), buffers.vertexStreams[2].buffer);
    // Colour uses kind 0, which the fake device turns into 0x1000 plus the 10 vertices.
    EXPECT_EQ(reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000 + 10)), buffers.vertexStreams[3].buffer);
    EXPECT_EQ(8u, buffers.vertexStreams[3].stride);
}

TEST_F(MeshVertexFormatTest, SecondFormatStreamsFollowTheFirst)
{
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(Layout(0x09, {{0x01, 0x08, 0, 0}}));
    // Normal and colour in one stream: the normal fills bytes 0 to 11 and the colour begins at 12.
    MeshVertexFormat* instanceData = m_Manager.GetMeshVertexFormat(Layout(0x06, VertexLayouts::kVertexStreamsDefault));
    VertexDeclaration* combined = format->GetVertexDeclaration(0x0D, instanceData);
    // The second format's stream 0 becomes stream 2, behind the two streams of the first. A
    // default colour stream would also land in slot 2, but at offset 0, so the offset of 12 is
    // what proves the colour came from instanceData.
    EXPECT_EQ(2, TestDevice::Channels(combined).channels[kShaderChannelColor].stream);
    EXPECT_EQ(12, TestDevice::Channels(combined).channels[kShaderChannelColor].offset);
    // The second format is part of the cache key: the same mask without it gives another
    // declaration and a second entry.
    EXPECT_NE(combined, format->GetVertexDeclaration(0x0D));
    EXPECT_EQ(2u, format->GetCacheSize());
    // Empties the caches but keeps the formats alive, which is why format can still be used on the
    // next line.
    m_Manager.ReleaseAll();
    EXPECT_EQ(0u, format->GetCacheSize());
}

// Eight threads fill and read one format's cache together, and their results must equal
// declarations built on one thread without that cache. Pointers can be compared across formats
// because the device returns one address per description.
TEST_F(MeshVertexFormatTest, ManyThreadsGetWhatOneThreadGets)
{
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(Layout(0x8B, {{0x83, 0x08, 0, 0}}));
    std::vector<VertexDeclaration*> expected(64);
    {
        // A separate format with the same channels, so computing the expected values leaves the
        // cache of the shared format empty for the threads to race on.
        MeshVertexFormat reference(99, format->GetChannels(), false);
        // CreateVertexDeclaration is given a mask already cut down to what the format can bind,
        // here 0xFF. For mask 7 the product is 0x103 and the cut gives 0x03. The factor 0x25 is
        // odd, so the 64 products keep 64 different low bytes and thus make 64 different requests.
        for (uint32_t mask = 0; mask < 64; ++mask)
            expected[mask] = reference.CreateVertexDeclaration(
                (mask * 0x25u) & (format->GetAvailableChannels() | TestDevice::DefaultMask() | 0x78), nullptr);
    }
    const int kThreads = 8;
    // Sized before the threads start. Each thread writes just its own row, so the rows need no
    // lock.
    std::vector<std::vector<VertexDeclaration*>> results(kThreads, std::vector<VertexDeclaration*>(64));
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    // Start gate: threads spin on it so that they begin together instead of one finishing before
    // the next is created.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                // Entries missed in the first round are cached for the later ones, so both
                // insertion and lookup run under contention. The results kept are those of the
                // last round.
                for (int round = 0; round < 20; ++round)
                {
                    for (uint32_t k = 0; k < 64; ++k)
                    {
                        // Each thread visits all 64 masks but starts 7 further on than the one
                        // before: thread 0 at 0, thread 1 at 7, thread 2 at 14. New keys are
                        // therefore inserted at different places while others are being looked up.
                        const uint32_t mask = (k + uint32_t(t) * 7) % 64;
                        results[t][mask] = format->GetVertexDeclaration(mask * 0x25u);
                    }
                }
                // The counter changes under the mutex the waiting thread holds when it tests its
                // condition, so the last notification cannot slip between that test and the wait.
                std::lock_guard<std::mutex> lock(mutex);
                ++finished;
                done.notify_all();
            });
    go = true;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The time limit turns a deadlock in the cache into a failure. The condition also covers
        // threads that finished before the wait began.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return finished == kThreads; }));
    }
    // Joining makes the threads' writes to results visible here, so the rows are read after this
    // loop.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(expected, results[t]) << t;
    // One entry per distinct restricted request, kept in key order.
    std::vector<VertexDeclaration*> again(64);
    // Reads the full cache once more from one thread: entries inserted in a mixed order must still
    // be found under their own keys.
    for (uint32_t mask = 0; mask < 64; ++mask)
        again[mask] = format->GetVertexDeclaration(mask * 0x25u);
    EXPECT_EQ(expected, again);
}

namespace
{
// A device that counts the declarations it is asked for and keeps one per channel description.
class DeclarationCountingDevice : public NullGfxDevice
{
public:
    // Counts before looking up, so a repeated description is counted too. The number tells how
    // many requests got past a format's cache, not how many descriptions exist.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Requests;
        std::unique_ptr<VertexChannelsInfo>& declaration = m_Declarations[channels];
        if (!declaration)
            declaration = std::make_unique<VertexChannelsInfo>(channels);
        return reinterpret_cast<VertexDeclaration*>(declaration.get());
    }
    // Takes the lock so the count can be read while another thread may be asking.
    int Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    static const VertexChannelsInfo& Channels(VertexDeclaration* declaration)
    {
        return *reinterpret_cast<VertexChannelsInfo*>(declaration);
    }

private:
    std::mutex m_Mutex;
    int m_Requests = 0;
    std::map<VertexChannelsInfo, std::unique_ptr<VertexChannelsInfo>> m_Declarations;
};

// The formats as the engine runs them: no seam of the test's, a main device and the capabilities'
// default-stream channels of a device that supplies normal, colour and tangent.
class MeshVertexFormatOnDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDefaultChannels = GetGraphicsCaps().requiredShaderChannels;
        // These capabilities are global and take the place of DefaultMask from the other fixture.
        // They decide which missing channels are filled from default streams.
        GetGraphicsCaps().requiredShaderChannels =
            (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);
        SetGfxDevice(&m_Main);
    }
    // The device pointers are global, while m_Main dies with the fixture, so both are cleared. The
    // real device is included because a test may have registered one.
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        GetGraphicsCaps().requiredShaderChannels = m_SavedDefaultChannels;
    }
    static VertexChannelsInfo Layout(uint32_t mask, const VertexStreamsLayout& streams)
    {
        VertexDataInfo info;
        info.UpdateStreams(1, mask, 0, streams, VertexLayouts::kVertexChannelsDefault);
        return info.GetChannelsInfo();
    }

    uint32_t m_SavedDefaultChannels = 0;
    MeshVertexFormatManager m_Manager;
    DeclarationCountingDevice m_Main;
};
} // namespace

// The formats asked a stand-in table for their declarations, never the device that draws them.
TEST_F(MeshVertexFormatOnDeviceTest, TheDeviceIsAskedOncePerLayoutAndRequest)
{
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(Layout(0x09, VertexLayouts::kVertexStreamsDefault));
    VertexDeclaration* declaration = format->GetVertexDeclaration(0x09);
    EXPECT_EQ(1, m_Main.Requests());
    ASSERT_NE(nullptr, declaration);
    // The request names exactly the channels the format has, so its layout must reach the device
    // unchanged.
    EXPECT_EQ(format->GetChannels(), DeclarationCountingDevice::Channels(declaration));

    // Cache hits, also for requests that differ only in channels the format cannot bind.
    EXPECT_EQ(declaration, format->GetVertexDeclaration(0x09));
    // Bits 8 and 30 are dropped before the lookup, so this request is again 0x09.
    EXPECT_EQ(declaration, format->GetVertexDeclaration(0x09 | 0x100 | 0x40000000u));
    EXPECT_EQ(1, m_Main.Requests());

    // A new request of the same layout, and the same request of a new layout, each ask once.
    VertexDeclaration* withColour = format->GetVertexDeclaration(0x0D);
    EXPECT_EQ(2, m_Main.Requests());
    // The default layout uses stream 0 alone, so the colour's default stream is number 1.
    EXPECT_EQ(1, DeclarationCountingDevice::Channels(withColour).channels[kShaderChannelColor].stream);
    // A copy, so changing an offset gives a new layout and leaves the first format as it was.
    VertexChannelsInfo moved = format->GetChannels();
    moved.channels[kShaderChannelTexCoord0].offset = 16;
    MeshVertexFormat* other = m_Manager.GetMeshVertexFormat(moved);
    VertexDeclaration* otherDeclaration = other->GetVertexDeclaration(0x09);
    EXPECT_EQ(3, m_Main.Requests());
    EXPECT_EQ(moved, DeclarationCountingDevice::Channels(otherDeclaration));
    // Each format has its own cache: filling the one of other must not have displaced the entries
    // of the first.
    EXPECT_EQ(withColour, format->GetVertexDeclaration(0x0D));
    EXPECT_EQ(otherDeclaration, other->GetVertexDeclaration(0x09));
    EXPECT_EQ(3, m_Main.Requests());

    // Emptied caches ask again.
    m_Manager.ReleaseAll();
    // The pointer is the same because the device still holds the description. Just the count, now
    // 4, shows that the cache was empty and the device was asked.
    EXPECT_EQ(declaration, format->GetVertexDeclaration(0x09));
    EXPECT_EQ(4, m_Main.Requests());
}

// Declarations came from one process-wide table whatever thread asked, so a worker's client device
// and the real device behind it were never asked.
TEST_F(MeshVertexFormatOnDeviceTest, TheCallingThreadsDeviceOrTheRealOneIsAsked)
{
    const VertexChannelsInfo channels = Layout(0x09, VertexLayouts::kVertexStreamsDefault);
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(channels);

    // Lives on this thread's stack and must outlast the thread that uses it, which the join below
    // ensures.
    DeclarationCountingDevice worker;
    std::promise<VertexDeclaration*> answer;
    std::future<VertexDeclaration*> answered = answer.get_future();
    std::thread thread(
        [&]
        {
            // Sets the device for this thread alone. The main thread keeps m_Main, as its count of
            // 0 shows below.
            SetThreadedGfxDevice(&worker);
            answer.set_value(format->GetVertexDeclaration(0x01));
        });
    ASSERT_EQ(std::future_status::ready, answered.wait_for(std::chrono::seconds(60)));
    thread.join();
    EXPECT_NE(nullptr, answered.get());
    EXPECT_EQ(1, worker.Requests());
    EXPECT_EQ(0, m_Main.Requests());

    // A format that asks for the real device: the main device while there is no other.
    MeshVertexFormat immediate(100, channels, true);
    immediate.GetVertexDeclaration(0x01);
    EXPECT_EQ(1, m_Main.Requests());
    DeclarationCountingDevice real;
    SetRealGfxDevice(&real);
    // A different mask from the 0x01 above, since that one is cached by now and a hit would ask no
    // device at all.
    immediate.GetVertexDeclaration(0x09);
    EXPECT_EQ(1, real.Requests());
    // The manager's format was made without that flag, so it keeps asking the calling thread's
    // device even though a real one exists. It too needs a mask it has not cached.
    format->GetVertexDeclaration(0x09);
    EXPECT_EQ(2, m_Main.Requests());
    EXPECT_EQ(1, real.Requests());
}

// Missing channels were given no default streams: the stand-in had no default buffers and an empty
// default-stream channel mask, whatever the device supplies.
TEST_F(MeshVertexFormatOnDeviceTest, DefaultStreamsAreTheDevicesBuffersInTheDeclarationsSlots)
{
    MeshVertexFormat* format = m_Manager.GetMeshVertexFormat(Layout(0x09, {{0x01, 0x08, 0, 0}}));
    // Normal and tangent share the first default stream, slot 2, and colour takes slot 3. The
    // buffers added below must come in this same order, or a draw would read colours as normals.
    const VertexChannelsInfo& declared = DeclarationCountingDevice::Channels(format->GetVertexDeclaration(0x87));
    EXPECT_EQ(2, declared.channels[kShaderChannelNormal].stream);
    EXPECT_EQ(2, declared.channels[kShaderChannelTangent].stream);
    EXPECT_EQ(3, declared.channels[kShaderChannelColor].stream);

    MeshBuffers buffers;
    buffers.vertexStreamCount = format->GetUsedStreamCount();
    AddDefaultStreamsToMeshBuffers(m_Main, buffers, 10, 0x87, format->GetAvailableChannels());
    ASSERT_EQ(4u, buffers.vertexStreamCount);
    // Asked for again with the same vertex count, so the pointers can be compared with those that
    // were added.
    const VertexStreamSource blueGreen = m_Main.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlueGreen, 10);
    const VertexStreamSource white = m_Main.GetDefaultVertexBuffer(kGfxDefaultVertexBufferWhite, 10);
    ASSERT_NE(nullptr, blueGreen.buffer);
    ASSERT_NE(nullptr, white.buffer);
    EXPECT_EQ(blueGreen.buffer, buffers.vertexStreams[2].buffer);
    EXPECT_EQ(white.buffer, buffers.vertexStreams[3].buffer);
    EXPECT_EQ(8u, buffers.vertexStreams[3].stride);
    // Ten vertices of 8 bytes, the stride checked above.
    EXPECT_GE(white.buffer->GetBufferSize(), 10u * 8u);

    // The draw-range form needs the range's end vertex; a device that supplies only colour gives
    // only the colour stream.
    GetGraphicsCaps().requiredShaderChannels = 1u << kShaderChannelColor;
    // The end vertex is baseVertex + firstVertex + vertexCount: 3 + 5 + 20 = 28. Using the count
    // of 20 alone would give a buffer 8 vertices too short.
    DrawBuffersRange range;
    range.baseVertex = 3;
    range.firstVertex = 5;
    range.vertexCount = 20;
    MeshBuffers colourOnly;
    colourOnly.vertexStreamCount = format->GetUsedStreamCount();
    AddDefaultStreamsToMeshBuffers(m_Main, colourOnly, range, 0x87, format->GetAvailableChannels());
    ASSERT_EQ(3u, colourOnly.vertexStreamCount);
    // The same buffer object as before must now hold 28 vertices, that is 224 bytes, instead of
    // the 10 asked for earlier.
    EXPECT_EQ(white.buffer, colourOnly.vertexStreams[2].buffer);
    EXPECT_GE(white.buffer->GetBufferSize(), 28u * 8u);
    // The same 0x87 no longer means the same request. With colour as the one default channel it is
    // cut to 0x05, so the declaration cached before the capabilities changed is not returned. The
    // normal, now without a source, has dimension 0.
    const VertexChannelsInfo& colourDeclared = DeclarationCountingDevice::Channels(format->GetVertexDeclaration(0x87));
    EXPECT_EQ(0, colourDeclared.channels[kShaderChannelNormal].dimension);
    EXPECT_EQ(2, colourDeclared.channels[kShaderChannelColor].stream);
}

TEST(MeshVertexFormatScripting, LayoutConversions)
{
    LogCapture log;
    // Returns the first line of a logged message; without a line break, find gives npos and the
    // whole text is kept. Indices run on through the test, so each failing call must log exactly
    // one line for the later checks to match.
    auto message = [&](size_t i)
    {
        const std::string text = log.Lines().at(i).text;
        return text.substr(0, text.find('\n'));
    };
    ScriptingVertexDataLayout layouts[5];
    VertexStreamsLayout streams = {{0, 0, 0, 0}};
    VertexChannelsLayout channels{};
    // There are four stream masks, so five layouts are refused.
    EXPECT_FALSE(ScriptingToNativeVertexLayout(layouts, 5, streams, channels));
    EXPECT_EQ("Invalid number of vertex streams", message(0));

    layouts[0].types[kShaderChannelVertex] = kScriptingVertexHalf4;
    EXPECT_FALSE(ScriptingToNativeVertexLayout(layouts, 1, streams, channels));
    EXPECT_EQ("Vertex layout requires Float3 or Float4 positions", message(1));

    // Both outputs are cleared, so the masks checked below hold bits from this call alone.
    streams = {{0, 0, 0, 0}};
    channels = {};
    layouts[0].types[kShaderChannelVertex] = kScriptingVertexFloat3;
    layouts[1].types[kShaderChannelColor] = kScriptingVertexColor32;
    ASSERT_TRUE(ScriptingToNativeVertexLayout(layouts, 2, streams, channels));
    EXPECT_EQ(0x01u, streams.channelMasks[0]);
    EXPECT_EQ(0x04u, streams.channelMasks[1]);
    EXPECT_EQ(3, channels.channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(kChannelFormatColor, channels.channels[kShaderChannelColor].format);

    streams = {{0, 0, 0, 0}};
    channels = {};
    // Stream 1 still declares a colour from the case above, which makes this one a duplicate.
    layouts[2].types[kShaderChannelColor] = kScriptingVertexColor32;
    EXPECT_FALSE(ScriptingToNativeVertexLayout(layouts, 3, streams, channels));
    EXPECT_EQ("Channel was already defined in another vertex stream: color", message(2));

    ChannelInfo native[8] = {};
    // The fields are stream, offset, format and dimension; the array index is the channel.
    native[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    native[kShaderChannelTexCoord0] = {2, 0, kChannelFormatFloat16, 2};
    native[kShaderChannelTangent] = {0, 12, kChannelFormatByte, 4};
    ScriptingVertexDataLayout back[4];
    int count = -1;
    // The highest stream in use is 2, so three layouts are written, with the one for stream 1 left
    // empty.
    EXPECT_EQ(3, NativeToScriptingVertexLayout(native, back, count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(uint32_t(kScriptingVertexHalf2), back[2].types[kShaderChannelTexCoord0]);
    // Four plain bytes match no scripting type. The channel stays 0 and a message is logged, but
    // the other channels are still converted.
    EXPECT_EQ(0u, back[0].types[kShaderChannelTangent]);
    EXPECT_EQ("Format does not match a VertexDataType", message(3));
    EXPECT_EQ(0u, ScriptingToNativeVertexDataType(8).dimension);
    EXPECT_EQ("Unknown VertexDataType", message(4));
}

namespace
{
// Built during static initialization, before the manager is set up in the test below, so at this
// point it can do no more than remember its mask.
DefaultMeshVertexFormat s_TestSpriteFormat(0x8D);
}

TEST(MeshVertexFormatDefaults, ResolvedAtGraphicsStartInOneStream)
{
    InitializeMeshVertexFormatManager();
    MeshVertexFormat* format = s_TestSpriteFormat.GetVertexFormat();
    ASSERT_NE(nullptr, format);
    // Resolving must go through the manager's default formats, so that a static format and a
    // direct lookup share one object.
    EXPECT_EQ(format, GetMeshVertexFormatManager().GetDefault(0x8D));
    EXPECT_EQ(0x8Du, format->GetAvailableChannels());
    const VertexChannelsInfo& channels = format->GetChannels();
    // Channels are packed in channel order: position takes bytes 0 to 11, colour 4 bytes from 12,
    // the texture coordinate 8 bytes from 16, and the tangent starts at 24.
    EXPECT_EQ(12, channels.channels[kShaderChannelColor].offset);
    EXPECT_EQ(16, channels.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(24, channels.channels[kShaderChannelTangent].offset);
    EXPECT_EQ(1u, format->GetUsedStreamCount());
}
