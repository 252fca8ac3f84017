// A canvas rebuild's two halves. The geometry job writing 40,000 vertices of ten elements (each
// moved, turned and scaled into canvas space, its normal and tangent brought back to unit length,
// its colour linearised and tinted) beside a glm loop doing the same from the same vertex stream;
// before timing both write the same bytes. Sorting and batching 10,000 quads of 4 materials that
// do not overlap beside std::sort of the same keys (depth, material, texture, index) cut into runs
// of one material; before timing both give the same runs. A frame of 20 overlay canvases of 250
// elements each, one group's alpha changed per frame, brought up to date by the canvas manager
// beside the same canvases updated one by one without it; before timing both give the same batches
// and the same tinted geometry.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBatching.h"
#include "Runtime/UI/UIGeometry.h"

namespace
{
constexpr uint32_t kElements = 10;
constexpr uint32_t kVerticesPerElement = 4000;
// 40,000 in all, below 65,536, so every vertex of the output can be reached by a 16-bit index.
constexpr uint32_t kVertices = kElements * kVerticesPerElement;
constexpr uint32_t kIndicesPerElement = kVerticesPerElement / 4 * 6;
constexpr int kQuads = 10000;
constexpr int kMaterials = 4;

// Ends the whole process with status 1, so a disagreement also stops the benchmarks that have not
// run yet.
void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "CanvasBatching: %s; nothing timed\n", what);
        exit(1);
    }
}

void StartRuntime()
{
    // The initialiser of a local static runs once, however many checks call this function. The
    // bool only gives it something to initialise.
    static const bool started = []
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        return true;
    }();
    (void)started;
}

// One mesh of kVertices vertices in the default interleaved layout (position, normal, colour,
// uv0, uv1, tangent), the colours spread over every byte value, and its quads' indices.
struct GeometryInput
{
    // The instructions built here store the address of mesh, so a GeometryInput must not be copied
    // or moved once made.
    GeometryInput() : mesh(kMemTempAlloc)
    {
        const uint32_t channels = (1U << kShaderChannelVertex) | (1U << kShaderChannelNormal) |
                                  (1U << kShaderChannelColor) | (1U << kShaderChannelTexCoord0) |
                                  (1U << kShaderChannelTexCoord1) | (1U << kShaderChannelTangent);
        // Must come before the first Write, which asks the vertex data for its channel pointers
        // and strides.
        mesh.m_VertexData.Resize(kVertices, channels, 0, VertexLayouts::kVertexStreamsDefault,
                                 VertexLayouts::kVertexChannelsDefault);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const float position[3] = {float(v % 200), float(v / 200), float(v % 7) * 0.25F};
            const float normal[3] = {0.0F, 0.0F, -1.0F};
            // The casts wrap at 256. As the multipliers are odd, any 256 consecutive vertices take
            // each channel through every byte value, so both branches of the colour conversion are
            // reached.
            const uint8_t color[4] = {uint8_t(v * 7), uint8_t(v * 13 + 5), uint8_t(v * 29 + 11), uint8_t(v * 3)};
            const float uv0[2] = {float(v % 4) * 0.25F, 0.5F};
            const float uv1[2] = {0.125F, float(v % 3)};
            // The sign in w alternates, so a loop that transformed or dropped it would show up in
            // the comparison.
            const float tangent[4] = {1.0F, 0.0F, 0.0F, v % 2 ? 1.0F : -1.0F};
            Write(kShaderChannelVertex, v, position, sizeof(position));
            Write(kShaderChannelNormal, v, normal, sizeof(normal));
            Write(kShaderChannelColor, v, color, sizeof(color));
            Write(kShaderChannelTexCoord0, v, uv0, sizeof(uv0));
            Write(kShaderChannelTexCoord1, v, uv1, sizeof(uv1));
            Write(kShaderChannelTangent, v, tangent, sizeof(tangent));
        }
        std::vector<uint16_t> indices;
        // Two triangles per quad: quad 1 gives 4, 5, 6 and 4, 6, 7.
        for (uint32_t q = 0; q < kVerticesPerElement / 4; ++q)
            for (const uint32_t offset : {0U, 1U, 2U, 0U, 2U, 3U})
                indices.push_back(uint16_t(4 * q + offset));
        // Every element reads its own vertices through the same index run.
        mesh.m_IndexBuffer.resize_initialized(indices.size() * 2, 0);
        memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
        for (uint32_t e = 0; e < kElements; ++e)
        {
            UI::TransformGeometryInstruction in;
            in.meshData = &mesh;
            in.firstVertex = e * kVerticesPerElement;
            in.vertexCount = kVerticesPerElement;
            in.firstIndexByte = 0;
            in.indexCount = kIndicesPerElement;
            Matrix4x4f rotation;
            // The quaternion holds the sine and cosine of the half angle, so element e is turned
            // by 0.2 * e radians about z: one radian for element 5. Its x and y scale runs from
            // 1.5 to 3.75.
            rotation.SetTRS(Vector3f(10.0F * float(e), -3.0F, 1.0F),
                            Quaternionf(0.0F, 0.0F, std::sin(0.1F * float(e)), std::cos(0.1F * float(e))),
                            Vector3f(1.5F + 0.25F * float(e), 1.5F + 0.25F * float(e), 1.0F));
            in.transform = rotation;
            // Each element gets its own red and green, so a tint applied to the wrong element
            // would change the bytes.
            in.color = ColorRGBAf(1.0F - 0.05F * float(e), 0.5F + 0.04F * float(e), 0.9F, 0.75F);
            in.render = true;
            instructions.push_back(in);
        }
    }
    // The size must be that of the channel's format, since the bytes go straight into the
    // interleaved stream.
    void Write(ShaderChannel channel, uint32_t vertex, const void* value, size_t size)
    {
        const uint32_t stride = mesh.m_VertexData.GetChannelStride(channel);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(channel) + size_t(vertex) * stride, value, size);
    }
    SharedMeshData mesh;
    std::vector<UI::TransformGeometryInstruction> instructions;
};

