// The wrapper's texture, sampler and vertex-array operations.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
// These are the values callers pass as dimension, so they must keep the callers' numbering.
enum
{
    kDimension2D = 2,
    kDimension3D = 3,
    kDimensionCube = 4,
    kDimension2DArray = 5,
    kDimensionCubeArray = 6
};

// True where storage is allocated with the 3D calls. A plain cube is left out because its six
// faces are specified through 2D calls.
bool IsLayered(int dimension)
{
    return dimension == kDimension3D || dimension == kDimension2DArray || dimension == kDimensionCubeArray;
}

// The edge of the smallest level worth allocating: a level below one block holds nothing.
int MinimumBlockSize(const gl::FormatDesc& desc, gl::TexFormat format, int dimension)
{
    if (format == 45 || format == 46 || format == 49 || format == 50)
        return 16; // PVRTC 2 bits per pixel
    if (format == 47 || format == 48 || format == 51 || format == 52)
        return dimension == kDimension2D ? 8 : 16; // PVRTC 4 bits per pixel
    // The 4 makes AllocatedLevels drop the two sizes below a block, 2 and 1. The 1 for
    // uncompressed formats keeps the whole chain.
    return (desc.flags & gl::kFormatCompressed) != 0 ? 4 : 1;
}

// Removes the levels smaller than one block from the end of the chain. For 256x256 with 9 mips and
// block size 4, blockLevels is 3 (4, 2, 1), so 9 - 3 + 1 = 7 levels remain, from 256 down to 4.
// With block size 16, blockLevels is 5 and 5 levels remain, ending at 16.
int AllocatedLevels(int mipCount, int blockSize)
{
    if (mipCount < 2)
        return mipCount;
    int blockLevels = 1; // the mip count of a block-sized texture
    for (int size = blockSize; size > 1; size >>= 1)
        ++blockLevels;
    // A chain shorter than that of a single block still gets its base level: 2 mips with block
    // size 4 give 1.
    return mipCount < blockLevels ? 1 : mipCount - blockLevels + 1;
}
} // namespace

uint32_t ApiGLES::GenTexture(int)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

uint32_t ApiGLES::CreateTexture(int dimension, gl::TexFormat format, int mipCount, int width, int height, int depth)
{
    const uint32_t name = GenTexture(dimension);
    // The allocated level count is dropped here. A caller that needs it must generate the name
    // itself and use the other overload.
    CreateTexture(name, dimension, format, mipCount, width, height, depth);
    return name;
}

