// The per-camera tree pass: which mesh trees draw as meshes, which as billboards and how the two
// cross-fade; the cached and per-frame billboard meshes; and the values the tree and billboard
// shaders read.
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeInstanceRenderers.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Wind/WindZone.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Lumivex::FastPropertyName;

namespace
{
// Position, colour and both texture coordinates.
const uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

// Indexed by the camera's cell around a leaf (column + 3 x row).
const Vector3f kSortDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                     Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                     Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

// Measured in the ground plane; y plays no part. A point over the box's footprint gives 0. For a
// box with x 10 ... 20 and z 0 ... 5, the point (7, y, 9) gives dx = 3, dz = 4 and so 25. The
// result stays squared because RenderRecurse compares it with squared limits.
float SqrHorizontalDistance(const Vector3f& p, const MinMaxAABB& box)
{
    const float dx = std::max(0.0F, std::max(box.m_Min.x - p.x, p.x - box.m_Max.x));
    const float dz = std::max(0.0F, std::max(box.m_Min.z - p.z, p.z - box.m_Max.z));
    return dx * dx + dz * dz;
}

// Gives 0 ... 8, an index into kSortDirections. Rows count down as z grows, to match the table: a
// camera past the x maximum and level with the box in z has column 2, row 1, so cell 5, direction
// (1, 0, 0). Cell 4 means that the camera is over the box itself. A point exactly on a maximum
// counts as inside, one exactly on a minimum as outside.
int CameraCell(const Vector3f& p, const MinMaxAABB& box)
{
    const int column = p.x > box.m_Max.x ? 2 : (p.x > box.m_Min.x ? 1 : 0);
    const int row = p.z > box.m_Max.z ? 0 : (p.z > box.m_Min.z ? 1 : 2);
    return column + 3 * row;
}

// The length test keeps a vector of almost no length from being divided by it; the zero vector
// returned then gives a sort key of 0.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-6F ? v / length : Vector3f(0, 0, 0);
}

// Takes the pointer by reference and leaves it null, so a second call on the same variable does
// nothing.
void DestroyMesh(Mesh*& mesh)
{
    if (mesh != nullptr)
        DestroySingleObject(mesh);
    mesh = nullptr;
}

// Six indices per tree place, 16-bit while they address at most 65536 vertices.
void SetBillboardIndices(Mesh& mesh, const dynamic_array<uint32_t>& places)
{
    const size_t n = places.size();
    // The limit is on vertices, four per tree: 16384 trees make 65536 vertices, and the highest
    // index, 65535, still fits 16 bits. This relies on each place being below n, which holds
    // because callers pass an ordering of 0 ... n - 1.
    if (4 * n <= 65536)
    {
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(6 * n);
        for (size_t i = 0; i < n; ++i)
        {
            const uint16_t b = uint16_t(4 * places[i]);
            uint16_t* out = &indices[6 * i];
            // Corners are lower left, lower right, upper left, upper right, as BillboardWriter
            // stores them. The triangles (0, 1, 2) and (2, 1, 3) share the diagonal 1-2 and wind
            // the same way. Place 3 starts at vertex 12 and gives 12, 13, 14, 14, 13, 15.
            out[0] = b, out[1] = uint16_t(b + 1), out[2] = uint16_t(b + 2);
            out[3] = uint16_t(b + 2), out[4] = uint16_t(b + 1), out[5] = uint16_t(b + 3);
        }
        mesh.SetSubMeshCount(1, false);
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
        return;
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(6 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t b = 4 * places[i];
        uint32_t* out = &indices[6 * i];
        out[0] = b, out[1] = b + 1, out[2] = b + 2, out[3] = b + 2, out[4] = b + 1, out[5] = b + 3;
    }
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
}

// One corner as the billboard layout stores it: the channels in channel order in one stream.
struct BillboardCorner
{
    Vector3f position; // the tree's foot
    ColorRGBA32 color;
    Vector2f atlas;  // the atlas column's edge, and the half size
    Vector2f offset; // the corner from the foot, across and up
};
// 12 bytes of position, 4 of colour and two pairs of floats at 8 each. The SSE writer stores a
// corner as two blocks of 16 bytes, so padding or another member order would put its values in the
// wrong fields.
static_assert(sizeof(BillboardCorner) == 32, "four channels packed in one stream");

// The mesh's block as corners; null when it holds none or is laid out otherwise.
BillboardCorner* GetBillboardCorners(const Mesh& mesh)
{
    // The corners are written straight through the returned pointer, so stream, stride, and each
    // channel's offset, format and dimension are compared with the struct before the block is
    // reinterpreted. A mesh that differs in one of them yields null and is not written.
    const VertexData& data = mesh.GetVertexData();
    const auto at = [&](ShaderChannel channel, size_t offset, uint8_t format, uint8_t dimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        return info.stream == 0 && info.offset == offset && info.format == format && info.dimension == dimension;
    };
    const bool packed = data.GetDataPtr() != nullptr && data.GetStream(0).offset == 0 &&
                        data.GetStream(0).stride == sizeof(BillboardCorner) &&
                        at(kShaderChannelVertex, offsetof(BillboardCorner, position), kChannelFormatFloat, 3) &&
                        at(kShaderChannelColor, offsetof(BillboardCorner, color), kChannelFormatColor, 4) &&
                        at(kShaderChannelTexCoord0, offsetof(BillboardCorner, atlas), kChannelFormatFloat, 2) &&
                        at(kShaderChannelTexCoord1, offsetof(BillboardCorner, offset), kChannelFormatFloat, 2);
    return packed ? reinterpret_cast<BillboardCorner*>(data.GetDataPtr()) : nullptr;
}

// The sizes a billboard takes from its tree's prototype, worked out once per fill: per prototype,
// then the defaults for a tree of no known prototype (no atlas area). Each is multiplied by the
// tree's (width, width, height, height) scale; the products are those of the per-tree formulas
// (half size, half width, top and bottom corner heights, centre and half height), in their order.
struct BillboardShape
{
    // Each value stands twice so that one four-lane multiply scales two widths and two heights
    // together.
    float scale[4];    // the prototype's scale: x, x, y, y
    float sizes[4];    // the square's side (the larger of width and height), the width, and the
                       // corner heights above and below the foot (the height padded to the square)
    float heights[4];  // 0, 0, the height of the tree's centre above its foot, the height
    float left, right; // the atlas column's edges
};

// The result has one entry more than there are prototypes; the last one, at index
// prototypes.size(), is the fallback that GenerateBillboardMesh picks for a tree whose index is
// out of range.
void FillBillboardShapes(const std::vector<TreeDatabase::Prototype>& prototypes, const ImposterRenderTexture* atlas,
                         dynamic_array<BillboardShape>& shapes)
{
    shapes.resize_uninitialized(prototypes.size() + 1);
    const TreeDatabase::Prototype fallback;
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const bool known = i < prototypes.size();
        const TreeDatabase::Prototype& p = known ? prototypes[i] : fallback;
        // The atlas can be missing or have fewer areas than there are prototypes, so the area is
        // asked for only after both checks; otherwise a default rectangle stands in.
        const Rectf area = known && atlas != nullptr && i < atlas->GetAreaCount() ? atlas->GetArea(i) : Rectf();
        const float W = p.treeWidth, H = p.treeHeight, V = p.treeVisibleHeight;
        // The billboard is a square of side S, and a tree wider than high is padded equally above
        // and below. With W = 8, H = 6, V = 5: S = 8 and pad = 1, the corners lie 6 above and 2
        // below the foot (together 8), and the tree's centre is 5 - 3 = 2 above it.
        const float S = std::max(W, H), pad = (S - H) * 0.5F;
        shapes[i] = BillboardShape{{p.scale.x, p.scale.x, p.scale.y, p.scale.y},
                                   {S, W, V + pad, H - V + pad},
                                   {0.0F, 0.0F, V - H * 0.5F, H},
                                   area.x,
                                   area.x + area.width};
    }
}

