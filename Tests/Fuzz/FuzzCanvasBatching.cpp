// A canvas's elements decoded from the input (rectangles, colours, clip rectangles, materials,
// textures, sub-mesh ranges, flags) through the whole pass as a canvas runs it: sorting, batching
// into draws, and the geometry writes into buffers of the counted size.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/UI/UIBatching.h"
#include "Runtime/UI/UIGeometry.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

namespace
{
// One element in the input: a fixed record, so a cut record ends the list.
struct ElementRecord
{
    // Nothing orders the corners, so inverted, infinite and NaN rectangles all reach the sort.
    float rect[4];  // xMin, yMin, xMax, yMax
    float clip[4];  // x, y, width, height
    float color[4]; // r, g, b, a
    float inheritedAlpha;
    int32_t material;
    uint32_t texture;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstByte;
    uint32_t indexCount;
    uint8_t flags; // 1 flat, 2 nested canvas, 4 clipping, 8 alpha-only, 16 renderable
    uint8_t padding[3];
};
// Thirteen floats take 52 bytes, six 32-bit fields 24, the flags and padding 4. The padding is
// spelled out because seeds are written as the raw bytes of this struct.
static_assert(sizeof(ElementRecord) == 80, "the record's stored size");

constexpr uint32_t kMeshVertices = 1024;
SharedMeshData* s_Mesh = nullptr;

// Builds the one mesh that all elements point at. Their ranges come from the input and may reach
// past its 1024 vertices and 1024 indices.
void BuildMesh()
{
    s_Mesh = new SharedMeshData(kMemTempAlloc);
    s_Mesh->m_VertexData.Resize(kMeshVertices, 0x9F, 0, VertexLayouts::kVertexStreamsDefault,
                                VertexLayouts::kVertexChannelsDefault);
    uint8_t* data = s_Mesh->m_VertexData.GetDataPtr();
    for (uint32_t i = 0; i < s_Mesh->m_VertexData.GetDataSize(); ++i)
        data[i] = uint8_t(i * 13 + 5);
    // The size is in bytes, two for each 16-bit index.
    s_Mesh->m_IndexBuffer.resize_initialized(kMeshVertices * 2, 0);
    for (uint32_t i = 0; i < kMeshVertices; ++i)
    {
        // The sum comes back to i (for 6 it is 2 + 4), so each stored index names a vertex the
        // mesh has.
        const uint16_t index = uint16_t(i % 4 + (i / 4) * 4);
        memcpy(s_Mesh->m_IndexBuffer.data() + i * 2, &index, 2);
    }
}

// A white 10 by 10 square using the first 4 vertices and 6 indices of the shared mesh, with a clip
// rectangle from 0,0 to 100,100.
ElementRecord Quad(float x, float y, int material, uint8_t flags)
{
    ElementRecord r = {};
    r.rect[0] = x;
    r.rect[1] = y;
    r.rect[2] = x + 10.0F;
    r.rect[3] = y + 10.0F;
    r.clip[2] = r.clip[3] = 100.0F;
    r.color[0] = r.color[1] = r.color[2] = r.color[3] = 1.0F;
    r.inheritedAlpha = 1.0F;
    r.material = material;
    r.texture = 1;
    r.vertexCount = 4;
    r.indexCount = 6;
    r.flags = flags;
    return r;
}

void WriteSeeds(const std::string& folder)
{
    // Flags 17 are flat and renderable, 19 adds a nested canvas, 21 clipping and 25 alpha-only. In
    // the first list the third square overlaps both others, so joining it to the first, of the
    // same material, has to reckon with the second between them. At -1e30 adding 10 is lost to
    // rounding, which leaves a rectangle of no width.
    const std::vector<std::vector<ElementRecord>> lists = {
        {Quad(0, 0, 1, 17), Quad(5, 5, 2, 17), Quad(2, 2, 1, 17)},
        {Quad(0, 0, 1, 17), Quad(0, 0, 3, 16), Quad(50, 50, 1, 19), Quad(60, 0, 1, 21 | 4)},
        {Quad(-1e30F, 0, 1, 17), Quad(0, 0, 2, 25), Quad(100, 100, 2, 17)},
    };
    int n = 0;
    for (const std::vector<ElementRecord>& list : lists)
        for (uint8_t cell : {uint8_t(1), uint8_t(7), uint8_t(200)})
        {
            // The two leading bytes are the cell size less one and the linear flag, so 1, 7 and
            // 200 give cells of 2, 8 and 201.
            fuzz::Bytes seed{cell, uint8_t(n & 1)};
            for (const ElementRecord& r : list)
            {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
                seed.insert(seed.end(), p, p + sizeof(r));
            }
            fuzz::WriteSeed(folder, "canvas" + std::to_string(n++), seed);
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    BuildMesh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    // The added one keeps the cell size between 1 and 256, never zero.
    const int cellSize = 1 + input.Byte();
    const bool linear = (input.Byte() & 1) != 0;
    std::vector<UI::RenderableUIInstruction> elements;
    uint64_t vertexTotal = 0, indexTotal = 0;
    // A tail shorter than 80 bytes is ignored, and the cap of 512 elements bounds the work and the
    // buffer totals.
    while (input.Remaining() >= sizeof(ElementRecord) && elements.size() < 512)
    {
        ElementRecord r;
        // Copied out because the cursor need not be aligned for a float.
        memcpy(&r, input.Cursor(), sizeof(r));
        input.Skip(sizeof(r));
        UI::RenderableUIInstruction e;
        // The maxima are negated so that overlap is a single four-way comparison of one worldRect
        // with the other's worldRectNegated. For 0..10 against 5..15, (0, 0, -10, -10) is below
        // (15, 15, -5, -5) in all four places, so they overlap. Against 50..60 the third place
        // fails, as -10 is not below -50.
        e.worldRect = Vector4f(r.rect[0], r.rect[1], -r.rect[2], -r.rect[3]);
        e.worldRectNegated = Vector4f(r.rect[2], r.rect[3], -r.rect[0], -r.rect[1]);
        e.clipRect = Rectf(r.clip[0], r.clip[1], r.clip[2], r.clip[3]);
        e.color = ColorRGBAf(r.color[0], r.color[1], r.color[2], r.color[3]);
        e.inheritedAlpha = r.inheritedAlpha;
        e.material = r.material;
        e.texture = TextureID(r.texture);
        e.meshData = s_Mesh;
        // Taken as stored, like firstByte below, so a range may start far outside the mesh.
        e.firstVertex = r.firstVertex;
        // The expansion holds every renderable to a vertex count the counted buffers can take.
        e.vertexCount = r.vertexCount % 70000;
        e.firstByte = r.firstByte;
        e.indexCount = r.indexCount % 70000;
        e.isFlat = (r.flags & 1) != 0;
        e.nestedCanvas = (r.flags & 2) != 0;
        e.enableClipping = (r.flags & 4) != 0;
        e.alphaOnlyTexture = (r.flags & 8) != 0;
        e.renderable = (r.flags & 16) != 0;
        e.transform.SetIdentity();
        e.canvasBounds = MinMaxAABB(Vector3f(r.rect[0], r.rect[1], 0.0F), Vector3f(r.rect[2], r.rect[3], 0.0F));
        e.depth = int32_t(elements.size());
        // Only renderable elements count, and these totals later set both the buffer sizes and the
        // limits for the draws. They are kept in 64 bits.
        if (e.renderable)
        {
            vertexTotal += e.vertexCount;
            indexTotal += e.indexCount;
        }
        elements.push_back(e);
    }
    std::vector<UI::RenderableUIInstruction> sorted(elements.size());
    // A refusal here or in the first PrepareBatches ends the input quietly; it is not a failure.
    if (!UI::SortForBatching(elements.data(), uint32_t(elements.size()), sorted.data(), cellSize))
        return 0;
    UI::Batches batches;
    std::vector<UI::TransformGeometryInstruction> geometry(sorted.size());
    if (!UI::PrepareBatches(batches, sorted.data(), geometry.data(), int(sorted.size()), ColorRGBAf(1, 1, 1, 1)))
        return 0;
    // Batching the input through the sort order gives the geometry of batching the sorted copies.
    std::vector<uint32_t> order(elements.size());
    UI::Batches orderedBatches;
    std::vector<UI::TransformGeometryInstruction> orderedGeometry(elements.size());
    // The first route has already accepted these elements, so a refusal on this one is a mismatch
    // and aborts as well.
    if (!UI::SortOrderForBatching(elements.data(), uint32_t(elements.size()), order.data(), cellSize) ||
        !UI::PrepareBatches(orderedBatches, elements.data(), order.data(), orderedGeometry.data(), int(order.size()),
                            ColorRGBAf(1, 1, 1, 1)) ||
        orderedBatches.batches.size() != batches.batches.size() ||
        orderedBatches.subBatchCount != batches.subBatchCount)
        abort();
    for (size_t i = 0; i < geometry.size(); ++i)
    {
        const UI::TransformGeometryInstruction &a = geometry[i], &b = orderedGeometry[i];
        // Elements that are not drawn only have to agree on being skipped; their ranges are not
        // compared.
        if (a.render != b.render ||
            (a.render &&
             (a.meshData != b.meshData || a.firstVertex != b.firstVertex || a.vertexCount != b.vertexCount ||
              a.firstIndexByte != b.firstIndexByte || a.indexCount != b.indexCount || a.baseVertex != b.baseVertex)))
            abort();
    }
    // Every draw lies inside the counted buffers.
    for (int i = 0; i < batches.subBatchCount; ++i)
    {
        // The casts make the sums 64-bit, so they cannot wrap at 32 bits and pass as small.
        // firstIndexByte is halved to count 16-bit indices: byte 12 with 6 indices ends at 12. The
        // 65535 limit matters because the modulo above lets a single element ask for up to 69999
        // vertices.
        const DrawBuffersRange& range = batches.subBatches[size_t(i)].drawRange;
        if (range.baseVertex + uint64_t(range.vertexCount) > vertexTotal || range.vertexCount > 65535 ||
            range.firstIndexByte / 2 + uint64_t(range.indexCount) > indexTotal)
            abort();
    }
    // Sized to the exact totals, so a write beyond the count leaves the allocation, where a memory
    // checker can catch it.
    std::vector<UI::UIVertex> vertices(static_cast<size_t>(vertexTotal));
    std::vector<uint16_t> indices(static_cast<size_t>(indexTotal));
    UI::WriteUIGeometry(geometry.data(), geometry.size(), vertices.data(), vertices.size(), indices.data(),
                        indices.size(), linear);
    return 0;
}
