/*
 * Collects vertices one at a time into a chunk of the device's dynamic vertex buffer and draws the
 * chunk when it fills or the batch ends. Begin sets the mode and channels and asks for the first
 * chunk. The texture coordinate calls only change m_Current, and Vertex copies the whole of it, so
 * a coordinate holds for later vertices until it is replaced.
 */
#include "Runtime/GfxDevice/DrawImmediate.h"

#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Meshes/VertexData.h"

DrawImmediate::DrawImmediate(GfxDevice& device) : m_Device(device)
{
    Invalidate();
    m_Saved = m_Current;
}

void DrawImmediate::Invalidate()
{
    m_Current.vertex = Vector3f(0.0f, 0.0f, 0.0f);
    m_Current.normal = Vector3f(0.0f, 0.0f, 0.0f);
    m_Current.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (Vector3f& texCoord : m_Current.texCoords)
        texCoord = Vector3f(0.0f, 0.0f, 0.0f);
}

bool DrawImmediate::RequestChunk()
{
    m_NumVertices = 0;
    // Asks for the full kMaxVertices because the final count is not known yet; FlushBuffer later
    // releases the chunk with the number really written.
    if (!m_Device.GetDynamicVBO().GetChunk(kVertexSize, kMaxVertices, 0, m_Mode, m_Chunk))
    {
        m_Write = nullptr;
        return false;
    }
    m_Write = static_cast<uint8_t*>(m_Chunk.vbPtr);
    return m_Write != nullptr;
}

void DrawImmediate::Begin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (IsOpen())
        return;
    m_Channels = channels != nullptr ? *channels : ChannelAssigns();
    m_ChannelMask = channels != nullptr ? channels->GetSourceMap() : kDefaultChannelMask;
    if (channels == nullptr)
        m_Channels.m_SourceMap = kDefaultChannelMask;
    m_Mode = type;
    RequestChunk();
    // Texture coordinates set before Begin are lost here, and nothing carries over from the
    // previous batch.
    Invalidate();
}

// Checks neither the pointer nor the room left: the caller must hold a chunk with space for one
// more vertex.
void DrawImmediate::Write(const ImmediateVertex& vertex)
{
    memcpy(m_Write, &vertex, kVertexSize);
    m_Write += kVertexSize;
    ++m_NumVertices;
}

void DrawImmediate::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    m_Current.vertex = Vector3f(x, y, z);
    Write(m_Current);
    // The strip's last two vertices of a full chunk begin the next one, so no triangle is lost.
    if (m_Mode == kPrimitiveTriangleStrip && m_NumVertices == kMaxVertices - 1)
        m_Saved = m_Current;
    if (m_NumVertices < kMaxVertices)
        return;
    FlushBuffer();
    if (RequestChunk() && m_Mode == kPrimitiveTriangleStrip)
    {
        // The order matters: m_Saved is the next-to-last vertex and m_Current, which the flush
        // leaves alone, the last. After a chunk of N vertices the new one opens with N-1 and N, so
        // vertex N+1 completes the triangle across the boundary.
        Write(m_Saved);
        Write(m_Current);
    }
}

void DrawImmediate::TexCoordAll(float x, float y, float z)
{
    for (Vector3f& texCoord : m_Current.texCoords)
        texCoord = Vector3f(x, y, z);
}

void DrawImmediate::TexCoord(int unit, float x, float y, float z)
{
    // The cast turns a negative unit into a huge value (-1 becomes 4294967295 with a 32-bit int),
    // so one comparison rejects both ends.
    if (unsigned(unit) > 3u)
        return;
    m_Current.texCoords[unit] = Vector3f(x, y, z);
}

void DrawImmediate::End()
{
    if (IsOpen())
        FlushBuffer();
}

namespace
{
// The layout of ImmediateVertex as the device declares it: position, normal, a float colour and four
// three-float texture coordinates, one interleaved stream.
const VertexChannelsInfo& ImmediateVertexChannels()
{
    static const VertexChannelsInfo channels = []
    {
        VertexChannelsInfo info{};
        const struct
        {
            int channel;
            size_t offset;
            uint8_t dimension;
        } layout[] = {
            {kShaderChannelVertex, offsetof(DrawImmediate::ImmediateVertex, vertex), 3},
            {kShaderChannelNormal, offsetof(DrawImmediate::ImmediateVertex, normal), 3},
            {kShaderChannelColor, offsetof(DrawImmediate::ImmediateVertex, color), 4},
            {kShaderChannelTexCoord0, offsetof(DrawImmediate::ImmediateVertex, texCoords[0]), 3},
            {kShaderChannelTexCoord1, offsetof(DrawImmediate::ImmediateVertex, texCoords[1]), 3},
            {kShaderChannelTexCoord2, offsetof(DrawImmediate::ImmediateVertex, texCoords[2]), 3},
            {kShaderChannelTexCoord3, offsetof(DrawImmediate::ImmediateVertex, texCoords[3]), 3},
        };
        for (const auto& entry : layout)
        {
            ChannelInfo& c = info.channels[entry.channel];
            c.stream = 0;
            // The offset is narrowed to one byte, so each member must start at 255 or below. With
            // packed four-byte floats in the listed order, the last texture coordinate starts at
            // 12 + 12 + 16 + 3 * 12 = 76.
            c.offset = uint8_t(entry.offset);
            c.format = kChannelFormatFloat;
            c.dimension = entry.dimension;
        }
        return info;
    }();
    return channels;
}
} // namespace

void DrawImmediate::FlushBuffer()
{
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    // Taken before the count is reset below. Too few vertices, such as two of a triangle list,
    // make no primitive; the chunk is then released but not drawn.
    const uint32_t primitives = GfxDeviceStats::PrimitiveCount(m_Mode, m_NumVertices);
    vbo.ReleaseChunk(m_Chunk, m_NumVertices, 0);
    // A device that draws only with a declaration (the OpenGL one) refuses a chunk without one.
    if (primitives >= 1)
        vbo.DrawChunk(m_Chunk, m_Channels, kDefaultChannelMask,
                      m_Device.GetVertexDeclaration(ImmediateVertexChannels()), nullptr, 0);
    m_Chunk = DynamicVBOChunkHandle();
    m_Write = nullptr;
    m_NumVertices = 0;
}
