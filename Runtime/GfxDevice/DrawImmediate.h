#pragma once
// Immediate-mode geometry of a device: vertices given one at a time between Begin and End go
// straight into chunks of the device's dynamic vertex buffer, 768 vertices a chunk, each drawn when
// it is full or the primitive ends. Triangle strips continue across chunks. Owned by its device and
// called on the thread that owns it.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"

class DrawImmediate
{
public:
    // The vertex written into the dynamic buffer: position, normal, colour, four texture coordinates.
    struct ImmediateVertex
    {
        Vector3f vertex;
        Vector3f normal;
        ColorRGBAf color;
        Vector3f texCoords[4];
    };
    static constexpr uint32_t kVertexSize = 88;
    static constexpr uint32_t kMaxVertices = 768;
    static constexpr uint32_t kDefaultChannelMask = 0x7F; // the seven channels above

    explicit DrawImmediate(GfxDevice& device);

    // Ignored while a primitive is open. Without channels every channel of the vertex is read.
    void Begin(GfxPrimitiveType type, const ChannelAssigns* channels);
    // Ignored outside a primitive, or when the dynamic buffer refused the chunk.
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void Color(float r, float g, float b, float a) { m_Current.color = ColorRGBAf(r, g, b, a); }
    void TexCoordAll(float x, float y, float z);
    // Units above 3 are ignored.
    void TexCoord(int unit, float x, float y, float z);
    void End();
    // Back to the default attributes; an open primitive stays open.
    void Invalidate();
    bool IsOpen() const { return m_Write != nullptr; }

private:
    bool RequestChunk();
    void Write(const ImmediateVertex& vertex);
    void FlushBuffer();

    GfxDevice& m_Device;
    uint32_t m_ChannelMask = kDefaultChannelMask;
    ChannelAssigns m_Channels;
    DynamicVBOChunkHandle m_Chunk;
    uint8_t* m_Write = nullptr;
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved;
    GfxPrimitiveType m_Mode = kPrimitiveTriangles;
    uint32_t m_NumVertices = 0;
};
static_assert(sizeof(DrawImmediate::ImmediateVertex) == DrawImmediate::kVertexSize, "immediate vertex layout");