GeometryInput& Input()
{
    // Never deleted, so the mesh's destructor does not run at program exit. CheckGeometry starts
    // the runtime before it first calls this.
    static GeometryInput* input = new GeometryInput();
    return *input;
}

// The same work as the engine's geometry job over the same stream, with glm's vectors and matrices.
uint8_t PeerByte(uint8_t source, float tint, bool convert)
{
    // Decodes sRGB to linear if asked, tints, then rounds back to a byte. Source 128 with tint 1
    // becomes about 0.216 and is stored as 55.
    float c = float(source) / 255.0F;
    if (convert)
    {
        // Bytes up to 10 take the straight part (10 / 255 is 0.0392) and 11 is the first on the
        // curve. A full 255 takes neither branch and stays exactly 1.
        if (c <= 0.04045F)
            c = c / 12.92F;
        else if (c < 1.0F)
            c = std::pow((c + 0.055F) / 1.055F, 2.4F);
    }
    c *= tint;
    // Written as a negation so that a NaN also gives 0, rather than reaching the cast below.
    if (!(c > 0.0F))
        return 0;
    // Capped at 1 first, as a larger product would not fit the byte; adding 0.5 rounds to nearest.
    return uint8_t((c < 1.0F ? c : 1.0F) * 255.0F + 0.5F);
}

