/*
 * Records rendering commands as plain records in one growing byte stream and resolves the textures
 * they name when they are executed. The Add methods append a kind and its record, arrays with
 * their elements behind it; objects are stored as instance identifiers and property sheets as
 * indices into a list of copies the buffer owns. Walking the stream depends on the layout table
 * agreeing with what was appended. Execution has state of its own: temporary textures by name,
 * registered materials and a table of built-in textures. RefreshBuiltinRenderTextures fills that
 * table before GetAndCheckRT reads it, and Cleanup gives the temporaries back to the pool.
 */
#include "Runtime/Renderers/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

using namespace RenderCommandRecords;
using Lumivex::FastPropertyName;

namespace
{
const size_t kInitialStreamCapacity = 256;
const size_t kStreamGrowthStep = 8192;
// The sheet property through which AddDrawMeshInstanced passes the instances' matrices; whatever
// reads them must use the same name.
const FastPropertyName kObjectToWorldArray("tavlo_ObjectToWorldArray");

TextureParam Stored(const RenderTextureParam& param)
{
    return TextureParam{param.instanceID, param.type, param.nameID};
}

// Records hold matrices as bare floats, so a record's alignment does not depend on that of
// Matrix4x4f.
void CopyMatrix(float out[16], const Matrix4x4f& matrix)
{
    std::memcpy(out, matrix.GetPtr(), sizeof(float) * 16);
}

} // namespace

// Kinds whose records hold pointers sit at 8-byte boundaries; the walk must agree with recording.
const RenderCommandLayout kRenderCommandLayouts[kRenderCommandTypeCount] = {
    {sizeof(DrawRenderer), alignof(DrawRenderer), 0},
    {sizeof(DrawMesh), alignof(DrawMesh), 0},
    {sizeof(DrawProcedural), alignof(DrawProcedural), 0},
    {sizeof(DrawProcedural), alignof(DrawProcedural), 0},
    {sizeof(DrawMeshInstanced), alignof(DrawMeshInstanced), 0},
    {sizeof(SetRenderTarget), alignof(SetRenderTarget), 0},
    {sizeof(SetRenderTargetMulti), alignof(SetRenderTargetMulti), 0},
    {sizeof(BlitRenderTarget), alignof(BlitRenderTarget), 0},
    {sizeof(ClearRenderTarget), alignof(ClearRenderTarget), 0},
    {sizeof(GetTempRT), alignof(GetTempRT), 0},
    {sizeof(ReleaseTempRT), alignof(ReleaseTempRT), 0},
    {sizeof(SetGlobalFloat), alignof(SetGlobalFloat), 0},
    {sizeof(SetGlobalVector), alignof(SetGlobalVector), 0},
    {sizeof(SetGlobalMatrix), alignof(SetGlobalMatrix), 0},
    {sizeof(SetGlobalTexture), alignof(SetGlobalTexture), 0},
    {sizeof(SetGlobalBuffer), alignof(SetGlobalBuffer), 0},
    {sizeof(SetGlobalArray), alignof(SetGlobalArray), sizeof(float)},
    {sizeof(SetGlobalArray), alignof(SetGlobalArray), sizeof(Vector4f)},
    {sizeof(SetGlobalArray), alignof(SetGlobalArray), sizeof(float) * 16},
    {sizeof(SetShadowSamplingMode), alignof(SetShadowSamplingMode), 0},
    {sizeof(IssuePluginEvent), alignof(IssuePluginEvent), 0},
};
// A kind takes 4 bytes in front of its record, so a global float advances the stream by 4 + 8 = 12
// bytes. Padding added to the record would change that step.
static_assert(sizeof(SetGlobalFloat) == 8, "a global float is 12 bytes with its kind");
// The table above is indexed by kind, so its rows must stay in the order of the kind enumeration.
// The third number of a row is the size of one trailing array element, and 0 for kinds without an
// array.
static_assert(alignof(SetGlobalMatrix) == 4 && alignof(DrawMesh) == 8 && alignof(IssuePluginEvent) == 8,
              "records align to 4, or to 8 when they hold pointers");

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelIdentifier label)
    : ThreadSharedObject(label), m_Stream(label, kInitialStreamCapacity, kStreamGrowthStep)
{
}

