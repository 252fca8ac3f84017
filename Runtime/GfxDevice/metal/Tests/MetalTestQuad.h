#pragma once
// A quad of four float3 positions and six 16-bit indices, made through a device (or its client) and
// deleted through it, for the tests that draw a mesh on the Metal device.
#include "Runtime/GfxDevice/GfxDevice.h"

namespace metal
{
struct MetalTestQuad
{
    explicit MetalTestQuad(GfxDevice& device) : device(device)
    {
        vertices = device.CreateVertexBuffer();
        const float positions[4 * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        device.UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indices = device.CreateIndexBuffer();
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        device.UpdateBuffer(indices, 0, 0, sizeof(quad), quad, 0);
        VertexChannelsInfo info = {};
        info.channels[0].dimension = 3;
        declaration = device.GetVertexDeclaration(info);
        stream.buffer = vertices;
        stream.stride = 12;
        range.indexCount = 6;
        range.vertexCount = 4;
    }
    ~MetalTestQuad()
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }
    MetalTestQuad(const MetalTestQuad&) = delete;
    MetalTestQuad& operator=(const MetalTestQuad&) = delete;

    void Draw(const ChannelAssigns& channels) { device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels); }

    GfxDevice& device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource stream;
    DrawBuffersRange range;
};
} // namespace metal