// Appends the elements one after another in instruction order. The caller's arrays must hold the
// sum of all vertex and index counts, as nothing is bounds-checked here.
void PeerGeometry(const GeometryInput& input, UI::UIVertex* vertices, uint16_t* indices)
{
    const SharedMeshData& mesh = input.mesh;
    const uint8_t* position = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
    const uint8_t* normal = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelNormal);
    const uint8_t* color = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelColor);
    const uint8_t* uv0 = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord0);
    const uint8_t* uv1 = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord1);
    const uint8_t* tangent = mesh.m_VertexData.GetChannelDataPtr(kShaderChannelTangent);
    // One stride serves every channel because all of them are interleaved in one stream; a layout
    // with several streams would need one for each.
    const size_t stride = mesh.m_VertexData.GetChannelStride(kShaderChannelVertex);
    const uint16_t* sourceIndices = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
    uint32_t written = 0, writtenIndices = 0;
    for (const UI::TransformGeometryInstruction& in : input.instructions)
    {
        glm::mat4 m;
        memcpy(static_cast<void*>(&m), in.transform.GetPtr(), sizeof(m));
        // The upper 3 x 3 part leaves out the translation, so normals and tangents are turned but
        // not moved.
        const glm::mat3 turn(m);
        const float length = glm::length(glm::vec3(m[0]));
        // The inverse length of the matrix's x column, applied to both directions. Element 2
        // scales x by 2, so k is 0.5 and a tangent along x returns to length 1. A column of almost
        // no length uses 1 instead of dividing by zero.
        const float k = length > 0.000001F ? 1.0F / length : 1.0F;
        for (uint32_t i = 0; i < in.vertexCount; ++i)
        {
            const size_t at = size_t(in.firstVertex + i) * stride;
            glm::vec3 p, n;
            glm::vec4 t;
            memcpy(&p, position + at, sizeof(p));
            memcpy(&n, normal + at, sizeof(n));
            memcpy(&t, tangent + at, sizeof(t));
            const glm::vec4 moved = m * glm::vec4(p, 1.0F);
            const glm::vec3 turned = turn * n * k;
            const glm::vec3 turnedTangent = turn * glm::vec3(t) * k;
            UI::UIVertex& out = vertices[written + i];
            out.position = Vector3f(moved.x, moved.y, moved.z);
            out.normal = Vector3f(turned.x, turned.y, turned.z);
            out.tangent = Vector4f(turnedTangent.x, turnedTangent.y, turnedTangent.z, t.w);
            memcpy(&out.uv0, uv0 + at, sizeof(out.uv0));
            memcpy(&out.uv1, uv1 + at, sizeof(out.uv1));
            const uint8_t* c = color + at;
            // Alpha is tinted but not linearised, as it is coverage and not a colour.
            out.color = ColorRGBA32(PeerByte(c[0], in.color.r, true), PeerByte(c[1], in.color.g, true),
                                    PeerByte(c[2], in.color.b, true), PeerByte(c[3], in.color.a, false));
        }
        // Unsigned wrap-around makes a negative shift work: -4 is stored as 65532, and index 10
        // plus that wraps to 6.
        const uint16_t shift = uint16_t(written - in.firstVertex - uint32_t(in.baseVertex));
        // The instruction gives a byte offset, halved here to count 16-bit indices.
        const uint16_t* from = sourceIndices + in.firstIndexByte / 2;
        for (uint32_t i = 0; i < in.indexCount; ++i)
            indices[writtenIndices + i] = uint16_t(from[i] + shift);
        // Advanced only after the shift has been taken, which needs the position where this
        // element's vertices began.
        written += in.vertexCount;
        writtenIndices += in.indexCount;
    }
}

void CheckGeometry()
{
    // Both geometry benchmarks call this check, so either can be run alone; the flag spares the
    // second one the work.
    static bool s_Checked = false;
    if (s_Checked)
        return;
    StartRuntime();
    const GeometryInput& input = Input();
    std::vector<UI::UIVertex> engine(kVertices), peer(kVertices);
    std::vector<uint16_t> engineIndices(kElements * kIndicesPerElement), peerIndices(engineIndices.size());
    Check(UI::WriteUIGeometry(input.instructions.data(), input.instructions.size(), engine.data(), engine.size(),
                              engineIndices.data(), engineIndices.size(), true),
          "the geometry job left something out");
    PeerGeometry(input, peer.data(), peerIndices.data());
    // Compares bit patterns, so even 0.0 against -0.0 would count as a difference. The peer
    // therefore has to round just as the engine does.
    Check(memcmp(engine.data(), peer.data(), engine.size() * sizeof(UI::UIVertex)) == 0,
          "the vertices differ from the glm loop's");
    Check(engineIndices == peerIndices, "the indices differ from the glm loop's");
    s_Checked = true;
}

void BM_EngineCanvasGeometry(benchmark::State& state)
{
    CheckGeometry();
    const GeometryInput& input = Input();
    // Allocated once and overwritten by each iteration, so the loop times the writing alone.
    std::vector<UI::UIVertex> vertices(kVertices);
    std::vector<uint16_t> indices(kElements * kIndicesPerElement);
    for (auto _ : state)
    {
        UI::WriteUIGeometry(input.instructions.data(), input.instructions.size(), vertices.data(), vertices.size(),
                            indices.data(), indices.size(), true);
        benchmark::DoNotOptimize(vertices.data());
    }
}