// Writes the four corners of trees one after the other and grows their bounds, as
// MinMaxAABB::Encapsulate grows a box by each tree's lowest and highest point. Each corner holds
// the tree's foot and colour, then the atlas column's edge with the half size, and the corner's
// place across and up from the foot. Four lanes where the processor has them, the same bits in
// plain floats elsewhere.
#if defined(__SSE2__)
class BillboardWriter
{
public:
    // The unused fourth lane is 0 in both vectors, so whatever Write loads there beside the
    // position is multiplied away.
    BillboardWriter(const Vector3f& origin, const Vector3f& scale, bool linear)
        : m_Origin(_mm_setr_ps(origin.x, origin.y, origin.z, 0.0F)),
          m_Scale(_mm_setr_ps(scale.x, scale.y, scale.z, 0.0F)), m_Linear(linear)
    {
    }

    // Reads one tree and writes exactly four corners, so out must have room for 128 bytes. Its
    // products are multiplied in the same order as in the plain float version below; a change to
    // one has to be made in the other to keep their results equal.
    void Write(const TreeInstance& tree, const BillboardShape& shape, BillboardCorner* out)
    {
        // The loads below take neighbouring members in one go: position with widthScale,
        // widthScale with heightScale, and the two colours as eight bytes. Moving these members in
        // TreeInstance would make the lanes hold other values, hence the check at compile time.
        static_assert(offsetof(TreeInstance, widthScale) == 12 && offsetof(TreeInstance, heightScale) == 16 &&
                          offsetof(TreeInstance, lightmapColor) == offsetof(TreeInstance, color) + 4,
                      "read four and eight bytes at a time");
        const float* fields = reinterpret_cast<const float*>(&tree);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0F), half = _mm_set1_ps(0.5F);
        const __m128 byteMax = _mm_set1_ps(255.0F);
        // Lane masks with all bits set or clear: the first selects x, y and z, the second y alone.
        // They merge two vectors by and / andnot / or.
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const __m128 y = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));

        // The foot: the terrain's origin plus the position times its size.
        const __m128 foot = _mm_add_ps(m_Origin, _mm_mul_ps(_mm_loadu_ps(fields), m_Scale));

        // Lightmap colour times colour, each byte over 255; rounded back to bytes in 0 ... 1.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&tree.color));
        // Bytes are widened to 16 and then 32 bits by interleaving with zeros; the low four are
        // the colour, the high four the lightmap colour.
        const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
        const __m128 color = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128())), byteMax);
        const __m128 light = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, _mm_setzero_si128())), byteMax);
        __m128 channels = _mm_mul_ps(light, color);
        // GammaToLinearSpace works on one float, so the lanes go through an array. Alpha, at index
        // 3, is no colour intensity and stays as it is.
        if (m_Linear)
        {
            float c[4];
            _mm_storeu_ps(c, channels);
            for (int k = 0; k < 3; ++k)
                c[k] = GammaToLinearSpace(c[k]);
            channels = _mm_loadu_ps(c);
        }
        // max(0, x) then min(1, x) pick as std::max(x, 0) and std::min(x, 1) do.
        channels = _mm_min_ps(one, _mm_max_ps(zero, channels));
        // Adding a half before truncating rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The
        // clamp above keeps the result within 0 ... 255, so the saturating packs that follow
        // change no value.
        const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(channels, byteMax), half));
        // Packing the register with itself repeats the four colour bytes in each lane. That puts
        // them in the fourth lane too, where the merge below needs them, right after the foot's x,
        // y and z.
        const __m128i narrowed = _mm_packs_epi32(rounded, rounded);
        const __m128 packed = _mm_castsi128_ps(_mm_packus_epi16(narrowed, narrowed)); // in every lane
        const __m128 footAndColor = _mm_or_ps(_mm_and_ps(xyz, foot), _mm_andnot_ps(xyz, packed));

        // (half size, half width, top, bottom) and (-, -, centre height, half height).
        const __m128 scales = _mm_loadu_ps(fields + 3);
        // The shuffle makes (width, width, height, height) of the tree's two scales; the other two
        // loaded lanes are not used.
        const __m128 scaled =
            _mm_mul_ps(_mm_shuffle_ps(scales, scales, _MM_SHUFFLE(1, 1, 0, 0)), _mm_loadu_ps(shape.scale));
        // The first two lanes are halved because the square and the width extend to both sides of
        // the foot; the corner heights are already measured from it.
        const __m128 sizes =
            _mm_mul_ps(_mm_mul_ps(scaled, _mm_loadu_ps(shape.sizes)), _mm_setr_ps(0.5F, 0.5F, 1.0F, 1.0F));
        const __m128 heights =
            _mm_mul_ps(_mm_mul_ps(scaled, _mm_loadu_ps(shape.heights)), _mm_setr_ps(1.0F, 1.0F, 1.0F, 0.5F));

        // Both vectors are arranged like the second half of a corner: atlas edge, half size,
        // across, up. Lane 0 holds a value of no use until _mm_move_ss puts the left or right edge
        // there.
        const __m128 upper = _mm_shuffle_ps(sizes, sizes, _MM_SHUFFLE(2, 1, 0, 0)); // (-, A, m, top)
        const __m128 lower = _mm_shuffle_ps(sizes, sizes, _MM_SHUFFLE(3, 1, 0, 0)); // (-, A, m, bottom)
        const __m128 left = _mm_load_ss(&shape.left), right = _mm_load_ss(&shape.right);
        // Negative zero has the sign bit alone set, so an xor with it negates a lane and an xor
        // with 0.0 leaves it. The first corner becomes (left, -A, -m, -bottom), the last, with no
        // sign flipped, (right, A, m, top).
        const float s = -0.0F;
        // Each corner takes eight floats: four for foot and colour, four for atlas edge and
        // offsets. The stores are the unaligned kind, so the vertex block needs no 16-byte
        // alignment.
        float* at = reinterpret_cast<float*>(out);
        _mm_storeu_ps(at, footAndColor);
        _mm_storeu_ps(at + 4, _mm_move_ss(_mm_xor_ps(lower, _mm_setr_ps(0.0F, s, s, s)), left));
        _mm_storeu_ps(at + 8, footAndColor);
        _mm_storeu_ps(at + 12, _mm_move_ss(_mm_xor_ps(lower, _mm_setr_ps(0.0F, s, 0.0F, s)), right));
        _mm_storeu_ps(at + 16, footAndColor);
        _mm_storeu_ps(at + 20, _mm_move_ss(_mm_xor_ps(upper, _mm_setr_ps(0.0F, 0.0F, s, 0.0F)), left));
        _mm_storeu_ps(at + 24, footAndColor);
        _mm_storeu_ps(at + 28, _mm_move_ss(upper, right));

        // Centre (x, y + centre height, z), half extent (m, half height, m).
        const __m128 raised = _mm_add_ps(foot, _mm_shuffle_ps(heights, heights, _MM_SHUFFLE(2, 2, 2, 2)));
        const __m128 centre = _mm_or_ps(_mm_and_ps(y, raised), _mm_andnot_ps(y, foot));
        // The two shuffles build (m, half height, m) from lanes of two vectors. The half width
        // serves for z as well, since the billboard turns about the foot and can reach that far in
        // either direction.
        const __m128 halves = _mm_shuffle_ps(sizes, heights, _MM_SHUFFLE(3, 3, 1, 1)); // (m, m, h, h)
        const __m128 extent = _mm_shuffle_ps(halves, halves, _MM_SHUFFLE(0, 0, 2, 0));
        const __m128 low = _mm_sub_ps(centre, extent), high = _mm_add_ps(centre, extent);
        // Both points enter the minimum and the maximum, so the box comes out right even if a
        // negative scale makes low greater than high.
        m_Min = _mm_min_ps(_mm_min_ps(m_Min, low), high);
        m_Max = _mm_max_ps(_mm_max_ps(m_Max, low), high);
    }

    MinMaxAABB GetBounds() const
    {
        float low[4], high[4];
        _mm_storeu_ps(low, m_Min);
        _mm_storeu_ps(high, m_Max);
        return MinMaxAABB(Vector3f(low[0], low[1], low[2]), Vector3f(high[0], high[1], high[2]));
    }

