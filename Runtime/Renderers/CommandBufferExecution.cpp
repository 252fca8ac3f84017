// Running a recorded command buffer: flattening resolves its objects, allocates its temporary
// textures and reserves one render node per draw that needs one; execution performs every command
// on the device and leaves the targets, the matrices and the pass context as it found them;
// post-execution applies the buffer's global state to another pass context.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/SubPrograms.h"
#include "Runtime/Textures/RenderTexture.h"

using namespace RenderCommandRecords;
using Lumivex::FastPropertyName;

namespace
{
// Stands for "no command yet" in the error messages, until the walk has read its first command.
const int kNoPreviousCommand = kRenderCommandTypeCount;
const int kShadowMapFormat = 3;
const FastPropertyName kMainTex("_MainTex");

void LogUnknownCommand(uint32_t kind, int previous, const std::string& name)
{
    LogRepeatingStringWithFlags(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                                       int(kind), previous, name.c_str())
                                    .c_str(),
                                kLogModeError);
}

// A command the walk cannot read: its kind word, when it lies within the stream, goes into the message.
void LogUnreadableCommand(const uint8_t* data, size_t used, size_t offset, int previous, const std::string& name)
{
    // The walk's offset is rounded up to the next multiple of 4, where a kind word would start: 13
    // becomes 16. The bound is tested before the subtraction because the unsigned difference would
    // wrap if the aligned offset lay past the end. When the word does not fit, the message shows
    // kind 0.
    const size_t aligned = (offset + 3) & ~size_t(3);
    uint32_t kind = 0;
    if (aligned <= used && used - aligned >= sizeof(kind))
        std::memcpy(&kind, data + aligned, sizeof(kind));
    LogUnknownCommand(kind, previous, name);
}

void LogInvalidPass(int pass, const char* command)
{
    LogRepeatingStringWithFlags(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command).c_str(),
                                kLogModeError);
}

FastPropertyName NameOf(int32_t id)
{
    // Records store a property name as its bare index, so the name is rebuilt from that number
    // without any string lookup.
    FastPropertyName name;
    name.index = id;
    return name;
}

int PassCountOf(const Shader* shader)
{
    // A missing shader, a shader without sub-shaders and an active index out of range all count as
    // 0 passes. PassRange then gives an empty range for -1 and rejects any explicit pass, so the
    // draw loops need no shader check of their own.
    const Lumivex::IntShader* runtime = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    const int active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(active).GetValidPassCount();
}

// The passes a command applies: every pass for -1, else the one given when it exists.
bool PassRange(int pass, int passCount, const char* command, int& first, int& end)
{
    // The range is half open. With 3 passes, -1 gives 0 to 3 and pass 2 gives 2 to 3, while pass 3
    // is logged and refused. With 0 passes, -1 still succeeds but the caller's loop runs zero
    // times.
    if (pass == -1)
    {
        first = 0;
        end = passCount;
        return true;
    }
    if (pass < 0 || pass >= passCount)
    {
        LogInvalidPass(pass, command);
        return false;
    }
    first = pass;
    end = pass + 1;
    return true;
}

// The material recorded by flattening, when it still lives.
Material* LiveMaterial(const Material* flattened, int32_t materialID)
{
    // The recorded pointer is tested for null and not followed, because the material may have been
    // destroyed since flattening. The ID is looked up afresh instead and gives the material to
    // use. A null pointer means that flattening found no usable material, and the command stays
    // skipped even if the ID could be resolved by now.
    if (flattened == nullptr)
        return nullptr;
    return PPtr<Material>(materialID);
}

void ClearNodeForFailedDraw(RenderNode& node)
{
    // The slot was reserved up front and stays in the queue's count, so it has to be harmless to
    // whoever walks the nodes: no data, no materials and no clean-up callback that would look for
    // them.
    node.cleanupCallback = nullptr;
    node.customData = nullptr;
    node.materialCount = 0;
    node.materials = nullptr;
}

void DrawMeshNode(GfxDevice& device, const RenderNode& node, const ChannelAssigns& channels, int subMesh,
                  const ShaderPropertySheet* properties)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    // The caller has applied the pass by now, so the command's own values are the last ones set
    // before the draw.
    if (properties != nullptr)
        device.SetShaderPropertiesShared(*properties);
    MeshBuffers buffers;
    DrawBuffersRange range;
    // The source map of the applied pass decides which vertex data is asked for, so the extraction
    // is repeated for each pass. Nothing is drawn when the mesh cannot supply buffers or a range.
    if (!data->ExtractMeshBuffersAndDrawRange(channels.GetSourceMap(), subMesh, buffers, range, false))
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                       buffers.vertexDecl, channels);
}

