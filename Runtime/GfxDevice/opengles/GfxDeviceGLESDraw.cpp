// The GL device's draw path: the program of a pass with its values and textures from the prepared
// parameter buffer, vertex declarations as channel layouts, and indexed or plain draws of the mesh
// buffers with the object's built-in matrices set on the program just before.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/VertexStateGLES.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

namespace
{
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
            // The elements of a uniform array have consecutive locations, so each matrix starts
            // "columns" locations after the one before. With 4 columns, column 2 of matrix 1 goes
            // to location + 6 and is read from values + 24.
            for (int c = 0; c < columns; ++c)
                gGL.glUniform4fv(location + GLint(i) * columns + c, 1, m + 4 * c);
            continue;
        }
        if (rows == 4 && columns == 4)
            gGL.glUniformMatrix4fv(location + GLint(i), 1, GL_FALSE, m);
        else if (rows == 3 && columns == 3)
        {
            // Each column takes four floats in the buffer but GL wants 3x3 data tightly packed, so
            // elements 3, 7 and 11, the fourth of each column, are left out.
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

} // namespace

void GfxDeviceGLES::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                         const uint8_t* const* data)
{
    // Kept before the reset so that the end of the method can tell whether the program changed.
    // The reset comes first because both early returns below must leave no program selected:
    // DrawBuffers then draws nothing and SetShaderPropertiesCopied does nothing.
    GlslGpuProgramGLES* previous = m_DrawGlsl;
    m_DrawProgram = 0;
    m_DrawParams = nullptr;
    m_DrawGlsl = nullptr;
    if (!gGL.IsLoaded())
        return;
    // A GLSL program serves every stage: the first stage holding a linked program is the one.
    int stage = -1;
    // programs, params and data are parallel arrays over six stages. A stage counts only when all
    // three entries are there and its program is linked; the loop ends at the first such stage
    // because stage is then no longer negative.
    for (int s = 0; s < 6 && stage < 0; ++s)
    {
        const auto* program = static_cast<const GlslGpuProgramGLES*>(programs[s]);
        if (program != nullptr && program->m_StageKind == GlslGpuProgramGLES::kKindGLSL && program->IsSupported() &&
            program->GetProgram() != 0 && params[s] != nullptr && data[s] != nullptr)
            stage = s;
    }
    if (stage < 0)
        return;
    GlslGpuProgramGLES& program = *static_cast<GlslGpuProgramGLES*>(programs[stage]);
    m_DrawGlsl = &program;
    m_DrawProgram = program.GetProgram();
    // Only the pointer is kept, and later draws read the built-in slots and constant buffers
    // through it, so the parameters must outlive their use here.
    m_DrawParams = params[stage];
    // Another program holds none of the built-in matrices set on the last one.
    if (previous != m_DrawGlsl)
        m_State.transformDirty |= 7;
    program.ApplyGpuProgramGLES(*m_DrawParams, data[stage], *this);
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // Works on the program chosen by the last SetShadersThreadable; without one, or with an empty
    // sheet, the values already set stay as they are.
    if (m_DrawGlsl == nullptr || m_DrawParams == nullptr || sheet.GetPropertyCount() == 0)
        return;
    m_OverrideValues.clear();
    m_DrawParams->PrepareOverridingValues(sheet, m_OverrideValues);
    m_DrawGlsl->ApplyGpuProgramGLES(*m_DrawParams, m_OverrideValues.data(), *this);
}

bool GfxDeviceGLES::IsShaderActive(int shaderType) const
{
    return m_DrawGlsl != nullptr && m_DrawGlsl->HasStage(shaderType);
}

void GfxDeviceGLES::DestroyGpuProgram(const GpuProgram* program)
{
    // A stale m_DrawGlsl would be dereferenced by the next draw. It could also match a new program
    // allocated at the same address, and SetShadersThreadable would then not mark the built-in
    // matrices for upload.
    if (program != nullptr && program == m_DrawGlsl)
    {
        m_DrawGlsl = nullptr;
        m_DrawProgram = 0;
        m_DrawParams = nullptr;
    }
    GfxThreadableDevice::DestroyGpuProgram(program);
}

// The variant's destructor hands its program to DestroyGpuProgram above, which deletes its GL objects.
void GfxDeviceGLES::DestroySubProgram(Lumivex::SubProgram* subProgram)
{
    Lumivex::DeleteSubProgram(subProgram);
}

ConstantBuffersGLES& GfxDeviceGLES::GetConstantBuffersGLES()
{
    // Made on first use. BeforeDrawCall and DrawBuffers test the pointer instead of calling this,
    // so drawing without constant buffers does not create the object.
    if (m_ConstantBuffers == nullptr)
        m_ConstantBuffers = std::make_unique<ConstantBuffersGLES>(*GetBufferManagerGLES());
    return *m_ConstantBuffers;
}