// Copies what was recorded but none of the execution state: temporary textures and registered
// materials stay with the source, which remains the one to release them.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelIdentifier label, const RenderingCommandBuffer& source)
    : ThreadSharedObject(label), m_Stream(source.m_Stream), m_DrawCommandCount(source.m_DrawCommandCount),
      m_GlobalStateFlag(source.m_GlobalStateFlag), m_Name(source.m_Name)
{
    // Stored sheet indices stay valid: the copies keep their order.
    m_PropertySheets.reserve(source.m_PropertySheets.size());
    // Each sheet is duplicated because both buffers delete their own. The label is the one
    // ReleasePropertySheets later gets from GetMemoryLabel, so allocation and deletion match.
    for (const ShaderPropertySheet* sheet : source.m_PropertySheets)
        m_PropertySheets.push_back(TAVLO_NEW(ShaderPropertySheet, label)(label, *sheet));
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ClearCommands();
}

// An index of -1, which AddPropertySheetCopy returns when there are no properties, yields null
// here, so a command without properties needs no special case.
const ShaderPropertySheet* RenderingCommandBuffer::GetPropertySheet(int index) const
{
    return index >= 0 && size_t(index) < m_PropertySheets.size() ? m_PropertySheets[size_t(index)] : nullptr;
}

void RenderingCommandBuffer::ReleasePropertySheets()
{
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        TAVLO_DELETE(sheet, GetMemoryLabel());
    m_PropertySheets.clear();
}

void RenderingCommandBuffer::ClearCommands()
{
    // The stream is emptied together with the sheets, because records left behind would hold
    // indices of deleted sheets. The name and the execution state are not touched.
    m_Stream.SetUsed(0);
    m_DrawCommandCount = 0;
    m_GlobalStateFlag = 0;
    ReleasePropertySheets();
}

// ---- recording

bool RenderingCommandBuffer::GrowStream(size_t end)
{
    // Passes the bytes in use along with the required end, so that what has been recorded survives
    // the enlargement.
    if (m_Stream.EnlargeBuffer(m_Stream.GetUsed(), end))
        return true;
    // Recording has no failure result: out of memory, the command is dropped.
    ErrorString("RenderingCommandBuffer: out of memory while recording");
    return false;
}

int32_t RenderingCommandBuffer::AddPropertySheetCopy(const ShaderPropertySheet* properties)
{
    if (properties == nullptr)
        return -1;
    // A copy, so that later changes to the caller's properties do not reach the command.
    const MemLabelIdentifier label = GetMemoryLabel();
    m_PropertySheets.push_back(TAVLO_NEW(ShaderPropertySheet, label)(label, *properties));
    // The index stays valid until ClearCommands, since sheets are added at the end and are
    // released all together.
    return int32_t(m_PropertySheets.size() - 1);
}

