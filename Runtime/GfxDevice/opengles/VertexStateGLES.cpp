/*
 * Walks the channels a program reads in ascending order, finds the buffer behind each and points
 * the matching attribute location at it. Locations are counted over the requested channels, not
 * over those that end up bound, so a channel without data leaves a gap and does not shift the
 * later ones. The closing loop then disables what this call left unbound, so arrays from an
 * earlier draw do not stay active.
 */
#include "Runtime/GfxDevice/opengles/VertexStateGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Meshes/VertexData.h"

void SetVertexStateGLES(GfxDevice& device, const ChannelAssigns& channels, const VertexChannelsInfo& layout,
                        const VertexStreamSource* streams, uint32_t firstVertex, int streamCount, uint32_t vertexCount)
{
    const int limit = g_GraphicsCapsGLES.maxVertexAttributes;
    uint32_t enabled = 0;
    uint32_t remaining = channels.GetSourceMap();
    int location = 0;
    for (int c = 0; c < kShaderChannelCount && remaining != 0; ++c)
    {
        const uint32_t bit = 1u << c;
        if ((remaining & bit) == 0)
            continue;
        remaining &= ~bit;
        // The number is taken before any of the checks below. With channels 0, 2 and 3 requested
        // and no valid layout for 2, channel 3 still goes to location 2.
        const int attribute = location++;
        const ChannelInfo& info = layout.channels[c];
        if (!info.IsValid())
            continue;
        VertexStreamSource source;
        if (int(info.stream) < streamCount)
            source = streams[info.stream];
        else if (vertexCount != 0 && int(info.stream) == streamCount)
            source = device.GetDefaultVertexBuffer(c == kShaderChannelNormal || c == kShaderChannelTangent
                                                       ? kGfxDefaultVertexBufferBlueGreen
                                                       : kGfxDefaultVertexBufferWhite,
                                                   vertexCount);
        if (source.buffer == nullptr)
            continue;
        const uint32_t buffer = uint32_t(device.GetNativeVertexBufferPointer(source.buffer));
        if (buffer == 0)
            continue;
        if (attribute >= limit)
        {
            printf_console("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", attribute,
                           limit);
            continue;
        }
        const gl::VertexArrayAttribKind kind = info.format == kChannelFormatUInt32  ? gl::kVertexArrayAttribInteger
                                               : info.format == kChannelFormatColor ? gl::kVertexArrayAttribNormalized
                                                                                    : gl::kVertexArrayAttribFloat;
        // A colour is passed as four components, whatever dimension the layout gives.
        const int size = info.format == kChannelFormatColor ? 4 : int(info.dimension);
        // Offset 12, first vertex 100 and stride 32 give byte 3212. Widening firstVertex first
        // keeps the product from wrapping at 32 bits where pointers are wider.
        const uintptr_t offset = uintptr_t(info.offset) + uintptr_t(firstVertex) * source.stride;
        gGL.EnableVertexArrayAttrib(uint32_t(attribute), buffer, kind, size, info.format, int(source.stride),
                                    reinterpret_cast<const void*>(offset));
        enabled |= 1u << attribute;
    }
    // Location 0 stays enabled: some drivers draw nothing with no array at 0.
    for (int a = 1; a < limit; ++a)
        if ((enabled & (1u << a)) == 0)
            gGL.DisableVertexArrayAttrib(uint32_t(a));
}