private:
    __m128 m_Origin, m_Scale;
    // Starting inverted at infinity lets the first tree set all limits. GetBounds before a Write
    // would return that inverted box; GenerateBillboardMesh leaves early for zero trees and so
    // does not meet it.
    __m128 m_Min = _mm_set1_ps(INFINITY), m_Max = _mm_set1_ps(-INFINITY);
    bool m_Linear;
};
#else
class BillboardWriter
{
public:
    // The table costs 256 divisions per writer and saves eight per tree, so one writer should
    // serve a whole fill, as it does in GenerateBillboardMesh.
    BillboardWriter(const Vector3f& origin, const Vector3f& scale, bool linear)
        : m_Origin(origin), m_Scale(scale), m_Linear(linear)
    {
        // Each byte over 255 as the division gives it, without a division per channel.
        for (int b = 0; b < 256; ++b)
            m_Fractions[b] = float(b) / 255.0F;
    }

    // Plain float counterpart of the SSE version, with the same corner order, rounding and bounds.
    void Write(const TreeInstance& tree, const BillboardShape& shape, BillboardCorner* out)
    {
        const Vector3f w = m_Origin + Scale(tree.position, m_Scale);
        const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
        const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
        uint8_t bytes[4];
        for (int k = 0; k < 4; ++k)
        {
            float x = m_Fractions[l[k]] * m_Fractions[c[k]];
            if (m_Linear && k < 3)
                x = GammaToLinearSpace(x);
            x = std::min(std::max(x, 0.0F), 1.0F);
            // Truncation after adding a half rounds to nearest; the clamp before it keeps the
            // value within a byte.
            bytes[k] = uint8_t(int(x * 255.0F + 0.5F));
        }
        const ColorRGBA32 packed(bytes[0], bytes[1], bytes[2], bytes[3]);
        const float ws = tree.widthScale * shape.scale[0], hs = tree.heightScale * shape.scale[2];
        // A is half the square's side, used for the atlas coordinate; m is half the tree's width,
        // used for the geometry. They differ when the tree is higher than wide: sides 4 and 6 at
        // scale 1 give A = 3 and m = 2.
        const float A = ws * shape.sizes[0] * 0.5F, m = ws * shape.sizes[1] * 0.5F;
        const float top = hs * shape.sizes[2], bottom = hs * shape.sizes[3];
        out[0] = BillboardCorner{w, packed, Vector2f(shape.left, -A), Vector2f(-m, -bottom)};
        out[1] = BillboardCorner{w, packed, Vector2f(shape.right, -A), Vector2f(m, -bottom)};
        out[2] = BillboardCorner{w, packed, Vector2f(shape.left, A), Vector2f(-m, top)};
        out[3] = BillboardCorner{w, packed, Vector2f(shape.right, A), Vector2f(m, top)};
        const Vector3f centre(w.x, w.y + hs * shape.heights[2], w.z);
        const Vector3f extent(m, hs * shape.heights[3] * 0.5F, m);
        // Two points are enough for an axis-aligned box, as Encapsulate takes the minimum and
        // maximum of each axis on its own.
        m_Box.Encapsulate(centre - extent);
        m_Box.Encapsulate(centre + extent);
    }