void RenderingCommandBuffer::AddDrawRenderer(const Renderer* renderer, const Material* material, int subMeshIndex,
                                             int shaderPass)
{
    DrawRenderer& record = Append<DrawRenderer>(kRenderCommandDrawRenderer);
    // Identifiers are stored instead of pointers, so the record does not keep a raw address of an
    // object that may be destroyed before the command runs.
    record.rendererID = PPtr<Renderer>(renderer).GetInstanceID();
    record.materialID = PPtr<Material>(material).GetInstanceID();
    // Sub-mesh and pass are kept in 16 bits, so they must lie between -32768 and 32767; -1 is
    // preserved.
    record.subMeshIndex = int16_t(subMeshIndex);
    record.shaderPass = int16_t(shaderPass);
    ++m_DrawCommandCount;
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Material* material,
                                         int subMeshIndex, int shaderPass, const ShaderPropertySheet* properties)
{
    const int32_t sheet = AddPropertySheetCopy(properties);
    DrawMesh& record = Append<DrawMesh>(kRenderCommandDrawMesh);
    CopyMatrix(record.matrix, matrix);
    record.meshID = PPtr<Mesh>(mesh).GetInstanceID();
    record.materialID = PPtr<Material>(material).GetInstanceID();
    record.subMeshIndex = int16_t(subMeshIndex);
    record.shaderPass = int16_t(shaderPass);
    record.propertySheet = sheet;
    ++m_DrawCommandCount;
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, const Material* material, int shaderPass,
                                               int topology, int vertexCount, int instanceCount,
                                               const ShaderPropertySheet* properties)
{
    const int32_t sheet = AddPropertySheetCopy(properties);
    DrawProcedural& record = Append<DrawProcedural>(kRenderCommandDrawProcedural);
    CopyMatrix(record.matrix, matrix);
    record.materialID = PPtr<Material>(material).GetInstanceID();
    record.shaderPass = shaderPass;
    record.topology = topology;
    record.vertexCount = vertexCount;
    record.instanceCount = instanceCount;
    record.propertySheet = sheet;
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, const Material* material,
                                                       int shaderPass, int topology, ComputeBufferID buffer,
                                                       uint32_t argumentOffset, const ShaderPropertySheet* properties)
{
    const int32_t sheet = AddPropertySheetCopy(properties);
    // The indirect form shares the record type of the direct one and differs by its kind, so a
    // reader must check the kind before it interprets the count fields.
    DrawProcedural& record = Append<DrawProcedural>(kRenderCommandDrawProceduralIndirect);
    CopyMatrix(record.matrix, matrix);
    record.materialID = PPtr<Material>(material).GetInstanceID();
    record.shaderPass = shaderPass;
    record.topology = topology;
    // Here vertexCount carries the buffer identifier and instanceCount the offset of the
    // arguments. Whoever executes the command has to convert them back to ComputeBufferID and
    // uint32_t.
    record.vertexCount = int32_t(buffer);
    record.instanceCount = int32_t(argumentOffset);
    record.propertySheet = sheet;
}

void RenderingCommandBuffer::AddDrawMeshInstanced(const Mesh* mesh, int subMeshIndex, const Material* material,
                                                  int shaderPass, const Matrix4x4f* matrices, int count,
                                                  const ShaderPropertySheet* properties)
{
    // Always a sheet of its own: the given properties plus the instances' matrices.
    const MemLabelIdentifier label = GetMemoryLabel();
    ShaderPropertySheet* sheet = properties != nullptr ? TAVLO_NEW(ShaderPropertySheet, label)(label, *properties)
                                                       : TAVLO_NEW(ShaderPropertySheet, label)(label);
    // With no matrices the command is still recorded, with a sheet that lacks the matrices of this
    // call.
    if (count > 0 && matrices != nullptr)
        sheet->SetArrayProperty(kObjectToWorldArray, ShaderPropertySheet::kMatrix, matrices, sizeof(Matrix4x4f),
                                size_t(count));
    m_PropertySheets.push_back(sheet);
    DrawMeshInstanced& record = Append<DrawMeshInstanced>(kRenderCommandDrawMeshInstanced);
    record.meshID = PPtr<Mesh>(mesh).GetInstanceID();
    record.materialID = PPtr<Material>(material).GetInstanceID();
    record.subMeshIndex = int16_t(subMeshIndex);
    record.shaderPass = int16_t(shaderPass);
    // The sheet was added just before, so it is the last one. The number of instances is not
    // written to the record; it travels as the length of the matrix array in the sheet.
    record.propertySheet = int32_t(m_PropertySheets.size() - 1);
    ++m_DrawCommandCount;
}

void RenderingCommandBuffer::AddSetRenderTarget(const RenderTextureParam& target, int mipLevel, int face,
                                                int depthSlice)
{
    SetRenderTarget& record = Append<SetRenderTarget>(kRenderCommandSetRenderTarget);
    record.target = Stored(target);
    record.mipLevel = mipLevel;
    record.face = face;
    record.depthSlice = depthSlice;
}

void RenderingCommandBuffer::AddSetRenderTarget(int colorCount, const RenderTextureParam* colors,
                                                const RenderTextureParam& depth, int mipLevel, int face, int depthSlice)
{
    SetRenderTargetMulti& record = Append<SetRenderTargetMulti>(kRenderCommandSetRenderTargetMulti);
    // The record has room for eight colour targets. A count of 10 is cut to 8 and a negative one
    // becomes 0, which leaves the depth target alone.
    const int count = colorCount < 0 ? 0 : (colorCount > 8 ? 8 : colorCount);
    record.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // Each target is spread over three parallel arrays under the same index; entries from
        // colorCount on are not filled in and must not be read.
        record.colorIDs[i] = colors[i].instanceID;
        record.colorTypes[i] = colors[i].type;
        record.colorNames[i] = colors[i].nameID;
    }
    record.depth = Stored(depth);
    record.mipLevel = mipLevel;
    record.face = face;
    record.depthSlice = depthSlice;
}