void BM_PeerGlmGeometry(benchmark::State& state)
{
    CheckGeometry();
    const GeometryInput& input = Input();
    std::vector<UI::UIVertex> vertices(kVertices);
    std::vector<uint16_t> indices(kElements * kIndicesPerElement);
    for (auto _ : state)
    {
        PeerGeometry(input, vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
}

// kQuads 10 x 10 quads 12 apart on a grid, materials and textures in a repeating pattern.
const std::vector<UI::RenderableUIInstruction>& Quads()
{
    static const std::vector<UI::RenderableUIInstruction> quads = []
    {
        std::vector<UI::RenderableUIInstruction> made;
        for (int i = 0; i < kQuads; ++i)
        {
            // Quads 10 wide and 12 apart leave a gap of 2. As none overlap, they can be drawn in
            // any order and grouped freely by material.
            const float x = float(i % 100) * 12.0F, y = float(i / 100) * 12.0F;
            UI::RenderableUIInstruction r;
            // Each rectangle is stored as minimum and negated maximum, then as maximum and negated
            // minimum. Quad 101 gives (12, 12, -22, -22) and (22, 22, -12, -12). In this form,
            // four less-than comparisons of one quad's first vector with another's second tell
            // whether they overlap.
            r.worldRect = Vector4f(x, y, -(x + 10.0F), -(y + 10.0F));
            r.worldRectNegated = Vector4f(x + 10.0F, y + 10.0F, -x, -y);
            r.canvasBounds = MinMaxAABB(Vector3f(x, y, 0.0F), Vector3f(x + 10.0F, y + 10.0F, 0.0F));
            // The ids run 100, 103, 102, 101 and repeat, so neighbours always differ: unsorted
            // there would be 10,000 runs, sorted there are 4 of 10,000 vertices each.
            r.material = 100 + (i * 7) % kMaterials;
            // The same texture for every quad, so only the material can end a run.
            r.texture = TextureID(1);
            r.vertexCount = 4;
            r.indexCount = 6;
            // The depth is also the quad's place in this vector, and PeerRuns relies on that to
            // find the quad again after sorting.
            r.depth = i;
            made.push_back(r);
        }
        return made;
    }();
    return quads;
}

// The runs as (material, vertex count) in draw order.
using Runs = std::vector<std::pair<int32_t, uint32_t>>;

// Adds up the sub-batches, so the comparison does not depend on how a batch is split inside.
Runs EngineRuns(const UI::Batches& batches)
{
    Runs runs;
    for (const UI::Batch& batch : batches.batches)
    {
        uint32_t vertices = 0;
        for (int s = 0; s < batch.subBatchCount; ++s)
            vertices += batches.subBatches[size_t(batch.firstSubBatch + s)].drawRange.vertexCount;
        runs.emplace_back(batch.material, vertices);
    }
    return runs;
}

// Ordered by each field in turn. The index comes last and is unique, so no two keys are equal and
// std::sort, which is not stable, still has only one possible result.
struct PeerKey
{
    int32_t depth, material;
    uint32_t texture;
    int32_t index;
    bool operator<(const PeerKey& o) const
    {
        if (depth != o.depth)
            return depth < o.depth;
        if (material != o.material)
            return material < o.material;
        if (texture != o.texture)
            return texture < o.texture;
        return index < o.index;
    }
};

Runs PeerRuns(const std::vector<UI::RenderableUIInstruction>& quads, std::vector<PeerKey>& keys)
{
    // Clearing keeps the capacity, so after the first iteration the keys need no new allocation.
    keys.clear();
    // Every key gets depth 0, as nothing overlaps, and the quad's own depth goes in as the index.
    for (const UI::RenderableUIInstruction& q : quads)
        keys.push_back({0, q.material, uint32_t(q.texture.m_ID), q.depth});
    std::sort(keys.begin(), keys.end());
    Runs runs;
    for (const PeerKey& key : keys)
    {
        // A run ends where the material changes, and the first key always opens one.
        if (runs.empty() || runs.back().first != key.material)
            runs.emplace_back(key.material, 0);
        runs.back().second += quads[size_t(key.index)].vertexCount;
    }
    return runs;
}

// Holds the buffers between runs, so the timed loop reuses them.
struct EngineBatching
{
    std::vector<uint32_t> order = std::vector<uint32_t>(kQuads);
    std::vector<UI::TransformGeometryInstruction> geometry = std::vector<UI::TransformGeometryInstruction>(kQuads);
    UI::Batches batches;
    bool Run()
    {
        // Starts a fresh pass before the same Batches object is filled again.
        batches.BeginPass();
        // The sort fills order and PrepareBatches reads it, so the second call is made only if the
        // first succeeds.
        return UI::SortOrderForBatching(Quads().data(), kQuads, order.data(), 120) &&
               UI::PrepareBatches(batches, Quads().data(), order.data(), geometry.data(), kQuads,
                                  ColorRGBAf(1, 1, 1, 1));
    }
};

void CheckBatching()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    StartRuntime();
    EngineBatching engine;
    Check(engine.Run(), "the engine's batching failed");
    std::vector<PeerKey> keys;
    const Runs peer = PeerRuns(Quads(), keys);
    // Pins the peer to four runs first, so that two equally wrong results cannot pass as
    // agreement.
    Check(peer.size() == size_t(kMaterials), "the peer did not find one run per material");
    Check(EngineRuns(engine.batches) == peer, "the batches differ from the sorted runs");
    s_Checked = true;
}

void BM_EngineSortAndBatch(benchmark::State& state)
{
    CheckBatching();
    EngineBatching engine;
    for (auto _ : state)
    {
        // The result is not read here, since CheckBatching has seen the same input succeed.
        engine.Run();
        benchmark::DoNotOptimize(engine.batches.batches.data());
    }
    state.counters["batches"] = double(engine.batches.batches.size());
}

void BM_PeerStdSortRuns(benchmark::State& state)
{
    CheckBatching();
    std::vector<PeerKey> keys;
    Runs runs;
    for (auto _ : state)
    {
        runs = PeerRuns(Quads(), keys);
        benchmark::DoNotOptimize(runs.data());
    }
    state.counters["batches"] = double(runs.size());
}

constexpr int kFrameCanvases = 20;
constexpr int kFrameElements = 250;

// kFrameCanvases overlay canvases, each with one group holding kFrameElements quads on a grid.
struct CanvasFrame
{
    // Index c of canvases and of groups belongs to the same canvas; Change and Finish both rely on
    // that.
    std::vector<UI::Canvas*> canvases;
    std::vector<UI::CanvasGroup*> groups;
    int frame = 0;
    // Stays false if the constructor returns early, and CheckFrame then ends the program before
    // the half-filled vectors are used.
    bool ready = false;

    CanvasFrame()
    {
        // The engine is started and its message callbacks resolved before the first object is
        // made.
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return;
        MessageHandler::Get().ResolveCallbacks();
        if (UI::GetCanvasManager() == nullptr)
            return;
        Material* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        Mesh* quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(8, 0, 0), Vector3f(8, 8, 0), Vector3f(0, 8, 0)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        quad->SetVertices(corners, 4);
        if (material == nullptr || !quad->SetIndices(indices, 6, 0, kPrimitiveTriangles))
            return;
        for (int c = 0; c < kFrameCanvases; ++c)
        {
            GameObject& root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
            UI::Canvas& canvas = *root.QueryComponent<UI::Canvas>();
            canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
            canvas.SetSortingOrder(c);
            GameObject& group = CreateGameObject("Group", "RectTransform", "CanvasGroup", nullptr);
            group.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
            for (int e = 0; e < kFrameElements; ++e)
            {
                GameObject& go = CreateGameObject("Element", "RectTransform", "CanvasRenderer", nullptr);
                Transform& transform = *go.QueryComponentTransform();
                transform.SetParent(group.QueryComponentTransform());
                // Rows of 25 elements, 10 apart, while the quads are 8 wide. With no overlap and
                // one shared material, a canvas can draw in a single batch.
                transform.SetLocalPosition(Vector3f(float(e % 25) * 10.0F, float(e / 25) * 10.0F, 0.0F));
                UI::CanvasRenderer& element = *go.QueryComponent<UI::CanvasRenderer>();
                element.SetMaterialCount(1);
                element.SetMaterial(material, 0);
                // Green takes five values from 0 to 1. Alpha stays 1, so the alpha that reaches
                // the geometry is the group's own.
                element.SetColor(ColorRGBAf(1.0F, float(e % 5) / 4.0F, 0.5F, 1.0F));
                element.SetMesh(quad);
            }
            canvases.push_back(&canvas);
            groups.push_back(group.QueryComponent<UI::CanvasGroup>());
        }
        // Brings every canvas up to date once, so the first build is not part of a timed frame.
        UI::GetCanvasManager()->WillRenderCanvases();
        ready = true;
    }
    // The change of one frame: the next group's alpha steps between two values.
    void Change()
    {
        ++frame;
        // Frame 1 sets group 1 to 0.5 and frame 21 sets it to 0.75. As the value flips with each
        // full round of 20, a group always gets a different alpha from its last one, and no frame
        // is without a change.
        groups[size_t(frame % kFrameCanvases)]->SetAlpha((frame / kFrameCanvases) % 2 == 0 ? 0.5F : 0.75F);
    }
    // The changed canvas's rebuild is done, as it is before anything draws.
    void Finish() { benchmark::DoNotOptimize(canvases[size_t(frame % kFrameCanvases)]->GetBatches().batches.data()); }
    static void ByManager() { UI::GetCanvasManager()->WillRenderCanvases(); }
    // Visits all 20 canvases although only one has changed in a frame.
    void OneByOne()
    {
        for (UI::Canvas* canvas : canvases)
            canvas->UpdateBatches(false);
    }
};

CanvasFrame& Frame()
{
    // Never deleted, so no canvas vector is torn down at program exit. Both frame benchmarks share
    // this object.
    static CanvasFrame* frame = new CanvasFrame();
    return *frame;
}

// A canvas's draws as batches (material and vertex count) and its geometry's tints, in draw order.
struct FrameDraws
{
    Runs runs;
    // Four floats per element in the order r, g, b, a, so the alpha of element i is at 4 * i + 3.
    std::vector<float> tints;
    bool operator==(const FrameDraws& o) const { return runs == o.runs && tints == o.tints; }
};

// Copies the draws out, so a result taken now survives the next update of the same canvas.
FrameDraws DrawsOf(UI::Canvas& canvas)
{
    FrameDraws draws;
    draws.runs = EngineRuns(canvas.GetBatches());
    uint32_t count = 0;
    const UI::TransformGeometryInstruction* geometry = canvas.GetGeometryInstructions(count);
    for (uint32_t i = 0; i < count; ++i)
        for (const float channel : {geometry[i].color.r, geometry[i].color.g, geometry[i].color.b, geometry[i].color.a})
            draws.tints.push_back(channel);
    return draws;
}

void CheckFrame()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    CanvasFrame& frame = Frame();
    Check(frame.ready, "the canvases could not be made");
    // The same change brought up to date each way gives the same draws.
    UI::Canvas& changed = *frame.canvases[1];
    frame.groups[1]->SetAlpha(0.25F);
    CanvasFrame::ByManager();
    const FrameDraws byManager = DrawsOf(changed);
    // Going back to 1 makes the second step to 0.25 a real change. Without it the canvas could
    // still hold the manager's result, which would then be compared with itself.
    frame.groups[1]->SetAlpha(1.0F);
    CanvasFrame::ByManager();
    frame.groups[1]->SetAlpha(0.25F);
    frame.OneByOne();
    const FrameDraws oneByOne = DrawsOf(changed);
    // One batch and 250 * 4 = 1,000 tint values are expected.
    Check(byManager.runs.size() == 1 && byManager.tints.size() == size_t(kFrameElements) * 4,
          "a canvas did not draw its elements in one batch");
    // An exact comparison is fine here, as 0.25 has an exact float value and is multiplied by 1.
    Check(byManager.tints[3] == 0.25F, "the group's alpha did not reach the geometry");
    Check(byManager == oneByOne, "the manager's frame draws differ from the canvases' own updates");
    // Puts the group back to 1, so the first timed change of it, to 0.5 or 0.75, is again a real
    // one.
    frame.groups[1]->SetAlpha(1.0F);
    CanvasFrame::ByManager();
    s_Checked = true;
}

