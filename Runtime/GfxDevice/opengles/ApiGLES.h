#pragma once
// The GL backend's only door to OpenGL: the entry points, fetched by name for the device level, a
// cache of the GL state they set (a call whose value is already set is dropped), and the helpers
// the shell and device use. It belongs to the thread that owns the GL device; no locking.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

struct GraphicsCaps;
struct GraphicsCapsGLES;
struct GfxStencilState;

namespace gles
{
void* GetProcAddress(const char* name);
void* GetProcAddress_core(const char* name);
} // namespace gles

// OpenGL ES entry points the desktop headers have no type for.
typedef void(APIENTRYP PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC)(GLenum target, GLenum attachment, GLenum textarget,
                                                                    GLuint texture, GLint level, GLsizei samples);
typedef void(APIENTRYP PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC)(void);
typedef void*(APIENTRYP PFNGLMAPBUFFEROESPROC)(GLenum target, GLenum access);

namespace gl
{
using ContextHandle = uint64_t;
const ContextHandle kInvalidContext = 0xdeaddeaddeaddeadull;

// A GL object name with the context it was made in.
struct Handle
{
    uint32_t name = 0;
    ContextHandle context = ~ContextHandle(0);
    bool operator==(const Handle& other) const { return name == other.name && context == other.context; }
};

enum DriverQuery
{
    kDriverQueryVendor = 0,
    kDriverQueryRenderer = 1,
    kDriverQueryVersion = 2
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2
};
} // namespace gl

// The backend's texture formats that the shell names when it makes renderbuffers.
enum GLTextureFormat
{
    kGLTexFormatRGBA8 = 3,
    kGLTexFormatSRGB8_A8 = 8
};

enum GLSubmitMode
{
    kGLSubmitFlush = 0,
    kGLSubmitFinish = 1
};

enum GLFramebufferTarget
{
    kGLFramebufferRead = 0,
    kGLFramebufferDraw = 1
};

class ApiGLES
{
public:
    using Lookup = void* (*)(const char* name);
    static const uint32_t kInvalidValue = 0xFFFFFFFFu;
    enum
    {
        kMaxTextureUnits = 32,
        kMaxVertexAttributes = 15,
        kBufferBindingCount = 106,
        kUniformBufferBindingBase = 6,
        kTransformFeedbackBindingBase = 70,
        kShaderStorageBindingBase = 74,
        kAtomicCounterBindingBase = 98
    };

    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

#define GLES_CORE(name, type) type name = nullptr;
#define GLES_EXT(name, type) type name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESFunctions.h"
#undef GLES_CORE
#undef GLES_EXT

    // Brings the wrapper up for the context current on this thread: entry points, capabilities
    // (which may lower the level) and translation tables. False when GL cannot be reached at all.
    bool Init(int& level);
    // Fills the entry-point table; a missing entry point stays null and the capabilities keep its
    // users away from it. The lookups are the platform's unless a test gives its own.
    void Load(int level, Lookup core = gles::GetProcAddress_core, Lookup extension = gles::GetProcAddress);
    // Whether the basic entry points are there (a GL library was found).
    bool IsLoaded() const
    {
        return glGetString != nullptr && glGetIntegerv != nullptr;
    }

    // The capability records the wrapper reads; the process-wide ones unless a test gives its own.
    void SetCaps(const GraphicsCaps* caps, const GraphicsCapsGLES* capsGLES);
    const TranslateGLES& Translate() const
    {
        return *m_Translate;
    }
    TranslateGLES& TranslateForInit()
    {
        return *m_Translate;
    }

    bool QueryExtension(const char* name) const;
    // Every extension, each preceded by one space (at OpenGL ES 2.0 the driver's own string).
    std::string GetExtensionString() const;
    const char* GetDriverString(gl::DriverQuery query) const;
    int Get(GLenum pname) const;
    // The strings of the current context; empty when there is none.
    const char* GetString(uint32_t name) const;
    int GetInteger(uint32_t name) const
    {
        return Get(name);
    }

    gl::ContextHandle GetContext() const
    {
        return m_Context;
    }
    bool ActivateContext(gl::ContextHandle context);

