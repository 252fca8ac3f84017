/*
 * Copies the mesh data of the rendered elements into one vertex array and one index array, packed
 * in the order of the instructions. For each element the vertices are transformed and tinted, and
 * the 16-bit indices are moved to match the place where the vertices land. An element whose
 * channels are uniformly present goes through a fast loop that locates each channel once;
 * otherwise every vertex is looked up by itself, with the same arithmetic. The output arrays
 * belong to the caller, and the only shared state is a colour table that is read but not changed
 * once built.
 */
#include "Runtime/UI/UIGeometry.h"

#include <cstring>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/Meshes/Mesh.h"

namespace UI
{
// Supplies the value of every channel that a mesh lacks, and the filler for elements whose mesh
// range cannot be read.
UIVertex DefaultUIVertex()
{
    UIVertex vertex;
    vertex.position = Vector3f(0.0F, 0.0F, 0.0F);
    vertex.normal = Vector3f(0.0F, 0.0F, -1.0F);
    vertex.color = ColorRGBA32(255, 255, 255, 255);
    vertex.uv0 = Vector2f(0.0F, 0.0F);
    vertex.uv1 = Vector2f(0.0F, 0.0F);
    vertex.tangent = Vector4f(1.0F, 0.0F, 0.0F, -1.0F);
    return vertex;
}

namespace
{
// A channel's bytes for one vertex when it is stored in the format the canvas reads, else null
// (the vertex keeps the default).
const uint8_t* ChannelAt(const VertexBufferData& data, int channel, uint32_t vertex, uint8_t format,
                         uint8_t minDimension)
{
    // The stream number is tested before it indexes the streams array, and the dimension may
    // exceed the minimum, in which case the extra components are ignored.
    const ChannelInfo& info = data.channels[channel];
    if (!info.IsValid() || info.format != format || info.dimension < minDimension || info.stream >= kMaxVertexStreams)
        return nullptr;
    const StreamInfo& stream = data.streams[info.stream];
    // Widened to 64 bits before multiplying, so a large vertex number times the stride cannot wrap
    // and slip under the size test.
    const uint64_t at = uint64_t(stream.offset) + uint64_t(vertex) * stream.stride + info.offset;
    if (at + info.CalcSize() > data.bufferSize)
        return nullptr;
    return data.buffer + at;
}

Vector3f ReadVector3(const uint8_t* p)
{
    // Copied bytewise because a channel's offset and stride need not leave the address aligned for
    // a float.
    Vector3f v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// The canvas colour of one channel: through sRGB-to-linear when asked (not alpha), times the
// element's tint, then clamped and rounded to a byte. A NaN reaches the byte as 0.
template<bool Linear>
uint8_t ToByte(uint8_t source, float tint, bool convert)
{
    float c = float(source) / 255.0F;
    if (Linear && convert)
        c = GammaToLinearSpace(c);
    c *= tint;
    // Written as a negated comparison so that NaN, which fails every comparison, also leaves here;
    // converting NaN to an integer is undefined. For an ordinary value, source 128 with tint 0.5
    // and no conversion gives about 0.251, then 64.5 after scaling and rounding, stored as 64.
    if (!(c > 0.0F))
        return 0;
    return uint8_t((c < 1.0F ? c : 1.0F) * 255.0F + 0.5F);
}

// Every source byte's channel value before the tint, as ToByte computes it: the byte over 255,
// linearised for the colour channels.
struct ChannelTables
{
    float plain[256];
    float linear[256];
    ChannelTables()
    {
        for (int b = 0; b < 256; ++b)
        {
            plain[b] = float(b) / 255.0F;
            linear[b] = GammaToLinearSpace(plain[b]);
        }
    }
};

const ChannelTables& Tables()
{
    // Built on the first call and constant afterwards; the language makes this initialisation
    // happen once even when several threads arrive together.
    static const ChannelTables tables;
    return tables;
}

// The second half of ToByte, applied to a table value. The two must stay in step, or an element's
// colours would depend on which vertex loop it took.
uint8_t TintToByte(float c, float tint)
{
    c *= tint;
    if (!(c > 0.0F))
        return 0;
    return uint8_t((c < 1.0F ? c : 1.0F) * 255.0F + 0.5F);
}

// A channel in the format the canvas reads, found once for a run of vertices: its first byte and
// stride, or null when the channel is missing or some vertex of the run lies past the data.
struct ChannelRun
{
    const uint8_t* first = nullptr;
    size_t stride = 0;
};

// The count must be at least 1. A null result leaves the whole flag alone when the channel is
// absent or in another format, and clears it when the data ends before the run does; the flag is
// never set back to true.
ChannelRun FindChannelRun(const VertexBufferData& data, int channel, uint32_t firstVertex, uint32_t count,
                          uint8_t format, uint8_t minDimension, bool& whole)
{
    ChannelRun run;
    const ChannelInfo& info = data.channels[channel];
    if (!info.IsValid() || info.format != format || info.dimension < minDimension || info.stream >= kMaxVertexStreams)
        return run;
    const StreamInfo& stream = data.streams[info.stream];
    const uint64_t first = uint64_t(stream.offset) + uint64_t(firstVertex) * stream.stride + info.offset;
    // Offsets grow with the vertex number, so testing the last vertex covers the run. With stream
    // offset 0, stride 24, channel offset 12 and vertices 10 to 13, first is 252 and last is 324,
    // so a 12-byte channel needs 336 bytes.
    const uint64_t last = first + uint64_t(count - 1) * stream.stride;
    if (last + info.CalcSize() > data.bufferSize)
    {
        // Some vertices have the channel and some not: read vertex by vertex.
        whole = false;
        return run;
    }
    run.first = data.buffer + first;
    run.stride = stream.stride;
    return run;
}

// The vertices of a run whose every channel is either there for all of them or for none.
template<bool Linear>
void WriteWholeRun(const TransformGeometryInstruction& in, const ChannelRun runs[6], float k, UIVertex* out)
{
    const Matrix4x4f& m = in.transform;
    const ChannelTables& tables = Tables();
    const float* colorTable = Linear ? tables.linear : tables.plain;
    const ChannelRun& position = runs[0];
    const ChannelRun& normal = runs[1];
    const ChannelRun& tangent = runs[2];
    const ChannelRun& uv0 = runs[3];
    const ChannelRun& uv1 = runs[4];
    const ChannelRun& color = runs[5];
    const UIVertex defaults = DefaultUIVertex();
    for (uint32_t i = 0; i < in.vertexCount; ++i)
    {
        UIVertex vertex = defaults;
        if (position.first != nullptr)
            vertex.position = m.MultiplyPoint3(ReadVector3(position.first + i * position.stride));
        if (normal.first != nullptr)
            vertex.normal = m.MultiplyVector3(ReadVector3(normal.first + i * normal.stride)) * k;
        if (tangent.first != nullptr)
        {
            Vector4f t;
            memcpy(&t, tangent.first + i * tangent.stride, sizeof(t));
            const Vector3f xyz = m.MultiplyVector3(Vector3f(t.x, t.y, t.z)) * k;
            // The w component is the handedness sign of the tangent frame, not a direction, so it
            // bypasses the matrix and the scaling.
            vertex.tangent = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
        if (uv0.first != nullptr)
            memcpy(&vertex.uv0, uv0.first + i * uv0.stride, sizeof(vertex.uv0));
        if (uv1.first != nullptr)
            memcpy(&vertex.uv1, uv1.first + i * uv1.stride, sizeof(vertex.uv1));
        // Without a colour channel the source is white, so the vertex takes the element's tint.
        ColorRGBA32 source(255, 255, 255, 255);
        if (color.first != nullptr)
            memcpy(&source, color.first + i * color.stride, sizeof(source));
        // Alpha is coverage rather than light, so it reads the plain table in both colour spaces.
        vertex.color =
            ColorRGBA32(TintToByte(colorTable[source.r], in.color.r), TintToByte(colorTable[source.g], in.color.g),
                        TintToByte(colorTable[source.b], in.color.b), TintToByte(tables.plain[source.a], in.color.a));
        out[i] = vertex;
    }
}

template<bool Linear>
void WriteVertices(const TransformGeometryInstruction& in, const VertexBufferData& data, UIVertex* out)
{
    const Matrix4x4f& m = in.transform;
    const float columnLength = Magnitude(Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)));
    // Undoes the matrix's scale for normals and tangents, measured on its first column. Under a
    // uniform scale of 2 a unit normal comes out with length 2, and k = 0.5 brings it back to 1. A
    // column of nearly zero length keeps k at 1 to avoid dividing by zero.
    const float k = columnLength > 0.000001F ? 1.0F / columnLength : 1.0F;
    // Has to precede the channel search, where count - 1 would wrap to 4294967295 for an empty
    // element.
    if (in.vertexCount == 0)
        return;
    // Shared by all six searches: one channel that covers just part of the run sends the whole
    // element to the loop below.
    bool whole = true;
    const uint32_t first = in.firstVertex, count = in.vertexCount;
    const ChannelRun runs[6] = {
        FindChannelRun(data, kShaderChannelVertex, first, count, kChannelFormatFloat, 3, whole),
        FindChannelRun(data, kShaderChannelNormal, first, count, kChannelFormatFloat, 3, whole),
        FindChannelRun(data, kShaderChannelTangent, first, count, kChannelFormatFloat, 4, whole),
        FindChannelRun(data, kShaderChannelTexCoord0, first, count, kChannelFormatFloat, 2, whole),
        FindChannelRun(data, kShaderChannelTexCoord1, first, count, kChannelFormatFloat, 2, whole),
        FindChannelRun(data, kShaderChannelColor, first, count, kChannelFormatColor, 4, whole)};
    if (whole)
    {
        WriteWholeRun<Linear>(in, runs, k, out);
        return;
    }
    for (uint32_t i = 0; i < in.vertexCount; ++i)
    {
        const uint32_t v = in.firstVertex + i;
        UIVertex vertex = DefaultUIVertex();
        if (const uint8_t* p = ChannelAt(data, kShaderChannelVertex, v, kChannelFormatFloat, 3))
            vertex.position = m.MultiplyPoint3(ReadVector3(p));
        if (const uint8_t* p = ChannelAt(data, kShaderChannelNormal, v, kChannelFormatFloat, 3))
            vertex.normal = m.MultiplyVector3(ReadVector3(p)) * k;
        if (const uint8_t* p = ChannelAt(data, kShaderChannelTangent, v, kChannelFormatFloat, 4))
        {
            Vector4f t;
            memcpy(&t, p, sizeof(t));
            const Vector3f xyz = m.MultiplyVector3(Vector3f(t.x, t.y, t.z)) * k;
            vertex.tangent = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
        if (const uint8_t* p = ChannelAt(data, kShaderChannelTexCoord0, v, kChannelFormatFloat, 2))
            memcpy(&vertex.uv0, p, sizeof(vertex.uv0));
        if (const uint8_t* p = ChannelAt(data, kShaderChannelTexCoord1, v, kChannelFormatFloat, 2))
            memcpy(&vertex.uv1, p, sizeof(vertex.uv1));
        ColorRGBA32 source(255, 255, 255, 255);
        if (const uint8_t* p = ChannelAt(data, kShaderChannelColor, v, kChannelFormatColor, 4))
            memcpy(&source, p, sizeof(source));
        vertex.color =
            ColorRGBA32(ToByte<Linear>(source.r, in.color.r, true), ToByte<Linear>(source.g, in.color.g, true),
                        ToByte<Linear>(source.b, in.color.b, true), ToByte<Linear>(source.a, in.color.a, false));
        out[i] = vertex;
    }
}

template<bool Linear>
bool WriteAll(const TransformGeometryInstruction* instructions, size_t count, UIVertex* vertices, size_t vertexCapacity,
              uint16_t* indices, size_t indexCapacity)
{
    bool complete = true;
    // Write positions in the two output arrays. Elements that are not rendered take no room, so
    // the capacities need to cover the rendered ones alone.
    size_t v = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const TransformGeometryInstruction& in = instructions[i];
        if (!in.render)
            continue;
        // Stops before writing past either array; elements already written stay, and the rest of
        // the output is untouched.
        if (v + in.vertexCount > vertexCapacity || n + in.indexCount > indexCapacity)
            return false;
        SubMesh range;
        range.firstByte = in.firstIndexByte;
        range.indexCount = in.indexCount;
        range.firstVertex = in.firstVertex;
        range.vertexCount = in.vertexCount;
        const SharedMeshData* mesh = in.meshData;
        // An odd byte offset is refused because the indices are read as 16-bit values.
        if (mesh != nullptr && IsSubMeshInsideMeshData(*mesh, range) && (in.firstIndexByte & 1) == 0)
        {
            VertexBufferData data;
            GetVertexBufferData(*mesh, data, mesh->m_VertexData.GetVertexCount());
            // The vertices land at v, so the indices must follow. With firstVertex 100, v 40 and
            // baseVertex 30, source index 102 becomes 102 + 40 - 100 - 30 = 12, and the draw reads
            // vertex 30 + 12 = 42, the element's third.
            WriteVertices<Linear>(in, data, vertices + v);
            // index + V - firstVertex - baseVertex, in 16 bits.
            TransformIndices(indices + n, mesh->m_IndexBuffer.data(), in.firstIndexByte, in.indexCount, in.firstVertex,
                             v - size_t(uint32_t(in.baseVertex)), false);
        }
        else
        {
            // The element's space is still filled, with triangles that repeat one index and so
            // cover no area. Later elements and the draw ranges keep their places, and the
            // remaining elements are still written.
            complete = false;
            for (uint32_t k = 0; k < in.vertexCount; ++k)
                vertices[v + k] = DefaultUIVertex();
            for (uint32_t k = 0; k < in.indexCount; ++k)
                indices[n + k] = 0;
        }
        v += in.vertexCount;
        n += in.indexCount;
    }
    return complete;
}
} // namespace

// A false result means either that an array was too small, which ends the work early, or that some
// element was replaced by filler while the others were written.
bool WriteUIGeometry(const TransformGeometryInstruction* instructions, size_t count, UIVertex* vertices,
                     size_t vertexCapacity, uint16_t* indices, size_t indexCapacity, bool linearColorSpace)
{
    // The colour space is chosen once per job, not per vertex.
    return linearColorSpace ? WriteAll<true>(instructions, count, vertices, vertexCapacity, indices, indexCapacity)
                            : WriteAll<false>(instructions, count, vertices, vertexCapacity, indices, indexCapacity);
}
} // namespace UI
