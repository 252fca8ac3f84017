// The GL device's reads of the current colour target into CPU memory.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <memory>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Bytes per pixel of the image formats a read can fill; 0 for the others.
int ReadableBytesPerPixel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
        return 4;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGBAHalf:
        return 8;
    default:
        return 0;
    }
}

// A read that left GL in error or came from an incomplete framebuffer holds no pixels.
bool ReadSucceeded()
{
    // glGetError hands back one recorded error per call, so the loop empties the rest; otherwise
    // they would be blamed on a later read. Callers also use this before a read, with the result
    // ignored, to start from no errors.
    bool ok = gGL.glGetError() == GL_NO_ERROR;
    while (gGL.glGetError() != GL_NO_ERROR)
    {
    }
    return ok;
}

bool ReadFramebufferComplete()
{
    return gGL.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
// A framebuffer of its own around one renderbuffer or level 0 of one texture, deleted with it. While it
// is made the draw binding changes: the owner binds what it needs afterwards.
class AttachmentFramebufferGLES
{
public:
    // The renderbuffer is attached when its name is not 0, otherwise the texture. Name() stays 0
    // when both are 0 or the framebuffer is incomplete, and that is what owners test before they
    // blit. On success the new framebuffer is left as the draw binding, which several callers rely
    // on as the target of their blit.
    AttachmentFramebufferGLES(GLenum attachment, uint32_t renderbuffer, uint32_t texture)
    {
        if (renderbuffer == 0 && texture == 0)
            return;
        gGL.glGenFramebuffers(1, &m_Name);
        gGL.BindFramebuffer(kGLFramebufferDraw, m_Name);
        if (renderbuffer != 0)
            gGL.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
        else
            gGL.glFramebufferTexture(GL_DRAW_FRAMEBUFFER, attachment, texture, 0);
        if (gGL.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Release(0);
    }
    // Does nothing after an explicit Release, since m_Name is then 0. Without one, a live
    // framebuffer is replaced by 0 at both bindings.
    ~AttachmentFramebufferGLES() { Release(0); }
    AttachmentFramebufferGLES(const AttachmentFramebufferGLES&) = delete;
    AttachmentFramebufferGLES& operator=(const AttachmentFramebufferGLES&) = delete;
    uint32_t Name() const { return m_Name; }
    // Binds fallback wherever this one may be bound, then deletes it.
    void Release(uint32_t fallback)
    {
        if (m_Name == 0)
            return;
        // GL resets a binding to 0 when the framebuffer bound there is deleted, so the fallback
        // goes in first.
        gGL.BindFramebuffer(kGLFramebufferDraw, fallback);
        gGL.BindFramebuffer(kGLFramebufferRead, fallback);
        gGL.glDeleteFramebuffers(1, &m_Name);
        m_Name = 0;
    }

private:
    uint32_t m_Name = 0;
};

// The renderbuffer of a surface, or 0 when its storage is a texture.
uint32_t SurfaceRenderbuffer(const RenderSurfaceBase& surface)
{
    return static_cast<const RenderSurfaceGLES&>(surface).buffer;
}

uint32_t SurfaceTexture(const RenderSurfaceBase& surface)
{
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface.textureID));
    return record != nullptr ? record->texture : 0;
}

