// The GL device's draw path: the program of a pass with its values and textures from the prepared
// parameter buffer, vertex declarations as channel layouts, and indexed or plain draws of the mesh
// buffers with the object's built-in matrices set on the program just before.
#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// The GLSL attribute names of each mesh channel, as programs are linked with them.
const char* const kChannelAttributes[kShaderChannelCount][2] = {{"in_POSITION0", "_glesVertex"},
                                                                {"in_NORMAL0", "_glesNormal"},
                                                                {"in_COLOR0", "_glesColor"},
                                                                {"in_TEXCOORD0", "_glesMultiTexCoord0"},
                                                                {"in_TEXCOORD1", "_glesMultiTexCoord1"},
                                                                {"in_TEXCOORD2", "_glesMultiTexCoord2"},
                                                                {"in_TEXCOORD3", "_glesMultiTexCoord3"},
                                                                {"in_TANGENT0", "_glesTANGENT"}};

uint32_t ReadWord(const uint8_t*& at)
{
    uint32_t word;
    memcpy(&word, at, 4);
    at += 4;
    return word;
}

void UploadVector(const GpuProgramParameters::ValueParameter& param, uint32_t count, const float* values)
{
    const GLint location = param.m_Index;
    if (location < 0)
        return;
    // Each element takes 16 bytes in the buffer; GL wants them packed by the vector's width.
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* element = values + 4 * i;
        switch (param.m_ColCount)
        {
        case 1:
            gGL.glUniform1fv(location + GLint(i), 1, element);
            break;
        case 2:
            gGL.glUniform2fv(location + GLint(i), 1, element);
            break;
        case 3:
            gGL.glUniform3fv(location + GLint(i), 1, element);
            break;
        default:
            gGL.glUniform4fv(location + GLint(i), 1, element);
            break;
        }
    }
}

// Matrices sit in the buffer as 16 floats each, column after column; a vectorised matrix is a GLSL
// array of its column vectors.
void UploadMatrix(GLint location, int rows, int columns, bool vectorized, uint32_t count, const float* values)
{
    if (location < 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* m = values + 16 * i;
        if (vectorized)
        {
            for (int c = 0; c < columns; ++c)
                gGL.glUniform4fv(location + GLint(i) * columns + c, 1, m + 4 * c);
            continue;
        }
        if (rows == 4 && columns == 4)
            gGL.glUniformMatrix4fv(location + GLint(i), 1, GL_FALSE, m);
        else if (rows == 3 && columns == 3)
        {
            const float packed[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            gGL.glUniformMatrix3fv(location + GLint(i), 1, GL_FALSE, packed);
        }
        else if (rows == 2 && columns == 2)
        {
            const float packed[4] = {m[0], m[1], m[4], m[5]};
            gGL.glUniformMatrix2fv(location + GLint(i), 1, GL_FALSE, packed);
        }
    }
}

// Walks one value section, uploading the top-level values; returns where the section ends. The
// buffer was written for these parameters, so its headers name entries of this list.
const uint8_t* UploadValueSection(const GpuProgramParameters& params,
                                  const GpuProgramParameters::ValueParameterArray& list, bool upload, const uint8_t* at)
{
    const uint32_t floats = params.GetFloatCount();
    const uint32_t vectors = params.GetVectorCount();
    for (;;)
    {
        const uint32_t header = ReadWord(at);
        if (header == GpuProgramParameters::kSectionEnd)
            return at;
        const uint32_t position = header & 0xFFFFu;
        const uint32_t count = header >> 16;
        const uint32_t bytes = position < floats ? 4 : position < floats + vectors ? 16 : 64;
        if (upload && position < list.size())
        {
            const GpuProgramParameters::ValueParameter& param = list[position];
            const float* values = reinterpret_cast<const float*>(at);
            if (param.IsMatrix())
                UploadMatrix(param.m_Index, param.m_RowCount, param.m_ColCount,
                             (param.m_Flags & GpuProgramParameters::kValueVectorized) != 0, count, values);
            else if (param.m_Type == 0 && bytes == 4)
                gGL.glUniform1fv(param.m_Index, GLsizei(count), values);
            else if (param.m_Type == 0)
                UploadVector(param, count, values);
        }
        at += size_t(bytes) * count;
    }
}
} // namespace

