// Command buffers: the stream's layout and its walk, what recording copies, temporary textures and
// the resolution of render-target parameters, flattening into render nodes, execution on a
// recording device (leaving targets, matrices, stencil flag and shadow maps as found), global
// state after the fact, corrupted streams, and the per-event lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/RenderEventsContext.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

using Lumivex::FastPropertyName;

namespace
{
// A device that remembers what execution asked of it.
class CommandBufferTestDevice : public NullGfxDevice
{
public:
    // Holds one clear by value. The colour is an array of its own because the device gets it as a
    // pointer, which need not outlive the call.
    struct ClearCall
    {
        uint32_t flags;
        float color[4];
        float depth;
        uint32_t stencil;
    };
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        clears.push_back({flags, {color[0], color[1], color[2], color[3]}, depth, stencil});
    }
    // Notes the type and then goes through SetWorldMatrix, so GetWorldMatrix reports this
    // placement too. A plain SetWorldMatrix adds nothing to worldTypes, which lets a test tell
    // typed placements from a matrix simply being put back.
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type) override
    {
        worldTypes.push_back(int(type));
        SetWorldMatrix(matrix);
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        procedural.push_back({int(topology), vertexCount, instanceCount});
    }
    // One procedural draw as the device got it. The topology is kept as an int so that a failed
    // comparison prints a number.
    struct ProceduralCall
    {
        int topology;
        int vertexCount;
        int instanceCount;
    };
    // Adds one entry per range, not per call: a single call with two ranges gives two entries.
    // Buffers, declaration and channels are ignored, so draws are judged by their instance counts
    // alone.
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        for (int i = 0; i < rangeCount; ++i)
            drawnInstances.push_back(int(ranges[i].instanceCount));
    }
    std::vector<ClearCall> clears;
    std::vector<int> drawnInstances; // per drawn range, its instance count
    std::vector<int> worldTypes;
    std::vector<ProceduralCall> procedural;

private:
    // What SetWorldMatrix stored last. Execution reads it back through GetWorldMatrix, so a test
    // can put a matrix here and check that it is there again afterwards.
    Matrix4x4f m_World = Matrix4x4f::identity;
};

// Event number and stencil flag per callback, in the order of the calls. It lives at namespace
// scope because a plug-in callback is a plain function that gets just an int and cannot reach the
// fixture.
std::vector<std::pair<int, bool>> s_CommandBufferTestEvents;
// The context the callback looks at: the fixture's own from SetUp to TearDown, null outside a
// test. The callback checks for null, and then notes false.
const ShaderPassContext* s_CommandBufferTestContext = nullptr;

// A plug-in callback that notes its event and the context's stencil flag when it runs.
void CommandBufferTestPluginEvent(int eventID)
{
    s_CommandBufferTestEvents.push_back(
        {eventID, s_CommandBufferTestContext != nullptr && s_CommandBufferTestContext->allowStencil});
}

// Gives the first line of a captured message, so expected texts need not cover anything logged
// after a line break. Without a break, find gives npos and substr returns the whole text. The
// caller must know that the line exists, hence the count assertions before its uses.
std::string CommandBufferTestMessage(const LogCapture& log, size_t line)
{
    const std::string text = log.Lines()[line].text;
    return text.substr(0, text.find('\n'));
}

// The kinds of a stream and where their records start.
std::vector<std::pair<RenderCommandType, size_t>> CommandBufferTestWalk(const RenderingCommandBuffer& buffer)
{
    // ReadCommand tells the kind at an offset and where its record starts, and NextCommandOffset
    // tells where the next command begins. The loop ends at the end of the stream and also at a
    // command that is refused, so a short result means a broken stream and callers check the size.
    std::vector<std::pair<RenderCommandType, size_t>> commands;
    size_t offset = 0, record = 0;
    RenderCommandType kind;
    while (buffer.ReadCommand(offset, kind, record))
    {
        commands.push_back({kind, record});
        offset = buffer.NextCommandOffset(kind, record);
    }
    return commands;
}

// Names a temporary texture. Just the name is set and the type keeps its default, which is enough
// because a name is looked up before the type counts.
RenderTextureParam CommandBufferTestTemp(const char* name)
{
    RenderTextureParam param;
    param.nameID = FastPropertyName(name).index;
    return param;
}

// Names an existing texture by its instance ID, not by pointer. Null gives ID 0.
RenderTextureParam CommandBufferTestTexture(const Object* texture)
{
    RenderTextureParam param;
    param.type = kBuiltinRTBindableTexture;
    param.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    return param;
}

// Swaps in a test device and permissive caps, starts the texture map and the buffer pool where
// they are not running yet, and undoes all of this in TearDown. Each test gets one fresh buffer,
// context and queue.
class RenderingCommandBufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A copy taken before the caps are changed below, since they are global and shared with
        // other tests. TearDown writes it back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        // Asked before Initialize, because afterwards the answer would no longer tell who started
        // the map. TearDown shuts down just what this fixture started, and the pool below follows
        // the same rule.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        m_StartedPool = GetRenderBufferManagerPtr() == nullptr;
        RenderBufferManager::InitRenderBufferManager();
        // Made on the heap because the buffer is reference counted and event lists take references
        // to it. The fixture holds the first reference and TearDown releases it.
        m_Buffer = TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        m_Buffer->SetName("Test buffer");
        s_CommandBufferTestEvents.clear();
        s_CommandBufferTestContext = &m_Context;
        // Repeated texts are logged once per process state: every test starts afresh.
        ClearRepeatingLogMessageState();
    }
    void TearDown() override
    {
        s_CommandBufferTestContext = nullptr;
        // Cleanup gives the buffer's temporary textures back to the pool, so it has to come before
        // the pool is shut down. Release then drops the fixture's reference; a test must have
        // taken its event lists' references back by then.
        m_Buffer->Cleanup();
        m_Buffer->Release();
        m_Queue.Cleanup();
        // The active texture may be one of m_Objects, so it is deactivated before those are
        // destroyed.
        RenderTexture::SetActive(nullptr);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_StartedPool)
            RenderBufferManager::CleanupRenderBufferManager();
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Makes a 16 by 16 texture that is ready for use. The settings go in between Reset and
    // AwakeFromLoad: set earlier, Reset could overwrite them. The fixture owns the texture and the
    // reference holds until TearDown.
    RenderTexture& Texture(int colorFormat = 0)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->SetColorFormat(colorFormat);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Objects.push_back(texture);
        return *texture;
    }
    // A material whose shader's active sub-shader has passCount passes.
    Material& MaterialWithPasses(int passCount)
    {
        // The shader is built by hand: its parsed form is filled first, and only then do the load
        // steps run that turn it into a usable shader. Calling them on the empty form would leave
        // the material without the passes asked for.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedSubShader subShader;
        for (int i = 0; i < passCount; ++i)
        {
            Lumivex::SerializedPass pass;
            // Bits 1 and 2 of the mask belong to the two program slots that get one sub-program
            // each below. Mask and filled slots must agree: a bit without a sub-program would
            // announce a program that is not there.
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(1);
            pass.m_Programs[2].m_SubPrograms.resize(1);
            subShader.m_Passes.push_back(pass);
        }
        shader->GetParsedForm()->m_Name = "Test/Passes";
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->SetName("Test/Passes");
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        Material* material = Material::CreateMaterial(*shader, 0);
        // The material goes in before its shader because TearDown destroys the objects in this
        // order, so the material is gone before the shader it uses.
        m_Objects.push_back(material);
        m_Objects.push_back(shader);
        return *material;
    }
    // Flattening comes first: it creates the temporary textures and gives the draws their nodes in
    // the queue, which execution then uses. Both need the same context and queue. Tests that look
    // at the state between the two steps call them one by one.
    void Run()
    {
        m_Buffer->FlattenCommandBuffer(m_Context, m_Queue);
        m_Buffer->ExecuteCommandBuffer(m_Context, m_Queue);
    }

    CommandBufferTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    bool m_StartedMap = false;
    bool m_StartedPool = false;
    RenderingCommandBuffer* m_Buffer = nullptr;
    ShaderPassContext m_Context;
    RenderNodeQueue m_Queue{kMemRenderer};
    std::vector<Object*> m_Objects;
    LogCapture m_Log;
};