    // State cache.
    void Enable(gl::EnabledCap cap);
    void Disable(gl::EnabledCap cap);
    bool IsEnabled(gl::EnabledCap cap) const
    {
        return (m_EnabledCaps & (1u << cap)) != 0;
    }
    void BindProgram(uint32_t program, bool usesPatches);
    uint32_t GetBoundProgram() const
    {
        return m_Program;
    }
    void BindFramebuffer(gl::FramebufferTarget target, gl::Handle framebuffer);
    gl::Handle GetFramebufferBinding(gl::FramebufferTarget target) const;
    void ActiveTextureUnit(uint32_t unit);
    void BindTexture(uint32_t unit, uint32_t name, int dimension);
    void BindTexture(uint32_t name, int dimension);
    void BindSampler(uint32_t unit, uint32_t sampler);
    void BindArrayBuffer(uint32_t buffer);
    void BindElementArrayBuffer(uint32_t buffer);
    void BindReadBuffer(uint32_t buffer);
    void BindDrawIndirectBuffer(uint32_t buffer);
    void BindDispatchIndirectBuffer(uint32_t buffer);
    GLenum BindMemoryBuffer(uint32_t buffer, gl::BufferTarget target);
    void UnbindMemoryBuffer(gl::BufferTarget target);
    void BindUniformBuffer(uint32_t index, uint32_t buffer);
    void BindTransformFeedbackBuffer(uint32_t index, uint32_t buffer);
    void BindShaderStorageBuffer(uint32_t index, uint32_t buffer);
    void BindAtomicCounterBuffer(uint32_t index, uint32_t buffer);
    void BindVertexArray(gl::Handle vertexArray);
    void EnableVertexArrayAttrib(uint32_t index, uint32_t buffer, gl::VertexArrayAttribKind kind, int size,
                                 int channelFormat, int stride, const void* pointer);
    void DisableVertexArrayAttrib(uint32_t index);
    void SetPatchVertices(int count);
    void BindStencilState(const GfxStencilState* state, int reference);
    void SetPolygonMode(bool wireframe);
    void SetCullMode(gl::CullMode mode);
    // Sets a known GL state in the current context (its default framebuffer and vertex array
    // given) and trusts the cache from then on.
    void Invalidate(gl::Handle defaultFramebuffer, gl::Handle defaultVertexArray);
    bool IsCaching() const
    {
        return m_Caching;
    }
    // Nothing about GL's state is known any more (the device that owned it is gone).
    void StopCaching()
    {
        m_Caching = false;
    }
    // Whether the wrapper's context is the one current on this thread and the level is known.
    bool Check() const;
    bool Verify() const
    {
        return true;
    }

    // Markers and labels that GL debugging tools show.
    void DebugPushMarker(const char* text);
    void DebugPopMarker();
    void DebugLabel(gl::ObjectType type, uint32_t name, int length, const char* label);
    void GetDebugLabel(gl::ObjectType type, uint32_t name, int bufferSize, int* length, char* label);
    void InitDebug()
    {
    }
    DebugGLES* GetDebug() const
    {
        return m_Debug;
    }

