#include "Runtime/UI/UIBatching.h"

#include <algorithm>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace UI
{
// Named at start-up (the registry queues static names), read by batching jobs.
const Lumivex::FastPropertyName kUIMainTex("_MainTex");
const Lumivex::FastPropertyName kUIAlphaTex("_AlphaTex");
const Lumivex::FastPropertyName kUIMainTex_TexelSize("_MainTex_TexelSize");
const Lumivex::FastPropertyName kUITextureSampleAdd("_TextureSampleAdd");
const Lumivex::FastPropertyName kUIUseClipRect("_UseClipRect");
const Lumivex::FastPropertyName kUIClipRect("_ClipRect");

namespace
{
constexpr float kClipRectTolerance = 1e-6F;
constexpr int kTextureDimension2D = 2;

bool RectsOverlap(const Vector4f& a, const Vector4f& bNegated)
{
    return a.x < bNegated.x && a.y < bNegated.y && a.z < bNegated.z && a.w < bNegated.w;
}

bool SameClipRect(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipRectTolerance && std::fabs(a.y - b.y) <= kClipRectTolerance &&
           std::fabs(a.width - b.width) <= kClipRectTolerance && std::fabs(a.height - b.height) <= kClipRectTolerance;
}

bool SortsFreely(const RenderableUIInstruction& instruction)
{
    return instruction.isFlat && !instruction.nestedCanvas;
}

// The elements placed in one cell, with the depth each got within the grid. Their rectangles are
// kept a component to an array, padded to fours with rectangles that overlap nothing, so that the
// overlap test runs over four at once.
struct DepthSortLayer
{
    DepthSortLayer() : entries(kMemTempAlloc)
    {
        for (dynamic_array<float, 16>& edges : rectEdges)
            edges.set_memory_label(kMemTempAlloc);
    }

    void Visit(size_t i, const RenderableUIInstruction& candidate, const RenderableUIInstruction* input,
               int32_t& highest, bool& breaks) const
    {
        const int32_t depth = entries[i].depth;
        if (depth < highest)
            return;
        if (depth > highest)
        {
            highest = depth;
            breaks = false;
        }
        breaks = breaks || BreaksBatch(input[entries[i].index], candidate);
    }

    int32_t GetDepthFor(const RenderableUIInstruction& candidate, const RenderableUIInstruction* input) const
    {
        int32_t highest = -1;
        bool breaks = false;
        const Vector4f& n = candidate.worldRectNegated;
#if defined(__SSE__)
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z), nw = _mm_set1_ps(n.w);
        const size_t padded = rectEdges[0].size();
        for (size_t base = 0; base < padded; base += 4)
        {
            // Every component below the candidate's (false for a NaN, as the scalar test).
            const __m128 hit = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_load_ps(&rectEdges[0][base]), nx),
                                                     _mm_cmplt_ps(_mm_load_ps(&rectEdges[1][base]), ny)),
                                          _mm_and_ps(_mm_cmplt_ps(_mm_load_ps(&rectEdges[2][base]), nz),
                                                     _mm_cmplt_ps(_mm_load_ps(&rectEdges[3][base]), nw)));
            for (int bits = _mm_movemask_ps(hit); bits != 0; bits &= bits - 1)
                Visit(base + size_t(__builtin_ctz(unsigned(bits))), candidate, input, highest, breaks);
        }
#else
        for (size_t i = 0; i < entries.size(); ++i)
            if (RectsOverlap(Vector4f(rectEdges[0][i], rectEdges[1][i], rectEdges[2][i], rectEdges[3][i]), n))
                Visit(i, candidate, input, highest, breaks);
#endif
        if (highest < 0)
            return 0;
        return breaks ? highest + 1 : highest;
    }

    bool AddWithDepth(const RenderableUIInstruction& instruction, int32_t depth)
    {
        const size_t at = entries.size();
        if (!entries.push_back(PlacedEntry{instruction.depth, depth}))
            return false;
        const float edges[4] = {instruction.worldRect.x, instruction.worldRect.y, instruction.worldRect.z,
                                instruction.worldRect.w};
        for (int c = 0; c < 4; ++c)
        {
            if (at % 4 == 0)
                for (int k = 0; k < 4; ++k)
                    if (!rectEdges[c].push_back(INFINITY))
                        return false;
            rectEdges[c][at] = edges[c];
        }
        return true;
    }

    void Clear()
    {
        entries.clear();
        for (dynamic_array<float, 16>& edges : rectEdges)
            edges.clear();
    }

    // The element's input position and the depth it got.
    struct PlacedEntry
    {
        int32_t index;
        int32_t depth;
    };
    dynamic_array<PlacedEntry> entries;
    // xMin, yMin, -xMax, -yMax of each placed element.
    dynamic_array<float, 16> rectEdges[4];
};