// Applies one pass of the active sub-shader and draws the sheet's instances (its world matrices and
// per-instance values) with the layout the applied programs declare; a shader without instancing
// support declares none and draws nothing.
void DrawMeshInstancedPass(ShaderPassContext& context, Material& material, Shader* shader, int passIndex,
                           const RenderNode& node, int subMesh, const ShaderPropertySheet* instances)
{
    const Lumivex::IntShader* runtime = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (runtime == nullptr)
        return;
    // The active index needs no check here: the caller's range comes from PassCountOf, which gives
    // 0 for an index out of range, so the loop would not get this far.
    Lumivex::Pass* pass = runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(passIndex);
    if (pass == nullptr)
        return;
    // SetPassFast reports the programs it picked for the current keywords. The instance layout
    // below must be built from these same programs, or the values would be laid out for a variant
    // that is not bound.
    MaterialSubPrograms chosen = {};
    const ChannelAssigns* channels = material.SetPassFast(*pass, context, shader, passIndex, true, &chosen);
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    if (channels == nullptr || data == nullptr || instances == nullptr)
        return;
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (!data->ExtractMeshBuffersAndDrawRange(channels->GetSourceMap(), subMesh, buffers, range, false))
        return;
    SubPrograms programs;
    for (int stage = 0; stage < 6; ++stage)
        programs[stage] = chosen[stage];
    InstancedPropInfo layout;
    layout.BuildFrom(programs);
    if (layout.propertyCount == 0)
        return;
    const SharedMaterialData* shared = material.GetSharedMaterialData();
    // The material's own properties go along as the defaults of the layout; a material without
    // shared data leaves them null.
    layout.defaultProperties = shared != nullptr ? &shared->properties : nullptr;
    layout.RenderInstances(*instances, buffers, range, *channels);
}

// The keyword set of a command lasts until the command ends.
class ScopedKeywords
{
public:
    // The whole set is copied, and the destructor puts it back. That also covers a command that
    // leaves its case early by break, for instance after PassRange has refused its pass.
    explicit ScopedKeywords(ShaderPassContext& context) : m_Context(context), m_Saved(context.keywords) {}
    ~ScopedKeywords() { m_Context.keywords = m_Saved; }
    ScopedKeywords(const ScopedKeywords&) = delete;
    ScopedKeywords& operator=(const ScopedKeywords&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};

// Remembers the filter a shadow map had just before a command switched it. The sampling mode is
// not kept, because the way back sets it to 0.
struct ShadowMapTouched
{
    RenderTexture* texture;
    int filterMode;
};
} // namespace

// ---- flattening