TEST_F(RenderingCommandBufferTest, EveryKindLandsAtItsAlignmentAndTheWalkFindsItAgain)
{
    RenderingCommandBuffer fresh(kMemRenderer);
    EXPECT_EQ("Unnamed command buffer", fresh.GetName());
    EXPECT_EQ(0u, fresh.GetBufferSize());
    fresh.AddSetGlobalFloat(FastPropertyName("_A").index, 1.0F);
    // Four bytes of kind, four of name and four of value make 12, with no padding because a float
    // record is aligned to 4.
    EXPECT_EQ(12u, fresh.GetBufferSize()); // the kind, then name and value

    const Matrix4x4f identity = Matrix4x4f::identity;
    const float floats[3] = {1, 2, 3};
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    const Matrix4x4f matrices[2] = {identity, identity};
    const RenderTextureParam colors[2] = {CommandBufferTestTemp("_C0"), CommandBufferTestTemp("_C1")};
    // One row per kind. The recording functions are plain function pointers, so their lambdas
    // cannot capture, and all the inputs any of them needs are passed as arguments.
    struct Case
    {
        RenderCommandType kind;
        void (*record)(RenderingCommandBuffer& b, const Matrix4x4f& m, const float* f, const Vector4f* v,
                       const Matrix4x4f* ms, const RenderTextureParam* c);
        // Also the record's offset in a buffer that holds just this command: the kind takes bytes
        // 0 to 3, so a 4-aligned record starts at 4 and an 8-aligned one at 8, after four bytes of
        // padding.
        size_t alignment;
        // Whether the command adds to GetDrawCommandCount. The two procedural draws do not: the
        // three counted kinds draw a renderer, a mesh or mesh instances.
        bool draw;
        bool global;
    };
    // The order of the rows matters further down: with one command recorded ahead of them, row i
    // is walked as entry i + 1, and two records are picked by such fixed positions. A new row in
    // the middle moves them and changes the total of 22.
    const Case cases[] = {
        {kRenderCommandDrawRenderer,
         [](auto& b, auto&, auto, auto, auto, auto) { b.AddDrawRenderer(nullptr, nullptr, 1, -1); }, 8, true, false},
        {kRenderCommandDrawMesh,
         [](auto& b, auto& m, auto, auto, auto, auto) { b.AddDrawMesh(m, nullptr, nullptr, 0, 0, nullptr); }, 8, true,
         false},
        {kRenderCommandDrawProcedural,
         [](auto& b, auto& m, auto, auto, auto, auto) { b.AddDrawProcedural(m, nullptr, 0, 0, 3, 1, nullptr); }, 8,
         false, false},
        {kRenderCommandDrawProceduralIndirect,
         [](auto& b, auto& m, auto, auto, auto, auto)
         { b.AddDrawProceduralIndirect(m, nullptr, 0, 0, 7, 16, nullptr); },
         8, false, false},
        {kRenderCommandDrawMeshInstanced,
         [](auto& b, auto&, auto, auto, auto ms, auto)
         { b.AddDrawMeshInstanced(nullptr, 0, nullptr, -1, ms, 2, nullptr); },
         8, true, false},
        {kRenderCommandSetRenderTarget,
         [](auto& b, auto&, auto, auto, auto, auto c) { b.AddSetRenderTarget(c[0], 1, 2, 3); }, 8, false, false},
        {kRenderCommandSetRenderTargetMulti,
         [](auto& b, auto&, auto, auto, auto, auto c) { b.AddSetRenderTarget(2, c, c[1], 0, -1, 0); }, 8, false, false},
        {kRenderCommandBlitRenderTarget,
         [](auto& b, auto&, auto, auto, auto, auto c) { b.AddBlitRenderTarget(c[0], c[1], nullptr, 2); }, 8, false,
         false},
        {kRenderCommandClearRenderTarget,
         [](auto& b, auto&, auto, auto, auto, auto) { b.AddClearRenderTarget(7, ColorRGBAf(1, 0, 0, 1), 1.0F, 0); }, 4,
         false, false},
        {kRenderCommandGetTempRT,
         [](auto& b, auto&, auto, auto, auto, auto) { b.AddGetTempRT(5, 64, 32, 0, 1, 1, 0, 1); }, 8, false, false},
        {kRenderCommandReleaseTempRT, [](auto& b, auto&, auto, auto, auto, auto) { b.AddReleaseTempRT(5); }, 4, false,
         false},
        {kRenderCommandSetGlobalFloat, [](auto& b, auto&, auto, auto, auto, auto) { b.AddSetGlobalFloat(5, 2.0F); }, 4,
         false, true},
        {kRenderCommandSetGlobalVector, [](auto& b, auto&, auto, auto v, auto, auto) { b.AddSetGlobalVector(5, v[0]); },
         4, false, true},
        {kRenderCommandSetGlobalMatrix, [](auto& b, auto& m, auto, auto, auto, auto) { b.AddSetGlobalMatrix(5, m); }, 4,
         false, true},
        {kRenderCommandSetGlobalTexture,
         [](auto& b, auto&, auto, auto, auto, auto c) { b.AddSetGlobalTexture(5, c[0]); }, 8, false, true},
        {kRenderCommandSetGlobalBuffer, [](auto& b, auto&, auto, auto, auto, auto) { b.AddSetGlobalBuffer(5, 9); }, 4,
         false, true},
        {kRenderCommandSetGlobalFloatArray,
         [](auto& b, auto&, auto f, auto, auto, auto) { b.AddSetGlobalFloatArray(5, f, 3); }, 4, false, true},
        {kRenderCommandSetGlobalVectorArray,
         [](auto& b, auto&, auto, auto v, auto, auto) { b.AddSetGlobalVectorArray(5, v, 2); }, 4, false, true},
        {kRenderCommandSetGlobalMatrixArray,
         [](auto& b, auto&, auto, auto, auto ms, auto) { b.AddSetGlobalMatrixArray(5, ms, 2); }, 4, false, true},
        {kRenderCommandSetShadowSamplingMode,
         [](auto& b, auto&, auto, auto, auto, auto c) { b.AddSetShadowSamplingMode(c[0], 1); }, 8, false, false},
        {kRenderCommandIssuePluginEvent,
         [](auto& b, auto&, auto, auto, auto, auto) { b.AddIssuePluginEvent(&CommandBufferTestPluginEvent, 3); }, 8,
         false, false},
    };
    // Alone: the record follows the kind at 4 or at 8.
    for (const Case& c : cases)
    {
        RenderingCommandBuffer alone(kMemRenderer);
        c.record(alone, identity, floats, vectors, matrices, colors);
        const auto walked = CommandBufferTestWalk(alone);
        ASSERT_EQ(1u, walked.size()) << c.kind;
        EXPECT_EQ(c.kind, walked[0].first);
        EXPECT_EQ(c.alignment, walked[0].second) << c.kind;
        EXPECT_EQ(c.draw ? 1u : 0u, alone.GetDrawCommandCount()) << c.kind;
        EXPECT_EQ(c.global, alone.HasGlobalState()) << c.kind;
    }
    // All in a row, after a 12-byte command so that 8-byte records need padding: the walk meets
    // them again in order, each at an offset of its alignment.
    RenderingCommandBuffer all(kMemRenderer);
    all.AddSetGlobalFloat(1, 0.5F);
    for (const Case& c : cases)
        c.record(all, identity, floats, vectors, matrices, colors);
    const auto walked = CommandBufferTestWalk(all);
    // The leading float and the 21 rows.
    ASSERT_EQ(22u, walked.size());
    for (size_t i = 0; i < 21; ++i)
    {
        EXPECT_EQ(cases[i].kind, walked[i + 1].first) << i;
        EXPECT_EQ(0u, walked[i + 1].second % cases[i].alignment) << i;
    }
    EXPECT_EQ(3u, all.GetDrawCommandCount());
    // Entry 18 is row 17, the vector array recorded with two elements.
    const RenderCommandRecords::SetGlobalArray& vectorArray =
        all.RecordAt<RenderCommandRecords::SetGlobalArray>(walked[18].second);
    ASSERT_EQ(2, vectorArray.count);
    Vector4f second;
    // The elements lie right behind the record's header, so the second one starts one vector
    // further on. It is copied out with memcpy because the stream promises this record just 4-byte
    // alignment and holds raw bytes, not Vector4f objects.
    std::memcpy(&second,
                all.GetStreamData() + walked[18].second + sizeof(RenderCommandRecords::SetGlobalArray) +
                    sizeof(Vector4f),
                sizeof(second));
    EXPECT_EQ(Vector4f(5, 6, 7, 8), second);
    const RenderCommandRecords::IssuePluginEvent& plugin =
        all.RecordAt<RenderCommandRecords::IssuePluginEvent>(walked[21].second);
    EXPECT_EQ(&CommandBufferTestPluginEvent, plugin.callback);
    EXPECT_EQ(3, plugin.eventID);
}