void RenderingCommandBuffer::AddBlitRenderTarget(const RenderTextureParam& source,
                                                 const RenderTextureParam& destination, const Material* material,
                                                 int shaderPass)
{
    BlitRenderTarget& record = Append<BlitRenderTarget>(kRenderCommandBlitRenderTarget);
    record.source = Stored(source);
    record.destination = Stored(destination);
    record.materialID = PPtr<Material>(material).GetInstanceID();
    record.shaderPass = int16_t(shaderPass);
}

void RenderingCommandBuffer::AddClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth,
                                                  uint32_t stencil)
{
    ClearRenderTarget& record = Append<ClearRenderTarget>(kRenderCommandClearRenderTarget);
    record.color = color;
    record.clearFlags = clearFlags;
    record.depth = depth;
    record.stencil = stencil;
}

void RenderingCommandBuffer::AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthFormat,
                                          int filterMode, int readWrite, int antiAliasing)
{
    // Recording allocates no texture. AllocateTempRT uses these values at execution, and nameID is
    // the key by which later commands find the result.
    GetTempRT& record = Append<GetTempRT>(kRenderCommandGetTempRT);
    record.nameID = nameID;
    record.width = width;
    record.height = height;
    record.colorFormat = colorFormat;
    record.depthFormat = depthFormat;
    record.filterMode = filterMode;
    record.readWrite = readWrite;
    record.antiAliasing = antiAliasing;
}

void RenderingCommandBuffer::AddReleaseTempRT(int nameID)
{
    Append<ReleaseTempRT>(kRenderCommandReleaseTempRT).nameID = nameID;
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    SetGlobalMatrix& record = Append<SetGlobalMatrix>(kRenderCommandSetGlobalMatrix);
    record.nameID = nameID;
    CopyMatrix(record.value, value);
    // Marks the buffer as changing global shader state, as the texture, buffer and array setters
    // below do too; ClearCommands resets the mark.
    m_GlobalStateFlag = 1;
}

void RenderingCommandBuffer::AddSetGlobalTexture(int nameID, const RenderTextureParam& texture)
{
    SetGlobalTexture& record = Append<SetGlobalTexture>(kRenderCommandSetGlobalTexture);
    record.nameID = nameID;
    record.texture = Stored(texture);
    m_GlobalStateFlag = 1;
}

void RenderingCommandBuffer::AddSetGlobalBuffer(int nameID, ComputeBufferID buffer)
{
    SetGlobalBuffer& record = Append<SetGlobalBuffer>(kRenderCommandSetGlobalBuffer);
    record.nameID = nameID;
    record.buffer = buffer;
    m_GlobalStateFlag = 1;
}

// Appends a header record and the elements right behind it. Three vectors, for example, take
// sizeof(SetGlobalArray) plus 3 * 16 = 48 bytes after the kind. A count of zero or less still
// records a command, with count 0 and no elements.
void RenderingCommandBuffer::AppendArray(RenderCommandType kind, int nameID, const void* values, size_t elementBytes,
                                         int count)
{
    const size_t elements = count > 0 ? size_t(count) : 0;
    const size_t offset = AppendCommand(kind, sizeof(SetGlobalArray), alignof(SetGlobalArray), elements * elementBytes);
    // The stream could not grow: there is no record to fill, and the global state mark stays as it
    // was.
    if (offset == kNoRecord)
        return;
    // The record is addressed by its offset after the append, because growing the stream may move
    // its memory.
    SetGlobalArray& record = RecordAt<SetGlobalArray>(offset);
    record.nameID = nameID;
    record.count = int32_t(elements);
    // With no elements the source pointer is not used, so it may be null.
    if (elements != 0)
        std::memcpy(m_Stream.GetData() + offset + sizeof(SetGlobalArray), values, elements * elementBytes);
    m_GlobalStateFlag = 1;
}