    MinMaxAABB GetBounds() const { return m_Box; }

private:
    Vector3f m_Origin, m_Scale;
    MinMaxAABB m_Box;
    bool m_Linear;
    float m_Fractions[256];
};
#endif

// Sizes the mesh to count billboard corners. A mesh already laid out as billboards (as every fill
// leaves it) keeps its block, grown or shrunk in place, and loses only its indices; any other is
// cleared first, so that both end with the layout a cleared mesh gets.
void PrepareBillboardVertices(Mesh& mesh, uint32_t count)
{
    // Reuse spares giving up the vertex block at each fill, which matters for the far billboard
    // meshes refilled every time Render has single billboards.
    const VertexData& data = mesh.GetVertexData();
    VertexDataInfo fresh;
    // Works out the layout a new billboard mesh of the present vertex count would have. The stream
    // data is compared as well as the channels, so the count has to be the mesh's own and not the
    // new one.
    fresh.UpdateStreams(data.GetVertexCount(), kBillboardChannels, ~kBillboardChannels,
                        VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    // Blend shapes and skin count as a different layout because they go with the old vertices; a
    // mesh that has them takes the full Clear.
    const bool laidOut = data.GetDataPtr() != nullptr && data.GetChannelMask() == kBillboardChannels &&
                         data.GetChannelsInfo() == fresh.GetChannelsInfo() &&
                         std::equal(data.GetStreams(), data.GetStreams() + kMaxVertexStreams, fresh.GetStreams()) &&
                         shapes.vertices.empty() && shapes.shapes.empty() && shapes.channels.empty() &&
                         mesh.GetSharedMeshData().m_Skinning.m_Skin.empty();
    if (laidOut)
    {
        // Going through zero submeshes discards the old index data; setting 1 alone would keep it
        // on a mesh that already has one submesh.
        mesh.SetSubMeshCount(0, false);
        mesh.SetSubMeshCount(1, false);
        mesh.ClearSkinCache();
        // The previous fill ended by swizzling the colours where the platform needs it. The new
        // ones are written in plain order, so the mesh is first put back to that state and
        // swizzled again once they are in.
        mesh.UnswizzleVertexColors(false);
    }
    else
        mesh.Clear(false);
    mesh.ResizeVertices(count, kBillboardChannels);
}

// Farthest first: billboards are drawn back to front.
struct TreeInstanceIndexSorter
{
    // Compares the sortDistance values stored in the instances, so it is valid only after
    // RenderRecurse has set them for the present camera. The distances are squared, which does not
    // change their order.
    const std::vector<TreeInstance>& instances;
    bool operator()(size_t a, size_t b) const { return instances[a].sortDistance > instances[b].sortDistance; }
};

// True for a tree the mesh pass drops: no renderer, or at or past the mesh limit (a billboard).
struct CollectedTreeIndexFilter
{
    const std::vector<TreeInstance>& instances;
    const dynamic_array<int32_t>& treeToRenderer;
    float meshLimit;
    bool operator()(size_t index) const
    {
        // The renderer test comes first and is the one SetMeshTreeValues depends on: it uses the
        // same entry as an index into m_MeshTreeNodes, where -1 would be out of range.
        return treeToRenderer[index] < 0 || instances[index].sortDistance >= meshLimit;
    }
};
} // namespace

// Throws away the cached leaf meshes and the far meshes, so that the next Render builds them anew.
// Going through m_RenderedBatches is enough, since Render frees the meshes of leaves that drop out
// of that list. The list holds plain pointers, so this has to run while the leaves still exist.
void TreeRenderer::CleanupBillboardMeshes()
{
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchState != 0)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
    m_RenderedBatches.clear();
    for (Mesh*& mesh : m_FarBillboardMeshes)
        DestroyMesh(mesh);
    m_FarBillboardMeshes.clear();
}

// Spreads the trees over as many meshes as they need, reusing those already in the array. Trees
// keep their order across the meshes, so a sorted list stays sorted when the meshes are drawn one
// after the other. False means that a mesh could not be had; those before it are filled already.
bool TreeRenderer::FillBillboardMeshes(dynamic_array<Mesh*>& meshes, const dynamic_array<size_t>& trees, bool dynamic)
{
    // Rounds up: one tree more than two full meshes needs three, and no trees need none, in which
    // case the loop below destroys all meshes.
    const size_t needed = (trees.size() + kMaxBillboardsPerMesh - 1) / kMaxBillboardsPerMesh;
    while (meshes.size() > needed)
    {
        DestroyMesh(meshes.back());
        meshes.resize_uninitialized(meshes.size() - 1);
    }
    for (size_t i = 0; i < needed; ++i)
    {
        if (i == meshes.size())
        {
            Mesh* mesh = CreateHiddenTerrainMesh();
            // If the mesh was made but the array could not grow, nothing would own it, so it is
            // destroyed before leaving. For a null mesh that call does nothing.
            if (mesh == nullptr || !meshes.push_back(mesh))
            {
                DestroyMesh(mesh);
                return false;
            }
            // The per-frame billboards are refilled at each Render that has some and are marked as
            // such; a leaf's split meshes change when the camera enters another cell.
            if (dynamic)
                mesh->MarkDynamic();
            else
                mesh->SetName("tree billboard");
        }
        const size_t first = i * kMaxBillboardsPerMesh;
        GenerateBillboardMesh(*meshes[i], trees.data() + first, std::min(kMaxBillboardsPerMesh, trees.size() - first),
                              true);
    }
    return true;
}