void RenderingCommandBuffer::FlattenCommandBuffer(ShaderPassContext&, RenderNodeQueue& queue)
{
    // This walk writes its results into the records themselves: live pointers, node indices and
    // blit flags. ExecuteCommandBuffer reads them from there, so it has to run after this and with
    // the same queue, since the indices refer to that queue's nodes.
    if (m_Stream.GetUsed() == 0)
        return;
    RefreshBuiltinRenderTextures();

    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    uint32_t nodeIndex = queue.GetNodeCount();
    // The slots for the draws are reserved in one block. With 10 nodes present and 3 such draws,
    // reservedEnd is 13 and the draws take 10, 11 and 12 in stream order. m_DrawCommandCount must
    // therefore match the number of renderer, mesh and instanced mesh draws in the stream;
    // procedural draws take no slot.
    const uint32_t reservedEnd = nodeIndex + m_DrawCommandCount;
    if (nodes.size() < reservedEnd)
        nodes.resize_initialized(reservedEnd, RenderNode(), kExactResize);
    queue.SetNodeCount(reservedEnd);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());

    int previous = kNoPreviousCommand;
    CommandWalker walker(*this);
    RenderCommandType kind;
    size_t at;
    while (!walker.AtEnd())
    {
        // The walk ends at the first command it cannot read. What was resolved before it stays in
        // the records.
        if (!walker.Next(kind, at))
        {
            LogUnreadableCommand(m_Stream.GetData(), m_Stream.GetUsed(), walker.GetOffset(), previous, m_Name);
            return;
        }
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
        {
            DrawRenderer& command = RecordAt<DrawRenderer>(at);
            // The slot is taken before anything can fail. A draw that fails still uses up its
            // slot, so the later draws keep their places within the reserved block.
            const uint32_t index = nodeIndex++;
            Renderer* renderer = PPtr<Renderer>(command.rendererID);
            Material* material = PPtr<Material>(command.materialID);
            // Reset first, so that a failure below cannot leave an index from an earlier
            // flattening in the record.
            command.nodeIndex = -1;
            if (renderer != nullptr && material != nullptr)
            {
                command.shader = material->GetShader();
                command.material = AcquireAndRegisterSharedMaterialData(material);
                renderer->RendererCullingCallback();
                // The reserved index and the allocator travel in the source, which lets the
                // renderer build its node in this slot and take the node's data from the queue's
                // page memory.
                const DeprecatedSourceData source = {renderer, kLODFadeDisabled, index, &allocator};
                command.nodeIndex = renderer->AddAsRenderNode(queue, source);
            }
            if (command.nodeIndex == -1)
                ClearNodeForFailedDraw(nodes[index]);
            break;
        }
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawMeshInstanced:
        {
            // The two record types differ in layout, so fields are read and written through the
            // matching type, while the work between is shared.
            const bool instanced = kind == kRenderCommandDrawMeshInstanced;
            const int32_t meshID = instanced ? RecordAt<DrawMeshInstanced>(at).meshID : RecordAt<DrawMesh>(at).meshID;
            const int32_t materialID =
                instanced ? RecordAt<DrawMeshInstanced>(at).materialID : RecordAt<DrawMesh>(at).materialID;
            const uint32_t index = nodeIndex++;
            int32_t result = int32_t(index);
            Material* material = PPtr<Material>(materialID);
            Mesh* mesh = PPtr<Mesh>(meshID);
            Shader* shader = nullptr;
            Material* registered = nullptr;
            void* memory = nullptr;
            if (material != nullptr && mesh != nullptr)
                memory = allocator.Allocate(sizeof(MeshRenderingData));
            // One test covers three failures: memory stays null without a material, without a
            // mesh, or when the page allocator has none to give.
            if (memory != nullptr)
            {
                // A mesh a script has just filled has no GPU buffers yet.
                if (mesh->NeedsUpload())
                    mesh->CreateMesh();
                shader = material->GetShader();
                registered = AcquireAndRegisterSharedMaterialData(material);
                // The data is built in place in page memory, so nothing deletes it directly; the
                // node's clean-up callback set below ends its use.
                MeshRenderingData* data = new (memory) MeshRenderingData();
                data->Init(mesh, nullptr, 0, nullptr, nullptr);
                RenderNode& node = nodes[index];
                // Resetting the whole node first removes whatever the slot held before, so that
                // the few fields set below are the ones that differ from the defaults.
                node = RenderNode();
                node.customData = data;
                node.meshID = mesh->GetMeshID();
                // The node lists no material of its own. The record keeps it, and execution
                // applies its passes from there.
                node.materialCount = 0;
                node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
            }
            else
            {
                result = -1;
                ClearNodeForFailedDraw(nodes[index]);
            }
            // On failure the record gets index -1 with a null shader and material, so both tests
            // at the start of the draw's execution turn it away.
            if (instanced)
            {
                DrawMeshInstanced& command = RecordAt<DrawMeshInstanced>(at);
                command.nodeIndex = result;
                command.shader = shader;
                command.material = registered;
            }
            else
            {
                DrawMesh& command = RecordAt<DrawMesh>(at);
                command.nodeIndex = result;
                command.shader = shader;
                command.material = registered;
            }
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            // Both kinds share one record type. There is no mesh behind such a draw, so it gets
            // neither a node nor an index.
            DrawProcedural& command = RecordAt<DrawProcedural>(at);
            Material* material = PPtr<Material>(command.materialID);
            command.shader = material != nullptr ? material->GetShader() : nullptr;
            command.material = AcquireAndRegisterSharedMaterialData(material);
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            SetRenderTarget& command = RecordAt<SetRenderTarget>(at);
            // An instance ID can be resolved now. A target given by type or name is looked up by
            // GetAndCheckRT when the command runs, because earlier commands may still change what
            // it refers to.
            command.texture = PPtr<RenderTexture>(command.target.instanceID);
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            SetRenderTargetMulti& command = RecordAt<SetRenderTargetMulti>(at);
            for (int i = 0; i < command.colorCount; ++i)
                command.colorTextures[i] = PPtr<RenderTexture>(command.colorIDs[i]);
            command.depthTexture = PPtr<RenderTexture>(command.depth.instanceID);
            break;
        }
        case kRenderCommandBlitRenderTarget:
        {
            BlitRenderTarget& command = RecordAt<BlitRenderTarget>(at);
            command.sourceTexture = PPtr<Texture>(command.source.instanceID);
            // The source is looked up this early because the flags below depend on it. The
            // currently active target is the exception: it depends on the commands that run before
            // the blit, so execution finds it.
            if (command.sourceTexture == nullptr && command.source.type != kBuiltinRTCurrentActive)
                GetAndCheckRT(command.source.type, NameOf(command.source.nameID), "Blit source", command.sourceTexture);
            command.destinationTexture = PPtr<RenderTexture>(command.destination.instanceID);
            Material* material = PPtr<Material>(command.materialID);
            // The value ends as 3 when a source is known here and the material has a _MainTex
            // property, otherwise as 1. A blit from the currently active target whose source is
            // still null therefore keeps 1.
            command.blitFlags = 1;
            if (command.sourceTexture != nullptr && material != nullptr && material->HasProperty(kMainTex))
                command.blitFlags |= 2;
            command.shader = material != nullptr ? material->GetShader() : nullptr;
            command.material = AcquireAndRegisterSharedMaterialData(material);
            break;
        }
        case kRenderCommandGetTempRT:
            // Allocation happens in stream order, so a later blit in this same walk can already
            // find the texture by its name.
            AllocateTempRT(RecordAt<GetTempRT>(at));
            break;
        case kRenderCommandSetGlobalTexture:
        {
            SetGlobalTexture& command = RecordAt<SetGlobalTexture>(at);
            command.resolved = PPtr<Texture>(command.texture.instanceID);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            SetShadowSamplingMode& command = RecordAt<SetShadowSamplingMode>(at);
            command.texture = PPtr<RenderTexture>(command.shadowMap.instanceID);
            break;
        }
        // Clears, plugin events, releases and the remaining global values refer to nothing that
        // has to be resolved beforehand.
        default:
            break;
        }
        previous = int(kind);
    }
}