void RenderingCommandBuffer::AddSetGlobalFloatArray(int nameID, const float* values, int count)
{
    AppendArray(kRenderCommandSetGlobalFloatArray, nameID, values, sizeof(float), count);
}

void RenderingCommandBuffer::AddSetGlobalVectorArray(int nameID, const Vector4f* values, int count)
{
    AppendArray(kRenderCommandSetGlobalVectorArray, nameID, values, sizeof(Vector4f), count);
}

void RenderingCommandBuffer::AddSetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count)
{
    // Matrices travel as 16 floats each, so that the stream keeps its 4-byte alignment.
    std::vector<float> packed(size_t(count > 0 ? count : 0) * 16);
    // Two matrices become 32 floats, or 128 bytes, which matches the element size of 16 floats in
    // the layout table.
    for (size_t i = 0; i < packed.size() / 16; ++i)
        CopyMatrix(&packed[i * 16], values[i]);
    AppendArray(kRenderCommandSetGlobalMatrixArray, nameID, packed.data(), sizeof(float) * 16, count);
}

void RenderingCommandBuffer::AddSetShadowSamplingMode(const RenderTextureParam& shadowMap, int mode)
{
    SetShadowSamplingMode& record = Append<SetShadowSamplingMode>(kRenderCommandSetShadowSamplingMode);
    record.shadowMap = Stored(shadowMap);
    record.mode = mode;
}

void RenderingCommandBuffer::AddIssuePluginEvent(void (*callback)(int), int eventID)
{
    IssuePluginEvent& record = Append<IssuePluginEvent>(kRenderCommandIssuePluginEvent);
    // A raw function pointer goes into the stream, so the function must remain loaded until the
    // command has been executed. It is also the reason this record needs 8-byte alignment.
    record.callback = callback;
    record.eventID = eventID;
}

// ---- walking

size_t RenderingCommandBuffer::ArrayEnd(size_t next, size_t recordOffset, size_t elementBytes) const
{
    // The count comes from the record at recordOffset, while next is where the elements start.
    // elementBytes must not be 0, since it is used as a divisor below.
    const int32_t count = RecordAt<SetGlobalArray>(recordOffset).count;
    // Checked against what remains of the stream, not against the count itself.
    const size_t used = m_Stream.GetUsed();
    const size_t remaining = used > next ? used - next : 0;
    // Dividing what remains avoids a multiplication that could overflow. With 100 bytes used, next
    // at 60 and 16-byte elements, 40 / 16 allows two: a count of 2 ends at 92, a count of 3 gives
    // 101. A result beyond the used size tells the walk that the array does not fit.
    if (count < 0 || size_t(count) > remaining / elementBytes)
        return used + 1;
    return next + size_t(count) * elementBytes;
}

// ---- temporary textures, materials, resolution

uint32_t RenderingCommandBuffer::FindTempRTIndex(FastPropertyName name) const
{
    // The first entry with the name wins, so a second temporary of the same name stays hidden for
    // as long as the earlier entry is in the list.
    for (size_t i = 0; i < m_TempRTs.size(); ++i)
        if (m_TempRTs[i].first == name)
            return uint32_t(i);
    return 0xFFFFFFFFu;
}

RenderTexture* RenderingCommandBuffer::FindTempRT(FastPropertyName name) const
{
    const uint32_t index = FindTempRTIndex(name);
    // Null means either that the name has no entry or that its texture could not be allocated;
    // FindTempRTIndex tells the two apart.
    return index != 0xFFFFFFFFu ? m_TempRTs[index].second : nullptr;
}

void RenderingCommandBuffer::AllocateTempRT(const GetTempRT& command)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // The device gives no single-pass stereo mode yet, so temporaries never ask for VR usage.
    const int vrUsage = 0;
    // The pool takes the depth format before the colour format, the reverse of the order in
    // AddGetTempRT.
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(command.width, command.height, command.depthFormat, command.colorFormat,
                                              0, command.readWrite, vrUsage, command.antiAliasing)
                        : nullptr;
    if (texture != nullptr)
        texture->SetFilterMode(command.filterMode);
    FastPropertyName name;
    // The command already holds the property index, so it is set directly instead of registering a
    // name from a string.
    name.index = command.nameID;
    // The entry is added even when no texture was obtained. GetAndCheckRT treats such an entry as
    // not found and warns when a command uses it.
    m_TempRTs.push_back({name, texture});
}