void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& trees, bool buildIndices) const
{
    GenerateBillboardMesh(mesh, trees.data(), trees.size(), buildIndices);
}

// Each entry of trees is an index into the database's instances, and the corners are written in
// the order given. They are in world space, terrain origin included, which is why
// DrawBillboardMesh draws with the identity matrix.
void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const size_t* trees, size_t n, bool buildIndices) const
{
    if (m_Database == nullptr)
        return;
    if (n == 0)
    {
        // No trees: the mesh keeps its positions channel, empty, as setting no vertices leaves it.
        mesh.Clear(false);
        mesh.ResizeVertices(0, kBillboardChannels);
        mesh.SetVertices(nullptr, 0);
        mesh.SetColors(static_cast<const ColorRGBA32*>(nullptr), 0);
        mesh.SetUv(0, static_cast<const Vector2f*>(nullptr), 0);
        mesh.SetUv(1, static_cast<const Vector2f*>(nullptr), 0);
        mesh.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        mesh.SetChannelsDirty(mesh.GetAvailableChannels(), false);
        if (buildIndices)
            SetBillboardIndices(mesh, dynamic_array<uint32_t>(kMemTempAlloc));
        return;
    }
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    dynamic_array<BillboardShape> shapes(kMemTempAlloc);
    FillBillboardShapes(prototypes, m_ImposterTexture, shapes);
    const uint32_t known = uint32_t(prototypes.size());
    PrepareBillboardVertices(mesh, uint32_t(4 * n));
    // Fetched after the resize, since resizing can move the vertex block.
    BillboardCorner* out = GetBillboardCorners(mesh);
    if (out == nullptr)
        return; // the block could not be had (logged as it was asked for)
    BillboardWriter writer(m_Position, m_TerrainSize, GetActiveColorSpace() == kLinearColorSpace);
    for (size_t t = 0; t < n; ++t, out += 4)
    {
        const TreeInstance& tree = instances[trees[t]];
        // The cast folds two checks into one: an index of -1 becomes 4294967295, which is not
        // below the prototype count, so it takes the fallback entry at the end just like an index
        // that is too large.
        writer.Write(tree, shapes[uint32_t(tree.index) < known ? size_t(tree.index) : size_t(known)], out);
    }
    // The writer gives minimum and maximum; the mesh wants centre and half extent.
    const MinMaxAABB box = writer.GetBounds();
    // Has to follow the last corner written, as it reorders the colour bytes of the whole block.
    mesh.SwizzleVertexColorsIfNeeded(false);
    mesh.SetBounds(AABB((box.m_Min + box.m_Max) * 0.5F, (box.m_Max - box.m_Min) * 0.5F));
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
    // RenderBatch asks for no indices because RenderRecurse sets them right after, sorted for the
    // camera's cell.
    if (!buildIndices)
        return;
    // Places in plain sequence: the triangles are drawn in the order of the trees passed in, so
    // the caller's sorting decides what covers what.
    dynamic_array<uint32_t> places(kMemTempAlloc);
    places.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        places[i] = uint32_t(i);
    SetBillboardIndices(mesh, places);
}

// Marks a leaf as drawn in this pass, building its mesh if it has none. batchState is 0 without
// meshes, 1 when drawn in the current pass, and -1 between passes, when drawn last time and not
// yet met again. A leaf coming from -1 keeps its meshes and goes back to 1.
void TreeRenderer::RenderBatch(TreeBinaryTree& leaf)
{
    if (leaf.batchState == 0)
    {
        leaf.DestroyBatchMeshes();
        // A leaf too big for one mesh is filled whole at its index build, in the order drawn.
        if (leaf.instances.size() <= kMaxBillboardsPerMesh)
            leaf.batchMesh = CreateHiddenTerrainMesh();
        if (leaf.batchMesh != nullptr)
        {
            leaf.batchMesh->SetName("tree billboard");
            GenerateBillboardMesh(*leaf.batchMesh, leaf.instances, false);
        }
        // No cell has the number -1, so the comparison in RenderRecurse fails and the new mesh
        // gets its indices.
        leaf.lastSortDirection = -1;
    }
    leaf.batchState = 1;
    // Appended in the order of the traversal, far to near, which is also the order in which Render
    // draws the leaves.
    m_RenderedBatches.push_back(&leaf);
}