void GfxDeviceGLES::UpdateConstantBuffer(int id, size_t size, const void* data)
{
    if (!gGL.IsLoaded())
        return;
    // SetBuiltinMatrix compares keys that hold the size in the upper 16 bits. A size of 0x10000
    // shifted left by 16 would leave 0 in 32 bits, hence the limit of 0xFFFF.
    if (id < 0 || size > 0xFFFFu)
    {
        ErrorString(
            Format("Constant buffer %d of %zu bytes refused: identifier and size must each be below 65536", id, size)
                .c_str());
        return;
    }
    GetConstantBuffersGLES().UpdateCB(uint32_t(id), uint32_t(size), data);
}

void GfxDeviceGLES::SetProgramComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset)
{
    ComputeBufferCounter counter;
    counter.bindpoint = counterBinding;
    counter.offset = counterOffset;
    SetComputeBuffer(id, binding < 0 ? int(kCounterOnlyBinding) : binding, &counter, false, false);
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
        // An entry without a live GL texture is skipped, so its unit keeps what was bound before.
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
    // Equal layouts find the same entry and so get the same pointer. That pointer is the address
    // of the stored bytes, which must therefore stay in place while the declaration is in use;
    // DrawBuffers copies them back into a VertexChannelsInfo.
    const auto entry = m_VertexDeclarations.insert(key).first;
    return reinterpret_cast<VertexDeclaration*>(const_cast<uint8_t*>(entry->data()));
}

void GfxDeviceGLES::SetBuiltinMatrix(const BuiltinShaderParamIndices::MatrixParamData& slot, const Matrix4x4f& matrix)
{
    if (slot.gpuIndex < 0)
        return;
    // Without a key the slot is a plain uniform and gpuIndex is its location.
    if (slot.cbKey == 0)
    {
        UploadMatrix(slot.gpuIndex, slot.rows, slot.cols, slot.isVectorized, 1, matrix.m_Data);
        return;
    }
    // In a constant buffer of the program: its key is (size << 16) | name, the index a byte offset.
    for (const GpuProgramParameters::ConstantBuffer& cb : m_DrawParams->GetConstantBuffers())
    {
        // A buffer of 256 bytes with name index 5 has the key 0x01000005.
        if ((uint32_t(cb.m_Size) << 16 | uint32_t(cb.m_Name.index)) != uint32_t(slot.cbKey))
            continue;
        ConstantBuffersGLES& buffers = GetConstantBuffersGLES();
        const int record = buffers.FindAndBindCB(uint32_t(cb.m_Name.index), cb.m_BindIndex, uint32_t(cb.m_Size));
        // Each column takes 16 bytes, so a 3-column matrix writes 48; a column count outside 1 to
        // 4 is taken as 4, the whole 64 bytes.
        const int columns = slot.cols >= 1 && slot.cols <= 4 ? slot.cols : 4;
        buffers.SetCBConstant(record, uint32_t(slot.gpuIndex), matrix.m_Data, uint32_t(columns) * 16);
        return;
    }
}

void GfxDeviceGLES::SetDrawMatrices()
{
    // The flags are copied before the low three bits are cleared; higher bits are left alone. Bit
    // 0 refreshes all six slots, bit 1 all but world and its inverse, and bit 2 the MVP alone.
    const uint32_t dirty = m_State.transformDirty;
    m_State.transformDirty &= ~7u;
    if ((dirty & 7) == 0)
        return;
    const BuiltinShaderParamIndices::MatrixParamData* slots = m_DrawParams->GetBuiltinParams().mat;
    // 0 MVP, 1 MV, 2 world, 3 inverse world, 4 MV transposed, 5 inverse MV transposed; each made only
    // when the program reads it.
    const auto reads = [slots](int slot) { return slots[slot].gpuIndex >= 0; };
    const Matrix4x4f& world = GetWorldMatrix();
    // The MVP is rebuilt for any of the three bits, so it needs this product each time; the other
    // users need it only when bit 0 or 1 is set. With dirty at 4 and no MVP read, no product is
    // made.
    const bool needsModelView = reads(0) || ((dirty & 3) != 0 && (reads(1) || reads(4) || reads(5)));
    Matrix4x4f modelView;
    if (needsModelView)
        modelView = GetViewMatrix() * world;
    if (reads(0))
        SetBuiltinMatrix(slots[0], GetDeviceProjectionMatrix() * modelView);
    if ((dirty & 3) != 0)
    {
        // modelView may not have been computed here, but then slot 1 is unread and
        // SetBuiltinMatrix returns before looking at it.
        SetBuiltinMatrix(slots[1], modelView);
        Matrix4x4f matrix;
        if (reads(4))
        {
            TransposeMatrix4x4(modelView.m_Data, matrix.m_Data);
            SetBuiltinMatrix(slots[4], matrix);
        }
        if (reads(5))
        {
            Matrix4x4f inverse = modelView;
            InvertMatrix4x4_General3D(modelView.m_Data, inverse.m_Data);
            // The transposed inverse keeps normals perpendicular to their surface under
            // non-uniform scale.
            TransposeMatrix4x4(inverse.m_Data, matrix.m_Data);
            SetBuiltinMatrix(slots[5], matrix);
        }
    }
    if ((dirty & 1) != 0)
    {
        SetBuiltinMatrix(slots[2], world);
        if (reads(3))
        {
            Matrix4x4f inverse = world;
            InvertMatrix4x4_General3D(world.m_Data, inverse.m_Data);
            SetBuiltinMatrix(slots[3], inverse);
        }
    }
}