// The walker keeps a run's layout between commands: it must still meet what ReadCommand and
// NextCommandOffset meet, and stop where they stop, where a kind changes inside a run, where a kind
// is unknown and where an array's count lies.
TEST_F(RenderingCommandBufferTest, TheWalkerMeetsWhatTheCommandReaderMeetsAndStopsWhereItStops)
{
    // What a walk met and where it gave up. The stop is part of the comparison because two walks
    // could list the same commands and still disagree on where the stream went bad.
    struct Walked
    {
        std::vector<std::pair<RenderCommandType, size_t>> commands;
        size_t stop = 0;
    };
    // The reference: each step asks the buffer anew about kind and offsets and remembers nothing
    // of the command before.
    const auto byReader = [](const RenderingCommandBuffer& buffer)
    {
        Walked walked;
        size_t record = 0;
        RenderCommandType kind;
        while (buffer.ReadCommand(walked.stop, kind, record))
        {
            walked.commands.push_back({kind, record});
            walked.stop = buffer.NextCommandOffset(kind, record);
        }
        return walked;
    };
    // The same walk through CommandWalker. After it ends, Next is called once more to prove that
    // the refusal lasts and that the offset does not creep on.
    const auto byWalker = [](const RenderingCommandBuffer& buffer)
    {
        Walked walked;
        size_t record = 0;
        RenderCommandType kind;
        RenderingCommandBuffer::CommandWalker walker(buffer);
        while (walker.Next(kind, record))
            walked.commands.push_back({kind, record});
        walked.stop = walker.GetOffset();
        EXPECT_FALSE(walker.Next(kind, record)); // a refused walk stays refused
        EXPECT_EQ(walked.stop, walker.GetOffset());
        return walked;
    };
    const float values[2] = {1, 2};
    // Records 13 commands whose positions the cases below rely on: 0 is the renderer draw, 1 to 5
    // are floats, 6 to 8 float arrays, 9 the plug-in event and 10 to 12 vectors. The runs are
    // there because the walker treats repeats of a kind specially.
    const auto record = [&values](RenderingCommandBuffer& buffer)
    {
        buffer.AddDrawRenderer(nullptr, nullptr, 0, 0); // kind 0, the walker's first layout
        for (int i = 0; i < 5; ++i)
            buffer.AddSetGlobalFloat(i, float(i));
        for (int i = 0; i < 3; ++i)
            buffer.AddSetGlobalFloatArray(i, values, 2);
        buffer.AddIssuePluginEvent(&CommandBufferTestPluginEvent, 1); // 8-byte record after a 4-byte one
        for (int i = 0; i < 3; ++i)
            buffer.AddSetGlobalVector(i, Vector4f(1, 2, 3, 4));
    };
    RenderingCommandBuffer whole(kMemRenderer);
    record(whole);
    const Walked expected = byReader(whole);
    ASSERT_EQ(13u, expected.commands.size());
    // An unspoiled stream is read to its very end, so the stop equals the size.
    EXPECT_EQ(whole.GetBufferSize(), expected.stop);
    const Walked walked = byWalker(whole);
    EXPECT_EQ(expected.commands, walked.commands);
    EXPECT_EQ(expected.stop, walked.stop);

    // One way to spoil the stream, applied to a fresh recording each time so that the cases do not
    // add up.
    struct Case
    {
        size_t command; // which command is spoiled
        bool count;     // its array count, else its kind
        uint32_t value;
    };
    // In turn: an unknown kind inside the float run; a known kind with another record size; a kind
    // whose record needs 8-byte alignment; an array count far too large; the count -1, which is
    // what 0xFFFFFFFF becomes as int32_t; and a last command given a shorter record, so that the
    // walk goes on inside the old vector's bytes.
    for (const Case& c :
         {Case{3, false, 99}, Case{3, false, kRenderCommandSetGlobalVector}, Case{4, false, kRenderCommandDrawRenderer},
          Case{7, true, 0x3FFFFFFF}, Case{7, true, 0xFFFFFFFF}, Case{12, false, kRenderCommandSetGlobalFloat}})
    {
        RenderingCommandBuffer spoiled(kMemRenderer);
        record(spoiled);
        // Offsets from the unspoiled buffer hold here as well, because the same recording gives
        // the same layout.
        const size_t at = expected.commands[c.command].second;
        if (c.count)
            spoiled.RecordAt<RenderCommandRecords::SetGlobalArray>(at).count = int32_t(c.value);
        else
            spoiled.RecordAt<uint32_t>((at - 4) & ~size_t(3)) = c.value;
        // No fixed result is written down for a spoiled stream: the walker is right when it agrees
        // with the reader, both in the commands met and in the stop.
        const Walked reference = byReader(spoiled);
        const Walked seen = byWalker(spoiled);
        EXPECT_EQ(reference.commands, seen.commands) << c.command << " " << c.value;
        EXPECT_EQ(reference.stop, seen.stop) << c.command << " " << c.value;
        EXPECT_NE(expected.commands, reference.commands) << c.command << " " << c.value; // the spoiling counts
    }

    // A run whose last record would end past the stream: a 4-byte record at the end given the kind
    // of the 8-byte records before it.
    RenderingCommandBuffer cut(kMemRenderer);
    // Three floats take 36 bytes and the release takes 8, so the stream is 44 bytes long and the
    // last kind sits at 36, that is at the size less 8. Read as a float, its record would run from
    // 40 to 48, four bytes past the end, so the walk must stop after three commands.
    for (int i = 0; i < 3; ++i)
        cut.AddSetGlobalFloat(i, float(i));
    cut.AddReleaseTempRT(7);
    cut.RecordAt<uint32_t>(cut.GetBufferSize() - 8) = kRenderCommandSetGlobalFloat;
    const Walked cutByReader = byReader(cut);
    const Walked cutByWalker = byWalker(cut);
    ASSERT_EQ(3u, cutByReader.commands.size());
    EXPECT_EQ(cutByReader.commands, cutByWalker.commands);
    EXPECT_EQ(cutByReader.stop, cutByWalker.stop);
}