    // Helpers of the shell, the screen manager and the device.
    void EnableMultisample(bool enable);
    void Clear(uint32_t glMask, const float color[4], float depth, int stencil);
    void Viewport(int x, int y, int width, int height);
    void BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer);
    // Stretches the colour of one framebuffer's area onto another's (linear filter).
    void BlitFramebuffer(uint32_t source, int sx0, int sy0, int sx1, int sy1, uint32_t destination, int dx0, int dy0,
                         int dx1, int dy1);
    uint32_t CreateRenderbuffer(int samples, int format, int width, int height);
    uint32_t CreateDepthRenderbuffer(int samples, int width, int height);
    // Unbinds the renderbuffer target and deletes the name, which becomes -1.
    void DeleteRenderbuffer(uint32_t& name);
    // A framebuffer with the given colour and depth renderbuffers; 0 when incomplete.
    uint32_t CreateFramebuffer(uint32_t colorRenderbuffer, uint32_t depthRenderbuffer);
    void DeleteFramebuffer(uint32_t name);
    void ReadPixels(int x, int y, int width, int height, uint8_t* rgba);
    void Submit(GLSubmitMode mode);

    // Buffer objects, bound through the binding cache on the effective target of `target`.
    // Nothing here checks GL's result: a failed map returns null.
    const GraphicsCapsGLES& CapsGLES() const
    {
        return *m_CapsGLES;
    }
    uint32_t CreateBuffer(gl::BufferTarget target, size_t size, const void* data, uint32_t usage);
    uint32_t RecreateBuffer(uint32_t name, gl::BufferTarget target, size_t size, const void* data, uint32_t usage);
    void UploadBufferSubData(uint32_t name, gl::BufferTarget target, size_t offset, size_t size, const void* data);
    void* MapBuffer(uint32_t name, gl::BufferTarget target, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, gl::BufferTarget target);
    void FlushBuffer(uint32_t name, gl::BufferTarget target, size_t offset, size_t length);
    void CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset,
                           size_t size);
    // Zero-fills [offset, offset + size) through an invalidating write mapping.
    void ClearBufferSubData(uint32_t name, gl::BufferTarget target, size_t offset, size_t size);
    // Unbinds the name from every binding point that holds it, deletes it; the name becomes -1.
    void DeleteBuffer(uint32_t& name);

    // Shaders and programs. A deleted name becomes -1; 0 and -1 are nothing to delete.
    uint32_t CreateShader(gl::ShaderStage stage, const char* source);
    // False (reported, the shader deleted) when it did not compile.
    bool CheckShader(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    uint32_t CreateGraphicsProgram(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation, uint32_t geometry,
                                   uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t compute);
    void LinkProgram(uint32_t program);
    bool CheckProgram(uint32_t& program);
    void DeleteProgram(uint32_t& program);

    // Framebuffer objects of the current context.
    gl::Handle CreateFramebuffer();
    // Bindings that hold the handle move to the replacement (the default framebuffer when the
    // replacement is the handle itself) before it is deleted; it becomes {-1, invalid context}.
    void DeleteFramebuffer(gl::Handle& framebuffer, gl::Handle replacement);
    bool CheckFramebuffer(gl::Handle framebuffer, bool reportDetails);
    struct FramebufferInfo
    {
        int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0, depthBits = 0, stencilBits = 0;
        int32_t samples = 0, sampleBuffers = 0, coverageSamples = 0, coverageBuffers = 0;
    };
    FramebufferInfo GetFramebufferInfo() const;
    void BindFramebufferDrawBuffers(gl::Handle framebuffer, int count, const uint32_t* buffers);
    // read: 0 none, 1 leave the read buffer, 2 back buffer, 3 + i colour attachment i. Scaled
    // multisampled blits without a scaled resolve resolve into the intermediate first.
    void BlitFramebuffer(gl::Handle source, int read, gl::Handle destination, gl::Handle intermediate, int sx, int sy,
                         int sw, int sh, int dx, int dy, int dw, int dh, gl::FramebufferMask mask);
    void BlitFramebuffer(gl::Handle source, int read, gl::Handle destination, int width, int height,
                         gl::FramebufferMask mask);

    // Draws use 16-bit indices; a tessellating program turns every primitive into patches.
    void DrawArrays(int primitive, int first, int count, int instances);
    void DrawElements(int primitive, const void* indices, int count, int baseVertex, int instances);
    void DrawCapture(int primitive, int count);
    void DrawArraysIndirect(int primitive, uint32_t buffer, intptr_t offset);
    void DrawElementsIndirect(int primitive, uint32_t buffer, intptr_t offset);
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);
    void DispatchIndirect(uint32_t buffer, intptr_t offset);
    // flags are GL buffer bits; nothing at all is issued for 0.
    void Clear(uint32_t flags, const float color[4], bool alphaOnly, float depth, int stencil);

    // Textures. Work on a texture binds it on the active unit and puts the unit's binding back.
    uint32_t GenTexture(int dimension);
    uint32_t CreateTexture(int dimension, gl::TexFormat format, int mipCount, int width, int height, int depth);
    // Allocates the storage and returns the level count allocated: levels smaller than the
    // format's block are not; storage that is already immutable is left alone (the count is still
    // returned).
    int CreateTexture(uint32_t name, int dimension, gl::TexFormat format, int mipCount, int width, int height,
                      int depth);
    // Sampling parameters of the texture bound on the active unit.
    void TextureSampler(uint32_t name, int dimension, int filter, int wrap, int anisotropy, float mipBias,
                        bool hasMipmaps, int shadowMode, int srgbDecode);
    void GenerateMipmap(uint32_t name, int dimension);
    // One whole image of one level (a cube face by slice); sub-images without face selection.
    void TextureImage(uint32_t name, int dimension, int slice, gl::TexFormat format, int level, int width, int height,
                      int depth, int imageSize, const void* data);
    void TextureSubImage(uint32_t name, int dimension, gl::TexFormat format, int level, int x, int y, int z, int width,
                         int height, int depth, int imageSize, const void* data);
    // Layer by layer and level by level; nothing without GPU image copies.
    void CopyTextureImage(uint32_t source, int sourceDimension, int sourceSlice, int sourceLevel, int sx, int sy,
                          int sz, uint32_t destination, int destinationDimension, int destinationSlice,
                          int destinationLevel, int dx, int dy, int dz, int layers, int levels, int width, int height,
                          int depth);
    void TextureSwizzle(uint32_t name, int dimension, gl::TextureSwizzleFunc swizzle);
    // On the bound texture; false (logged) when the size is not a whole number of tiles.
    bool CreateSparseTexture(uint32_t name, int dimension, gl::TexFormat format, int mipCount, int width, int height,
                             int* tileWidth, int* tileHeight, int* firstTailLevel);
    void CommitSparseTexturePages(uint32_t name, int dimension, int level, int x, int y, int z, int width, int height,
                                  int depth, bool commit);
    // Unbinds it from every unit that holds it, deletes it; the name becomes -1.
    void DeleteTexture(uint32_t& name);
    uint32_t CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(uint32_t& sampler);
    gl::Handle CreateVertexArray();
    void DeleteVertexArray(gl::Handle& vertexArray);
    bool IsVertexArray(gl::Handle vertexArray);

    gl::Handle CreateQuery();
    void DeleteQuery(gl::Handle& query);
    uint64_t Query(gl::Handle query, uint32_t resultKind);