// ---- execution

void RenderingCommandBuffer::ExecuteCommandBuffer(ShaderPassContext& context, const RenderNodeQueue& queue)
{
    if (m_Stream.GetUsed() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    // At most 8 colour targets are remembered, the size of the arrays below. Both the surfaces and
    // the textures are kept, because setting the targets back takes both.
    const int savedCount = std::min(device.GetActiveRenderTargetCount(), 8);
    RenderSurfaceHandle savedColors[8];
    RenderTexture* savedTextures[8] = {};
    for (int i = 0; i < savedCount; ++i)
    {
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        savedTextures[i] = RenderTexture::GetActive(i);
    }
    const RenderSurfaceHandle savedDepth = device.GetActiveRenderDepthSurface();
    const bool savedStencil = context.allowStencil;
    // Holds for the whole buffer; the caller's setting returns at the end.
    context.allowStencil = true;
    // Stays false when no command touches the targets, which spares the device a needless switch
    // at the end.
    bool targetsChanged = false;
    // Every shadow map a command switched, newest last, to give back its mode and filter.
    std::vector<ShadowMapTouched> shadowMaps;

    int previous = kNoPreviousCommand;
    CommandWalker walker(*this);
    RenderCommandType kind;
    size_t at;
    while (!walker.AtEnd())
    {
        if (!walker.Next(kind, at))
        {
            // This break leaves the loop and not the function, so the shadow maps, targets and
            // stencil setting below are still put back.
            LogUnreadableCommand(m_Stream.GetData(), m_Stream.GetUsed(), walker.GetOffset(), previous, m_Name);
            break;
        }
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
        {
            const DrawRenderer& command = RecordAt<DrawRenderer>(at);
            Material* material = LiveMaterial(command.material, command.materialID);
            // The index is -1 when flattening could not build a node. A material destroyed since
            // then skips the draw as well.
            if (command.nodeIndex == -1 || material == nullptr)
                break;
            const RenderNode& node = queue.GetNode(uint32_t(command.nodeIndex));
            SetupObjectMatrix(device, node.rendererData.m_TransformInfo.worldMatrix,
                              TransformType(node.rendererData.m_TransformInfo.transformType));
            const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
            int subMesh = command.subMeshIndex;
            // In a static batch the requested sub-mesh counts from the renderer's first one and is
            // held within its count. With 3 sub-meshes starting at 10, a request for 5 becomes 2
            // and draws sub-mesh 12. A count of 0 leaves the request unclamped.
            if (batch.subMeshCount != 0 && batch.subMeshCount <= subMesh)
                subMesh = batch.subMeshCount - 1;
            subMesh += batch.firstSubMesh;
            ScopedKeywords keywords(context);
            int first, end;
            if (!PassRange(command.shaderPass, PassCountOf(command.shader), "DrawRenderer", first, end))
                break;
            // A pass that cannot be applied gives null channels and is skipped; the passes after
            // it still run.
            for (int pass = first; pass < end; ++pass)
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
                    DrawMeshNode(device, node, *channels, subMesh, nullptr);
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const DrawMesh& command = RecordAt<DrawMesh>(at);
            Material* material = LiveMaterial(command.material, command.materialID);
            if (command.nodeIndex == -1 || material == nullptr)
                break;
            const Matrix4x4f matrix(command.matrix);
            // The matrix comes from the record and brings no transform type with it, so the type
            // is worked out from its values with a small tolerance.
            SetupObjectMatrix(device, matrix, ComputeTransformType(matrix, 1e-5F));
            ScopedKeywords keywords(context);
            int first, end;
            if (!PassRange(command.shaderPass, PassCountOf(command.shader), "DrawMesh", first, end))
                break;
            const RenderNode& node = queue.GetNode(uint32_t(command.nodeIndex));
            for (int pass = first; pass < end; ++pass)
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
                    DrawMeshNode(device, node, *channels, command.subMeshIndex,
                                 GetPropertySheet(command.propertySheet));
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            const DrawProcedural& command = RecordAt<DrawProcedural>(at);
            Material* material = LiveMaterial(command.material, command.materialID);
            if (material == nullptr)
                break;
            // Procedural geometry has no scale of its own to judge: uniform scale.
            SetupObjectMatrix(device, Matrix4x4f(command.matrix), TransformType(1));
            ScopedKeywords keywords(context);
            const bool indirect = kind == kRenderCommandDrawProceduralIndirect;
            int first, end;
            if (!PassRange(command.shaderPass, PassCountOf(command.shader),
                           indirect ? "DrawProceduralIndirect" : "DrawProcedural", first, end))
                break;
            for (int pass = first; pass < end; ++pass)
            {
                // The result only tells whether the pass was applied; without a mesh there are no
                // channels to match.
                if (material->SetPassSlow(pass, context) == nullptr)
                    continue;
                // Set again in each round, after the pass, so that the command's values come last
                // before its draw.
                if (const ShaderPropertySheet* sheet = GetPropertySheet(command.propertySheet))
                    device.SetShaderPropertiesShared(*sheet);
                // For the indirect kind the vertexCount field does not hold a count but the ID of
                // a compute buffer.
                if (indirect)
                    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(command.topology),
                                                     ComputeBufferID(command.vertexCount),
                                                     uint32_t(command.instanceCount));
                else
                    DrawUtil::DrawProcedural(GfxPrimitiveType(command.topology), command.vertexCount,
                                             command.instanceCount);
            }
            break;
        }
        case kRenderCommandDrawMeshInstanced:
        {
            const DrawMeshInstanced& command = RecordAt<DrawMeshInstanced>(at);
            Material* material = LiveMaterial(command.material, command.materialID);
            if (command.nodeIndex == -1 || material == nullptr)
                break;
            ScopedKeywords keywords(context);
            // Has to be enabled before the passes are applied, since SetPassFast picks programs by
            // the context's keywords. The scope above takes it away again when the command ends.
            // No object matrix is set, because the instances bring their own.
            context.keywords.Enable(keywords::Create("INSTANCING_ON"));
            int first, end;
            if (!PassRange(command.shaderPass, PassCountOf(command.shader), "DrawMesh", first, end))
                break;
            const RenderNode& node = queue.GetNode(uint32_t(command.nodeIndex));
            for (int pass = first; pass < end; ++pass)
                DrawMeshInstancedPass(context, *material, command.shader, pass, node, command.subMeshIndex,
                                      GetPropertySheet(command.propertySheet));
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const SetRenderTarget& command = RecordAt<SetRenderTarget>(at);
            Texture* texture = command.texture;
            // The texture from flattening goes in and may be replaced by the one found. If the
            // lookup fails, the current targets stay as they are.
            if (GetAndCheckRT(command.target.type, NameOf(command.target.nameID), "SetRenderTarget", texture))
            {
                RenderTexture::SetActive(static_cast<RenderTexture*>(texture), command.mipLevel, command.face,
                                         command.depthSlice);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            const SetRenderTargetMulti& command = RecordAt<SetRenderTargetMulti>(at);
            RenderTexture* colors[8] = {};
            RenderSurfaceHandle colorSurfaces[8];
            // The &= below does not short-circuit, so the remaining buffers are still looked up
            // after one has failed. A single failure is enough to leave the current targets
            // unchanged: a partly resolved set is not activated.
            bool resolved = true;
            for (int i = 0; i < command.colorCount && i < 8; ++i)
            {
                Texture* texture = command.colorTextures[i];
                resolved &= GetAndCheckRT(command.colorTypes[i], NameOf(command.colorNames[i]),
                                          "SetRenderTarget color buffer", texture);
                colors[i] = RenderTexture::EnsureRenderTextureIsCreated(static_cast<RenderTexture*>(texture));
                // A null texture stands for the back buffer, whose surface is taken from the
                // device instead; the depth buffer below follows the same rule.
                colorSurfaces[i] =
                    colors[i] != nullptr ? colors[i]->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
            }
            Texture* depthTexture = command.depthTexture;
            resolved &= GetAndCheckRT(command.depth.type, NameOf(command.depth.nameID), "SetRenderTarget depth buffer",
                                      depthTexture);
            RenderTexture* depth =
                RenderTexture::EnsureRenderTextureIsCreated(static_cast<RenderTexture*>(depthTexture));
            const RenderSurfaceHandle depthSurface =
                depth != nullptr ? depth->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
            if (resolved)
            {
                RenderTexture::SetActive(command.colorCount, colorSurfaces, depthSurface, colors, command.mipLevel,
                                         command.face, command.depthSlice, 0);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandBlitRenderTarget:
        {
            const BlitRenderTarget& command = RecordAt<BlitRenderTarget>(at);
            Texture* source = command.sourceTexture;
            // Kept apart from the pointer because a lookup can succeed with a null source. The
            // pointer alone could not tell that case from a failed lookup.
            bool haveSource = source != nullptr;
            if (!haveSource && command.source.type == kBuiltinRTCurrentActive)
                haveSource = GetAndCheckRT(command.source.type, NameOf(command.source.nameID), "Blit source", source);
            Texture* destination = command.destinationTexture;
            if (haveSource && GetAndCheckRT(command.destination.type, NameOf(command.destination.nameID),
                                            "Blit destination", destination))
            {
                // A null destination is the back buffer.
                RenderTexture* target = static_cast<RenderTexture*>(destination);
                Material* material = LiveMaterial(command.material, command.materialID);
                // The cases run from special to general. A live material blits with its own pass
                // and flags. Without one, a render texture or a null source takes the plain blit,
                // and any other texture goes through the copy material. If that is missing too,
                // the target is still made current, so that later commands draw where they expect
                // to.
                if (command.material != nullptr && material != nullptr)
                    ImageFilters::Blit(context, source, target, material, command.shaderPass, command.blitFlags, -1,
                                       Vector2f(1.0F, 1.0F), Vector2f(0.0F, 0.0F));
                else if (source == nullptr || source->GetType()->IsDerivedFrom(TypeOf<RenderTexture>()))
                    ImageFilters::Blit(context, static_cast<RenderTexture*>(source), target);
                else if (Material* copy = ImageFilters::FindCopyMaterial(false))
                    ImageFilters::Blit(context, source, target, copy, -1,
                                       ImageFilters::kBlitSetRenderTarget | ImageFilters::kBlitSourceAsMainTex);
                else
                    ImageFilters::SetCurrentRenderTarget(target, 0, -1);
                // Set for whichever branch ran, as each of them is given the new target.
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ClearRenderTarget& command = RecordAt<ClearRenderTarget>(at);
            const float color[4] = {command.color.r, command.color.g, command.color.b, command.color.a};
            device.Clear(command.clearFlags, color, command.depth, command.stencil);
            break;
        }
        case kRenderCommandGetTempRT:
        {
            const GetTempRT& command = RecordAt<GetTempRT>(at);
            Texture* texture = nullptr;
            // Flattening has allocated the texture. This step makes it visible to shaders as a
            // global property under its own name, from this point of the stream on.
            if (GetAndCheckRT(0, NameOf(command.nameID), "Temporary Render Target", texture))
                context.properties.SetTexture(NameOf(command.nameID), texture);
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            const SetGlobalVector& command = RecordAt<SetGlobalVector>(at);
            const FastPropertyName name = NameOf(command.nameID);
            // A built-in vector lives in the device's parameter block, so it goes there and not
            // into the property sheet. The index is checked against the block's size first, and a
            // name outside it is treated like any other. Matrices below follow the same pattern.
            if (name.IsBuiltinVector() && name.BuiltinIndex() < kShaderVecCount)
                device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(name.BuiltinIndex()),
                                                              command.value);
            else
                context.properties.SetVector(name, command.value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const SetGlobalMatrix& command = RecordAt<SetGlobalMatrix>(at);
            const FastPropertyName name = NameOf(command.nameID);
            if (name.IsBuiltinMatrix() && name.BuiltinIndex() < kShaderMatCount)
                device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(name.BuiltinIndex()),
                                                              Matrix4x4f(command.value));
            else
                context.properties.SetMatrix(name, Matrix4x4f(command.value));
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const SetGlobalTexture& command = RecordAt<SetGlobalTexture>(at);
            Texture* texture = command.resolved;
            // Type -1 takes the texture resolved by flattening as it is, even when it is null. The
            // other types go through the lookup, and a failed one leaves the global as it was.
            if (command.texture.type == -1 ||
                GetAndCheckRT(command.texture.type, NameOf(command.texture.nameID), "SetGlobalTexture", texture))
                context.properties.SetTexture(NameOf(command.nameID), texture);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            const SetShadowSamplingMode& command = RecordAt<SetShadowSamplingMode>(at);
            Texture* texture = command.texture;
            if (!GetAndCheckRT(command.shadowMap.type, NameOf(command.shadowMap.nameID), "Shadowmap", texture))
                break;
            RenderTexture* shadowMap = static_cast<RenderTexture*>(texture);
            // Textures of any other colour format are left alone, and so is a null result, which
            // has no settings to change.
            if (shadowMap == nullptr || shadowMap->GetColorFormat() != kShadowMapFormat)
                break;
            // Recorded before the change, since mode 1 replaces the filter just below. A map
            // switched twice gets two entries.
            shadowMaps.push_back({shadowMap, shadowMap->GetSettings().m_FilterMode});
            shadowMap->SetShadowSamplingMode(command.mode);
            if (command.mode == 1)
                shadowMap->SetFilterMode(0);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            const IssuePluginEvent& command = RecordAt<IssuePluginEvent>(at);
            device.InsertCustomMarkerCallback(command.callback, command.eventID);
            break;
        }
        default:
            // Global floats, buffers and arrays; nothing for releases.
            if (kind != kRenderCommandReleaseTempRT)
                ApplyGlobalState(context, kind, at, false);
            break;
        }
        previous = int(kind);
    }

    // Every shadow map switched goes back, newest first, so that one touched twice ends with the
    // filter it had before the buffer ran.
    for (auto it = shadowMaps.rbegin(); it != shadowMaps.rend(); ++it)
    {
        // For a map with filter 1 that was switched twice with mode 1, the entries hold 1 and then
        // 0. Going backwards sets 0 first and 1 last, which is the filter from before the buffer.
        it->texture->SetShadowSamplingMode(0);
        it->texture->SetFilterMode(it->filterMode);
    }
    if (targetsChanged)
    {
        RenderSurfaceHandle colors[8];
        for (int i = 0; i < savedCount; ++i)
            colors[i] = savedColors[i];
        // The device keeps no cubemap face to capture: every face.
        RenderTexture::SetActive(savedCount, colors, savedDepth, savedTextures, 0, -1, 0, 0);
    }
    context.allowStencil = savedStencil;
    // The matrices come back last, as savedMatrices goes.
}

// ---- global state

void RenderingCommandBuffer::ApplyGlobalState(ShaderPassContext& context, RenderCommandType kind, size_t at,
                                              bool toSheetOnly) const
{
    ShaderPropertySheet& sheet = context.properties;
    // Everything here goes into the context's property sheet, built-in vectors and matrices
    // included. During execution those two and textures are handled before this method is reached,
    // so their cases here serve PostExecuteCommandBuffer.
    switch (kind)
    {
    case kRenderCommandSetGlobalFloat:
    {
        const SetGlobalFloat& command = RecordAt<SetGlobalFloat>(at);
        sheet.SetFloat(NameOf(command.nameID), command.value);
        break;
    }
    case kRenderCommandSetGlobalVector:
    {
        const SetGlobalVector& command = RecordAt<SetGlobalVector>(at);
        sheet.SetVector(NameOf(command.nameID), command.value);
        break;
    }
    case kRenderCommandSetGlobalMatrix:
    {
        const SetGlobalMatrix& command = RecordAt<SetGlobalMatrix>(at);
        sheet.SetMatrix(NameOf(command.nameID), Matrix4x4f(command.value));
        break;
    }
    case kRenderCommandSetGlobalTexture:
    {
        const SetGlobalTexture& command = RecordAt<SetGlobalTexture>(at);
        Texture* texture = command.resolved;
        // The same rule as in execution: type -1 uses the resolved texture directly, and a failed
        // lookup leaves the sheet's entry unchanged.
        if (command.texture.type == -1 ||
            GetAndCheckRT(command.texture.type, NameOf(command.texture.nameID), "SetGlobalTexture", texture))
            sheet.SetTexture(NameOf(command.nameID), texture);
        break;
    }
    case kRenderCommandSetGlobalBuffer:
    {
        const SetGlobalBuffer& command = RecordAt<SetGlobalBuffer>(at);
        sheet.SetComputeBuffer(NameOf(command.nameID), command.buffer);
        break;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        const SetGlobalArray& command = RecordAt<SetGlobalArray>(at);
        // The array's values follow their record directly in the stream, so they start at the
        // record's offset plus its size. The pointer leads into the stream's own memory and holds
        // only while that is not moved.
        const void* values = m_Stream.GetData() + at + sizeof(SetGlobalArray);
        const ShaderPropertySheet::PropertyType type =
            kind == kRenderCommandSetGlobalFloatArray
                ? ShaderPropertySheet::kFloat
                : (kind == kRenderCommandSetGlobalVectorArray ? ShaderPropertySheet::kVector
                                                              : ShaderPropertySheet::kMatrix);
        // The element size has to agree with the type chosen above. A matrix counts as 16 floats,
        // or 64 bytes, so an array of 2 matrices reads 128 bytes.
        const size_t elementBytes = kind == kRenderCommandSetGlobalFloatArray    ? sizeof(float)
                                    : kind == kRenderCommandSetGlobalVectorArray ? sizeof(Vector4f)
                                                                                 : sizeof(float) * 16;
        sheet.SetArrayProperty(NameOf(command.nameID), type, values, elementBytes, size_t(command.count));
        break;
    }
    default:
        break;
    }
    (void)toSheetOnly;
}

void RenderingCommandBuffer::PostExecuteCommandBuffer(ShaderPassContext& context, RenderTexture*)
{
    // Draws, target changes and clears are not repeated here, only the global state. A flag of 0
    // skips the walk altogether, so recording a command with global state has to set it, or the
    // other context would not receive the values.
    if (m_Stream.GetUsed() == 0 || m_GlobalStateFlag == 0)
        return;
    int previous = kNoPreviousCommand;
    CommandWalker walker(*this);
    RenderCommandType kind;
    size_t at;
    while (!walker.AtEnd())
    {
        if (!walker.Next(kind, at))
        {
            LogUnreadableCommand(m_Stream.GetData(), m_Stream.GetUsed(), walker.GetOffset(), previous, m_Name);
            return;
        }
        // Temporary textures count as global state because execution publishes them under their
        // names too. The test for the other kinds is a range, which relies on the SetGlobal types
        // standing together in the enumeration, from the float to the matrix array; a new type
        // placed between them would be passed on as well.
        if (kind == kRenderCommandGetTempRT)
        {
            const GetTempRT& command = RecordAt<GetTempRT>(at);
            Texture* texture = nullptr;
            if (GetAndCheckRT(0, NameOf(command.nameID), "Temporary Render Target", texture))
                context.properties.SetTexture(NameOf(command.nameID), texture);
        }
        else if (kind >= kRenderCommandSetGlobalFloat && kind <= kRenderCommandSetGlobalMatrixArray)
            ApplyGlobalState(context, kind, at, true);
        previous = int(kind);
    }
}
