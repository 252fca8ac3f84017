// The GL device's texture copies, native textures, mip generation, debug names, procedural draws and
// random-write targets.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Dimension value that marks a 3D texture in a GLESTexture record. The whole-texture copy branches
// on it, because a volume's slices are depth while other textures hold theirs as layers.
const int kCopyVolumeDimension = 3;

// Size of one side at a mip level: each level halves it, and it never drops below one texel. A
// side of 256 at mip 3 gives 32; a side of 5 at mip 4 shifts to 0 and is raised to 1. The clamp
// treats a negative mip as level 0 and keeps the shift below the width of an int, where shifting
// would be undefined.
int CopyMipSize(int size, int mip)
{
    return std::max(size >> std::clamp(mip, 0, 30), 1);
}
} // namespace

// Shared gate of the three CopyTexture overloads: both records must exist and hold a GL texture,
// and their formats must have the same block size. On failure it logs the reason and returns
// false, and the caller drops the copy. Mip levels, elements and regions are not examined here, so
// they have to be valid when the caller passes them.
bool CheckCopyTextureArguments(const ApiGLES& api, const GLESTexture* source, const GLESTexture* destination)
{
    if (source == nullptr || source->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is "
                    "not created yet?");
        return false;
    }
    if (destination == nullptr || destination->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    const gl::FormatDesc& from = api.Translate().GetFormatDesc(source->format);
    const gl::FormatDesc& to = api.Translate().GetFormatDesc(destination->format);
    // Block size decides, not the format itself: the copy moves raw blocks without conversion, so
    // two different internal formats pass as long as their blocks are equally large.
    if (from.blockSize != to.blockSize)
    {
        ErrorString(Format("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                           "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                           int(from.internalFormat), int(from.blockSize), int(to.internalFormat), int(to.blockSize))
                        .c_str());
        return false;
    }
    return true;
}

// Copies the whole texture, with the extent, the mip count and the slices all taken from the
// source. The destination therefore needs room for that many levels and layers.
void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    if (!gGL.IsLoaded())
        return;
    const GLESTexture* from = TextureIdMapGLES_Query(source);
    const GLESTexture* to = TextureIdMapGLES_Query(destination);
    if (!CheckCopyTextureArguments(gGL, from, to))
        return;
    // A 3D destination takes the source's depth as one layer; any other takes its slices as layers.
    const bool volume = to->dimension == kCopyVolumeDimension;
    // The last five arguments are layers, mips, width, height and depth. A 64x64 source with depth
    // 16 going into a 3D texture is sent as 1 layer of depth 16; a 2D array of 6 slices going into
    // another array is sent as 6 layers of depth 1.
    gGL.CopyTextureImage(from->texture, from->dimension, 0, 0, 0, 0, 0, to->texture, to->dimension, 0, 0, 0, 0, 0,
                         volume ? 1 : from->depth, from->mipCount, from->width, from->height, volume ? from->depth : 1);
}

// Copies one mip level of one element, whole. The unnamed int parameters are ignored.
void GfxDeviceGLES::CopyTexture(TextureID source, int sourceElement, int sourceMip, int, TextureID destination,
                                int destinationElement, int destinationMip, int)
{
    if (!gGL.IsLoaded())
        return;
    const GLESTexture* from = TextureIdMapGLES_Query(source);
    const GLESTexture* to = TextureIdMapGLES_Query(destination);
    if (!CheckCopyTextureArguments(gGL, from, to))
        return;
    // The extent comes from the source level, not the destination's: a 256x128 texture at source
    // mip 2 copies 64x32 texels, whatever destinationMip is.
    gGL.CopyTextureImage(from->texture, from->dimension, sourceElement, sourceMip, 0, 0, 0, to->texture, to->dimension,
                         destinationElement, destinationMip, 0, 0, 0, 1, 1, CopyMipSize(from->width, sourceMip),
                         CopyMipSize(from->height, sourceMip), 1);
}