void GfxDeviceGLES::BeforeDrawCall()
{
    if (!gGL.IsLoaded())
        return;
    BindPendingFramebuffer();
    if (m_DrawParams != nullptr)
        SetDrawMatrices();
    // SetBuiltinMatrix may write matrices into constant buffers, so this has to come after
    // SetDrawMatrices or the draw would read the old ones.
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->UpdateBuffers();
    BindRandomWriteTargets();
    DoMemoryBarriers();
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (!gGL.IsLoaded() || m_DrawProgram == 0 || m_DrawParams == nullptr || declaration == nullptr)
        return;
    VertexChannelsInfo layout;
    memcpy(&layout, reinterpret_cast<const uint8_t*>(declaration), sizeof(layout));
    // One vertex state can serve ranges of different lengths, so it is set for the largest vertex
    // count: ranges of 24 and 100 vertices give 100.
    uint32_t maxVertices = 0;
    for (int r = 0; r < rangeCount; ++r)
        maxVertices = std::max(maxVertices, ranges[r].vertexCount);
    // With base-vertex draws the arrays are set once; without, again whenever the base vertex moves.
    const bool baseVertexDraws = g_GraphicsCapsGLES.hasDrawBaseVertex;
    if (baseVertexDraws)
        SetVertexStateGLES(*this, channels, layout, streams, 0, streamCount, maxVertices);
    BeforeDrawCall();

    const uint32_t indexBuffer = indices != nullptr ? uint32_t(GetNativeIndexBufferPointer(indices)) : 0;
    // The buffers drawn from stay in flight until this frame's fence.
    for (int s = 0; s < streamCount; ++s)
        RecordRenderGLES(streams[s].buffer);
    if (indexBuffer != 0)
        RecordRenderGLES(indices);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // An instance count of 0 means an ordinary draw, which is one instance.
        const int instances = range.instanceCount > 0 ? int(range.instanceCount) : 1;
        // For base vertices 0, 0 and 120 the state is set at the first and third range. The base
        // is then already part of the arrays, which is why DrawElements below gets 0.
        if (!baseVertexDraws && (r == 0 || range.baseVertex != ranges[r - 1].baseVertex))
            SetVertexStateGLES(*this, channels, layout, streams, range.baseVertex, streamCount, maxVertices);
        // The geometry stage reads primitives of one kind; GL refuses a draw of another, quietly.
        if (m_DrawGlsl != nullptr && m_DrawGlsl->HasStage(GlslGpuProgramGLES::kStageGeometry) &&
            int(m_DrawGlsl->GetGeometryInput()) != range.topology)
            LogRepeatingStringWithFlags(
                "The given primitive topology does not match with the topology expected by the geometry shader",
                kLogModeError);
        // Points take their size from the program where GL asks for it to be enabled.
        const bool pointSize = range.topology == kPrimitivePoints && g_GraphicsCapsGLES.enableProgramPointSize;
        if (pointSize)
            gGL.Enable(gl::kProgramPointSize);
        // With an index buffer, a range of no indices draws nothing: the second branch asks for a
        // missing index buffer, so such a range does not end up in DrawArrays.
        if (indexBuffer != 0 && range.indexCount != 0)
        {
            gGL.BindElementArrayBuffer(indexBuffer);
            // With an index buffer bound, GL takes this pointer as an offset into it, so
            // firstIndexByte counts bytes and not indices.
            gGL.DrawElements(range.topology, reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)),
                             int(range.indexCount), baseVertexDraws ? int(range.baseVertex) : 0, instances);
            GetFrameStats().AddDrawRange(range.topology, range.indexCount, range.vertexCount, uint32_t(instances),
                                         r == 0);
        }
        else if (indexBuffer == 0 && range.vertexCount != 0)
        {
            gGL.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), instances);
            GetFrameStats().AddDrawRange(range.topology, range.vertexCount, range.vertexCount, uint32_t(instances),
                                         r == 0);
        }
        if (pointSize)
            gGL.Disable(gl::kProgramPointSize);
    }
    // The constant buffers are recorded once for the whole call, after its last range.
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->RecordRender();
}