// Gives an existing name its storage and default filters, then restores the texture that was bound
// to the unit. Returns the levels left after the sub-block ones are removed, which can be fewer
// than mipCount.
int ApiGLES::CreateTexture(uint32_t name, int dimension, gl::TexFormat format, int mipCount, int width, int height,
                           int depth)
{
    const gl::FormatDesc& desc = m_Translate->GetFormatDesc(format);
    const int levels = AllocatedLevels(mipCount, MinimumBlockSize(desc, format, dimension));
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const GraphicsCapsGLES& gles = *m_CapsGLES;
    const GLenum target = m_Translate->GetTextureTarget(dimension);

    // m_ActiveUnit may hold a value outside the tracked range. Slot 0 is used then, so that the
    // arrays are not read out of bounds.
    const uint32_t unit = m_ActiveUnit < uint32_t(kMaxTextureUnits) ? m_ActiveUnit : 0;
    const uint32_t previousName = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(name, dimension);

    GLint immutable = 0;
    // Immutable storage cannot be specified twice. A name that already has it skips the whole
    // setup, filters included, and just reports its level count. Without texture storage support
    // the query is not made and the value stays 0.
    if (gles.hasTextureStorage)
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable != 1)
    {
        // GL's default minification filter expects mipmaps, and a texture with a single level
        // would be incomplete under it and sample as black. The mipmapped filter is therefore used
        // only from two mips up.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (gles.isAboveES2)
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (caps.hasMipMaxLevel)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        // Immutable storage allocates all levels in one call, and the 2D call covers all six faces
        // of a cube. For cube arrays GL counts depth in layer-faces, so it must be a multiple of
        // 6.
        if ((desc.flags & gl::kFormatTexStorage) != 0)
        {
            if (IsLayered(dimension))
                glTexStorage3D(target, levels, desc.internalFormat, width, height, depth);
            else
                glTexStorage2D(target, levels, desc.internalFormat, width, height);
        }
        else
        {
            const bool compressed = (desc.flags & gl::kFormatCompressed) != 0;
            // OpenGL ES 2.0 names the storage by its unsized format.
            const GLint internal = GLint(Level() == 1 ? desc.externalFormat : desc.internalFormat);
            auto image2D = [&](GLenum face)
            {
                if (compressed)
                    glCompressedTexImage2D(face, 0, desc.internalFormat, width, height, 0, 0, nullptr);
                else
                    glTexImage2D(face, 0, internal, width, height, 0, desc.externalFormat, desc.type, nullptr);
            };
            if (IsLayered(dimension))
            {
                if (compressed)
                    glCompressedTexImage3D(target, 0, desc.internalFormat, width, height, depth, 0, 0, nullptr);
                else
                    glTexImage3D(target, 0, internal, width, height, depth, 0, desc.externalFormat, desc.type, nullptr);
            }
            else if (dimension == kDimensionCube)
                for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                    image2D(face);
            else
                image2D(target);
            // Only level 0 was specified above. Generating mipmaps makes GL allocate the smaller
            // levels, so that later sub-image uploads have something to write into.
            if (mipCount >= 2)
                glGenerateMipmap(target);
        }
    }

    // The rebind is skipped only when caching is on and the slot still shows the previous name, as
    // happens when that texture was the one being worked on. With caching off the record is not
    // relied on and the rebind is made regardless.
    if (!(m_Caching && m_Textures[unit] == previousName))
        BindTexture(previousName, previousDimension);
    return levels;
}

// The name is not used: the parameters go to whatever is bound to dimension's target on the active
// unit, so the caller must bind the texture first.
void ApiGLES::TextureSampler(uint32_t, int dimension, int filter, int wrap, int anisotropy, float mipBias,
                             bool hasMipmaps, int shadowMode, int srgbDecode)
{
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const GraphicsCapsGLES& gles = *m_CapsGLES;
    const GLenum target = m_Translate->GetTextureTarget(dimension);
    const GLint wrapMode = GLint(m_Translate->Wrap(wrap));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTexture)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(m_Translate->FilterMag(filter)));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(m_Translate->FilterMin(filter, hasMipmaps)));
    // Zero or less leaves the setting alone. Larger requests are capped by the device limit, so 16
    // on a device with a maximum of 8 sets 8.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        anisotropy < caps.maxAnisoLevel ? anisotropy : caps.maxAnisoLevel);
    // OpenGL ES has no LOD bias texture parameter, so mipBias has no effect there.
    if (gles.isDesktopGL && glTexParameterf != nullptr)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (gles.isAboveES2)
    {
        // Mode 0 turns depth comparison on, so shadow samplers return the result of reference <=
        // stored depth. Mode 1 turns it off for reading raw depth. Other values leave the
        // texture's state untouched.
        if (shadowMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (shadowMode == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    // The last decode value leaves the texture's decoding as it is.
    const uint32_t decode = m_Translate->GetTextureSRGBDecode(srgbDecode);
    if (gles.hasSRGBDecode && decode != 0)
        glTexParameteri(target, 0x8A48 /* GL_TEXTURE_SRGB_DECODE_EXT */, GLint(decode));
}

// Level 0 must already hold its image, since the smaller levels are computed from it. The active
// unit's binding is borrowed and then restored as in CreateTexture.
void ApiGLES::GenerateMipmap(uint32_t name, int dimension)
{
    const uint32_t unit = m_ActiveUnit < uint32_t(kMaxTextureUnits) ? m_ActiveUnit : 0;
    const uint32_t previousName = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(name, dimension);
    glGenerateMipmap(m_Translate->GetTextureTarget(dimension));
    if (!(m_Caching && m_Textures[unit] == previousName))
        BindTexture(previousName, previousDimension);
}

void ApiGLES::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kInvalidValue)
        return;
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const int units = caps.maxTexImageUnits < kMaxTextureUnits ? caps.maxTexImageUnits : int(kMaxTextureUnits);
    const uint32_t previousUnit = m_ActiveUnit;
    // Deleting a texture makes GL unbind it in the current context, but m_Textures would keep the
    // old name. GL may reuse that name for a new texture, and a cached bind could then be skipped
    // by mistake. Each tracked unit holding the name is therefore cleared first.
    for (int unit = 0; unit < units; ++unit)
    {
        if (m_Textures[unit] != name)
            continue;
        ActiveTextureUnit(uint32_t(unit));
        // The dimension recorded for the slot picks the target, since a texture has to be unbound
        // from the target it was bound to.
        glBindTexture(m_Translate->GetTextureTarget(m_TextureDimensions[unit]), 0);
        m_Textures[unit] = 0;
    }
    // An out-of-range value stands for no known unit, so there is nothing to go back to.
    if (previousUnit < uint32_t(kMaxTextureUnits))
        ActiveTextureUnit(previousUnit);
    glDeleteTextures(1, &name);
    name = kInvalidValue;
}