// A multisampled framebuffer cannot be read or copied from: while one of these lives, the read
// binding is a single-sample copy of the first width x height pixels of the source (made only when
// the source is multisampled). The source is the current draw and read framebuffer on entry and
// again on exit.
class ResolvedReadSourceGLES
{
public:
    // width and height are extents from the origin, not the size of the region: callers pass left
    // + width and bottom + height. For a read of 200 pixels from x = 100 the copy is 300 wide, and
    // the caller's coordinates hold on it unchanged.
    ResolvedReadSourceGLES(uint32_t source, int width, int height, bool floats) : m_Source(source)
    {
        GLint samples = 0;
        // GL_SAMPLES describes the framebuffer bound for drawing, hence the need for the source to
        // be bound on entry.
        gGL.glGetIntegerv(GL_SAMPLES, &samples);
        if (samples <= 1 || width <= 0 || height <= 0)
            return;
        gGL.glGenRenderbuffers(1, &m_Renderbuffer);
        gGL.glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        // An 8-bit copy would clamp and round float pixels, so float reads get a 32-bit float
        // copy.
        gGL.glRenderbufferStorage(GL_RENDERBUFFER, floats ? GL_RGBA32F : GL_RGBA8, width, height);
        gGL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        m_Copy = std::make_unique<AttachmentFramebufferGLES>(GL_COLOR_ATTACHMENT0, m_Renderbuffer, 0);
        // The constructor above left the copy as the draw binding, so only the read side has to be
        // set for the blit to go from source to copy. Both sides use the same rectangle, as GL
        // requires when it resolves samples.
        gGL.BindFramebuffer(kGLFramebufferRead, source);
        if (m_Copy->Name() != 0)
            gGL.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gGL.BindFramebuffer(kGLFramebufferDraw, source);
        gGL.BindFramebuffer(kGLFramebufferRead, m_Copy->Name() != 0 ? m_Copy->Name() : source);
    }
    ~ResolvedReadSourceGLES()
    {
        // The framebuffer goes before the renderbuffer attached to it, and Release puts the source
        // back at both bindings. Where m_Copy is null the bindings were never changed.
        if (m_Copy != nullptr)
            m_Copy->Release(m_Source);
        if (m_Renderbuffer != 0)
            gGL.glDeleteRenderbuffers(1, &m_Renderbuffer);
    }
    ResolvedReadSourceGLES(const ResolvedReadSourceGLES&) = delete;
    ResolvedReadSourceGLES& operator=(const ResolvedReadSourceGLES&) = delete;

private:
    uint32_t m_Source;
    uint32_t m_Renderbuffer = 0;
    std::unique_ptr<AttachmentFramebufferGLES> m_Copy;
};
} // namespace

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || !gGL.IsLoaded())
        return false;
    // The completeness test and the read both look at what is bound, so a framebuffer change still
    // pending must be carried out first.
    BindPendingFramebuffer();
    if (!ReadFramebufferComplete())
        return false;
    ReadSucceeded(); // errors of earlier calls are not this read's
    const ResolvedReadSourceGLES resolved(m_ActiveFramebuffer, left + width, bottom + height, false);
    gGL.ReadPixels(left, bottom, width, height, rgba32);
    // The result is worked out before resolved is destroyed, so errors from its clean-up do not
    // count against the read.
    return ReadSucceeded();
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    const TextureFormat format = image.GetFormat();
    const int bytesPerPixel = ReadableBytesPerPixel(format);
    if (bytesPerPixel == 0 || image.GetImageData() == nullptr || !gGL.IsLoaded())
        return false;
    // The region is clipped to the image: nothing is written outside it.
    int x0 = std::max(destX, 0), y0 = std::max(destY, 0);
    // The sums are made in 64 bits so that a large destX plus width cannot overflow before the
    // clip.
    const int64_t x1 = std::min<int64_t>(int64_t(destX) + width, image.GetWidth());
    const int64_t y1 = std::min<int64_t>(int64_t(destY) + height, image.GetHeight());
    if (x0 != destX || y0 != destY || x1 != int64_t(destX) + width || y1 != int64_t(destY) + height)
        WarningString(Format("Readback of %dx%d at (%d, %d) does not fit the %dx%d image: clipped", width, height,
                             destX, destY, image.GetWidth(), image.GetHeight())
                          .c_str());
    // A region wholly outside the image, or of no size, counts as success with nothing read.
    if (x1 <= x0 || y1 <= y0)
        return true;
    // The source corner moves by what was cut from the left and bottom. With destX -10, left 0,
    // width 100 and an image 64 wide, x0 is 0 and x1 is 64, so left becomes 10 and width 64.
    left += x0 - destX;
    bottom += y0 - destY;
    width = int(x1 - x0);
    height = int(y1 - y0);

    BindPendingFramebuffer();
    uint8_t* target = image.GetRowPtr(y0) + ptrdiff_t(x0) * bytesPerPixel;
    ReadSucceeded();
    const bool floats = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    const ResolvedReadSourceGLES resolved(m_ActiveFramebuffer, left + width, bottom + height, floats);
    // GL can write these pixels as the image stores them. RGBA32 takes this path only at the full
    // image width; narrower reads, and the remaining formats, go through the scratch buffer.
    if (format == kTexFormatRGBAFloat || (format == kTexFormatRGBA32 && width == image.GetWidth()))
    {
        // Straight into the image; its rows are the image's, however narrow the read.
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / bytesPerPixel);
        gGL.glReadPixels(left, bottom, width, height, GL_RGBA,
                         format == kTexFormatRGBAFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, target);
        // The row length is context state: left set, it would space out the rows of later reads
        // into tightly packed memory such as scratch.
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return ReadSucceeded();
    }
    const TextureFormat readFormat = floats ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const int readRow = GetImageRowBytes(width, readFormat);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(size_t(readRow) * size_t(height));
    gGL.glReadPixels(left, bottom, width, height, GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE, scratch.data());
    // On this path only the scratch buffer has been written so far, so a failed read leaves the
    // image as it was.
    if (!ReadSucceeded())
        return false;
    const ImageReference read(width, height, readRow, readFormat, scratch.data());
    // region is a view on the clipped rectangle: it starts at target and steps by the full image's
    // row bytes, so the conversion from RGBA lands in the rectangle and leaves the pixels beside
    // it alone.
    ImageReference region(width, height, image.GetRowBytes(), format, target);
    region.BlitImage(read, ImageReference::kBlitModeCopy);
    return true;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!source.IsValid() || !destination.IsValid() || !gGL.IsLoaded())
        return;
    if (!source.object->colorSurface || !destination.object->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const uint32_t sourceBuffer = SurfaceRenderbuffer(*source.object);
    const uint32_t sourceTexture = sourceBuffer == 0 ? SurfaceTexture(*source.object) : 0;
    const bool toWindow = destination.object->backBuffer;
    GLESTexture* record = toWindow ? nullptr : TextureIdMapGLES_Query(TextureID(destination.object->textureID));
    // The window needs no texture record, so only a texture destination is tested for one; the
    // source needs either form of storage.
    if ((!toWindow && (record == nullptr || record->texture == 0)) || (sourceBuffer == 0 && sourceTexture == 0))
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (toWindow)
    {
        ResolveColorIntoBackBuffer(*source.object, sourceBuffer, sourceTexture);
        return;
    }
    MemoryBarrierImmediate(record->writeSerial, 9); // framebuffer
    BindPendingFramebuffer();
    {
        AttachmentFramebufferGLES from(GL_COLOR_ATTACHMENT0, sourceBuffer, sourceTexture);
        AttachmentFramebufferGLES to(GL_COLOR_ATTACHMENT0, 0, record->texture);
        if (from.Name() != 0 && to.Name() != 0)
        {
            // Making from and to each changed the draw binding, so the two are bound for the blit
            // only after both exist.
            gGL.BindFramebuffer(kGLFramebufferRead, from.Name());
            gGL.BindFramebuffer(kGLFramebufferDraw, to.Name());
            gGL.glBlitFramebuffer(0, 0, source.object->width, source.object->height, 0, 0, destination.object->width,
                                  destination.object->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        to.Release(m_ActiveFramebuffer);
        from.Release(m_ActiveFramebuffer);
    }
}

void GfxDeviceGLES::ResolveColorIntoBackBuffer(const RenderSurfaceBase& source, uint32_t sourceBuffer,
                                               uint32_t sourceTexture)
{
    // The screen takes the source over the viewport, where the camera that drew it sits; samples
    // are resolved only between rectangles of one size.
    RectInt to = m_Viewport;
    // A 1280x720 source with 4 samples and a 1920x1080 viewport is copied at 1280x720 from the
    // viewport's corner; with one sample it is stretched to 1920x1080. An empty viewport also
    // falls back to the source's size.
    if (to.width <= 0 || to.height <= 0 || source.samples > 1)
        to = RectInt(to.x, to.y, source.width, source.height);
    BindPendingFramebuffer();
    const uint32_t window = GetBackBufferFramebuffer();
    AttachmentFramebufferGLES from(GL_COLOR_ATTACHMENT0, sourceBuffer, sourceTexture);
    if (from.Name() != 0)
    {
        gGL.BindFramebuffer(kGLFramebufferRead, from.Name());
        gGL.BindFramebuffer(kGLFramebufferDraw, window);
        gGL.glBlitFramebuffer(0, 0, source.width, source.height, to.x, to.y, to.x + to.width, to.y + to.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    from.Release(m_ActiveFramebuffer);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    // Marked for the framebuffer manager: not loaded when bound next, invalidated when the bound
    // setup holding it is left.
    if (handle.IsValid())
        Framebuffers().DiscardContents(handle.object);
}

// The source handle is not read: depth comes from the active framebuffer, so the surface to copy
// must be the one currently bound.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destination)
{
    if (!destination.IsValid() || !gGL.IsLoaded() || !g_GraphicsCapsGLES.hasFramebufferBlit)
        return;
    GLESTexture* record = TextureIdMapGLES_Query(TextureID(destination.object->textureID));
    if (record == nullptr || record->texture == 0)
        return;
    MemoryBarrierImmediate(record->writeSerial, 9); // framebuffer
    BindPendingFramebuffer();
    const uint32_t flags = gGL.Translate().GetFormatDesc(record->format).flags;
    // A packed depth-stencil texture has to be attached at the combined point, though the blit
    // below copies only its depth.
    const GLenum attachment = (flags & gl::kFormatStencil) != 0 && (flags & gl::kFormatDepth) != 0
                                  ? GL_DEPTH_STENCIL_ATTACHMENT
                                  : GL_DEPTH_ATTACHMENT;
    AttachmentFramebufferGLES to(attachment, 0, record->texture);
    if (to.Name() != 0)
    {
        gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
        // The draw binding is already the destination, left there by its constructor. GL allows
        // only nearest filtering for depth.
        gGL.glBlitFramebuffer(0, 0, destination.object->width, destination.object->height, 0, 0,
                              destination.object->width, destination.object->height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    to.Release(m_ActiveFramebuffer);
}

namespace
{
struct BaseChannelsGLES
{
    int colour; // 0 or 3
    int alpha;  // 0 or 1
};

// Depth counts as nothing; one- and two-channel formats (and alpha) as alpha alone.
BaseChannelsGLES BaseChannels(uint32_t externalFormat)
{
    switch (externalFormat)
    {
    case GL_RED:
    case GL_ALPHA:
    case GL_RG:
    case GL_RED_INTEGER:
    case GL_RG_INTEGER:
        return {0, 1};
    case GL_RGB:
    case GL_RGB_INTEGER:
    case GL_BGR:
        return {3, 0};
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case GL_BGRA:
        return {3, 1};
    default:
        return {0, 0};
    }
}
} // namespace

namespace gles
{
// Decides whether GrabIntoRenderTexture may use glCopyTexSubImage2D. Off the desktop the source
// must have at least the channels of the destination: RGBA into RGB passes ({3, 1} against {3,
// 0}), RGB into RGBA fails on alpha, and a red-only source into RGB fails on colour.
bool CanCopyFramebufferIntoTexture(gl::TexFormat source, gl::TexFormat destination, bool desktop)
{
    if (source == destination)
        return true;
    const bool sourceInteger = gl::IsFormatInteger(source), destinationInteger = gl::IsFormatInteger(destination);
    if (sourceInteger == destinationInteger && desktop)
        return true;
    // On desktop GL only a pair of one integer and one non-integer format gets here, so it ends in
    // false; elsewhere integer and float formats are refused too unless the two are equal.
    if (sourceInteger || destinationInteger || gl::IsFormatIEEE754(source) || gl::IsFormatIEEE754(destination))
        return false;
    const BaseChannelsGLES from = BaseChannels(gGL.Translate().GetFormatDesc(source).externalFormat);
    const BaseChannelsGLES to = BaseChannels(gGL.Translate().GetFormatDesc(destination).externalFormat);
    // Depth formats yield {0, 0} and are refused by the two sums; without them a pair of such
    // formats would pass the comparisons.
    return from.colour + from.alpha > 0 && to.colour + to.alpha > 0 && from.colour >= to.colour &&
           from.alpha >= to.alpha;
}
} // namespace gles

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    if (!color.IsValid() || color.object->backBuffer || !gGL.IsLoaded() || width <= 0 || height <= 0)
        return;
    GLESTexture* record = TextureIdMapGLES_Query(TextureID(color.object->textureID));
    if (record == nullptr || record->texture == 0)
        return;
    BindPendingFramebuffer();
    // Level 0 of the destination holds the region from its corner; what does not fit is not copied.
    width = std::min(width, record->width);
    // Clamping does not scale: a 1920x1080 region grabbed into a 1024x1024 texture copies the
    // 1024x1024 pixels that start at (x, y).
    height = std::min(height, record->height);
    // The current colour target's format; the window's is its default colour format.
    const RenderSurfaceHandle active = GetActiveRenderColorSurface(0);
    const RenderSurfaceGLES* source = active.IsValid() ? static_cast<const RenderSurfaceGLES*>(active.object) : nullptr;
    const gl::TexFormat sourceFormat = source == nullptr || source->backBuffer
                                           ? gGL.Translate().GetFormatRT(g_GraphicsCapsGLES.defaultColorFormat, 0)
                                           : source->format;
    const gl::TexFormat destinationFormat = record->format;
    const bool floats = gl::IsFormatIEEE754(sourceFormat);
    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
    MemoryBarrierImmediate(record->writeSerial, 9); // framebuffer
    ReadSucceeded();
    GLint samples = 0;
    gGL.glGetIntegerv(GL_SAMPLES, &samples);
    // Compared after the clamp, so a grab into a destination smaller than the source is not whole
    // and takes another path.
    const bool whole = active.IsValid() && x == 0 && y == 0 && width == active.object->width &&
                       height == active.object->height;
    if (samples > 1 && g_GraphicsCapsGLES.hasFramebufferBlit && whole && sourceFormat == destinationFormat)
    {
        // The whole multisampled source resolves straight into a destination of its format.
        AttachmentFramebufferGLES to(GL_COLOR_ATTACHMENT0, 0, record->texture);
        if (to.Name() != 0)
            gGL.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        to.Release(m_ActiveFramebuffer);
        if (!ReadSucceeded())
            ErrorString(Format("Unsupported render texture format :%d", int(destinationFormat)).c_str());
        return;
    }
    // The draw samples the source, so window and renderbuffer sources go on to the copies below.
    if (source != nullptr && !source->backBuffer && source->buffer == 0 && SurfaceTexture(*source) != 0 &&
        !gl::IsFormatInteger(sourceFormat))
    {
        // A texture source is drawn into the destination: no format pair stops a draw.
        AttachmentFramebufferGLES to(GL_COLOR_ATTACHMENT0, 0, record->texture);
        if (to.Name() != 0)
        {
            gGL.BindFramebuffer(kGLFramebufferRead, to.Name());
            gles::BlitFramebuffer(Framebuffers().BlitQuad(), *this, source->width, source->height,
                                  TextureID(source->textureID), x, y, width, height, 0, 0, width, height);
        }
        to.Release(m_ActiveFramebuffer);
        gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
        if (!ReadSucceeded())
            ErrorString(Format("Unsupported render texture format :%d", int(destinationFormat)).c_str());
        return;
    }
    // For a multisampled source the paths below read the single-sample copy, and x and y stay
    // valid because that copy starts at the origin. It lives until the method returns, past the
    // last read.
    const ResolvedReadSourceGLES resolved(m_ActiveFramebuffer, x + width, y + height, floats);
    const bool sameKind = gl::IsFormatInteger(sourceFormat) == gl::IsFormatInteger(destinationFormat);
    if (gles::CanCopyFramebufferIntoTexture(sourceFormat, destinationFormat, g_GraphicsCapsGLES.isDesktopGL))
    {
        gGL.BindTexture(0, record->texture, 2);
        // Unit 0 was bound without going through the tracked state, so its record must be dropped,
        // or a later bind could be taken as already done.
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
        gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (g_GraphicsCapsGLES.hasFramebufferBlit && sameKind)
    {
        // The read framebuffer (the resolved copy where there is one) stays bound for reading.
        AttachmentFramebufferGLES to(GL_COLOR_ATTACHMENT0, 0, record->texture);
        // Serves pairs the copy refuses, such as a float source into a different format outside
        // desktop GL. GL does not blit between integer and non-integer colour, hence the sameKind
        // test.
        if (to.Name() != 0)
            gGL.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        to.Release(m_ActiveFramebuffer);
    }
    else if (destinationFormat == 3) // RGBA8: through memory
    {
        dynamic_array<uint8_t> pixels(kMemTempAlloc);
        // Four bytes a pixel with no row padding: 512 x 512 takes 1048576 bytes. Rows of 4-byte
        // pixels also fit GL's default row alignment of 4.
        pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
        gGL.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gGL.BindTexture(0, record->texture, 2);
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
        gGL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    else
    {
        ErrorString(Format("Unsupported render texture format :%d", int(destinationFormat)).c_str());
        return;
    }
    // The three copying paths above do not check for themselves; GL errors raised since the
    // earlier drain are gathered here.
    if (!ReadSucceeded())
        ErrorString(Format("Unsupported render texture format :%d", int(destinationFormat)).c_str());
}