// The cells one element covers, half open: [x0, x1) by [y0, y1).
struct CellRange
{
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The finite edges of one axis over the whole pass; the cells an element covers are held to them so
// that an unbounded or huge rectangle covers only the cells where others can lie.
struct AxisExtent
{
    double lo = INFINITY;
    double hi = -INFINITY;
    // floor(lo / s) and ceil(hi / s) once the cell size s is known.
    double cellLo = 0.0, cellHi = 0.0;
    void SetCellSize(double s)
    {
        cellLo = std::floor(lo / s);
        cellHi = std::ceil(hi / s);
    }
    void Add(float edge)
    {
        if (std::isfinite(edge))
        {
            lo = std::min(lo, double(edge));
            hi = std::max(hi, double(edge));
        }
    }
};

int32_t ToCell(double value)
{
    const double limit = 1073741824.0; // well inside int32 both ways, so hi - lo cannot overflow
    return int32_t(std::max(-limit, std::min(limit, value)));
}

// Cells floor(min / s) to ceil(max / s), exclusive, clamped to the pass's extent. A NaN edge covers
// nothing; an axis with no finite edge in the pass is one cell wide.
bool CoveredCells(double minEdge, double maxEdge, const AxisExtent& extent, double s, int32_t& from, int32_t& to)
{
    if (std::isnan(minEdge) || std::isnan(maxEdge))
        return false;
    double lo = std::floor(minEdge / s);
    double hi = std::ceil(maxEdge / s);
    if (extent.lo <= extent.hi)
    {
        lo = std::max(lo, extent.cellLo);
        hi = std::min(hi, extent.cellHi);
        // An element entirely beyond its edges on one side still meets the ones touching that edge.
        if (lo >= hi && minEdge < maxEdge)
        {
            lo = std::min(lo, extent.cellHi - 1.0);
            hi = lo + 1.0;
        }
    }
    else if (minEdge < maxEdge)
    {
        lo = 0.0;
        hi = 1.0;
    }
    from = ToCell(lo);
    to = ToCell(hi);
    return from < to;
}

class DepthSortGrid
{
public:
    // The cells an element can cover lie within one of the pass's extent on each side (see
    // CoveredCells): those are kept in a dense table, any other in a map.
    DepthSortGrid(const AxisExtent& x, const AxisExtent& y, double s) : m_X(x), m_Y(y)
    {
        const auto span = [s](const AxisExtent& axis, int32_t& first, int32_t& count)
        {
            if (!(axis.lo <= axis.hi))
            {
                first = 0;
                count = 1;
                return;
            }
            const double lo = std::floor(axis.lo / s) - 1.0, hi = std::ceil(axis.hi / s) + 1.0;
            first = ToCell(lo);
            count = hi - lo <= 256.0 ? ToCell(hi) - first : 0;
        };
        span(x, m_FirstX, m_CountX);
        span(y, m_FirstY, m_CountY);
        m_Dense.resize(size_t(m_CountX) * size_t(m_CountY));
    }

    // -1 when no memory could be had.
    int32_t AddAndGetDepthFor(const RenderableUIInstruction& instruction, const RenderableUIInstruction* input,
                              double s)
    {
        CellRange range;
        const bool covers =
            CoveredCells(instruction.worldRect.x, instruction.worldRectNegated.x, m_X, s, range.x0, range.x1) &&
            CoveredCells(instruction.worldRect.y, instruction.worldRectNegated.y, m_Y, s, range.y0, range.y1);
        if (!covers)
            return m_DepthOffset;
        int32_t depth = 0;
        for (int32_t x = range.x0; x < range.x1; ++x)
            for (int32_t y = range.y0; y < range.y1; ++y)
                depth = std::max(depth, Cell(x, y).GetDepthFor(instruction, input));
        for (int32_t x = range.x0; x < range.x1; ++x)
            for (int32_t y = range.y0; y < range.y1; ++y)
                if (!Cell(x, y).AddWithDepth(instruction, depth))
                    return -1;
        return depth + m_DepthOffset;
    }

    void Clear(int32_t depthOffset)
    {
        for (size_t used : m_Used)
            m_Dense[used].Clear();
        m_Used.clear();
        m_Cells.clear();
        m_DepthOffset = depthOffset;
    }

private:
    DepthSortLayer& Cell(int32_t x, int32_t y)
    {
        const int64_t dx = int64_t(x) - m_FirstX, dy = int64_t(y) - m_FirstY;
        if (dx < 0 || dy < 0 || dx >= m_CountX || dy >= m_CountY)
            return m_Cells[{x, y}];
        const size_t at = size_t(dx) * size_t(m_CountY) + size_t(dy);
        DepthSortLayer& layer = m_Dense[at];
        if (layer.entries.empty())
            m_Used.push_back(at);
        return layer;
    }