// Copies a rectangle of one mip level of one element. Offsets and size go to GL as given, in
// texels of the chosen levels; nothing is clipped to the level here.
void GfxDeviceGLES::CopyTexture(TextureID source, int sourceElement, int sourceMip, int, int sourceX, int sourceY,
                                int width, int height, TextureID destination, int destinationElement,
                                int destinationMip, int, int destinationX, int destinationY)
{
    if (!gGL.IsLoaded())
        return;
    const GLESTexture* from = TextureIdMapGLES_Query(source);
    const GLESTexture* to = TextureIdMapGLES_Query(destination);
    if (!CheckCopyTextureArguments(gGL, from, to))
        return;
    gGL.CopyTextureImage(from->texture, from->dimension, sourceElement, sourceMip, sourceX, sourceY, 0, to->texture,
                         to->dimension, destinationElement, destinationMip, destinationX, destinationY, 0, 1, 1, width,
                         height, 1);
}

// Ties an existing GL texture name to a TextureID, so the other methods find it through the id
// map. Only the name and the dimension are written: format, size and mip count stay as the record
// had them.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    GLESTexture* record = TextureIdMapGLES_QueryOrAlloc(texture);
    if (record == nullptr)
        return;
    // GL object names are 32-bit, so narrowing the pointer-sized handle loses nothing of a real
    // name.
    record->texture = uint32_t(nativeTexture);
    record->dimension = dimension;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    // The GL texture belongs to whoever registered it.
    TextureIdMapGLES_Remove(texture);
}

// The GL texture name widened to a pointer-sized value. Zero covers both an unknown TextureID and
// a record that has no GL texture yet.
intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const GLESTexture* record = TextureIdMapGLES_Query(texture);
    return record != nullptr ? intptr_t(record->texture) : 0;
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const GLESTexture* record = TextureIdMapGLES_Query(texture);
    if (record != nullptr && record->texture != 0 && name != nullptr && gGL.IsLoaded() &&
        g_GraphicsCapsGLES.hasDebugLabels)
        gGL.DebugLabel(gl::kTexture, record->texture, 0, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || !gGL.IsLoaded() || !g_GraphicsCapsGLES.hasDebugLabels ||
        gles::IsDummySurface(surface))
        return;
    // The cast comes after the null and dummy tests above. A surface is backed either by a
    // texture, reached through its TextureID and the id map, or by a renderbuffer whose GL name it
    // holds directly; the label goes to whichever object exists.
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (gles->textureID != 0)
    {
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(gles->textureID));
        if (record != nullptr && record->texture != 0)
            gGL.DebugLabel(gl::kTexture, record->texture, 0, name);
    }
    else if (gles->buffer != 0)
        gGL.DebugLabel(gl::kRenderbuffer, gles->buffer, 0, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (name == nullptr || !gGL.IsLoaded())
        return;
    const DataBufferGLES* data = GetDataBufferGLES(buffer);
    if (data != nullptr && data->GetBuffer() != 0)
        gGL.DebugLabel(gl::kBuffer, data->GetBuffer(), 0, name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is tested before the cast below: GlslGpuProgramGLES sets kKindGLSL on itself, and a
    // program of another kind must not be read as one.
    if (program == nullptr || name == nullptr || program->m_StageKind != GlslGpuProgramGLES::kKindGLSL ||
        !program->IsSupported() || !gGL.IsLoaded() || !g_GraphicsCapsGLES.hasDebugLabels)
        return;
    const uint32_t glProgram = static_cast<GlslGpuProgramGLES*>(program)->GetProgram();
    if (glProgram != 0)
        gGL.DebugLabel(gl::kProgram, glProgram, 0, name);
}

// Draws without vertex data from the caller, so the vertex shader has to produce its output from
// the vertex and instance numbers. Without a current program nothing is drawn or counted.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!gGL.IsLoaded() || m_DrawProgram == 0)
        return;
    BeforeDrawCall();
    // An instance count of zero or less draws one instance. The statistics below use the same
    // clamp, and a negative vertex count is recorded as 0 instead of wrapping to a huge unsigned
    // number.
    gGL.DrawArrays(topology, 0, vertexCount, std::max(instanceCount, 1));
    GetFrameStats().AddProceduralDraw(uint32_t(std::max(vertexCount, 0)), uint32_t(std::max(instanceCount, 1)));
}

