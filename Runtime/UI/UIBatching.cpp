#include "Runtime/UI/UIBatching.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// The cells one element covers, half open: [x0, x1) by [y0, y1).
struct CellRange
{
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// floor and ceil of a value held to ±2^40 (far past every cell ToCell keeps), through a 64-bit
// integer: the library's calls are slow where the processor has no rounding instruction. No NaN.
double FloorHeld(double v)
{
    const double held = std::max(-1099511627776.0, std::min(1099511627776.0, v));
    const double t = double(int64_t(held));
    return t > held ? t - 1.0 : t;
}

double CeilHeld(double v)
{
    const double held = std::max(-1099511627776.0, std::min(1099511627776.0, v));
    const double t = double(int64_t(held));
    return t < held ? t + 1.0 : t;
}

// The finite edges of one axis over the whole pass; the cells an element covers are held to them so
// that an unbounded or huge rectangle covers only the cells where others can lie.
struct AxisExtent
{
    double lo = INFINITY;
    double hi = -INFINITY;
    // floor(lo · r) and ceil(hi · r) once the cells per unit r are known.
    double cellLo = 0.0, cellHi = 0.0;
    void SetCellsPerUnit(double r)
    {
        cellLo = FloorHeld(lo * r);
        cellHi = CeilHeld(hi * r);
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

// floor and ceil of a value within ±2^41, where a 64-bit integer holds it.
double FloorNear(double v)
{
    const double t = double(int64_t(v));
    return t > v ? t - 1.0 : t;
}

double CeilNear(double v)
{
    const double t = double(int64_t(v));
    return t < v ? t + 1.0 : t;
}

// Cells floor(min · r) to ceil(max · r), exclusive (r = 1 / cell size: a product rounds as monotonically
// as a quotient, so overlapping rectangles still share a cell), clamped to the pass's extent. A NaN edge covers
// nothing; an axis with no finite edge in the pass is one cell wide. The products are clamped to the
// extent's whole cell edges before the rounding, which gives the same cells (floor and ceil commute
// with a clamp to whole numbers) and keeps every value where FloorNear holds.
inline bool CoveredCells(double minEdge, double maxEdge, const AxisExtent& extent, double r, int32_t& from, int32_t& to)
{
    if (std::isnan(minEdge) || std::isnan(maxEdge))
        return false;
    double lo, hi;
    if (extent.lo <= extent.hi)
    {
        lo = FloorNear(std::max(extent.cellLo, std::min(extent.cellHi, minEdge * r)));
        hi = CeilNear(std::max(extent.cellLo, std::min(extent.cellHi, maxEdge * r)));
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
    else
        return false;
    from = ToCell(lo);
    to = ToCell(hi);
    return from < to;
}

// The elements placed so far, by cell: one flat table of list heads over the cells the pass can
// cover (see CoveredCells) and one pool of nodes, each holding the placed element's rectangle and
// the depth it got within the grid, so that neither a cell nor a placement allocates by itself.
class DepthSortGrid
{
public:
    DepthSortGrid() : m_Heads(kMemTempAlloc), m_Used(kMemTempAlloc), m_Nodes(kMemTempAlloc) {}

    bool Init(const AxisExtent& x, const AxisExtent& y, double r, uint32_t count)
    {
        m_X = x;
        m_Y = y;
        m_R = r;
        const auto span = [r](const AxisExtent& axis, int32_t& first, int32_t& cells)
        {
            if (!(axis.lo <= axis.hi))
            {
                first = 0;
                cells = 1;
                return;
            }
            const double lo = FloorHeld(axis.lo * r) - 1.0, hi = CeilHeld(axis.hi * r) + 1.0;
            first = ToCell(lo);
            cells = std::max(1, ToCell(hi) - first);
        };
        span(x, m_FirstX, m_CountX);
        span(y, m_FirstY, m_CountY);
        // The cell size keeps both sides short (EffectiveCellSize); more would be a fault there.
        if (int64_t(m_CountX) * m_CountY > int64_t(kMaxGridCells))
            return false;
        return m_Heads.resize_uninitialized(size_t(m_CountX) * size_t(m_CountY)) &&
               m_Used.reserve(std::min<size_t>(m_Heads.size(), count)) && m_Nodes.reserve(count) &&
               (std::fill(m_Heads.begin(), m_Heads.end(), kNone), true);
    }

    // -1 when no memory could be had.
    int32_t AddAndGetDepthFor(const RenderableUIInstruction& instruction, const RenderableUIInstruction* input)
    {
        CellRange range;
        if (!CoveredCells(instruction.worldRect.x, instruction.worldRectNegated.x, m_X, m_R, range.x0, range.x1) ||
            !CoveredCells(instruction.worldRect.y, instruction.worldRectNegated.y, m_Y, m_R, range.y0, range.y1))
            return m_DepthOffset;
        // Held to the table: the extent's clamp already keeps every range inside it.
        range.x0 = std::max(range.x0 - m_FirstX, 0);
        range.x1 = std::min(range.x1 - m_FirstX, m_CountX);
        range.y0 = std::max(range.y0 - m_FirstY, 0);
        range.y1 = std::min(range.y1 - m_FirstY, m_CountY);
        // Over every placed element it overlaps: the highest depth, one more when one of those at
        // that depth may not share its draw. An element in several cells is met more than once,
        // which changes neither.
        int32_t highest = -1;
        bool breaks = false;
        const Vector4f& n = instruction.worldRectNegated;
        for (int32_t x = range.x0; x < range.x1; ++x)
            for (int32_t y = range.y0; y < range.y1; ++y)
                for (int32_t at = m_Heads[size_t(x) * size_t(m_CountY) + size_t(y)]; at != kNone;)
                {
                    const Node& node = m_Nodes[size_t(at)];
                    at = node.next;
                    // One branch for the test that almost always fails: every comparison is made.
                    const bool meets = (node.depth >= highest) & (node.rect.x < n.x) & (node.rect.y < n.y) &
                                       (node.rect.z < n.z) & (node.rect.w < n.w);
                    if (!meets)
                        continue;
                    if (node.depth > highest)
                    {
                        highest = node.depth;
                        breaks = false;
                    }
                    breaks = breaks || BreaksBatch(input[node.index], instruction);
                }
        const int32_t depth = highest < 0 ? 0 : (breaks ? highest + 1 : highest);
        for (int32_t x = range.x0; x < range.x1; ++x)
            for (int32_t y = range.y0; y < range.y1; ++y)
            {
                const size_t cell = size_t(x) * size_t(m_CountY) + size_t(y);
                if (m_Heads[cell] == kNone && !m_Used.push_back(uint32_t(cell)))
                    return -1;
                if (m_Nodes.size() >= size_t(INT32_MAX) ||
                    !m_Nodes.push_back(Node{instruction.worldRect, instruction.depth, depth, m_Heads[cell]}))
                    return -1;
                m_Heads[cell] = int32_t(m_Nodes.size() - 1);
            }
        return depth + m_DepthOffset;
    }

    void Clear(int32_t depthOffset)
    {
        for (uint32_t cell : m_Used)
            m_Heads[cell] = kNone;
        m_Used.clear();
        m_Nodes.clear();
        m_DepthOffset = depthOffset;
    }

private:
    static constexpr int32_t kNone = -1;
    static constexpr uint32_t kMaxGridCells = 1U << 20;
    struct Node
    {
        Vector4f rect; // xMin, yMin, -xMax, -yMax
        int32_t index; // input position
        int32_t depth;
        int32_t next;
    };
    dynamic_array<int32_t> m_Heads;
    dynamic_array<uint32_t> m_Used; // cells that hold something
    dynamic_array<Node> m_Nodes;
    int32_t m_FirstX = 0, m_CountX = 0, m_FirstY = 0, m_CountY = 0;
    int32_t m_DepthOffset = 0;
    double m_R = 1.0; // cells per unit
    AxisExtent m_X, m_Y;
};

// Depths do not depend on the cell size (two overlapping rectangles share a cell in any grid), only
// the work does. Cells start at the bucket size, narrowed to twice the elements' mean side so that a
// cell holds few of them, and are widened until the pass spans at most a number of them a side that
// grows with the element count, so that neither one huge rectangle nor a sparse pass makes many.
double EffectiveCellSize(int cellSize, const AxisExtent& x, const AxisExtent& y, double meanSide, uint32_t count)
{
    double s = cellSize < 1 ? 1.0 : double(cellSize);
    if (meanSide > 0.0 && std::isfinite(meanSide))
        s = std::min(s, 2.0 * meanSide);
    const double perSide = std::min(128.0, std::max(4.0, 2.0 * std::ceil(std::sqrt(double(count)))));
    for (const AxisExtent* axis : {&x, &y})
        if (axis->lo < axis->hi)
            s = std::max(s, (axis->hi - axis->lo) / perSide);
    return s > 0.0 && std::isfinite(1.0 / s) ? s : 1.0;
}

// What the order reads of a DepthSortEntry; its index is its position.
struct SortKey
{
    int32_t depth;
    int32_t material;
    uint32_t texture;
};

bool FillSortKeys(const RenderableUIInstruction* input, uint32_t count, int cellSize, SortKey* keys)
{
    AxisExtent x, y;
    double sides = 0.0;
    uint32_t sided = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (SortsFreely(input[i]))
        {
            const float x0 = input[i].worldRect.x, x1 = input[i].worldRectNegated.x;
            const float y0 = input[i].worldRect.y, y1 = input[i].worldRectNegated.y;
            x.Add(x0);
            x.Add(x1);
            y.Add(y0);
            y.Add(y1);
            const double w = double(x1) - double(x0), h = double(y1) - double(y0);
            if (w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h))
            {
                sides += w + h;
                sided += 2;
            }
        }
    const double s = EffectiveCellSize(cellSize, x, y, sided != 0 ? sides / sided : 0.0, count);
    const double r = 1.0 / s;
    x.SetCellsPerUnit(r);
    y.SetCellsPerUnit(r);
    DepthSortGrid grid;
    if (!grid.Init(x, y, r, count))
        return false;
    int32_t highest = 0;
    bool inBarrier = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderableUIInstruction& instruction = input[i];
        SortKey& entry = keys[i];
        entry = SortKey{0, 0, 0};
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
        const int32_t depth = grid.AddAndGetDepthFor(instruction, input);
        if (depth < 0)
            return false;
        entry = SortKey{depth, instruction.material, uint32_t(instruction.texture.m_ID)};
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

bool MakeSortKeys(const RenderableUIInstruction* input, uint32_t count, int cellSize, dynamic_array<SortKey>& keys)
{
    if (!IndicesAreInputPositions(input, count))
    {
        ErrorString("UI sorting: an element's depth is not its position in the list.");
        return false;
    }
    if (!keys.resize_uninitialized(count) || !FillSortKeys(input, count, cellSize, keys.data()))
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
    dynamic_array<SortKey> keys(kMemTempAlloc);
    if (!MakeSortKeys(input, count, cellSize, keys))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        depths[i] = keys[i].depth;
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

namespace
{
// The elements in sorted order: the sorted records themselves, or the input read through the order.
struct SortedRecords
{
    const RenderableUIInstruction* sorted;
    const RenderableUIInstruction& operator[](int p) const { return sorted[p]; }
};

struct OrderedInput
{
    const RenderableUIInstruction* input;
    const uint32_t* order;
    const RenderableUIInstruction& operator[](int p) const { return input[order[p]]; }
};

template<class Sorted>
bool PrepareBatchesInOrder(Batches& batches, const Sorted& sorted, TransformGeometryInstruction* geometry, int count,
                           const ColorRGBAf& tint)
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
} // namespace

bool PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    int count, const ColorRGBAf& tint)
{
    return PrepareBatchesInOrder(batches, SortedRecords{sorted}, geometry, count, tint);
}

bool PrepareBatches(Batches& batches, const RenderableUIInstruction* input, const uint32_t* order,
                    TransformGeometryInstruction* geometry, int count, const ColorRGBAf& tint)
{
    return PrepareBatchesInOrder(batches, OrderedInput{input, order}, geometry, count, tint);
}

bool SortOrderForBatching(const RenderableUIInstruction* input, uint32_t count, uint32_t* order, int cellSize)
{
    if (count == 0)
        return true;
    dynamic_array<SortKey> entries(kMemTempAlloc);
    if (!MakeSortKeys(input, count, cellSize, entries))
        return false;
    // DepthSortEntry's order as one unsigned 96-bit key (depth and material with their sign bits
    // flipped, then the texture) with the index as the last word: the entries arrive in index
    // order, so a stable least-significant-digit radix sort over the key's bytes alone gives the
    // whole order, and bytes that are alike in every entry need no pass.
    struct RadixKey
    {
        uint64_t high; // depth, material
        uint32_t texture;
        uint32_t index;
        uint8_t Byte(int b) const { return b < 4 ? uint8_t(texture >> (8 * b)) : uint8_t(high >> (8 * (b - 4))); }
    };
    dynamic_array<RadixKey> keys(kMemTempAlloc);
    dynamic_array<RadixKey> spare(kMemTempAlloc);
    if (!keys.resize_uninitialized(count) || !spare.resize_uninitialized(count))
    {
        ErrorString("UI sorting: no memory for the sort entries.");
        return false;
    }
    const auto flip = [](int32_t v) { return uint64_t(uint32_t(v) ^ 0x80000000U); };
    uint64_t highDiffers = 0;
    uint32_t textureDiffers = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const SortKey& e = entries[k];
        keys[k] = RadixKey{flip(e.depth) << 32 | flip(e.material), e.texture, k};
        highDiffers |= keys[k].high ^ keys[0].high;
        textureDiffers |= keys[k].texture ^ keys[0].texture;
    }
    RadixKey* from = keys.data();
    RadixKey* to = spare.data();
    for (int b = 0; b < 12; ++b)
    {
        const bool differs =
            b < 4 ? ((textureDiffers >> (8 * b)) & 0xFF) != 0 : ((highDiffers >> (8 * (b - 4))) & 0xFF) != 0;
        if (!differs)
            continue;
        uint32_t starts[256] = {};
        for (uint32_t k = 0; k < count; ++k)
            ++starts[from[k].Byte(b)];
        for (uint32_t d = 0, sum = 0; d < 256; ++d)
        {
            const uint32_t n = starts[d];
            starts[d] = sum;
            sum += n;
        }
        for (uint32_t k = 0; k < count; ++k)
            to[starts[from[k].Byte(b)]++] = from[k];
        std::swap(from, to);
    }
    for (uint32_t k = 0; k < count; ++k)
        order[k] = from[k].index;
    return true;
}

bool SortForBatching(const RenderableUIInstruction* input, uint32_t count, RenderableUIInstruction* output,
                     int cellSize)
{
    dynamic_array<uint32_t> order(kMemTempAlloc);
    if (!order.resize_uninitialized(count))
    {
        ErrorString("UI sorting: no memory for the sort entries.");
        return false;
    }
    if (!SortOrderForBatching(input, count, order.data(), cellSize))
        return false;
    for (uint32_t k = 0; k < count; ++k)
        output[k] = input[order[k]];
    return true;
}
} // namespace UI