    std::vector<DepthSortLayer> m_Dense;
    std::vector<size_t> m_Used; // dense cells that hold something
    int32_t m_FirstX = 0, m_CountX = 0, m_FirstY = 0, m_CountY = 0;
    std::map<std::pair<int32_t, int32_t>, DepthSortLayer> m_Cells;
    int32_t m_DepthOffset = 0;
    AxisExtent m_X, m_Y;
};

// Depths do not depend on the cell size (two overlapping rectangles share a cell in any grid), only
// the work does: the cells are widened until the pass spans at most this many a side, so that one
// huge rectangle cannot make millions of them.
constexpr double kMaxCellsPerSide = 64.0;

double EffectiveCellSize(int cellSize, const AxisExtent& x, const AxisExtent& y)
{
    double s = cellSize < 1 ? 1.0 : double(cellSize);
    for (const AxisExtent* axis : {&x, &y})
        if (axis->lo < axis->hi)
            s = std::max(s, (axis->hi - axis->lo) / kMaxCellsPerSide);
    return s;
}

bool FillSortEntries(const RenderableUIInstruction* input, uint32_t count, int cellSize, DepthSortEntry* entries)
{
    AxisExtent x, y;
    for (uint32_t i = 0; i < count; ++i)
        if (SortsFreely(input[i]))
        {
            x.Add(input[i].worldRect.x);
            x.Add(input[i].worldRectNegated.x);
            y.Add(input[i].worldRect.y);
            y.Add(input[i].worldRectNegated.y);
        }
    const double s = EffectiveCellSize(cellSize, x, y);
    x.SetCellSize(s);
    y.SetCellSize(s);
    DepthSortGrid grid(x, y, s);
    int32_t highest = 0;
    bool inBarrier = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderableUIInstruction& instruction = input[i];
        DepthSortEntry& entry = entries[i];
        entry = DepthSortEntry();
        entry.index = instruction.depth;
        if (!SortsFreely(instruction))
        {
            // Barriers draw after everything before them, in their own order.
            entry.depth = ++highest;
            inBarrier = true;
            continue;
        }
        if (inBarrier)
        {
            ++highest;
            grid.Clear(highest);
            inBarrier = false;
        }
        const int32_t depth = grid.AddAndGetDepthFor(instruction, input, s);
        if (depth < 0)
            return false;
        entry.depth = depth;
        entry.material = instruction.material;
        entry.texture = instruction.texture;
        entry.texelSize = instruction.texelSize;
        highest = std::max(highest, depth);
    }
    return true;
}

// The index of every entry must name an input position, or the reorder would read past the input.
bool IndicesAreInputPositions(const RenderableUIInstruction* input, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (input[i].depth != int32_t(i))
            return false;
    return true;
}

bool MakeSortEntries(const RenderableUIInstruction* input, uint32_t count, int cellSize,
                     dynamic_array<DepthSortEntry>& entries)
{
    if (!IndicesAreInputPositions(input, count))
    {
        ErrorString("UI sorting: an element's depth is not its position in the list.");
        return false;
    }
    if (!entries.resize_initialized(count) || !FillSortEntries(input, count, cellSize, entries.data()))
    {
        ErrorString("UI sorting: no memory for the sort entries.");
        return false;
    }
    return true;
}
} // namespace

bool operator<(const DepthSortEntry& a, const DepthSortEntry& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.material != b.material)
        return a.material < b.material;
    if (a.texture.m_ID != b.texture.m_ID)
        return a.texture.m_ID < b.texture.m_ID;
    return a.index < b.index;
}

bool Overlaps(const RenderableUIInstruction& a, const RenderableUIInstruction& b)
{
    return RectsOverlap(a.worldRect, b.worldRectNegated);
}

bool BreaksBatch(const RenderableUIInstruction& placed, const RenderableUIInstruction& candidate)
{
    if (&placed == &candidate)
        return false;
    if (!candidate.isFlat || candidate.nestedCanvas)
        return true;
    if (placed.material != candidate.material)
        return true;
    if (placed.enableClipping != candidate.enableClipping || placed.texture != candidate.texture ||
        placed.alphaOnlyTexture != candidate.alphaOnlyTexture)
        return true;
    if (!placed.enableClipping)
        return false;
    return !SameClipRect(placed.clipRect, candidate.clipRect);
}