void BM_EngineCanvasManagerFrame(benchmark::State& state)
{
    CheckFrame();
    CanvasFrame& frame = Frame();
    for (auto _ : state)
    {
        // The change is inside the timed part here and in the one-by-one run, so it costs both the
        // same.
        frame.Change();
        CanvasFrame::ByManager();
        frame.Finish();
    }
}

void BM_PeerCanvasesOneByOne(benchmark::State& state)
{
    CheckFrame();
    CanvasFrame& frame = Frame();
    for (auto _ : state)
    {
        // The frame counter goes on from wherever an earlier run left it, which keeps the alphas
        // alternating.
        frame.Change();
        frame.OneByOne();
        frame.Finish();
    }
}
} // namespace

// Reported in microseconds for one whole rebuild of the ten elements, not for a single vertex.
BENCHMARK(BM_EngineCanvasGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerGlmGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSortAndBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerStdSortRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineCanvasGeometry", "BM_PeerGlmGeometry", "<=1.0");
BENCHMARK(BM_EngineCanvasManagerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerCanvasesOneByOne)->Unit(benchmark::kMicrosecond);
// The limit is the engine's time over the peer's: sorting and batching may take up to half as long
// again, and the managed frame below a tenth more.
BENCHMARK_COMPARE("BM_EngineSortAndBatch", "BM_PeerStdSortRuns", "<=1.5");
BENCHMARK_COMPARE("BM_EngineCanvasManagerFrame", "BM_PeerCanvasesOneByOne", "<=1.1");