// While bound to a unit, a sampler object overrides the filter and wrap state that TextureSampler
// stores in the texture. The caller owns the returned name and releases it with DeleteSampler.
uint32_t ApiGLES::CreateSampler(int filter, int wrap, int anisotropy)
{
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    const GLint wrapMode = GLint(m_Translate->Wrap(wrap));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTexture)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(m_Translate->FilterMag(filter)));
    // Passing false for mipmaps means minification through this sampler is translated as for a
    // texture without them.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(m_Translate->FilterMin(filter, false)));
    if (anisotropy > 0 && caps.hasAnisoFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            anisotropy < caps.maxAnisoLevel ? anisotropy : caps.maxAnisoLevel);
    return sampler;
}

void ApiGLES::DeleteSampler(uint32_t& sampler)
{
    if (sampler == 0 || sampler == kInvalidValue)
        return;
    glDeleteSamplers(1, &sampler);
    sampler = kInvalidValue;
}

gl::Handle ApiGLES::CreateVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    // Vertex arrays belong to one context, so the handle records which one.
    return gl::Handle{name, m_Context};
}

void ApiGLES::DeleteVertexArray(gl::Handle& vertexArray)
{
    const GLuint name = NameFor(vertexArray);
    glDeleteVertexArrays(1, &name);
    // Unlike deleted textures and samplers, the handle ends as name 0, which GL treats as no
    // vertex array object.
    vertexArray = gl::Handle{0, ~gl::ContextHandle(0)};
}

bool ApiGLES::IsVertexArray(gl::Handle vertexArray)
{
    // GL answers false for a name that was generated but has not been bound yet, because the
    // object comes into being at its first bind.
    return glIsVertexArray(NameFor(vertexArray)) == GL_TRUE;
}