bool ComputeSortDepths(const RenderableUIInstruction* input, uint32_t count, int cellSize, int32_t* depths)
{
    if (count == 0)
        return true;
    dynamic_array<DepthSortEntry> entries(kMemTempAlloc);
    if (!MakeSortEntries(input, count, cellSize, entries))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        depths[i] = entries[i].depth;
    return true;
}

namespace
{
// Through 8 bits and back: clamped, times 255, plus 0.5, truncated, over 255. A NaN is 0.
float QuantizeChannel(float value)
{
    const float clamped = value > 0.0F ? (value < 1.0F ? value : 1.0F) : 0.0F;
    return float(int(clamped * 255.0F + 0.5F)) / 255.0F;
}

bool SharesSubBatch(const RenderableUIInstruction& first, const RenderableUIInstruction& next)
{
    if (next.nestedCanvas || next.material != first.material || next.enableClipping != first.enableClipping ||
        next.texture != first.texture || next.alphaOnlyTexture != first.alphaOnlyTexture)
        return false;
    return !first.enableClipping || SameClipRect(first.clipRect, next.clipRect);
}

void FillSheet(ShaderPropertySheet& sheet, const RenderableUIInstruction& first)
{
    sheet.Clear(true);
    sheet.ReservePropertyCount(6);
    sheet.SetTextureWithNoAuxiliaryProperties(kUIMainTex, first.texture, kTextureDimension2D, 0);
    sheet.SetTextureWithNoAuxiliaryProperties(kUIAlphaTex, first.alphaTexture, kTextureDimension2D, 0);
    sheet.SetVector(kUIMainTex_TexelSize, first.texelSize);
    sheet.SetVector(kUITextureSampleAdd,
                    first.alphaOnlyTexture ? Vector4f(1.0F, 1.0F, 1.0F, 0.0F) : Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    sheet.SetFloat(kUIUseClipRect, first.enableClipping ? 1.0F : 0.0F);
    const Rectf& r = first.clipRect;
    sheet.SetVector(kUIClipRect, first.enableClipping ? Vector4f(r.x, r.y, r.x + r.width, r.y + r.height)
                                                      : Vector4f(-INFINITY, -INFINITY, INFINITY, INFINITY));
}

ColorRGBAf FinalColor(const RenderableUIInstruction& instruction, const ColorRGBAf& tint, bool linear)
{
    const ColorRGBAf& c = instruction.color;
    ColorRGBAf out;
    if (linear)
        out = ColorRGBAf(GammaToLinearSpace(tint.r) * GammaToLinearSpace(c.r),
                         GammaToLinearSpace(tint.g) * GammaToLinearSpace(c.g),
                         GammaToLinearSpace(tint.b) * GammaToLinearSpace(c.b));
    else
        out = ColorRGBAf(c.r * tint.r, c.g * tint.g, c.b * tint.b);
    out.a = c.a * tint.a * instruction.inheritedAlpha;
    return out;
}
} // namespace

void Batches::BeginPass()
{
    for (int32_t i = 0; i < subBatchCount && size_t(i) < subBatches.size(); ++i)
        if (SharedShaderPropertySheet*& sheet = subBatches[size_t(i)].propertySheet)
        {
            sheet->Release();
            sheet = nullptr;
        }
    batches.clear();
    subBatchCount = 0;
}

void Batches::Destroy()
{
    BeginPass();
    for (SharedShaderPropertySheet* sheet : propertySheetPool)
        sheet->Release();
    propertySheetPool.clear();
    batches.clear_dealloc();
    subBatches.clear_dealloc();
    propertySheetPool.clear_dealloc();
    bounds.Init();
    oversizedCount = 0;
    firstOversizedDepth = -1;
}

SharedShaderPropertySheet* GetAvaliableShaderProperty(Batches& batches)
{
    for (SharedShaderPropertySheet* sheet : batches.propertySheetPool)
        if (sheet->GetRefCount() < 2)
            return sheet;
    if (!batches.propertySheetPool.reserve(batches.propertySheetPool.size() + 1))
        return nullptr;
    SharedShaderPropertySheet* sheet = TAVLO_NEW(SharedShaderPropertySheet, kMemShader)(kMemShader);
    if (sheet != nullptr)
        batches.propertySheetPool.push_back(sheet);
    return sheet;
}

bool PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    int count, const ColorRGBAf& tint)
{
    const ColorRGBAf t(QuantizeChannel(tint.r), QuantizeChannel(tint.g), QuantizeChannel(tint.b),
                       QuantizeChannel(tint.a));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    MinMaxAABB bounds;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    batches.oversizedCount = 0;
    batches.firstOversizedDepth = -1;
    int q = 0;
    while (q < count)
    {
        if (!batches.batches.push_back(Batch()))
        {
            ErrorString("UI batching: no memory for the batch list.");
            return false;
        }
        Batch& batch = batches.batches.back();
        if (sorted[q].nestedCanvas)
        {
            batch.nestedCanvas = 1;
            geometry[q].render = false;
            ++q;
            continue;
        }
        batch.material = sorted[q].material;
        batch.firstSubBatch = batches.subBatchCount;
        do
        {
            if (size_t(batches.subBatchCount) == batches.subBatches.size() && !batches.subBatches.push_back(SubBatch()))
            {
                ErrorString("UI batching: no memory for the sub-batch list.");
                return false;
            }
            SharedShaderPropertySheet* sheet = GetAvaliableShaderProperty(batches);
            if (sheet == nullptr)
            {
                ErrorString("UI batching: no memory for a property sheet.");
                return false;
            }
            SubBatch& sub = batches.subBatches[size_t(batches.subBatchCount++)];
            ++batch.subBatchCount;
            sheet->Retain();
            sub.propertySheet = sheet;
            const RenderableUIInstruction& first = sorted[q];
            FillSheet(*sheet, first);
            sub.drawRange = DrawBuffersRange();
            sub.drawRange.topology = 0;
            sub.drawRange.firstIndexByte = 2 * indicesWritten;
            sub.drawRange.baseVertex = verticesWritten;
            int p = q;
            for (; p < count; ++p)
            {
                const RenderableUIInstruction& next = sorted[p];
                if (p != q && !SharesSubBatch(first, next))
                    break;
                TransformGeometryInstruction& out = geometry[p];
                out.render = false;
                if (!next.renderable)
                    continue;
                if (next.vertexCount > kMaxSubBatchVertices)
                {
                    // Fits no sub-batch: not drawn, and reported once per pass by the canvas.
                    if (batches.oversizedCount++ == 0)
                        batches.firstOversizedDepth = next.depth;
                    continue;
                }
                if (verticesWritten - sub.drawRange.baseVertex + next.vertexCount > kMaxSubBatchVertices)
                    break;
                out.meshData = next.meshData;
                out.firstVertex = next.firstVertex;
                out.vertexCount = next.vertexCount;
                out.firstIndexByte = next.firstByte;
                out.indexCount = next.indexCount;
                out.transform = next.transform;
                out.color = FinalColor(next, t, linear);
                out.baseVertex = int32_t(sub.drawRange.baseVertex);
                out.render = true;
                verticesWritten += next.vertexCount;
                indicesWritten += next.indexCount;
                bounds.Encapsulate(next.canvasBounds.m_Min);
                bounds.Encapsulate(next.canvasBounds.m_Max);
            }
            sub.drawRange.vertexCount = verticesWritten - sub.drawRange.baseVertex;
            sub.drawRange.indexCount = indicesWritten - sub.drawRange.firstIndexByte / 2;
            q = p;
        } while (q < count && !sorted[q].nestedCanvas && sorted[q].material == batch.material);
    }
    batches.bounds = bounds;
    return true;
}