void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount,
                                            int instanceCount, int startIndex)
{
    if (indices == nullptr || !gGL.IsLoaded() || m_DrawProgram == 0)
        return;
    const uint32_t buffer = uint32_t(GetNativeIndexBufferPointer(indices));
    if (buffer == 0)
        return;
    BeforeDrawCall();
    // Bound after BeforeDrawCall, so that nothing bound there can replace this index buffer before
    // the draw.
    gGL.BindElementArrayBuffer(buffer);
    // With a buffer bound, the pointer argument is a byte offset. Indices are 16-bit, hence the
    // factor 2: startIndex 6 begins at byte 12. A negative start counts as 0.
    gGL.DrawElements(topology, reinterpret_cast<const void*>(uintptr_t(std::max(startIndex, 0)) * 2), indexCount, 0,
                     std::max(instanceCount, 1));
    GetFrameStats().AddProceduralDraw(uint32_t(std::max(indexCount, 0)), uint32_t(std::max(instanceCount, 1)));
}

// The vertex and instance counts lie in a GPU buffer at the given byte offset. The CPU never sees
// them, so the statistics record only that an indirect draw took place.
void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    const uint32_t buffer = uint32_t(GetNativeComputeBufferPointer(arguments));
    if (arguments == 0 || buffer == 0 || !gGL.IsLoaded() || m_DrawProgram == 0)
        return;
    // The draw reads its arguments: the command barrier may go out with the others.
    SetBarrierMask(kDrawBarrierMask | 0x40);
    BeforeDrawCall();
    gGL.DrawArraysIndirect(topology, buffer, intptr_t(offset));
    GetFrameStats().AddIndirectDraw();
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices,
                                                    ComputeBufferID arguments, uint32_t offset)
{
    const uint32_t buffer = uint32_t(GetNativeComputeBufferPointer(arguments));
    // A null index buffer becomes name 0, so the single test below covers both a missing object
    // and one without a GL buffer.
    const uint32_t indexBuffer = indices != nullptr ? uint32_t(GetNativeIndexBufferPointer(indices)) : 0;
    if (arguments == 0 || buffer == 0 || indexBuffer == 0 || !gGL.IsLoaded() || m_DrawProgram == 0)
        return;
    // Widened before BeforeDrawCall, so the command barrier is already part of the mask while the
    // draw is being prepared.
    SetBarrierMask(kDrawBarrierMask | 0x40);
    BeforeDrawCall();
    gGL.BindElementArrayBuffer(indexBuffer);
    gGL.DrawElementsIndirect(topology, buffer, intptr_t(offset));
    GetFrameStats().AddIndirectDraw();
}

// Only records the target; BindRandomWriteTargets does the GL work later. A slot holds a texture
// or a buffer, never both, so setting one clears the other. An index out of range warns and
// changes nothing.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kRandomWriteTargetCount)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteMaxIndex = std::max(m_RandomWriteMaxIndex, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteTargetCount)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteMaxIndex = std::max(m_RandomWriteMaxIndex, index);
    // The texture has to be cleared: BindRandomWriteTargets looks at it first, and a stale one
    // would hide the new buffer.
    m_RandomWriteTextures[index] = TextureID();
    m_RandomWriteBuffers[index] = buffer;
}

// Slots above m_RandomWriteMaxIndex were not set since the last clear, so the loop stops there:
// with a maximum of 2 it empties slots 0 to 2. The value -1 means no targets, which lets
// BindRandomWriteTargets return at once.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWriteMaxIndex && i < kRandomWriteTargetCount; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = 0;
    }
    m_RandomWriteMaxIndex = -1;
}