// Uploads one whole level of one slice. For cubes, slice is the face from 0 to 5, added to the
// positive X target; for arrays it is the layer. imageSize is used only for compressed formats.
void ApiGLES::TextureImage(uint32_t name, int dimension, int slice, gl::TexFormat format, int level, int width,
                           int height, int depth, int imageSize, const void* data)
{
    const gl::FormatDesc& desc = m_Translate->GetFormatDesc(format);
    const bool compressed = (desc.flags & gl::kFormatCompressed) != 0;
    const bool layered = dimension == kDimension2DArray || dimension == kDimensionCubeArray;
    const GLenum target = dimension == kDimensionCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice)
                                                      : GLenum(m_Translate->GetTextureTarget(dimension));
    // Must choose the same internal format as CreateTexture: on the lowest level the unsized
    // format names the storage.
    const GLint internal = GLint(Level() == 1 ? desc.externalFormat : desc.internalFormat);
    const uint32_t unit = m_ActiveUnit < uint32_t(kMaxTextureUnits) ? m_ActiveUnit : 0;
    const uint32_t previousName = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(name, dimension);
    // Immutable storage rejects the TexImage calls, so these formats are filled through sub-image
    // calls. The level must be below the count CreateTexture returned, because the sub-block
    // levels do not exist.
    if ((desc.flags & gl::kFormatTexStorage) != 0)
    {
        if (compressed && layered)
            glCompressedTexSubImage3D(target, level, 0, 0, slice, width, height, depth, desc.internalFormat, imageSize,
                                      data);
        else if (compressed)
            glCompressedTexSubImage2D(target, level, 0, 0, width, height, desc.internalFormat, imageSize, data);
        else if (dimension == kDimension3D || layered)
            glTexSubImage3D(target, level, 0, 0, layered ? slice : 0, width, height, depth, desc.externalFormat,
                            desc.type, data);
        else
            glTexSubImage2D(target, level, 0, 0, width, height, desc.externalFormat, desc.type, data);
    }
    else if (compressed)
    {
        // An array layer cannot be specified alone, as a TexImage call would replace the level
        // with all its layers. Layers are written into the level that CreateTexture set up, while
        // other textures may redefine the level here.
        if (layered)
            glCompressedTexSubImage3D(target, level, 0, 0, slice, width, height, depth, desc.internalFormat, imageSize,
                                      data);
        else
            glCompressedTexImage2D(target, level, desc.internalFormat, width, height, 0, imageSize, data);
    }
    else if (layered)
        glTexSubImage3D(target, level, 0, 0, slice, width, height, depth, desc.externalFormat, desc.type, data);
    else if (dimension == kDimension3D)
        glTexImage3D(target, level, internal, width, height, depth, 0, desc.externalFormat, desc.type, data);
    else
        glTexImage2D(target, level, internal, width, height, 0, desc.externalFormat, desc.type, data);
    if (!(m_Caching && m_Textures[unit] == previousName))
        BindTexture(previousName, previousDimension);
}

// Overwrites a region of a level that must already exist. For compressed formats the offsets must
// lie on block boundaries, and the size must be whole blocks unless the region reaches the edge of
// the level.
void ApiGLES::TextureSubImage(uint32_t name, int dimension, gl::TexFormat format, int level, int x, int y, int z,
                              int width, int height, int depth, int imageSize, const void* data)
{
    const gl::FormatDesc& desc = m_Translate->GetFormatDesc(format);
    const GLenum target = m_Translate->GetTextureTarget(dimension);
    const uint32_t unit = m_ActiveUnit < uint32_t(kMaxTextureUnits) ? m_ActiveUnit : 0;
    const uint32_t previousName = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(name, dimension);
    if ((desc.flags & gl::kFormatCompressed) != 0)
        glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, imageSize, data);
    else if (dimension == kDimension3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.externalFormat, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.externalFormat, desc.type, data);
    if (!(m_Caching && m_Textures[unit] == previousName))
        BindTexture(previousName, previousDimension);
}

void ApiGLES::CopyTextureImage(uint32_t source, int sourceDimension, int sourceSlice, int sourceLevel, int sx, int sy,
                               int sz, uint32_t destination, int destinationDimension, int destinationSlice,
                               int destinationLevel, int dx, int dy, int dz, int layers, int levels, int width,
                               int height, int depth)
{
    // Without the entry point nothing is copied and the destination keeps its contents. The copy
    // takes names directly, so no binding has to be saved or restored.
    if (!m_CapsGLES->hasCopyImage || glCopyImageSubData == nullptr)
        return;
    const GLenum sourceTarget = m_Translate->GetTextureTarget(sourceDimension);
    const GLenum destinationTarget = m_Translate->GetTextureTarget(destinationDimension);
    // A volume's slice is a depth offset like any other; a layered texture's is its layer.
    const int sourceZ = sourceDimension == kDimension3D ? sz + sourceSlice : sourceSlice;
    const int destinationZ = destinationDimension == kDimension3D ? dz + destinationSlice : destinationSlice;
    for (int layer = 0; layer < layers; ++layer)
        for (int level = 0; level < levels; ++level)
        {
            // The shift binds tighter than the comparison, so this reads as (width >> level) > 1.
            // A width of 256 gives 64 at level 2, and small sizes stop at 1 because GL levels do
            // not shrink to 0.
            const int w = width >> level > 1 ? width >> level : 1;
            const int h = height >> level > 1 ? height >> level : 1;
            // A volume's depth halves with each level, while the number of layers in an array
            // stays the same.
            const int d = destinationDimension == kDimension3D ? (depth >> level > 1 ? depth >> level : 1) : depth;
            glCopyImageSubData(source, sourceTarget, sourceLevel + level, sx, sy, sourceZ + layer, destination,
                               destinationTarget, destinationLevel + level, dx, dy, destinationZ + layer, w, h, d);
        }
}