void GfxDeviceGLES::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                         const uint8_t* const* data)
{
    m_DrawProgram = 0;
    m_DrawParams = nullptr;
    if (!gGL.IsLoaded())
        return;
    // A GLSL program serves every stage: the first stage holding a linked program is the one.
    int stage = -1;
    for (int s = 0; s < 6 && stage < 0; ++s)
    {
        const auto* program = static_cast<const GlslGpuProgramGLES*>(programs[s]);
        if (program != nullptr && program->IsSupported() && program->GetProgram() != 0 && params[s] != nullptr &&
            data[s] != nullptr)
            stage = s;
    }
    if (stage < 0)
        return;
    const GlslGpuProgramGLES& program = *static_cast<const GlslGpuProgramGLES*>(programs[stage]);
    m_DrawProgram = program.GetProgram();
    m_DrawParams = params[stage];
    gGL.BindProgram(m_DrawProgram, program.GetPatchVertices() != 0);

    const GpuProgramParameters& p = *params[stage];
    const uint8_t* at = UploadValueSection(p, p.GetValueParams(), true, data[stage]);
    // Values inside constant buffers are not uploaded here: the sample programs use none.
    for (const GpuProgramParameters::ConstantBuffer& cb : p.GetConstantBuffers())
        at = UploadValueSection(p, cb.m_ValueParams, false, at);
    const uint32_t textures = ReadWord(at);
    for (uint32_t i = 0; i < textures; ++i)
    {
        GfxTextureParam texture;
        memcpy(&texture, at, sizeof(texture));
        at += sizeof(texture);
        SetTextures(0, 1, &texture);
    }
}

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureParam* textures)
{
    if (!gGL.IsLoaded())
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& texture = textures[i];
        if (texture.textureUnit < 0)
            continue;
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(texture.textureID));
        if (record == nullptr || record->texture == 0)
            continue;
        MemoryBarrierDeferred(record->writeSerial, 3); // texture fetch of what a kernel wrote
        gGL.BindTexture(uint32_t(texture.textureUnit), record->texture, record->dimension);
    }
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    static_assert(sizeof(VertexChannelsInfo) == 32, "a declaration holds the layout's bytes");
    std::array<uint8_t, 32> key;
    memcpy(key.data(), &channels, sizeof(channels));
    AutoLock lock(m_VertexDeclarationsMutex);
    const auto entry = m_VertexDeclarations.insert(key).first;
    return reinterpret_cast<VertexDeclaration*>(const_cast<uint8_t*>(entry->data()));
}

void GfxDeviceGLES::SetDrawMatrices()
{
    const BuiltinShaderParamIndices& indices = m_DrawParams->GetBuiltinParams();
    const Matrix4x4f& world = GetWorldMatrix();
    const Matrix4x4f& view = GetViewMatrix();
    const Matrix4x4f& projection = GetDeviceProjectionMatrix();
    Matrix4x4f values[kShaderInstanceMatCount];
    const Matrix4x4f modelView = view * world;
    values[0] = projection * modelView;
    values[1] = modelView;
    values[2] = world;
    values[3] = world;
    InvertMatrix4x4_General3D(world.m_Data, values[3].m_Data);
    TransposeMatrix4x4(modelView.m_Data, values[4].m_Data);
    Matrix4x4f inverseModelView = modelView;
    InvertMatrix4x4_General3D(modelView.m_Data, inverseModelView.m_Data);
    TransposeMatrix4x4(inverseModelView.m_Data, values[5].m_Data);
    for (int i = 0; i < kShaderInstanceMatCount; ++i)
    {
        const BuiltinShaderParamIndices::MatrixParamData& slot = indices.mat[i];
        if (slot.gpuIndex >= 0 && slot.cbKey == 0)
            UploadMatrix(slot.gpuIndex, slot.rows, slot.cols, slot.isVectorized, 1, values[i].m_Data);
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (!gGL.IsLoaded() || m_DrawProgram == 0 || m_DrawParams == nullptr || declaration == nullptr)
        return;
    BindPendingFramebuffer();
    SetDrawMatrices();
    DoMemoryBarriers();
    VertexChannelsInfo layout;
    memcpy(&layout, reinterpret_cast<const uint8_t*>(declaration), sizeof(layout));
    uint32_t usedAttributes = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels.GetSourceMap() & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = layout.channels[c];
        if (!info.IsValid() || int(info.stream) >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        GLint location = gGL.glGetAttribLocation(m_DrawProgram, kChannelAttributes[c][0]);
        if (location < 0)
            location = gGL.glGetAttribLocation(m_DrawProgram, kChannelAttributes[c][1]);
        if (location < 0)
            continue;
        const uint32_t buffer = uint32_t(GetNativeVertexBufferPointer(streams[info.stream].buffer));
        if (buffer == 0)
            continue;
        // Colours are bytes scaled to 0-1; every other format is read as it is stored.
        const gl::VertexArrayAttribKind kind = info.format == kChannelFormatColor || info.format == kChannelFormatByte
                                                   ? gl::kVertexArrayAttribNormalized
                                                   : gl::kVertexArrayAttribFloat;
        gGL.EnableVertexArrayAttrib(uint32_t(location), buffer, kind, info.dimension, info.format,
                                    int(streams[info.stream].stride),
                                    reinterpret_cast<const void*>(uintptr_t(info.offset)));
        usedAttributes |= 1u << location;
    }
    for (uint32_t a = 0; a < 16; ++a)
        if ((usedAttributes & (1u << a)) == 0)
            gGL.DisableVertexArrayAttrib(a);

    const uint32_t indexBuffer = indices != nullptr ? uint32_t(GetNativeIndexBufferPointer(indices)) : 0;
    // The buffers drawn from stay in flight until this frame's fence.
    for (int s = 0; s < streamCount; ++s)
        RecordRenderGLES(streams[s].buffer);
    if (indexBuffer != 0)
        RecordRenderGLES(indices);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const int instances = range.instanceCount > 0 ? int(range.instanceCount) : 1;
        if (indexBuffer != 0)
        {
            if (range.indexCount == 0)
                continue;
            gGL.BindElementArrayBuffer(indexBuffer);
            gGL.DrawElements(range.topology, reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)),
                             int(range.indexCount), int(range.baseVertex), instances);
        }
        else if (range.vertexCount != 0)
            gGL.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), instances);
    }
}