// Sorts the trees within reach into three groups: leaves drawn whole from cached meshes, single
// billboards appended to billboards, and mesh trees added to m_VisibleMeshTrees. Both limits are
// squared distances, p is the camera's position. One child is handled by recursion and the other
// by the loop, so the stack grows by the far children alone.
void TreeRenderer::RenderRecurse(TreeBinaryTree* node, const Plane* planes, dynamic_array<size_t>& billboards,
                                 const Vector3f& p, float meshLimit, float treeLimit)
{
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    while (node != nullptr)
    {
        // Distance to the nearest point of the node's bounds: when even that is past the tree
        // limit, the node is skipped with everything below it.
        const float d2 = SqrHorizontalDistance(p, node->nodeBounds);
        if (d2 > treeLimit)
            return;
        if (!node->IsLeaf())
        {
            // The child on the far side of the plane first.
            if (node->plane.GetDistanceToPoint(p) > 0.0F)
            {
                RenderRecurse(node->backChild, planes, billboards, p, meshLimit, treeLimit);
                node = node->frontChild;
            }
            else
            {
                RenderRecurse(node->frontChild, planes, billboards, p, meshLimit, treeLimit);
                node = node->backChild;
            }
            continue;
        }
        // The leaf's nearest point is already past the end of the cross-fade, so all its trees are
        // full billboards and can share one cached mesh. A leaf that reaches over the limit is
        // sorted tree by tree further down.
        if (meshLimit < d2)
        {
            if (m_BillboardMaterial == nullptr) // no shader to draw billboards with
                return;
            const AABB box((node->nodeBounds.m_Min + node->nodeBounds.m_Max) * 0.5F,
                           (node->nodeBounds.m_Max - node->nodeBounds.m_Min) * 0.5F);
            // A leaf outside the view is left before RenderBatch, so its state stays -1 and Render
            // frees its meshes after the traversal.
            if (!IntersectAABBFrustumFull(box, planes))
                return;
            node->sortDirection = CameraCell(p, node->nodeBounds);
            RenderBatch(*node);
            const bool split = node->instances.size() > kMaxBillboardsPerMesh;
            // While the camera stays in the same cell the stored order still holds and nothing is
            // rebuilt. The leaf is already on the draw list at this point, so leaving here does
            // not hide it.
            if (node->sortDirection == node->lastSortDirection || (!split && node->batchMesh == nullptr))
                return;
            node->lastSortDirection = node->sortDirection;
            struct BatchItem
            {
                // Position within the leaf's own list and not the index of the tree instance: the
                // batch mesh has its corners in the order of that list, so this number leads to
                // the right four vertices.
                uint32_t place;
                float key;
            };
            dynamic_array<BatchItem> items(kMemTempAlloc);
            items.resize_uninitialized(node->instances.size());
            const int cell = node->sortDirection;
            for (size_t i = 0; i < node->instances.size(); ++i)
            {
                items[i].place = uint32_t(i);
                // The directions point from the leaf towards the camera's cell, so with ascending
                // keys the trees lying furthest that way come last. With the camera over the leaf,
                // cell 4, no direction applies and the leaf's own order is kept.
                items[i].key =
                    cell == 4 ? 0.0F
                              : Dot(NormalizeOrZero(instances[node->instances[i]].position), kSortDirections[cell]);
            }
            if (cell != 4)
                std::sort(items.begin(), items.end(),
                          [](const BatchItem& a, const BatchItem& b) { return a.key < b.key; });
            dynamic_array<uint32_t> places(kMemTempAlloc);
            places.resize_uninitialized(items.size());
            for (size_t i = 0; i < items.size(); ++i)
                places[i] = items[i].place;
            if (split)
            {
                // The corners follow the sorted order so that it holds across the meshes too.
                dynamic_array<size_t> order(kMemTempAlloc);
                order.resize_uninitialized(items.size());
                for (size_t i = 0; i < items.size(); ++i)
                    order[i] = node->instances[items[i].place];
                if (!FillBillboardMeshes(node->splitBatchMeshes, order, false))
                    node->lastSortDirection = -1; // a mesh missing: built again at the next draw
                return;
            }
            // Only the indices are replaced; the corners written by RenderBatch stay, which keeps
            // a change of cell cheap for a leaf of one mesh.
            SetBillboardIndices(*node->batchMesh, places);
            return;
        }
        // Here the limits are applied to each tree's foot. sortDistance is stored in the instance
        // for later steps of the same pass: the sorting of billboards, the mesh filter and the
        // fade in SetMeshTreeValues.
        for (const size_t index : node->instances)
        {
            TreeInstance& tree = instances[index];
            const Vector3f w = GetTreePosition(tree);
            const float dx = w.x - p.x, dz = w.z - p.z;
            tree.sortDistance = dx * dx + dz * dz;
            if (tree.sortDistance >= treeLimit)
                continue;
            // Trees inside the cross-fade count as mesh trees, and they are listed without a
            // frustum test, so the list can hold trees that are not in view.
            if (tree.sortDistance < meshLimit)
            {
                m_VisibleMeshTrees.push_back(index);
                continue;
            }
            // The bounds come relative to the tree, hence the shift by its world position before
            // the frustum test.
            AABB box = GetTreeBounds(tree);
            box.m_Center += w;
            (void)prototypes;
            if (m_BillboardMaterial != nullptr && IntersectAABBFrustumFull(box, planes))
                billboards.push_back(index);
        }
        return;
    }
}

// Fills the one property sheet that DrawBillboardMesh copies to each billboard renderer, so it has
// to run before the first of them is made. The two billboard parameters travel in spare fourth
// components: the first with the camera position, the second with the up axis.
void TreeRenderer::UpdateShaderProps(const Camera& camera, float treeLimit)
{
    float first = 0.0F, second = 0.1F;
    m_ImposterTexture->GetBillboardParams(first, second);
    const Matrix4x4f& axes = m_ImposterTexture->GetCameraMatrix();
    Vector3f position(0, 0, 0);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();
    m_BillboardProperties.Clear(true);
    m_BillboardProperties.ReservePropertyCount(5);
    // Right, up and front are the first three columns of the atlas's camera matrix, so the
    // billboards are turned by the same axes the atlas reports.
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraRight"),
                                    Vector4f(axes.Get(0, 0), axes.Get(1, 0), axes.Get(2, 0), 0.0F));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraUp"),
                                    Vector4f(axes.Get(0, 1), axes.Get(1, 1), axes.Get(2, 1), second));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraFront"),
                                    Vector4f(axes.Get(0, 2), axes.Get(1, 2), axes.Get(2, 2), 0.0F));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraPos"),
                                    Vector4f(position.x, position.y, position.z, first));
    // treeLimit is the squared tree distance, as passed on by Render.
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardDistances"), Vector4f(treeLimit, 0, 0, 0));
    // Comes last because the hash covers the values set above.
    m_BillboardProperties.ComputeHash();
}

// Queues one mesh for this camera alone. The identity matrix fits corners that are already in
// world space. No renderer may come back, in which case the mesh is not drawn.
void TreeRenderer::DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        identity, &mesh, m_BillboardMaterial != nullptr ? m_BillboardMaterial->GetInstanceID() : 0, layer, 1, true, 0,
        &camera);
    if (renderer != nullptr)
        renderer->CopyCustomPropertiesFrom(m_BillboardProperties);
}