// Acts on the texture bound to dimension's target, as the name is not used. When the translator
// has no table for the swizzle, the current channel mapping stays.
void ApiGLES::TextureSwizzle(uint32_t, int dimension, gl::TextureSwizzleFunc swizzle)
{
    const GLenum target = m_Translate->GetTextureTarget(dimension);
    const uint32_t* channels = m_Translate->GetTextureSwizzle(swizzle);
    if (channels == nullptr)
        return;
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GLint(channels[0]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GLint(channels[1]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GLint(channels[2]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GLint(channels[3]));
}

// The texture must already be bound, as the name is not used. The tile size is reported even on
// failure, so the caller can see what was required, while firstTailLevel is written only on
// success.
bool ApiGLES::CreateSparseTexture(uint32_t, int dimension, gl::TexFormat format, int mipCount, int width, int height,
                                  int* tileWidth, int* tileHeight, int* firstTailLevel)
{
    const GLenum target = m_Translate->GetTextureTarget(dimension);
    const GLenum internalFormat = m_Translate->GetFormatDesc(format).internalFormat;
    // The zeros remain if GL has no sparse page size for this format.
    GLint pageWidth = 0, pageHeight = 0;
    glGetInternalformativ(target, internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageWidth);
    glGetInternalformativ(target, internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageHeight);
    *tileWidth = pageWidth;
    *tileHeight = pageHeight;
    // The zero test must come first, as it guards the modulo. With 128-texel pages, a width of 256
    // passes and 200 fails, since it leaves 72.
    if (pageWidth <= 0 || pageHeight <= 0 || width % pageWidth != 0 || height % pageHeight != 0)
    {
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                           "%ix%i; trying to create texture of size %ix%i",
                           pageWidth, pageHeight, width, height)
                        .c_str());
        return false;
    }
    // GL fixes sparseness when the storage is allocated, so the flag has to be set before
    // glTexStorage2D. The storage then reserves address space without committing memory.
    glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    glTexStorage2D(target, mipCount, internalFormat, width, height);
    GLint tail = 0;
    // Levels from this number on are smaller than a page and share the mip tail. They cannot be
    // committed one by one.
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &tail);
    *firstTailLevel = tail;
    if (tail < mipCount)
    {
        const int w = width >> tail > 1 ? width >> tail : 1;
        const int h = height >> tail > 1 ? height >> tail : 1;
        // Committing any level of the tail commits the whole tail, so one call for its first level
        // is enough. For a width of 1024 and a tail starting at 3, w is 128. If tail reaches
        // mipCount there is no tail to commit.
        glTexPageCommitment(target, tail, 0, 0, 0, w, h, 1, GL_TRUE);
    }
    return true;
}

// Adds or removes the memory behind a region of the bound sparse texture. Offsets must be
// multiples of the tile size CreateSparseTexture reported, and so must sizes unless the region
// reaches the level's edge. Contents of newly committed pages are undefined until written.
void ApiGLES::CommitSparseTexturePages(uint32_t, int dimension, int level, int x, int y, int z, int width, int height,
                                       int depth, bool commit)
{
    glTexPageCommitment(m_Translate->GetTextureTarget(dimension), level, x, y, z, width, height, depth,
                        commit ? GL_TRUE : GL_FALSE);
}