// Binds a texture to an image unit for shader reads and writes, and keeps the serial that later
// barriers depend on. Unknown textures and those without a GL object are skipped.
void GfxDeviceGLES::SetImageTexture(TextureID texture, int unit)
{
    GLESTexture* record = TextureIdMapGLES_Query(texture);
    if (texture == TextureID() || record == nullptr || record->texture == 0 || !gGL.IsLoaded())
        return;
    // Must run before the serial is replaced on the next line: it uses the serial of the previous
    // shader write, which this access may have to wait for.
    MemoryBarrierDeferred(record->writeSerial, 4); // image access
    // Marks the texture as written by the work that follows. PrepareTextureUpload hands this
    // serial to its own barrier before new texels are uploaded.
    record->writeSerial = m_BarrierSerialCounter + 1;
    // A texture made outside a render surface has no image format of its own: its storage's.
    const uint32_t format = record->internalFormat != 0 ? record->internalFormat
                                                        : gGL.Translate().GetFormatDesc(record->format).internalFormat;
    // Level 0 is bound as layered (GL_TRUE), so the shader reaches all slices of an array, cube or
    // volume and the layer argument 0 has no effect.
    gGL.glBindImageTexture(GLuint(unit), record->texture, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

// Turns the recorded slots into GL bindings, where slot i becomes unit i. Gaps are allowed: a slot
// with neither texture nor buffer is skipped.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (m_RandomWriteMaxIndex < 0 || !GetGraphicsCaps().hasComputeShaders || GetGraphicsCaps().maxRandomWriteTargets <= 0)
        return;
    const dynamic_array<GpuProgramParameters::BufferParameter>* bufferParams =
        m_DrawParams != nullptr ? &m_DrawParams->GetBufferParams() : nullptr;
    for (int i = 0; i <= m_RandomWriteMaxIndex && i < kRandomWriteTargetCount; ++i)
    {
        if (m_RandomWriteTextures[i] != TextureID())
        {
            SetImageTexture(m_RandomWriteTextures[i], i);
            continue;
        }
        if (m_RandomWriteBuffers[i] == 0)
            continue;
        ComputeBufferCounter counter;
        // A bind point of -1 stands for no counter. It stays when there are no draw parameters or
        // when slot i lies beyond the program's buffer parameter list.
        counter.bindpoint = -1;
        if (bufferParams != nullptr && size_t(i) < bufferParams->size())
        {
            counter.bindpoint = (*bufferParams)[size_t(i)].m_Counter[0];
            counter.offset = (*bufferParams)[size_t(i)].m_Counter[1];
        }
        SetComputeBuffer(m_RandomWriteBuffers[i], i, &counter, false, true);
    }
}

// Returns false when the context reports nothing invalid, and then no state is touched.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool reload = false;
    if (!ContextGLES::HandleInvalidState(&reload))
        return false;
    // Resources are reloaded first, so that InvalidateState also drops whatever cached state the
    // reload itself changed.
    if (reload)
        ReloadResources();
    InvalidateState();
    return true;
}

// Sample count of the current colour target, at least 1. A render surface knows its own count; for
// the back buffer, or with no valid surface, GL is asked instead.
int GfxDeviceGLES::GetCurrentTargetAA() const
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    if (color.IsValid() && !color.object->backBuffer)
        return std::max(color.object->samples, 1);
    // GL reports 0 samples for a framebuffer without multisampling, and 0 also remains when GL is
    // not loaded; both come out as 1.
    GLint samples = 0;
    if (gGL.IsLoaded())
        gGL.glGetIntegerv(GL_SAMPLES, &samples);
    return std::max(int(samples), 1);
}

void GfxDeviceGLES::SetAntiAliasFlag(bool on)
{
    // The multisample switch is a desktop GL capability. OpenGL ES has no such enable in its core,
    // so the call does nothing there.
    if (!gGL.IsLoaded() || !g_GraphicsCapsGLES.isDesktopGL)
        return;
    on ? gGL.Enable(gl::kMultisample) : gGL.Disable(gl::kMultisample);
}