bool SortForBatching(const RenderableUIInstruction* input, uint32_t count, RenderableUIInstruction* output,
                     int cellSize)
{
    if (count == 0)
        return true;
    dynamic_array<DepthSortEntry> entries(kMemTempAlloc);
    if (!MakeSortEntries(input, count, cellSize, entries))
        return false;
    // The order of DepthSortEntry's operator< as two unsigned words (signed fields with their sign
    // bit flipped), which sort faster than the entries.
    struct PackedKey
    {
        uint64_t high, low;
        bool operator<(const PackedKey& o) const { return high != o.high ? high < o.high : low < o.low; }
    };
    dynamic_array<PackedKey> keys(kMemTempAlloc);
    if (!keys.resize_uninitialized(count))
    {
        ErrorString("UI sorting: no memory for the sort entries.");
        return false;
    }
    const auto flip = [](int32_t v) { return uint64_t(uint32_t(v) ^ 0x80000000U); };
    for (uint32_t k = 0; k < count; ++k)
    {
        const DepthSortEntry& e = entries[k];
        keys[k] = PackedKey{flip(e.depth) << 32 | flip(e.material), uint64_t(e.texture.m_ID) << 32 | flip(e.index)};
    }
    std::sort(keys.begin(), keys.end());
    for (uint32_t k = 0; k < count; ++k)
        output[k] = input[uint32_t(keys[k].low) ^ 0x80000000U];
    return true;
}
} // namespace UI