void RenderingCommandBuffer::Cleanup()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Entries whose allocation failed have nothing to give back, and without a pool the list is
    // simply emptied. Clearing it also keeps a second call from releasing a texture twice.
    for (const auto& entry : m_TempRTs)
        if (entry.second != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(entry.second);
    m_TempRTs.clear();
    m_RegisteredMaterials.clear();
}

Material* RenderingCommandBuffer::AcquireAndRegisterSharedMaterialData(Material* material)
{
    if (material == nullptr)
        return nullptr;
    // Notes the identifier and returns the same material, so the call can wrap a lookup. A
    // material used by several commands is listed once per use, until Cleanup clears the list.
    m_RegisteredMaterials.push_back(material->GetInstanceID());
    return material;
}

void RenderingCommandBuffer::SetBuiltinRenderTexture(int type, RenderTexture* texture)
{
    // A type outside the table is ignored, which keeps the write within the array.
    if (type >= 0 && type < kBuiltinRenderTextureTypeCount)
        m_BuiltinRenderTextures[type] = texture;
}

void RenderingCommandBuffer::RefreshBuiltinRenderTextures()
{
    const RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // The slots are cleared first, so that without a current camera no texture of an earlier
    // execution stays reachable.
    for (RenderTexture*& slot : m_BuiltinRenderTextures)
        slot = nullptr;
    if (camera == nullptr)
        return;
    m_BuiltinRenderTextures[kBuiltinRTCurrentActive] = RenderTexture::GetActive(0);
    // Inside its render the camera's target is the texture it draws into now; outside, its own.
    m_BuiltinRenderTextures[kBuiltinRTCameraTarget] = camera->IsCurrentlyRendering()
                                                          ? camera->GetBuiltinRenderTexture(kBuiltinRTCameraTarget)
                                                          : camera->GetTargetTexture();
    // The per-render textures the render loop keeps by type (G-buffer parts, depth, reflections).
    for (int type = kBuiltinRTCameraTarget + 1; type < kBuiltinRenderTextureTypeCount; ++type)
        m_BuiltinRenderTextures[type] = camera->GetBuiltinRenderTexture(type);
}

// True means resolved, which does not imply a texture: for the camera target a null texture stands
// for the screen. False means the requested texture is missing; a warning has then been logged and
// texture is null, so the caller should test the result and not the pointer.
bool RenderingCommandBuffer::GetAndCheckRT(int type, FastPropertyName name, const char* label, Texture*& texture) const
{
    if (type == kBuiltinRTCurrentActive)
    {
        // Asked for afresh instead of read from the table, because commands of this buffer can
        // change the active target after the table was filled.
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= kBuiltinRTCameraTarget && type < kBuiltinRenderTextureTypeCount)
    {
        texture = m_BuiltinRenderTextures[type];
        // The camera's target may be the screen: no texture, yet resolved.
        if (texture != nullptr || type == kBuiltinRTCameraTarget)
            return true;
        LogRepeatingStringWithFlags(Format("CommandBuffer: built-in render texture type %i not found while executing "
                                           "%s (%s)",
                                           type, m_Name.c_str(), label)
                                        .c_str(),
                                    kLogModeWarning);
        return false;
    }
    // Neither a built-in type nor a name: texture is left as the caller passed it in, and that
    // counts as resolved.
    if (name.index == -1)
        return true;
    for (const auto& entry : m_TempRTs)
        if (entry.first == name)
        {
            // The name is known but its allocation failed, so the search stops and the case is
            // reported like an unknown name.
            if (entry.second == nullptr)
                break;
            texture = entry.second;
            return true;
        }
    texture = nullptr;
    const char* text = name.GetName();
    // The name lookup can give null, which must not reach the %s of the format.
    LogRepeatingStringWithFlags(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                       text != nullptr ? text : "", m_Name.c_str(), label)
                                    .c_str(),
                                kLogModeWarning);
    return false;
}