TEST_F(RenderingCommandBufferTest, RecordedPropertiesAreCopiesAndCopiesKeepCommandsButNotTemporaries)
{
    ShaderPropertySheet properties(kMemRenderer);
    const FastPropertyName colour("_Colour");
    properties.SetFloat(colour, 1.0F);
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, -1, &properties);
    // Changed after recording, so the buffer's sheet must still say 1. Had it kept a pointer to
    // the caller's sheet, it would now read 2.
    properties.SetFloat(colour, 2.0F);
    ASSERT_EQ(1u, m_Buffer->GetPropertySheetCount());
    const ShaderPropertySheet* recorded = m_Buffer->GetPropertySheet(0);
    EXPECT_EQ(1.0F, *recorded->GetFloatValue(recorded->FindProperty(colour, ShaderPropertySheet::kFloat)));

    // Recording alone creates no texture. FlattenCommandBuffer below does, which is why the buffer
    // is flattened before its copy is taken.
    m_Buffer->AddGetTempRT(FastPropertyName("_Temp").index, 8, 8, 0, 0, 1, 0, 1);
    m_Buffer->AddSetGlobalFloat(FastPropertyName("_G").index, 3.0F);
    m_Buffer->FlattenCommandBuffer(m_Context, m_Queue);
    ASSERT_EQ(1u, m_Buffer->GetTempRTCount());

    RenderingCommandBuffer copy(kMemRenderer, *m_Buffer);
    EXPECT_EQ("Test buffer", copy.GetName());
    ASSERT_EQ(m_Buffer->GetBufferSize(), copy.GetBufferSize());
    // The streams match byte for byte although the two buffers own different property sheets, as
    // checked below. The stream therefore cannot hold sheet addresses, which would differ or point
    // into the other buffer.
    EXPECT_EQ(0, std::memcmp(m_Buffer->GetStreamData(), copy.GetStreamData(), copy.GetBufferSize()));
    EXPECT_EQ(1u, copy.GetDrawCommandCount());
    EXPECT_TRUE(copy.HasGlobalState());
    // The command that asks for the temporary is copied, the texture is not: two owners would give
    // the same texture back to the pool twice.
    EXPECT_EQ(0u, copy.GetTempRTCount());
    ASSERT_EQ(1u, copy.GetPropertySheetCount());
    EXPECT_NE(recorded, copy.GetPropertySheet(0));
    // The sheet holds a single property, so it can be read at index 0 without a lookup.
    EXPECT_EQ(1.0F, *copy.GetPropertySheet(0)->GetFloatValue(0));

    // Empties the stream and what belongs to it, namely sheets, draw count and the global-state
    // flag. The name stays.
    m_Buffer->ClearCommands();
    EXPECT_EQ(0u, m_Buffer->GetBufferSize());
    EXPECT_EQ(0u, m_Buffer->GetDrawCommandCount());
    EXPECT_FALSE(m_Buffer->HasGlobalState());
    EXPECT_EQ(0u, m_Buffer->GetPropertySheetCount());
    EXPECT_EQ("Test buffer", m_Buffer->GetName());
    EXPECT_EQ(1u, m_Buffer->GetTempRTCount()); // until Cleanup
}

