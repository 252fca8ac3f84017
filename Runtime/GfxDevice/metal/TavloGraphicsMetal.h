#pragma once
// The Metal interface that native rendering plug-ins get from the interface registry: the device,
// the framework bundle, the real device's command buffer and open render encoder, a way to end
// that encoder (the next draw opens a pass of its own), and the textures behind render buffers.
// Device thread only (plug-ins call it from their render callbacks). The layout is the plug-ins'
// binary interface: a plain C table in a fixed order.
#include <cstdint>

#include "Runtime/GfxDevice/TavloInterfaces.h"

extern "C"
{
    struct ITavloGraphicsMetal
    {
        void* (*MetalBundle)();
        void* (*MetalDevice)();
        // Null between a commit and the next command buffer.
        void* (*CurrentCommandBuffer)();
        // Null outside a render pass.
        void* (*CurrentCommandEncoder)();
        void (*EndCurrentCommandEncoder)();
        // The render surface behind a plug-in's render-buffer handle.
        void* (*RenderBufferFromHandle)(void* bufferHandle);
        void* (*TextureFromRenderBuffer)(void* surface);
        // A colour surface's resolve texture; null for a depth surface.
        void* (*AAResolvedTextureFromRenderBuffer)(void* surface);
        // A depth surface's stencil texture; null for a colour surface.
        void* (*StencilTextureFromRenderBuffer)(void* surface);
    };
}

const TavloInterfaceGUID kTavloGraphicsMetalInterfaceGUID = {0x992C8EAEA95811E5ULL, 0x9A62C4B5B9876117ULL};

namespace metal
{
// The shell's Metal framework bundle, which the interface hands out; null until the shell
// installs the getter.
using MetalBundleGetter = uint64_t (*)();
void SetMetalBundleGetter(MetalBundleGetter getter);
} // namespace metal