private:
    struct VertexAttrib
    {
        const void* pointer;
        int32_t stride;
        uint32_t buffer;
        uint8_t format;
    };

    int Level() const;
    void BindBuffer(uint32_t slot, GLenum target, uint32_t buffer);
    void BindBufferBase(uint32_t slot, GLenum target, uint32_t index, uint32_t buffer);
    uint32_t NameFor(const gl::Handle& handle) const;
    gl::BufferTarget EffectiveTarget(gl::BufferTarget target) const;

    // The translation tables and the diagnostics live and die with the wrapper.
    // The consistency checks read the cache.
    friend class DebugGLES;
    TranslateGLES m_TranslateTables;
    DebugGLES m_DebugState;
    TranslateGLES* m_Translate;
    DebugGLES* m_Debug;
    const GraphicsCaps* m_Caps;
    const GraphicsCapsGLES* m_CapsGLES;

    uint32_t m_Program = 0;
    uint32_t m_ProgramUsesPatches = 0;
    gl::Handle m_DrawFramebuffer;
    gl::Handle m_ReadFramebuffer;
    uint32_t m_Buffers[kBufferBindingCount] = {};
    gl::Handle m_VertexArray;
    VertexAttrib m_VertexAttribs[kMaxVertexAttributes] = {};
    gl::Handle m_DefaultVertexArray;
    uint32_t m_EnabledAttribs = 0;
    int m_CullMode = gl::kCullOff;
    int m_PatchVertices = 0;
    const GfxStencilState* m_StencilState;
    int m_StencilReference = -1;
    uint32_t m_EnabledCaps = 0;
    bool m_PolygonModeWire = false;
    uint32_t m_ActiveUnit = 0;
    uint32_t m_Textures[kMaxTextureUnits] = {};
    int m_TextureDimensions[kMaxTextureUnits];
    uint32_t m_Samplers[kMaxTextureUnits] = {};
    gl::ContextHandle m_Context = gl::kInvalidContext;
    ThreadId m_Owner;
    bool m_Caching = false;
};

extern ApiGLES gGL;
