#pragma once
// Vertex attribute arrays for a draw: the channels a program reads, laid out by a vertex
// declaration over the bound streams. Thread that owns the GL context.
#include <cstdint>

class GfxDevice;
struct ChannelAssigns;
struct VertexChannelsInfo;
struct VertexStreamSource;

// The n-th channel set in channels feeds attribute location n (the order programs bind their known
// attributes in), whether or not the layout has it. With a vertex count, a channel whose stream is
// one past the last reads the device's default buffer of that count. Offsets start at firstVertex.
// Every location from 1 up to the attribute limit that this call did not enable is disabled.
void SetVertexStateGLES(GfxDevice& device, const ChannelAssigns& channels, const VertexChannelsInfo& layout,
                        const VertexStreamSource* streams, uint32_t firstVertex, int streamCount, uint32_t vertexCount);