TEST_F(RenderingCommandBufferTest, TemporariesResolveToTheFirstOfTheirNameAndLiveUntilCleanup)
{
    const int name = FastPropertyName("_Twice").index;
    // The same name twice with different sizes, so that the width shows which one a lookup finds.
    m_Buffer->AddGetTempRT(name, 16, 16, 0, 0, 1, 0, 1);
    m_Buffer->AddGetTempRT(name, 32, 32, 0, 0, 1, 0, 1);
    m_Buffer->AddReleaseTempRT(name);
    m_Buffer->FlattenCommandBuffer(m_Context, m_Queue);
    ASSERT_EQ(2u, m_Buffer->GetTempRTCount());
    RenderTexture* first = m_Buffer->FindTempRT(FastPropertyName("_Twice"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(16, first->GetWidth());
    EXPECT_EQ(0u, m_Buffer->FindTempRTIndex(FastPropertyName("_Twice")));
    // All bits set is the answer for a name that was not found. It must be checked before the
    // value is used as an index.
    EXPECT_EQ(0xFFFFFFFFu, m_Buffer->FindTempRTIndex(FastPropertyName("_Never")));
    EXPECT_EQ(2u, GetRenderBufferManager().GetTakenCount()); // the release released nothing
    // This, not the release command, is what hands both textures back.
    m_Buffer->Cleanup();
    EXPECT_EQ(0u, m_Buffer->GetTempRTCount());
    EXPECT_EQ(0u, GetRenderBufferManager().GetTakenCount());
}

TEST_F(RenderingCommandBufferTest, ParametersResolveByTypeNameAndIdentifierWarningOncePerText)
{
    RenderTexture& active = Texture();
    RenderTexture& given = Texture();
    // A texture has to be active because type 1 resolves to whatever is active at the moment of
    // the lookup.
    ASSERT_TRUE(RenderTexture::SetActive(&active));
    m_Buffer->AddGetTempRT(FastPropertyName("_Temp").index, 16, 16, 0, 0, 1, 0, 1);
    m_Buffer->FlattenCommandBuffer(m_Context, m_Queue);
    RenderTexture* temp = m_Buffer->FindTempRT(FastPropertyName("_Temp"));
    ASSERT_NE(nullptr, temp);
    // Anything logged so far is dropped, so the counts below belong to the lookups alone.
    m_Log.Clear();

    // One lookup. The texture argument goes both ways: it holds start before the call and result
    // afterwards.
    struct Case
    {
        int type;
        const char* name; // null: -1
        ::Texture* start;
        bool resolves;
        ::Texture* result;
        const char* warning;
    };
    // A name outranks the type: type 16 keeps the given texture without a name, but fails with a
    // name that is unknown, and type -3 succeeds through its name. A failed lookup leaves null
    // even though a texture was passed in, so callers cannot go on with the old one. Null is not a
    // failure in itself: types 2 and 0 resolve to it, which is why the return value has to be
    // checked.
    const Case cases[] = {
        {1, nullptr, nullptr, true, &active, nullptr},
        {2, nullptr, nullptr, true, nullptr, nullptr}, // the screen
        {5, nullptr, &given, false, nullptr,
         "CommandBuffer: built-in render texture type 5 not found while executing Test buffer (Label)"},
        {16, nullptr, &given, true, &given, nullptr},
        {0, nullptr, nullptr, true, nullptr, nullptr},
        {-3, "_Temp", &given, true, temp, nullptr},
        {16, "_Missing", &given, false, nullptr,
         "CommandBuffer: temporary render texture _Missing not found while executing Test buffer (Label)"},
    };
    // Each lookup runs twice in a row: the outcome must be the same both times, while the warning
    // comes with the first run and not with the second.
    for (const Case& c : cases)
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            m_Log.Clear();
            ::Texture* texture = c.start;
            // Without a name, a default FastPropertyName says that the type and the given texture
            // decide.
            const FastPropertyName name = c.name != nullptr ? FastPropertyName(c.name) : FastPropertyName();
            EXPECT_EQ(c.resolves, m_Buffer->GetAndCheckRT(c.type, name, "Label", texture)) << c.type;
            EXPECT_EQ(c.result, texture) << c.type;
            // Each text is logged the first time only.
            if (c.warning != nullptr && repeat == 0)
            {
                ASSERT_EQ(1u, m_Log.Count()) << c.type;
                EXPECT_EQ(c.warning, CommandBufferTestMessage(m_Log, 0));
            }
            else
                EXPECT_EQ(0u, m_Log.Count()) << c.type << " " << m_Log.Text();
        }
}

TEST_F(RenderingCommandBufferTest, DrawsOfMissingObjectsTakeTheirNodeAndDrawNothing)
{
    Material& material = MaterialWithPasses(1);
    // Starts from an empty queue so that the node count below is exactly the number of draws.
    m_Queue.SetNodeCount(0);
    m_Buffer->AddDrawRenderer(nullptr, &material, 0, -1);
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, &material, 0, -1, nullptr);
    m_Buffer->AddDrawMeshInstanced(nullptr, 0, &material, -1, &Matrix4x4f::identity, 1, nullptr);
    Run();
    ASSERT_EQ(3u, m_Queue.GetNodeCount()); // one node per draw, drawn or not
    // The records are read back from the stream after the run, because that is where each draw's
    // node index is written.
    const auto walked = CommandBufferTestWalk(*m_Buffer);
    // An index of -1 tells execution to skip the draw, even though a node was used up for it.
    EXPECT_EQ(-1, m_Buffer->RecordAt<RenderCommandRecords::DrawRenderer>(walked[0].second).nodeIndex);
    EXPECT_EQ(-1, m_Buffer->RecordAt<RenderCommandRecords::DrawMesh>(walked[1].second).nodeIndex);
    EXPECT_EQ(-1, m_Buffer->RecordAt<RenderCommandRecords::DrawMeshInstanced>(walked[2].second).nodeIndex);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The nodes must be blank, not merely unused: without a cleanup callback and with no
        // materials there is nothing for the queue to release or draw.
        EXPECT_EQ(nullptr, m_Queue.GetNode(i).cleanupCallback);
        EXPECT_EQ(0, m_Queue.GetNode(i).materialCount);
    }
    EXPECT_EQ(0, material.GetSetPassCount());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(RenderingCommandBufferTest, ProceduralDrawsApplyEveryPassOrTheOneAskedForAndRefuseOthers)
{
    Material& material = MaterialWithPasses(2);
    // Neither identity nor the matrix of the draws, so the check at the end can tell a restored
    // matrix from a reset one or from one left behind.
    Matrix4x4f before;
    before.SetTranslate(Vector3f(9, 0, 0));
    m_Device.SetWorldMatrix(before);
    Matrix4x4f placed;
    placed.SetTranslate(Vector3f(1, 2, 3));
    // The material has passes 0 and 1. So -1 draws twice, pass 1 draws once, pass 2 is out of
    // range and is refused, and the last draw has no material to take passes from.
    m_Buffer->AddDrawProcedural(placed, &material, -1, kPrimitiveTriangles, 6, 1, nullptr);
    m_Buffer->AddDrawProcedural(placed, &material, 1, kPrimitiveLines, 4, 1, nullptr);
    m_Buffer->AddDrawProcedural(placed, &material, 2, kPrimitiveLines, 4, 1, nullptr);
    m_Buffer->AddDrawProcedural(placed, nullptr, -1, kPrimitiveLines, 4, 1, nullptr);
    // Set to false before the run so that the check at the end shows the caller's value coming
    // back.
    m_Context.allowStencil = false;
    Run();
    // Two passes for -1, one for pass 1, none for pass 2 or without a material.
    ASSERT_EQ(3u, m_Device.procedural.size());
    EXPECT_EQ(6, m_Device.procedural[0].vertexCount);
    // The third draw is the one asked for with pass 1. The refused line draws have the same
    // topology, and just the count of three keeps them apart from it.
    EXPECT_EQ(int(kPrimitiveLines), m_Device.procedural[2].topology);
    EXPECT_EQ(3, material.GetSetPassCount());
    EXPECT_EQ(1, material.GetLastSetPass());
    ASSERT_EQ(3u, m_Device.worldTypes.size());
    // Each placement must come with type 1, once per pass drawn.
    for (int type : m_Device.worldTypes)
        EXPECT_EQ(1, type);
    // Just the bad pass index is reported; a draw without a material is skipped silently.
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("RenderingCommandBuffer: invalid pass index 2 in DrawProcedural", CommandBufferTestMessage(m_Log, 0));
    // Compares all 16 floats byte for byte: the matrix must be the old one exactly, not just close
    // to it.
    EXPECT_EQ(0, std::memcmp(before.GetPtr(), m_Device.GetWorldMatrix().GetPtr(), sizeof(float) * 16));
    EXPECT_FALSE(m_Context.allowStencil);
}

