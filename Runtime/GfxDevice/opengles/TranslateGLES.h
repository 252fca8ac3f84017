#pragma once
// The engine's device-independent enumerations (texture, render-texture and depth formats, render
// states, primitives, filters) and the backend's own gl:: enumerations as GL values. The format
// rows and targets depend on the device level and capabilities and are filled once by Init on the
// device's thread; every lookup afterwards is a table read without a lock.
#include <cstdint>

struct GraphicsCaps;
struct GraphicsCapsGLES;

namespace gl
{
// Row of the format description table; 0 is "no format".
using TexFormat = uint32_t;
enum
{
    kTexFormatNone = 0,
    kTexFormatCount = 79
};

enum FormatFlags : uint32_t
{
    kFormatCompressed = 0x1,
    kFormatETC = 0x2,
    kFormatTexStorage = 0x4,
    kFormatDepth = 0x8,
    kFormatStencil = 0x10,
    kFormatFloat = 0x20,
    kFormatHalf = 0x40,
    kFormatInteger = 0x80
};

enum TextureSwizzleFunc
{
    kTextureSwizzleNone = 0,
    kTextureSwizzleR,
    kTextureSwizzleRG,
    kTextureSwizzleRGB,
    kTextureSwizzleRGBA,
    kTextureSwizzleBGR,
    kTextureSwizzleBGRA,
    kTextureSwizzleAlpha,
    kTextureSwizzleARGB,
    kTextureSwizzleCount
};

struct FormatDesc
{
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
    uint32_t flags;
    uint32_t swizzle;
    uint32_t blockSize;
};

enum FramebufferTarget
{
    kDrawFramebuffer = 0,
    kReadFramebuffer = 1,
    kFramebufferTargetCount
};

enum BufferTarget
{
    kElementArrayBuffer = 0,
    kArrayBuffer,
    kCopyWriteBuffer,
    kCopyReadBuffer,
    kDispatchIndirectBuffer,
    kDrawIndirectBuffer,
    kUniformBuffer,
    kTransformFeedbackBuffer,
    kShaderStorageBuffer,
    kAtomicCounterBuffer,
    kBufferTargetCount
};

enum ObjectType
{
    kBuffer = 0,
    kShader,
    kProgram,
    kVertexArray,
    kQuery,
    kTransformFeedback,
    kSampler,
    kTexture,
    kRenderbuffer,
    kFramebuffer,
    kObjectTypeCount
};

enum ShaderStage
{
    kVertexShaderStage = 0,
    kTessControlShaderStage,
    kTessEvaluationShaderStage,
    kGeometryShaderStage,
    kFragmentShaderStage,
    kComputeShaderStage,
    kShaderStageCount
};

enum EnabledCap
{
    kBlend = 0,
    kCullFace,
    kDebugOutput,
    kDebugOutputSynchronous,
    kDepthTest,
    kDither,
    kFramebufferSRGB,
    kLineSmooth,
    kMultisample,
    kPolygonOffsetFill,
    kPolygonOffsetLine,
    kRasterizerDiscard,
    kSampleAlphaToCoverage,
    kScissorTest,
    kStencilTest,
    kTextureCubeMapSeamless,
    kProgramPointSize,
    kEnabledCapCount
};

enum VertexArrayAttribKind
{
    kVertexArrayAttribFloat = 0,
    kVertexArrayAttribNormalized,
    kVertexArrayAttribInteger,
    kVertexArrayAttribKindCount = 4
};

enum FramebufferMask
{
    kFramebufferColor = 0,
    kFramebufferDepth,
    kFramebufferStencil,
    kFramebufferColorDepth,
    kFramebufferMaskCount
};

enum
{
    kMemoryBarrierTypeCount = 13,
    kFramebufferReadCount = 11,
    kTextureSrgbDecodeCount = 3
};

bool IsFormatDepthStencil(TexFormat format);
bool IsFormatFloat(TexFormat format);
bool IsFormatHalf(TexFormat format);
bool IsFormatIEEE754(TexFormat format);
bool IsFormatInteger(TexFormat format);
} // namespace gl

// Enumerations of the engine taken by their numeric values: TextureFormat 0-61, RenderTextureFormat
// 0-22, DepthBufferFormat 0-2, TextureDimension 2-6, VertexChannelFormat 0-4, CompareFunction 0-8,
// StencilOp 0-7, BlendMode 0-10, BlendOp 0-35, GfxPrimitiveType 0-5, TextureFilterMode 0-2,
// TextureWrapMode 0-1; a colour space other than 0 (linear) asks for the sRGB row.
class TranslateGLES
{
public:
    // Stored where a value has no GL equivalent at the device's level: GL rejects it when used.
    static const uint32_t kInvalidEnum = 0xBEEFBEEF;
    enum
    {
        kTextureFormatCount = 62,
        kRenderTextureFormatCount = 23,
        kDepthBufferFormatCount = 3,
        kVertexFormatCount = 5,
        kTextureTargetCount = 5,
        kBlendOpCount = 36
    };

