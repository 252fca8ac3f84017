/*
 * Turns the engine's draw calls into Metal draws. SetShadersThreadable stores the active programs
 * with their parameters and lays out their constant buffers. Each draw then goes through
 * CommonDrawSetup, which builds a pipeline key from the current state, finds or creates the
 * pipeline, writes the built-in matrices through BeforeDrawCall and applies the remaining state.
 * The draw methods issue nothing unless there is an encoder, a pipeline and constant memory.
 * Pipelines are cached by key, and the plan for writing matrices is kept until the programs or the
 * constant-buffer layout change.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalInternal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4Lanes.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Programs the engine hands over may come from another backend (or a test): only Metal's write values.
const GpuProgramMetal* AsMetalProgram(const GpuProgram* program)
{
    // The result is null for a null program as well as for one of another type, so callers need a
    // single check.
    return dynamic_cast<const GpuProgramMetal*>(program);
}
} // namespace

// A draw asks twice with the same key, once in CommonDrawSetup and once in its own check before
// drawing. The second call is a plain lookup, and it gives null again for a combination that
// failed.
metal::PipelineHandle GfxDeviceMetal::GetPipeline(const metal::PipeKey& key)
{
    const auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second;
    metal::RenderPipelineDescriptor descriptor;
    const GpuProgramMetal* vertexProgram = AsMetalProgram(key.vertexProgram);
    const GpuProgramMetal* fragmentProgram = AsMetalProgram(key.fragmentProgram);
    descriptor.vertexFunction = vertexProgram != nullptr ? vertexProgram->GetFunction() : nullptr;
    descriptor.fragmentFunction = fragmentProgram != nullptr ? fragmentProgram->GetFunction() : nullptr;
    descriptor.sampleCount = key.sampleCount;
    descriptor.depthAttachmentPixelFormat = key.depthFormat;
    descriptor.stencilAttachmentPixelFormat = key.stencilFormat;
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    // Alpha to coverage turns alpha into a sample mask, so its flag is looked at only with more
    // than one sample.
    if (key.sampleCount > 1 && blend != nullptr)
        descriptor.alphaToCoverageEnabled = (blend->flags & 2) != 0;
    // The active table says how many targets there are; the key's formats beyond are 0.
    descriptor.colorCount = std::min<int>(metal::g_TavloFBO.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < descriptor.colorCount; ++i)
    {
        // Unless the flag of value 1 asks for separate blending, target 0's settings serve each
        // colour target.
        const GfxBlendState::RenderTarget* target =
            blend == nullptr ? nullptr : &blend->renderTarget[(blend->flags & 1) != 0 ? i : 0];
        descriptor.colors[i] = metal::MakeColorAttachment(key.colorFormats[i], target);
    }
    if (fragmentProgram != nullptr && !fragmentProgram->GetName().empty())
        descriptor.label = fragmentProgram->GetName();
    // Entries 0 to 3 are the mesh's streams and 4 is the constant one. A layout is filled in below
    // only for a stream that some attribute reads.
    bool streamUsed[5] = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((key.channelMask & (1u << i)) == 0)
            continue;
        // The word holds, from the low byte up, the stream, the byte offset and two values that
        // choose the vertex format; the top one is 0 when the mesh lacks the channel. So
        // 0x03000C01 means stream 1 at offset 12, with 0 and 3 passed to GetVertexFormat.
        uint32_t word = key.declaration != nullptr ? key.declaration->channels[i] : 0;
        // A channel the mesh lacks reads the constant (1, 1, 1, 1) of stream 4.
        if ((word >> 24) == 0)
            word = metal::MakeChannelWord(4, 0, 0, 4);
        const int stream = int(word & 0xFF);
        // A higher stream number would index past the end of streamUsed.
        if (stream > 4)
            continue;
        // The vertex program says where it reads each channel; without one, attribute i is channel i.
        const int location = vertexProgram != nullptr ? vertexProgram->m_ChannelSlots[i] : i;
        // A slot outside the attribute table, negative ones included, leaves the channel out and
        // does not mark its stream as used.
        if (location < 0 || location >= metal::RenderPipelineDescriptor::kMaxAttributes)
            continue;
        metal::RenderPipelineDescriptor::Attribute& attribute = descriptor.attributes[location];
        attribute.format = metal::GetVertexFormat(int(word >> 16 & 0xFF), int(word >> 24));
        attribute.offset = int(word >> 8 & 0xFF);
        // With a base of 3, stream 1 is read from buffer index 4 and the constant stream from 7.
        // DrawBuffers binds its streams by the same sum, so the two must stay alike.
        attribute.bufferIndex = key.vertexBufferBase + stream;
        streamUsed[stream] = true;
    }
    for (int stream = 0; stream < 4; ++stream)
    {
        if (key.strides[stream] == 0 || !streamUsed[stream] ||
            key.vertexBufferBase + stream >= metal::RenderPipelineDescriptor::kMaxLayouts)
            continue;
        // The two ones are Metal's per-vertex step function and a step rate of 1, so each vertex
        // advances by one stride.
        descriptor.layouts[key.vertexBufferBase + stream] = {key.strides[stream], 1, 1};
    }
    // Step function 0 is Metal's constant one, which goes with a step rate of 0: each vertex reads
    // the same 16 bytes.
    if (streamUsed[4] && key.vertexBufferBase + 4 < metal::RenderPipelineDescriptor::kMaxLayouts)
        descriptor.layouts[key.vertexBufferBase + 4] = {16, 0, 0};
    core::string error;
    core::string reason;
    metal::PipelineHandle pipeline = m_Api.NewRenderPipelineState(descriptor, error, reason);
    if (pipeline == nullptr)
        printf_console("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), reason.c_str());
    // A failing combination is not tried again.
    m_Pipelines.emplace(key, pipeline);
    return pipeline;
}

metal::PipelineHandle GfxDeviceMetal::GetComputePipeline(const metal::ComputePipeKey& key)
{
    const auto found = m_ComputePipelines.find(key);
    if (found != m_ComputePipelines.end())
        return found->second;
    core::string error;
    core::string reason;
    // A null function gives null without a call to the API, and that null is stored under the key
    // as well.
    metal::PipelineHandle pipeline =
        key.function != nullptr ? m_Api.NewComputePipelineState(key.function, error, reason) : nullptr;
    if (pipeline == nullptr)
        printf_console("Metal: Error creating compute pipeline state: %s\n%s\n", error.c_str(), reason.c_str());
    // As for render pipelines, a failing function is not tried again.
    m_ComputePipelines.emplace(key, pipeline);
    return pipeline;
}

void GfxDeviceMetal::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                          const uint8_t* const* values)
{
    PrepareRenderTargetIfNeeded();
    // The space for the buffers of all stages is laid out before the first value is applied, which
    // is why the stages are walked twice. Stage 0 takes no part; stage 1 is the vertex program and
    // stage 2 the fragment program in the pipeline key.
    m_ConstantBuffers.BeginAllocConstants();
    m_MatrixPlanDirty = true;
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        m_ActivePrograms[stage] = programs != nullptr ? programs[stage] : nullptr;
        m_ActiveParams[stage] = params != nullptr ? params[stage] : nullptr;
        if (m_ActivePrograms[stage] == nullptr || m_ActiveParams[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_ActiveParams[stage]->GetConstantBuffers())
            m_ConstantBuffers.AllocConstantSpace(stage, buffer.m_Size, buffer.m_BindIndex);
    }
    m_ConstantBuffers.EndAllocConstants();
    // Without values the programs and the layout are still in place; only the applying is left
    // out.
    if (values == nullptr)
        return;
    for (int stage = 1; stage < kShaderStages; ++stage)
        if (m_ActivePrograms[stage] != nullptr && m_ActiveParams[stage] != nullptr)
            if (const GpuProgramMetal* program = AsMetalProgram(m_ActivePrograms[stage]))
                program->ApplyGpuProgram(*m_ActiveParams[stage], values[stage], *this);
}

void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.GetPropertyCount() == 0)
        return;
    PrepareRenderTargetIfNeeded();
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        const GpuProgramMetal* program = AsMetalProgram(m_ActivePrograms[stage]);
        if (program == nullptr || m_ActiveParams[stage] == nullptr)
            continue;
        // This list is scratch memory shared by the stages. ApplyGpuProgram reads from its start,
        // so values left from the previous stage would be taken for this one's.
        m_OverrideValues.clear();
        m_ActiveParams[stage]->PrepareOverridingValues(sheet, m_OverrideValues);
        program->ApplyGpuProgram(*m_ActiveParams[stage], m_OverrideValues.data(), *this);
    }
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& blob,
                                             CreateGpuProgramOutput& output)
{
    if (programType == Lumivex::kGpuProgramMetalVS || programType == Lumivex::kGpuProgramMetalFS)
    {
        GpuProgramMetal* program = CreateMetalShaderLumivex(m_Api, programType, blob);
        if (output.name != nullptr)
            program->SetName(*output.name);
        return program;
    }
    // Program types other than the two Metal ones are left to the base class.
    return GfxDevice::CreateGpuProgram(programType, blob, output);
}

void GfxDeviceMetal::DestroyGpuProgram(const GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Starts at stage 0, unlike the loops that set programs, so that no slot keeps a pointer to
    // the destroyed program. The matrix plan goes stale too, as its offsets came from that
    // program's parameters.
    for (int stage = 0; stage < kShaderStages; ++stage)
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveParams[stage] = nullptr;
            m_MatrixPlanDirty = true;
        }
    // Both sets remember programs by address. Left in, an entry would silence the first error of a
    // later program created at the same address.
    m_ReportedMatrixOffsets.erase(program);
    m_ReportedValueOffsets.erase(program);
    // Pipelines made with its function go with it; a later program at the same address gets its own.
    for (auto it = m_Pipelines.begin(); it != m_Pipelines.end();)
    {
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
        {
            // CommonDrawSetup skips setting a pipeline whose handle equals m_LastPipeline. If a
            // new pipeline were given the released handle, it would wrongly pass for the one
            // already set.
            if (it->second == m_LastPipeline)
                m_LastPipeline = nullptr;
            // Failed combinations are stored as null and have nothing to release.
            if (it->second != nullptr)
                m_Api.ReleasePipeline(it->second);
            it = m_Pipelines.erase(it);
        }
        else
            ++it;
    }
    // The base class comes last, when the caches above no longer name the program.
    GfxDevice::DestroyGpuProgram(program);
}

bool GfxDeviceMetal::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < kShaderStages && m_ActivePrograms[stage] != nullptr;
}

namespace
{
bool IsAffine(const Matrix4x4f& m)
{
    // The data is stored column by column, so 3, 7, 11 and 15 form the bottom row. The test is
    // exact: a last element of 0.9999 already makes the matrix not affine.
    return m.m_Data[3] == 0.0F && m.m_Data[7] == 0.0F && m.m_Data[11] == 0.0F && m.m_Data[15] == 1.0F;
}
} // namespace

void GfxDeviceMetal::InverseViewCache::Update(const Matrix4x4f& view)
{
    // Comparing bits rather than values lets a view that contains NaN match itself, while 0.0 and
    // -0.0 count as a change and only cost another inversion.
    if (valid && matrixlanes::BitEqual(matrixlanes::Load(view.m_Data), matrixlanes::Load(source.m_Data)))
        return;
    source = view;
    valid = true;
    // A view that is not affine skips the inversion and leaves the previous result in inverse, so
    // inverse may be read only while invertible is true.
    invertible = IsAffine(view) && InvertMatrix4x4_General3D(view.m_Data, inverse.m_Data);
}

void GfxDeviceMetal::ReportValueOutsideBuffer(const GpuProgram* program, int offset, size_t bytes, int room)
{
    // The insert succeeds once per program, so an error that would recur at each draw is reported
    // once, until DestroyGpuProgram removes the entry. A negative room is shown as 0.
    if (m_ReportedValueOffsets.insert(program).second)
        ErrorString(Format("Metal: a value of %zu bytes at offset %d does not fit in its constant buffer of %d bytes",
                           bytes, offset, std::max(room, 0))
                        .c_str());
}

// Works out ahead of the draws where each built-in matrix goes, which bytes must be carried over
// from the previous block and which buffers to bind. Offsets count from the start of the block, so
// the plan stays good while the block moves from draw to draw and only a new layout or other
// programs call for a rebuild.
void GfxDeviceMetal::BuildMatrixPlan()
{
    MatrixPlan& plan = m_MatrixPlan;
    // The fresh plan's first entries have to be negative, because that marks a matrix without a
    // place.
    plan = MatrixPlan();
    plan.layout = m_ConstantBuffers.GetLayout();
    m_MatrixPlanDirty = false;
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        const GpuProgramParameters* params = m_ActiveParams[stage];
        if (m_ActivePrograms[stage] == nullptr || params == nullptr)
            continue;
        const BuiltinShaderParamIndices::MatrixParamData* slots = params->GetBuiltinParams().mat;
        for (const GpuProgramParameters::ConstantBuffer& buffer : params->GetConstantBuffers())
        {
            // BufferBind keeps the index in eight bits, where 256 would turn into 0.
            if (buffer.m_BindIndex < 0 || buffer.m_BindIndex > 255)
                continue;
            // The ring holds (and binds) buffers up to its last index only.
            const bool inRing = buffer.m_BindIndex < metal::ConstantBuffersMetal::kBindIndices;
            const int start = m_ConstantBuffers.GetBlockOffset(stage, buffer.m_BindIndex);
            // Packs size and name index into the form that a matrix slot's cbKey is compared with:
            // size 256 and name index 5 give 0x01000005.
            const int identity = int(uint32_t(buffer.m_Size) << 16 | uint32_t(buffer.m_Name.index));
            // A buffer sharing its bind index with a later one of the stage has only that one's room.
            const int room =
                inRing && !m_ConstantBuffers.IsOversized()
                    ? std::min(buffer.m_Size, m_ConstantBuffers.GetAllocatedSize(stage, buffer.m_BindIndex))
                    : buffer.m_Size;
            for (int which = 0; which < kShaderInstanceMatCount; ++which)
            {
                const BuiltinShaderParamIndices::MatrixParamData& slot = slots[which];
                // A matrix without a place has a negative index; for the others cbKey picks the
                // buffer they belong to.
                if (slot.gpuIndex < 0 || slot.cbKey != identity)
                    continue;
                // The offset comes from the shader asset: a matrix past its buffer would land in the
                // next buffer of the block, or past the ring's end.
                if (int64_t(slot.gpuIndex) + 64 > int64_t(room))
                {
                    // A matrix takes 64 bytes, so with room for 128 an offset of 64 still fits and
                    // 68 does not. Only the program's first misfit is reported, but each one is
                    // kept out of the plan.
                    if (m_ReportedMatrixOffsets.insert(m_ActivePrograms[stage]).second)
                        ErrorString(
                            Format("Built-in matrix %d at offset %d does not fit in its constant buffer of %d bytes",
                                   which, slot.gpuIndex, room)
                                .c_str());
                    continue;
                }
                // For a buffer outside the ring the fit is still checked and reported, but nothing
                // is written.
                if (!inRing)
                    continue;
                const MatrixWrite write{uint8_t(which), start + slot.gpuIndex};
                plan.inOrder.push_back(write);
                // The first place of a matrix receives the computed result directly; further
                // places of the same matrix are filled by copying it.
                if (plan.first[which] < 0)
                    plan.first[which] = write.offset;
                else
                    plan.again.push_back(write);
            }
            // The buffer is bound whether or not it holds a matrix, since its other values live in
            // the same block.
            if (inRing)
                plan.binds.push_back(BufferBind{uint8_t(stage), uint8_t(buffer.m_BindIndex)});
        }
    }
    plan.writes = !plan.inOrder.empty();
    std::vector<metal::ConstantBuffersMetal::BlockSpan> written;
    for (const MatrixWrite& write : plan.inOrder)
        written.push_back({write.offset, write.offset + 64});
    // Sorted by start, overlaps show up between neighbours, as the spans all have the same length,
    // and the search for gaps below can run forward only.
    std::sort(written.begin(), written.end(),
              [](const metal::ConstantBuffersMetal::BlockSpan& a, const metal::ConstantBuffersMetal::BlockSpan& b)
              { return a.begin < b.begin; });
    // Spans that merely touch do not overlap: 0 to 64 and 64 to 128 pass, while 0 to 64 and 32 to
    // 96 set the flag.
    for (size_t i = 1; i < written.size(); ++i)
        plan.overlapping = plan.overlapping || written[i].begin < written[i - 1].end;
    // Each constant buffer's bytes less the matrices written into them.
    const metal::ConstantBuffersMetal::BlockSpan* buffers = m_ConstantBuffers.GetBufferSpans();
    for (int b = 0; b < m_ConstantBuffers.GetBufferSpanCount(); ++b)
    {
        // from is the first byte not yet dealt with. For a buffer from 0 to 256 with matrices at
        // 64 and 128, the first matrix yields the copy 0 to 64 and moves from to 128, the second
        // moves it to 192, and the rest becomes the copy 192 to 256.
        int from = buffers[b].begin;
        for (const metal::ConstantBuffersMetal::BlockSpan& span : written)
        {
            if (span.end <= from || span.begin >= buffers[b].end)
                continue;
            if (span.begin > from)
                plan.copySpans.push_back({from, span.begin});
            from = std::max(from, span.end);
        }
        if (from < buffers[b].end)
            plan.copySpans.push_back({from, buffers[b].end});
    }
}

// The outputs are, in order, projection times world-view, world-view, world, inverse world,
// transposed world-view and transposed inverse world-view. A null entry is not wanted and is not
// stored. World-view is brought up to date regardless, since several outputs and the device base's
// record depend on it.
void GfxDeviceMetal::WriteBuiltinMatrices(float* const out[6])
{
    using namespace matrixlanes;
    // The device base's own transforms (the null device's hide behind its names).
    // The world's inverse is a long chain of dependent steps: begun first, it runs beside the
    // products instead of after them.
    const Columns world = Load(GfxDevice::m_WorldMatrix.m_Data);
    Columns inverseWorld{};
    bool worldAffine = false;
    // The inversion comes first in the condition because out[3] takes its result even when the
    // world is not affine; only the shortcut for out[5] depends on worldAffine.
    if (out[3] != nullptr || out[5] != nullptr)
        worldAffine = InvertGeneral3D(world, inverseWorld) && IsAffine(GfxDevice::m_WorldMatrix);
    // World-view into the device base's record when world or view changed.
    const Matrix4x4f& view = m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
    Columns worldView;
    // The projection has no part in this test: world-view does not contain it, and it is
    // multiplied in afresh below.
    if ((GfxDevice::m_MatrixDirtyFlags & (kWorldMatrixDirty | kViewMatrixDirty)) != 0)
    {
        worldView = Multiply(Load(view.m_Data), world);
        Store(worldView, GfxDevice::m_WorldViewMatrix.m_Data);
        // With the record stored, the next draw can load it instead of multiplying again. Clearing
        // the flags without the store would leave later draws with an old world-view.
        ClearMatrixDirtyFlags(kWorldMatrixDirty | kViewMatrixDirty);
    }
    else
    {
        worldView = Load(GfxDevice::m_WorldViewMatrix.m_Data);
    }
    // The projection stands on the left, so a position passes through world, view and projection
    // in that order.
    if (out[0] != nullptr)
        Store(Multiply(Load(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj).m_Data), worldView), out[0]);
    if (out[1] != nullptr)
        Store(worldView, out[1]);
    if (out[2] != nullptr)
        Store(world, out[2]);
    if (out[3] != nullptr)
        Store(inverseWorld, out[3]);
    if (out[4] != nullptr)
        Store(Transpose(worldView), out[4]);
    if (out[5] == nullptr)
        return;
    // World-view is view x world, so while both are affine its inverse is world⁻¹ x view⁻¹ (the
    // four-wide product keeps the last row (0, 0, 0, 1) exactly), the view's kept until the view
    // changes; otherwise, or for what the affine inverse cannot invert (so that a singular matrix
    // gives what it always gave), world-view's general inverse.
    m_InverseView.Update(view);
    if (worldAffine && m_InverseView.invertible)
    {
        Store(Transpose(Multiply(inverseWorld, Load(m_InverseView.inverse.m_Data))), out[5]);
        return;
    }
    // The base's record matches worldView here whichever branch was taken above, so the general
    // inverse can read it from memory.
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(GfxDevice::m_WorldViewMatrix.m_Data, inverse.m_Data);
    Store(Transpose(Load(inverse.m_Data)), out[5]);
}

// The order matters: the old bytes are carried over, the matrices are written, the buffers are
// bound and only then does the block move on. Binding after the move would point the draw at the
// next draw's block.
void GfxDeviceMetal::BeforeDrawCall()
{
    PrepareRenderTargetIfNeeded();
    // The layout is compared as well as the flag, because the offsets in the plan hold only for
    // the layout it was built from.
    if (m_MatrixPlanDirty || m_MatrixPlan.layout != m_ConstantBuffers.GetLayout())
        BuildMatrixPlan();
    const MatrixPlan& plan = m_MatrixPlan;
    // The previous draw's block is copied forward around the matrices this draw writes over it.
    m_ConstantBuffers.CopyForwardOnly(plan.copySpans.data(), plan.copySpans.size(), plan.layout);
    // A null block skips the matrices alone; the binds below still run.
    uint8_t* block = m_ConstantBuffers.GetBlock();
    if (block != nullptr && plan.writes)
    {
        // Straight into the block (the products and transposes store unaligned); when places
        // overlap, into a record first and out in program order.
        alignas(16) float record[6][16];
        // A matrix without a place gets a null pointer, which tells WriteBuiltinMatrices to leave
        // it out.
        float* out[6];
        for (int which = 0; which < 6; ++which)
            out[which] = plan.first[which] < 0 ? nullptr
                         : plan.overlapping    ? record[which]
                                               : reinterpret_cast<float*>(block + plan.first[which]);
        WriteBuiltinMatrices(out);
        // With overlapping places, writing by matrix number could leave the wrong matrix on top,
        // so the records are copied in the plan's order and the later one wins. Otherwise the
        // first places are already filled, and repeats are copied from there.
        for (const MatrixWrite& write : plan.overlapping ? plan.inOrder : plan.again)
            memcpy(block + write.offset, out[write.which], 64);
    }
    for (const BufferBind& bind : plan.binds)
        m_ConstantBuffers.BindBuffer(*this, bind.stage, bind.bindIndex);
    m_ConstantBuffers.CopyPreviousBlockForNewDrawCall();
}

// Shared first half of each draw. It reports no failure of its own: it returns the key, and the
// caller checks the encoder, the pipeline and m_ConstantsMissing before drawing.
metal::PipeKey GfxDeviceMetal::CommonDrawSetup(const metal::VertexDeclarationMetal* declaration,
                                               const VertexStreamSource* streams, int streamCount, uint32_t channelMask)
{
    metal::PipeKey key;
    key.vertexProgram = m_ActivePrograms[1];
    key.fragmentProgram = m_ActivePrograms[2];
    key.declaration = declaration;
    key.blendState = m_BlendState;
    key.channelMask = channelMask & 0xFF;
    // Streams 0 to 3 have a stride in the key, as number 4 stands for the constant stream. The
    // stride is held in a byte, hence the limit of 255.
    for (int i = 0; i < streamCount && i < 4; ++i)
        key.strides[i] = uint8_t(std::min<uint32_t>(streams[i].stride, 255));
    for (int i = 0; i < metal::g_TavloFBO.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (const metal::RenderSurfaceMetal* target = metal::AsMetal(metal::g_TavloFBO.color[i]))
            key.colorFormats[i] = target->pixelFormat;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(metal::g_TavloFBO.color[0]);
    // No colour target, or one drawn through its resolved buffer, counts as one sample, and a
    // stored count of 0 is raised to 1.
    key.sampleCount = color == nullptr || color->UseResolvedBuffer() ? 1 : std::max(color->samples, 1);
    if (const metal::RenderSurfaceMetal* depth = metal::AsMetal(metal::g_TavloFBO.depth))
    {
        key.depthFormat = depth->texture != nullptr ? depth->pixelFormat : 0;
        // A stencil in the depth texture (equal formats) or in a texture of its own.
        const bool sharedStencil = depth->texture != nullptr && depth->stencilFormat == depth->pixelFormat;
        key.stencilFormat = sharedStencil || depth->stencilTexture != nullptr ? depth->stencilFormat : 0;
    }
    // A depth state that asks for writes gives false here when there is no depth texture to write
    // to.
    key.depthWrite = m_DepthState != nullptr && m_DepthState->sourceState.depthWrite != 0 && key.depthFormat != 0;
    key.stencilPresent = key.stencilFormat != 0;
    // One requested channel that the mesh lacks is enough for DrawBuffers to bind the default
    // attribute buffer. Without a declaration each requested channel is missing, but a mask of 0,
    // as the null-geometry draws pass, requests none.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((key.channelMask & (1u << i)) != 0 && (declaration == nullptr || (declaration->channels[i] >> 24) == 0))
            key.missingChannels = 1;
    // Vertex streams follow the vertex program's own buffers.
    if (const GpuProgramParameters* vertexParams = m_ActiveParams[1])
        key.vertexBufferBase =
            int32_t(vertexParams->GetConstantBuffers().size() + vertexParams->GetBufferParams().size());

    metal::PipelineHandle pipeline = GetPipeline(key);
    // Known before the block moves on to the next draw.
    m_ConstantsMissing = !m_ConstantBuffers.HasConstantMemory();
    // This prepares the render target if needed, so the encoder is fetched after it and not
    // before.
    BeforeDrawCall();
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    // Skipping an equal pipeline is right only while m_LastPipeline speaks of the current encoder,
    // since a new Metal encoder starts without one. A null pipeline changes nothing here, and the
    // caller then gives up the draw.
    if (encoder != nullptr && pipeline != m_LastPipeline && pipeline != nullptr)
    {
        m_Api.SetRenderPipelineState(encoder, pipeline);
        m_LastPipeline = pipeline;
    }
    ApplyDepthStencilState();
    ApplyRasterState();
    ApplyPendingTextures();
    return key;
}

namespace
{
int ToMetalPrimitive(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return metal::kPrimitiveTypeTriangleStrip;
    case kPrimitiveLines:
        return metal::kPrimitiveTypeLine;
    case kPrimitiveLineStrip:
        return metal::kPrimitiveTypeLineStrip;
    case kPrimitivePoints:
        return metal::kPrimitiveTypePoint;
    default: // triangles, and quads, which arrive as triangle lists
        return metal::kPrimitiveTypeTriangle;
    }
}
} // namespace

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    // The casts in this method are unchecked: the declaration and the buffers must be this
    // device's Metal types.
    const auto* metalDeclaration = reinterpret_cast<const metal::VertexDeclarationMetal*>(declaration);
    const metal::PipeKey key = CommonDrawSetup(metalDeclaration, streams, streamCount, channels.GetSourceMap());
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    // By now the setup has run, so even a draw given up here has applied its state and moved the
    // constant block on.
    if (encoder == nullptr || key.declaration == nullptr || GetPipeline(key) == nullptr || m_ConstantsMissing)
        return;
    const metal::BufferHandle indexBuffer =
        indices != nullptr ? static_cast<metal::BufferMetal*>(indices)->Current() : nullptr;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The base vertex is applied through the binding offset, as the draw calls below do not
        // receive it: a stride of 32 and base vertex 100 bind the stream at byte 3200.
        // Neighbouring ranges with the same base vertex keep the bindings.
        if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex)
        {
            for (int j = 0; j < streamCount && key.vertexBufferBase + j < kBufferIndices; ++j)
            {
                const metal::BufferMetal* stream = static_cast<const metal::BufferMetal*>(streams[j].buffer);
                if (stream != nullptr && stream->Current() != nullptr)
                    SetBufferFiltered(1, stream->Current(), size_t(streams[j].stride) * range.baseVertex,
                                      key.vertexBufferBase + j);
            }
        }
        // This is the index that GetPipeline lays out as constant, so each vertex reads the same
        // default value for a channel the mesh lacks.
        if (key.missingChannels != 0)
            SetBufferFiltered(1, m_DefaultAttributeBuffer, 0, key.vertexBufferBase + 4);
        // An instance count of 0 still draws once.
        const int instances = std::max<int>(int(range.instanceCount), 1);
        const int primitive = ToMetalPrimitive(range.topology);
        uint32_t elements = range.vertexCount;
        if (indices != nullptr)
        {
            // An index buffer that holds no Metal buffer drops the range, also from the
            // statistics, instead of drawing it unindexed.
            if (indexBuffer == nullptr)
                continue;
            m_Api.DrawIndexedPrimitives(encoder, primitive, int(range.indexCount), indexBuffer, range.firstIndexByte,
                                        instances);
            elements = range.indexCount;
        }
        else
        {
            m_Api.DrawPrimitives(encoder, primitive, int(range.firstVertex), int(range.vertexCount), instances);
        }
        GetFrameStats().AddDrawRange(range.topology, elements, range.vertexCount, uint32_t(instances), r == 0);
    }
}

void GfxDeviceMetal::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // With no declaration, no streams and an empty channel mask, the pipeline has no vertex
    // attributes; the vertex program has to produce its vertices by other means, such as the
    // vertex index.
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr || m_ConstantsMissing || vertexCount <= 0)
        return;
    const int instances = std::max(instanceCount, 1);
    m_Api.DrawPrimitives(encoder, ToMetalPrimitive(topology), 0, vertexCount, instances);
    GetFrameStats().AddDrawRange(topology, uint32_t(vertexCount), uint32_t(vertexCount), uint32_t(instances), true);
}

void GfxDeviceMetal::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount,
                                             int instanceCount, int firstIndex)
{
    const metal::BufferHandle indexBuffer =
        indices != nullptr ? static_cast<metal::BufferMetal*>(indices)->Current() : nullptr;
    // Checked ahead of the setup, so a call without usable indices leaves the device state and the
    // constant block alone.
    if (indexBuffer == nullptr || indexCount <= 0 || firstIndex < 0)
        return;
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr || m_ConstantsMissing)
        return;
    const int instances = std::max(instanceCount, 1);
    // The indices are 16 bits wide, so the offset in bytes is twice the first index: index 6
    // starts at byte 12.
    m_Api.DrawIndexedPrimitives(encoder, ToMetalPrimitive(topology), indexCount, indexBuffer, size_t(firstIndex) * 2,
                                instances);
    // How many different vertices the indices name is not known here, so the index count stands
    // for both numbers.
    GetFrameStats().AddDrawRange(topology, uint32_t(indexCount), uint32_t(indexCount), uint32_t(instances), true);
}

void GfxDeviceMetal::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    const metal::ComputeBufferMetal* record = FindComputeBuffer(arguments);
    if (record == nullptr)
        return;
    // Four 32-bit arguments at the offset itself (a counter is not skipped); an offset from a script
    // past the buffer draws nothing.
    const size_t at = offset;
    // Metal requires the offset to be a multiple of 4. In a 256-byte buffer 240 is the last one
    // that passes, as 240 + 16 = 256.
    if (at % 4 != 0 || at + 16 > m_Api.GetLength(record->buffer.buffer))
        return;
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr || m_ConstantsMissing)
        return;
    // The counts are read from the argument buffer when the GPU runs the draw, so there are none
    // at hand to add to the statistics.
    m_Api.DrawPrimitivesIndirect(encoder, ToMetalPrimitive(topology), record->buffer.buffer, at);
}

void GfxDeviceMetal::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices,
                                                     ComputeBufferID arguments, uint32_t offset)
{
    const metal::BufferHandle indexBuffer =
        indices != nullptr ? static_cast<metal::BufferMetal*>(indices)->Current() : nullptr;
    const metal::ComputeBufferMetal* record = FindComputeBuffer(arguments);
    if (indexBuffer == nullptr || record == nullptr)
        return;
    // Five 32-bit arguments, as above.
    const size_t at = offset;
    // Here 236 is the last offset that passes in a 256-byte buffer, as 236 + 20 = 256.
    if (at % 4 != 0 || at + 20 > m_Api.GetLength(record->buffer.buffer))
        return;
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr || m_ConstantsMissing)
        return;
    // The index buffer is passed from byte 0 because the first index is itself one of the five
    // arguments.
    m_Api.DrawIndexedPrimitivesIndirect(encoder, ToMetalPrimitive(topology), indexBuffer, 0, record->buffer.buffer, at);
}