// Static because the replaced service returns its address, which has to stay valid after the call.
ChannelAssigns s_CommandBufferTestChannels;
// The variant the replaced service reports as chosen. The service is a lambda without captures, so
// each case passes its variant through this variable.
const Lumivex::SubProgram* s_CommandBufferTestVariant = nullptr;

// Instanced mesh draws applied their passes and drew nothing.
TEST_F(RenderingCommandBufferTest, InstancedMeshDrawsDrawTheirMatricesInChunksOfTheVariantsLayout)
{
    s_CommandBufferTestChannels.m_SourceMap = 1;
    // The services are global to the process, so the old ones are kept and put back at the end.
    // The replacement applies nothing: it reports the channels and the chosen variant, which is
    // what the instanced draw needs to find its layout.
    const MaterialShaderServices saved = SetMaterialShaderServices(CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int, Lumivex::GrabPasses*,
           MaterialSubPrograms* chosen) -> const ChannelAssigns*
        {
            // A caller that does not ask for the chosen programs passes null here.
            if (chosen != nullptr)
                (*chosen)[1] = s_CommandBufferTestVariant;
            return &s_CommandBufferTestChannels;
        }));
    // The vertex variant's instancing buffer: world matrices, two instances a chunk.
    Lumivex::SubProgram variant("v", 1, dynamic_array<uint8_t>(kMemTempAlloc), nullptr, ShaderKeywordSet());
    GpuProgramParameters::ConstantBuffer instancing;
    instancing.m_Name = FastPropertyName("TavloInstancing_Props");
    instancing.m_Kind = GpuProgramParameters::kCBInstancing;
    GpuProgramParameters::ValueParameter world;
    world.m_Name = FastPropertyName("tavlo_ObjectToWorldArray");
    // The array's size sets how many instances fit into a chunk: with 2, three matrices are drawn
    // as 2 and then 1.
    world.m_ArraySize = 2;
    world.m_Flags = GpuProgramParameters::kValueMatrix;
    world.m_ColCount = 4;
    world.m_RowCount = 4;
    instancing.m_ValueParams.push_back(world);
    // The parameters are filled by hand here, and GetParams gives them out as const. The cast is
    // allowed because the variant itself is not a const object.
    const_cast<GpuProgramParameters&>(variant.GetParams()).GetConstantBuffers().push_back(instancing);

    // A single triangle is enough: the test looks at how the instances are split, not at the
    // geometry. The fixture destroys the mesh.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(mesh);
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    Material& material = MaterialWithPasses(2);
    const Matrix4x4f matrices[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};

    // The expected instance counts in draw order. With -1 the passes are the outer loop and the
    // chunks the inner one, so the list is 2, 1 for the first pass and 2, 1 again for the second.
    const struct
    {
        const Lumivex::SubProgram* variant;
        int pass;
        std::vector<int> draws;
    } kCases[] = {
        {&variant, 0, {2, 1}},        // three instances in chunks of two
        {&variant, -1, {2, 1, 2, 1}}, // every pass
        {nullptr, 0, {}},             // no instancing layout: nothing drawn
    };
    for (const auto& c : kCases)
    {
        s_CommandBufferTestVariant = c.variant;
        m_Device.drawnInstances.clear();
        // The buffer and the queue serve all cases, so both are emptied first. Otherwise the draws
        // of earlier cases would run again and add to the counts.
        m_Buffer->ClearCommands();
        m_Queue.Cleanup();
        m_Buffer->AddDrawMeshInstanced(mesh, 0, &material, c.pass, matrices, 3, nullptr);
        Run();
        EXPECT_EQ(c.draws, m_Device.drawnInstances) << "pass " << c.pass << (c.variant ? "" : ", no layout");
    }
    // The keyword instanced draws use must not stay on in the caller's context, or later draws
    // would pick instanced variants.
    EXPECT_FALSE(m_Context.keywords.IsEnabled(keywords::Create("INSTANCING_ON")));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    // The variant is a local object, so the static pointer to it is cleared before it goes out of
    // scope.
    s_CommandBufferTestVariant = nullptr;
    SetMaterialShaderServices(saved);
    CameraTesting::ReleaseRecordingShaderDefaults();
}

TEST_F(RenderingCommandBufferTest, ExecutionRestoresTargetsAndStencilAndRunsClearsAndPluginEvents)
{
    RenderTexture& before = Texture();
    RenderTexture& other = Texture();
    ASSERT_TRUE(RenderTexture::SetActive(&before));
    // False on purpose: the callback must see true while the buffer runs, and the caller's false
    // must be back afterwards. Starting from true would prove neither.
    m_Context.allowStencil = false;
    m_Buffer->AddIssuePluginEvent(&CommandBufferTestPluginEvent, 7);
    // No temporary of this name was asked for, so the target cannot be resolved. The commands
    // behind it must run all the same.
    m_Buffer->AddSetRenderTarget(CommandBufferTestTemp("_Missing"), 0, -1, 0);
    m_Buffer->AddClearRenderTarget(1, ColorRGBAf(0.25F, 0.5F, 0.75F, 1.0F), 1.0F, 0);
    Run();
    // A target that does not resolve changes nothing.
    EXPECT_EQ(&before, RenderTexture::GetActive(0));
    ASSERT_EQ(1u, m_Device.clears.size());
    // Flags and colour must reach the device as they were recorded.
    EXPECT_EQ(1u, m_Device.clears[0].flags);
    EXPECT_EQ(0.5F, m_Device.clears[0].color[1]);
    ASSERT_EQ(1u, s_CommandBufferTestEvents.size());
    EXPECT_EQ(7, s_CommandBufferTestEvents[0].first);
    EXPECT_TRUE(s_CommandBufferTestEvents[0].second); // passes may set their own stencil meanwhile
    EXPECT_FALSE(m_Context.allowStencil);
    // The single message is the one about the unresolved target.
    ASSERT_EQ(1u, m_Log.Count());

    // The buffer is reused, but the device goes on collecting: the next clear is its second, hence
    // index 1 below.
    m_Buffer->ClearCommands();
    // This target exists, so the run does switch away from the texture that was active, and the
    // check afterwards proves a real restore.
    m_Buffer->AddSetRenderTarget(CommandBufferTestTexture(&other), 0, -1, 0);
    m_Buffer->AddIssuePluginEvent(&CommandBufferTestPluginEvent, 8);
    m_Buffer->AddClearRenderTarget(6, ColorRGBAf(0, 0, 0, 0), 0.5F, 3);
    Run();
    EXPECT_EQ(&before, RenderTexture::GetActive(0)); // back after the buffer
    ASSERT_EQ(2u, m_Device.clears.size());
    EXPECT_EQ(6u, m_Device.clears[1].flags);
    EXPECT_EQ(3u, m_Device.clears[1].stencil);
}