    void Init(const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES, int level);
    void InitTextureFormat2Format();
    void InitRenderTextureFormat2Format();
    void InitDepthBufferFormat2Format();
    void InitFormat(const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES, int level);
    void InitTextureTarget(const GraphicsCaps& caps);
    void InitVertexType(int level);
    void InitBufferTarget();
    void InitObjectType(const GraphicsCapsGLES& capsGLES);
    void InitFramebufferTarget(const GraphicsCapsGLES& capsGLES);

    // Out-of-range arguments give row 0 (no format) rather than a read past a table.
    const gl::FormatDesc& GetFormatDesc(gl::TexFormat format) const;
    const gl::FormatDesc& GetFormatDesc(int textureFormat, int colorSpace) const;
    const gl::FormatDesc& GetFormatDescRT(int renderTextureFormat, int colorSpace) const;
    const gl::FormatDesc& GetFormatDescDepth(int depthFormat) const;
    gl::TexFormat GetFormat(int textureFormat, int colorSpace) const;
    gl::TexFormat GetFormatRT(int renderTextureFormat, int colorSpace) const;
    gl::TexFormat GetFormatDepth(int depthFormat) const;
    // The row of a texture made outside the engine, from its GL internal format; RGBA 8-bit when unknown.
    gl::TexFormat GetFormatGLES(uint32_t internalFormat) const;
    static gl::TexFormat MakeSRGB(gl::TexFormat format);

    uint32_t GetTextureTarget(int dimension) const;
    // The TextureDimension whose target this is, -1 when none.
    int GetTextureTargetDimension(uint32_t target) const;
    const uint32_t* GetTextureSwizzle(gl::TextureSwizzleFunc func) const;
    uint32_t GetTextureSRGBDecode(int decode) const;
    uint32_t GetBufferTarget(gl::BufferTarget target) const;
    uint32_t Func(int compareFunction) const;
    uint32_t StencilOperation(int stencilOp) const;
    uint32_t BlendFactor(int blendMode) const;
    uint32_t BlendEquation(int blendOp) const;
    uint32_t VertexType(int channelFormat) const;
    uint32_t ObjectType(gl::ObjectType type) const;
    uint32_t GetShaderStage(gl::ShaderStage stage) const;
    // The stage of a GL shader type, kInvalidEnum for anything else.
    uint32_t GetShaderStageFromGL(uint32_t glShaderType) const;
    const char* GetShaderTitle(gl::ShaderStage stage) const;
    uint32_t Topology(int primitiveType) const;
    uint32_t FramebufferTarget(gl::FramebufferTarget target) const;
    uint32_t FramebufferRead(int read) const;
    uint32_t FilterMin(int filterMode, bool hasMipmaps) const;
    uint32_t FilterMag(int filterMode) const;
    uint32_t Wrap(int wrapMode) const;
    uint32_t FramebufferMask(gl::FramebufferMask mask) const;
    uint32_t Enable(gl::EnabledCap cap) const;
    uint32_t VertexArrayKindBitfield(gl::VertexArrayAttribKind kind) const;
    uint32_t VertexArraySizeBitfield(int count) const;
    uint32_t VertexArrayTypeBitfield(int channelFormat) const;
    uint32_t MemoryBarrierBits(int barrierType) const;

private:
    uint32_t m_FramebufferTarget[gl::kFramebufferTargetCount] = {};
    uint32_t m_TextureTarget[kTextureTargetCount] = {};
    gl::FormatDesc m_FormatDesc[gl::kTexFormatCount] = {};
    uint32_t m_TextureFormat[kTextureFormatCount] = {};
    uint32_t m_RenderTextureFormat[kRenderTextureFormatCount] = {};
    uint32_t m_DepthBufferFormat[kDepthBufferFormatCount] = {};
    uint32_t m_VertexType[kVertexFormatCount] = {};
    uint32_t m_BufferTarget[gl::kBufferTargetCount] = {};
    uint32_t m_ObjectType[gl::kObjectTypeCount] = {};
};

// The translator of the backend's wrapper; set when the wrapper is made, read by gl::IsFormat*.
extern const TranslateGLES* g_TranslateGLES;