// Works out the shader values of each tree left in m_VisibleMeshTrees and hands them to its
// renderer. The list must have been filtered first: each entry needs a renderer and a valid
// prototype, since both are indexed here without a check.
void TreeRenderer::SetMeshTreeValues(const Camera& camera, float crossFade, float fadeEnd)
{
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    const TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? float(time->GetCurTime()) : 0.0F;
    const float windTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0F;
    float first = 0.0F, second = 0.1F;
    m_ImposterTexture->GetBillboardParams(first, second);
    Vector3f forward(0, 0, 1);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            forward = transform->TransformDirection(Vector3f(0, 0, 1));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (const size_t index : m_VisibleMeshTrees)
    {
        const TreeInstance& tree = instances[index];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        const Vector3f w = GetTreePosition(tree);
        float fade = 1.0F;
        // Without a cross-fade the division below would be by zero, so the tree simply counts as a
        // full mesh.
        if (std::fabs(crossFade) > 1e-6F)
        {
            // Smoothstep from 1 at the start of the fade to 0 at its end. With fadeEnd = 55 and
            // crossFade = 5, a tree at 50 or nearer has u = 1 and fade 1; one at 54 has u = 0.2
            // and fade 0.04 x 2.6 = 0.104.
            const float u = std::min(std::max((fadeEnd - std::sqrt(tree.sortDistance)) / crossFade, 0.0F), 1.0F);
            fade = u * u * (3.0F - 2.0F * u);
        }
        const AABB windBox(w, Scale(p.bounds.m_Extent, Vector3f(tree.widthScale, tree.heightScale, tree.widthScale)));
        const Vector4f force = WindManager::GetInstance().ComputeWindForce(windBox, windTime);
        // The wind's strength in the ground plane; the tree tips about the horizontal axis at
        // right angles to it. A force with x = 3, z = 4 gives strength 5 and axis (0.8, 0, -0.6).
        // Below the threshold the strength is set to 0 instead of dividing by it, and the axis no
        // longer matters.
        float strength = std::sqrt(force.x * force.x + force.z * force.z);
        Vector3f axis(0, 0, 1);
        if (strength > 1e-5F)
            axis = Vector3f(force.z / strength, 0.0F, -force.x / strength);
        else
            strength = 0.0F;
        // Bending shrinks with the fade, so a tree stands straight by the time its billboard,
        // which does not bend, takes over.
        const float bend = p.bendFactor * fade;
        // The noise is sampled by world position and time, so trees at different places flutter
        // out of step.
        const float gx = (PerlinNoise::Noise(w.x * 0.22F - t * 4.7F, w.x * 9.005F) + 0.69F) / 1.483F * 0.7F;
        const float gz = (PerlinNoise::Noise(w.z * 0.22F - t * 4.3F, w.z * 9.005F) + 0.69F) / 1.483F * 0.5F;
        const float k = bend * 0.017453292F * force.w;
        const Quaternionf flutter = EulerToQuaternion(Vector3f(gx * k, 0.0F, gz * k), math::kOrderZXY);
        // The final 0.5 is there because a quaternion holds the sine and cosine of half the angle.
        // With bend 1 and strength 2 the tree leans 14 degrees, and a is 7 degrees in radians,
        // about 0.122. The factor 0.017453292 is pi / 180.
        const float a = bend * 7.0F * 0.017453292F * strength * 0.5F;
        const float s = std::sin(a);
        const Quaternionf sway(axis.x * s, axis.y * s, axis.z * s, std::cos(a));
        Matrix4x4f bendMatrix;
        // The product applies the flutter first and then the lean with the wind.
        QuaternionToMatrix(sway * flutter, bendMatrix);

        float colour[4];
        const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
        const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
        for (int ch = 0; ch < 4; ++ch)
        {
            // Integer product in which a lightmap value of 255 leaves the colour unchanged: 256 x
            // 200 >> 8 = 200. A value of 127 halves it: 128 x 200 >> 8 = 100.
            colour[ch] = float(((uint32_t(l[ch]) + 1u) * uint32_t(c[ch])) >> 8) / 255.0F;
            if (linear && ch < 3)
                colour[ch] = GammaToLinearSpace(colour[ch]);
        }

        const int32_t rendererIndex = m_TreeToRenderer[index];
        SceneNode& node = m_MeshTreeNodes[size_t(rendererIndex)];
        // The cast is unchecked, so m_MeshTreeNodes must hold renderers of this type and no other.
        auto* renderer = static_cast<LegacyTreeInstanceRenderer*>(node.renderer);
        SharedShaderPropertySheet* sheet = renderer->GetWritableSharedProperties();
        // Without a sheet the tree's shader values are left as they were, but its shadows and
        // layer are still brought up to date below.
        if (sheet != nullptr)
        {
            sheet->Clear(true);
            sheet->ReservePropertyCount(6);
            sheet->SetMatrix(FastPropertyName("_TerrainEngineBendTree"), bendMatrix);
            sheet->SetVector(FastPropertyName("_TreeInstanceColor"),
                             Vector4f(colour[0], colour[1], colour[2], colour[3]),
                             ShaderPropertySheet::kSetFlagGammaSpace);
            sheet->SetVector(
                FastPropertyName("_TreeInstanceScale"),
                Vector4f(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale, p.scale.z * tree.widthScale, 1.0F));
            sheet->SetVector(FastPropertyName("_SquashPlaneNormal"),
                             Vector4f(forward.x, forward.y, forward.z, p.treeWidth * tree.widthScale * 0.5F * second));
            // Runs from 1 for a full mesh down to 0.04 at the end of the fade, so the tree is
            // pressed thin along the camera's view but keeps some depth. A fade of 0.5 gives 0.52.
            sheet->SetFloat(FastPropertyName("_SquashAmount"), 0.04F + 0.96F * fade);
            sheet->SetVector(FastPropertyName("_Wind"), force);
            sheet->ComputeHash();
            renderer->AssignExternalCustomProperties(sheet);
        }
        // The comparison with 1 is reliable: u is clamped to exactly 1 before the fade begins, and
        // 1 x 1 x (3 - 2) is exactly 1.
        renderer->Update(fade >= 1.0F);
        // Mesh tree nodes take the layer here at each pass; Render sets that of the LOD nodes.
        node.layer = uint32_t(m_CurrentLayer);
    }
}