TEST_F(RenderingCommandBufferTest, EveryShadowMapSwitchedGetsItsModeAndFilterBack)
{
    // Only the last shadow map switched was given back: the others stayed in compare mode with
    // point filtering for later frames.
    RenderTexture& first = Texture(3);
    // Colour format 3 makes these two shadow maps, while format 0 below does not.
    RenderTexture& second = Texture(3);
    RenderTexture& plain = Texture(0);
    // The two filters differ from each other and from 0, the filter a switched map gets. A filter
    // that was not given back, or was given back to the wrong map, therefore shows.
    first.SetFilterMode(2);
    second.SetFilterMode(1);
    plain.SetFilterMode(1);
    struct Seen
    {
        int firstMode, firstFilter, secondMode, secondFilter;
    };
    // Static because the callback below has to be a plain function pointer, so its lambda can
    // capture nothing.
    static Seen s_Seen;
    static RenderTexture* s_First;
    static RenderTexture* s_Second;
    s_First = &first;
    s_Second = &second;
    m_Buffer->AddSetShadowSamplingMode(CommandBufferTestTexture(&first), 1);
    m_Buffer->AddSetShadowSamplingMode(CommandBufferTestTexture(&second), 1);
    // By now the map is in mode 1 with filter 0. If this second switch saved those as the values
    // to give back, the map would end with filter 0, not 2.
    m_Buffer->AddSetShadowSamplingMode(CommandBufferTestTexture(&first), 1); // the same map again
    m_Buffer->AddSetShadowSamplingMode(CommandBufferTestTexture(&plain), 1);
    // Recorded last, so it looks at the maps after all the switches and before execution gives
    // anything back.
    m_Buffer->AddIssuePluginEvent(
        [](int)
        {
            s_Seen = {s_First->GetShadowSamplingMode(), s_First->GetSettings().m_FilterMode,
                      s_Second->GetShadowSamplingMode(), s_Second->GetSettings().m_FilterMode};
        },
        0);
    Run();
    // While the buffer ran: compare mode, point filtering.
    EXPECT_EQ(1, s_Seen.firstMode);
    EXPECT_EQ(0, s_Seen.firstFilter);
    EXPECT_EQ(1, s_Seen.secondMode);
    EXPECT_EQ(0, s_Seen.secondFilter);
    // After: both as before the buffer, the map touched twice too.
    EXPECT_EQ(0, first.GetShadowSamplingMode());
    // The filter from before the first switch, not the one found at the second.
    EXPECT_EQ(2, first.GetSettings().m_FilterMode);
    EXPECT_EQ(0, second.GetShadowSamplingMode());
    EXPECT_EQ(1, second.GetSettings().m_FilterMode);
    EXPECT_EQ(1, plain.GetSettings().m_FilterMode); // not a shadow map: untouched
}

TEST_F(RenderingCommandBufferTest, GlobalStateGoesToThePassContextAndAgainAfterTheFact)
{
    const FastPropertyName f("_F"), v("_V"), arrayName("_Array");
    const float values[3] = {1, 2, 3};
    m_Buffer->AddSetGlobalFloat(f.index, 0.25F);
    m_Buffer->AddSetGlobalVector(v.index, Vector4f(1, 2, 3, 4));
    m_Buffer->AddSetGlobalFloatArray(arrayName.index, values, 3);
    Run();
    // The value is found in the context the buffer ran with. FindProperty gives a negative index
    // for an unknown name, so the index is checked before it is used.
    const int floatAt = m_Context.properties.FindProperty(f, ShaderPropertySheet::kFloat);
    ASSERT_GE(floatAt, 0);
    EXPECT_EQ(0.25F, *m_Context.properties.GetFloatValue(floatAt));
    const int vectorAt = m_Context.properties.FindProperty(v, ShaderPropertySheet::kVector);
    ASSERT_GE(vectorAt, 0);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), *m_Context.properties.GetVectorValue(vectorAt));
    // A float array is filed under the same type as a single float. Its size tells the two apart.
    const int arrayAt = m_Context.properties.FindProperty(arrayName, ShaderPropertySheet::kFloat);
    ASSERT_GE(arrayAt, 0);
    EXPECT_EQ(3, m_Context.properties.GetFloatArray(arrayAt).size);

    // A context that did not take part in the run. PostExecuteCommandBuffer walks the stream again
    // and sets the recorded globals in it, so they outlast the context of the run.
    ShaderPassContext later;
    m_Buffer->PostExecuteCommandBuffer(later, nullptr);
    EXPECT_GE(later.properties.FindProperty(f, ShaderPropertySheet::kFloat), 0);
    EXPECT_GE(later.properties.FindProperty(v, ShaderPropertySheet::kVector), 0);

    // A buffer without global state leaves another context alone.
    RenderingCommandBuffer clears(kMemRenderer);
    // A clear sets no globals, so HasGlobalState stays false for this buffer and the context must
    // end with no property at all.
    clears.AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0F, 0);
    ShaderPassContext untouched;
    clears.PostExecuteCommandBuffer(untouched, nullptr);
    EXPECT_EQ(0, untouched.properties.GetPropertyCount());
}