// Runs the tree pass for one camera: refresh the renderers, sort the trees by distance, queue the
// billboards, then set the mesh trees' values. The order matters, as the traversal stores the
// distances and lists that the later steps read.
void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int, int layer)
{
    if (m_Database == nullptr)
        return;
    // A rebuild makes all renderers from the database again; otherwise the existing ones just have
    // their wind, billboard asset and mesh pointers refreshed.
    if (m_NeedsRebuild)
    {
        ClearRenderers();
        PopulateRenderers();
        m_NeedsRebuild = false;
    }
    else
    {
        UpdateWindAssetPointers();
        UpdateBillboardAssetPointers();
        UpdateLegacyMeshPointers();
    }
    // The tree renderer's own LOD manager follows the global settings at each pass, with the bias
    // multiplied by the terrain's factor. Without a global manager the last values stay.
    if (const LODGroupManager* global = GetLODGroupManagerPtr())
    {
        m_LODGroupManager.SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODGroupManager.SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODGroupManager.SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_CurrentLayer)
        for (SceneNode& node : m_LODTreeNodes)
            node.layer = uint32_t(layer);
    // Stored before the traversal because SetMeshTreeValues reads it at the end of the pass.
    m_CurrentLayer = layer;

    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    // With no trees to sort, the list of the previous pass is emptied so that nobody reads old
    // entries from it.
    if (m_TreeBinaryTree == nullptr)
    {
        m_VisibleMeshTrees.clear();
        return;
    }
    const float billboardStart = std::min(treeDistance, billboardDistance);
    // The fade may not reach past the tree distance. With billboards from 50 and a fade length of
    // 5, a tree distance of 200 gives a fade of 5 ending at 55, so meshLimit = 3025 and treeLimit
    // = 40000; a tree distance of 52 cuts the fade to 2. A negative length counts as 0.
    const float crossFade = crossFadeLength < 0.0F ? 0.0F : std::min(treeDistance - billboardStart, crossFadeLength);
    const float fadeEnd = billboardStart + crossFade;
    const float meshLimit = fadeEnd * fadeEnd, treeLimit = treeDistance * treeDistance;
    Vector3f position(0, 0, 0);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();

    const int colorSpace = GetActiveColorSpace();
    // The cached corners have the colour conversion written into their bytes, so a change of
    // colour space makes them all stale. This comes before the swap below, while m_RenderedBatches
    // still lists the leaves to clear.
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        CleanupBillboardMeshes();
    }
    dynamic_array<TreeBinaryTree*> previous(kMemTempAlloc);
    // Leaves m_RenderedBatches empty for the traversal to fill, while the leaves of the last pass
    // are kept for comparison.
    previous.swap(m_RenderedBatches);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == 1)
            leaf->batchState = -1;
    m_VisibleMeshTrees.clear();
    dynamic_array<size_t> billboards(kMemTempAlloc);
    RenderRecurse(m_TreeBinaryTree, planes, billboards, position, meshLimit, treeLimit);
    // A leaf still at -1 was not reached as a batch this time: out of view, too far, or now near
    // enough to be sorted tree by tree. Its meshes are freed, so cached meshes exist just for the
    // leaves of the latest pass.
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == -1)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    // Must follow the traversal, which writes the distances compared here.
    std::sort(billboards.begin(), billboards.end(), TreeInstanceIndexSorter{instances});

    Vector4f directions[4], colors[4];
    // The shader arrays have four places; those without a light are set to zero so that no values
    // of an earlier pass remain.
    for (int i = 0; i < 4; ++i)
    {
        directions[i] = colors[i] = Vector4f(0, 0, 0, 0);
        if (size_t(i) >= lights.size() || lights[size_t(i)] == nullptr)
            continue;
        Light& light = *lights[size_t(i)];
        Vector3f forward(0, 0, 1);
        if (GameObject* go = light.GetGameObjectPtr())
            if (Transform* transform = go->QueryComponentTransform())
                forward = transform->TransformDirection(Vector3f(0, 0, 1));
        // Negated, so the vector points towards the light and not along its rays.
        directions[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0F);
        const ColorRGBAf& c = light.GetColor();
        const float intensity = light.GetIntensity();
        float rgb[3] = {c.r, c.g, c.b};
        // In linear colour space the colour is converted first and the intensity applied
        // afterwards, since converting the product would bend the intensity too.
        for (float& channel : rgb)
            channel = colorSpace == kLinearColorSpace ? GammaToLinearSpace(channel) * intensity : channel * intensity;
        colors[i] = Vector4f(rgb[0], rgb[1], rgb[2], c.a * intensity);
    }
    // Set in the default pass context and not in the billboard sheet, so they reach more than the
    // billboards.
    ShaderPropertySheet& globals = GetDefaultPassContext().properties;
    globals.SetArrayProperty(FastPropertyName("_TerrainTreeLightDirections"), ShaderPropertySheet::kVector, directions,
                             sizeof(Vector4f), 4);
    globals.SetArrayProperty(FastPropertyName("_TerrainTreeLightColors"), ShaderPropertySheet::kVector, colors,
                             sizeof(Vector4f), 4);

    if (m_BillboardMaterial != nullptr) // the atlas is only read by billboards
        m_ImposterTexture->UpdateImposters(camera);
    // Placed after the atlas update because it reads the camera matrix and billboard parameters
    // from the same atlas object.
    UpdateShaderProps(camera, treeLimit);
    // The cached leaves lie wholly past the cross-fade, so they are queued ahead of the single
    // billboards, which come from nearer leaves.
    for (TreeBinaryTree* leaf : m_RenderedBatches)
    {
        if (leaf->batchMesh != nullptr)
            DrawBillboardMesh(*leaf->batchMesh, camera, layer);
        for (Mesh* mesh : leaf->splitBatchMeshes)
            DrawBillboardMesh(*mesh, camera, layer);
    }
    // With no single billboards the far meshes are left as they are and not drawn; they are kept
    // for reuse by a later pass.
    if (!billboards.empty())
    {
        // Farthest trees in the first mesh: drawn in order, back to front across the meshes.
        FillBillboardMeshes(m_FarBillboardMeshes, billboards, true);
        for (Mesh* mesh : m_FarBillboardMeshes)
            DrawBillboardMesh(*mesh, camera, layer);
    }

    const CollectedTreeIndexFilter dropped{instances, m_TreeToRenderer, meshLimit};
    // remove_if moves the kept trees to the front in their order, and the resize cuts off the
    // rest. This must come before SetMeshTreeValues, which uses each tree's renderer index without
    // a check.
    m_VisibleMeshTrees.resize_uninitialized(size_t(
        std::remove_if(m_VisibleMeshTrees.begin(), m_VisibleMeshTrees.end(), dropped) - m_VisibleMeshTrees.begin()));
    SetMeshTreeValues(camera, crossFade, fadeEnd);
}