TEST_F(RenderingCommandBufferTest, ACorruptedStreamStopsTheWalkWithOneErrorAndStillRestores)
{
    // One stream with a single bad kind in it.
    struct Case
    {
        bool first; // the bad kind is the first command
        uint32_t kind;
        // The number the message names as the previous command: 11 after a float command, and 21,
        // one past the last known kind, when nothing came before.
        int previous;
    };
    // 21 is the smallest unknown kind, as the known ones run from 0 to 20. 0xFFFFFFFF is printed
    // as -1, because the message shows the kind as a signed number.
    for (const Case& c : {Case{true, 21, 21}, Case{false, 0xFFFFFFFF, 11}, Case{false, 99, 11}})
    {
        RenderingCommandBuffer buffer(kMemRenderer);
        buffer.SetName("Broken");
        if (!c.first)
            buffer.AddSetGlobalFloat(FastPropertyName("_F").index, 1.0F);
        // The offset where the next command's kind will lie: 0 in an empty buffer, 12 after the
        // float. Padding for the event's 8-byte record comes after the kind, so this offset is
        // right in both cases.
        const size_t at = buffer.GetBufferSize();
        buffer.AddIssuePluginEvent(&CommandBufferTestPluginEvent, 5);
        // Just the kind is overwritten. The event's record behind it stays whole, so a walk that
        // skipped the bad kind and went on could still reach a valid callback.
        buffer.RecordAt<uint32_t>(at) = c.kind;
        m_Log.Clear();
        // The buffers share these records, so they are emptied for each case.
        s_CommandBufferTestEvents.clear();
        m_Context.allowStencil = false;
        buffer.FlattenCommandBuffer(m_Context, m_Queue);
        buffer.ExecuteCommandBuffer(m_Context, m_Queue);
        buffer.PostExecuteCommandBuffer(m_Context, nullptr);
        // One text, logged once for all three walks.
        ASSERT_EQ(1u, m_Log.Count()) << c.kind;
        EXPECT_EQ(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in Broken", int(c.kind),
                         c.previous),
                  CommandBufferTestMessage(m_Log, 0));
        // The walk ended at the bad kind, so the event was not issued.
        EXPECT_TRUE(s_CommandBufferTestEvents.empty());
        // Stopping early must not skip the restoring at the end of execution.
        EXPECT_FALSE(m_Context.allowStencil);
        buffer.Cleanup();
    }

    // An array whose stored count passes the end of the stream is not read past it.
    RenderingCommandBuffer lying(kMemRenderer);
    const float values[2] = {1, 2};
    lying.AddSetGlobalFloatArray(FastPropertyName("_L").index, values, 2);
    lying.AddIssuePluginEvent(&CommandBufferTestPluginEvent, 6);
    const auto walked = CommandBufferTestWalk(lying);
    ASSERT_EQ(2u, walked.size());
    // 0x3FFFFFFF floats would take 0xFFFFFFFC bytes, just under 4 GiB, while the stream holds two
    // of them. The size check must not be fooled by a sum that wraps around in 32 bits.
    lying.RecordAt<RenderCommandRecords::SetGlobalArray>(walked[0].second).count = 0x3FFFFFFF;
    // The array comes first and is refused, so the event behind it is not reached either.
    EXPECT_TRUE(CommandBufferTestWalk(lying).empty());
    s_CommandBufferTestEvents.clear();
    // A fresh context, so a property count of 0 proves that not even part of the array was set.
    ShaderPassContext context;
    lying.ExecuteCommandBuffer(context, m_Queue);
    lying.PostExecuteCommandBuffer(context, nullptr);
    EXPECT_TRUE(s_CommandBufferTestEvents.empty());
    EXPECT_EQ(0, context.properties.GetPropertyCount());
}

TEST_F(RenderingCommandBufferTest, EventListsHoldOneReferencePerEntryAndCopiesTakeTheBuffers)
{
    RenderEventsContext events(4);
    // Created with one reference, which belongs to this test and is released on the last line.
    RenderingCommandBuffer* other = TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    events.AddCommandBuffer(1, m_Buffer);
    events.AddCommandBuffer(1, other);
    events.AddCommandBuffer(1, m_Buffer);
    // The fixture's own reference and one for each of the two entries.
    EXPECT_EQ(3u, m_Buffer->GetRefCount());
    EXPECT_EQ(3, events.GetCommandBufferCount());
    // Removes all entries of the buffer from the slot, not just the first one.
    events.RemoveCommandBuffer(1, m_Buffer);
    EXPECT_EQ(1u, m_Buffer->GetRefCount()); // both entries, both references
    ASSERT_EQ(1u, events.GetCommandBuffers(1).size());
    EXPECT_EQ(other, events.GetCommandBuffers(1)[0]);

    // Buffers of a slot run in list order.
    m_Buffer->AddIssuePluginEvent(&CommandBufferTestPluginEvent, 1);
    other->AddIssuePluginEvent(&CommandBufferTestPluginEvent, 2);
    // Added again at the end, so the list is now the other buffer and then this one, and the
    // events come as 2, 1.
    events.AddCommandBuffer(1, m_Buffer);
    events.FlattenCommandBuffers(1, m_Context, m_Queue);
    events.ExecuteCommandBuffers(1, m_Context, m_Queue);
    ASSERT_EQ(2u, s_CommandBufferTestEvents.size());
    EXPECT_EQ(2, s_CommandBufferTestEvents[0].first);
    EXPECT_EQ(1, s_CommandBufferTestEvents[1].first);

    // The copy holds the very buffers; the source gets fresh copies of them.
    RenderEventsContext copy(events);
    ASSERT_EQ(2u, copy.GetCommandBuffers(1).size());
    EXPECT_EQ(other, copy.GetCommandBuffers(1)[0]);
    EXPECT_EQ(m_Buffer, copy.GetCommandBuffers(1)[1]);
    // The source's second entry, which held m_Buffer until the copy was made.
    RenderingCommandBuffer* sourceCopy = events.GetCommandBuffers(1)[1];
    EXPECT_NE(m_Buffer, sourceCopy);
    EXPECT_EQ(m_Buffer->GetBufferSize(), sourceCopy->GetBufferSize());
    // The fixture's reference and the one of the copy's entry. The source no longer holds one,
    // because its entry now points to a buffer of its own.
    EXPECT_EQ(2u, m_Buffer->GetRefCount());
    EXPECT_EQ(1u, sourceCopy->GetRefCount());
    // Editing the caller's buffer changes what the copy runs, not the source.
    m_Buffer->AddIssuePluginEvent(&CommandBufferTestPluginEvent, 3);
    s_CommandBufferTestEvents.clear();
    // The source's buffers hold one event each, as they did when the copy was made. They can run
    // without being flattened again because plug-in events need neither nodes nor temporaries.
    events.ExecuteCommandBuffers(1, m_Context, m_Queue);
    EXPECT_EQ(2u, s_CommandBufferTestEvents.size());
    s_CommandBufferTestEvents.clear();
    // The copy runs 2, 1 and the new 3, because it holds the very buffer that was just edited.
    copy.ExecuteCommandBuffers(1, m_Context, m_Queue);
    EXPECT_EQ(3u, s_CommandBufferTestEvents.size());

    // Both lists must give up their references, each by a different call. What is left is the
    // fixture's own, which TearDown releases.
    events.Cleanup();
    copy.RemoveAllCommandBuffers();
    EXPECT_EQ(1u, m_Buffer->GetRefCount());
    other->Release();
}
} // namespace
