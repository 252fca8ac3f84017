#pragma once
// RenderingCommandBuffer: rendering work a script records once and the engine replays at fixed
// points of a camera's or a light's rendering, or at once. Recording appends fixed-layout records to
// a byte stream: each command's kind (u32) at the next 4-byte boundary, then its record at its own
// alignment (8 for records holding pointers, 4 for the others); array payloads follow their header
// directly. Objects are recorded by instance identifier and looked up only when the buffer is
// flattened before it runs, so a buffer may name objects that are destroyed or not loaded yet.
// Shared by the script's object and every event list holding it: reference counted.
//
// Recording, flattening, Cleanup and the event lists run on the main thread; execution runs on the
// thread rendering the event, while nothing records into the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/GrowableBuffer.h"
#include "Runtime/Renderers/RenderEventsContext.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Material;
class Mesh;
class Renderer;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class ShaderPropertySheet;
class Texture;
struct ShaderPassContext;

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandSetRenderTarget = 5,
    kRenderCommandSetRenderTargetMulti = 6,
    kRenderCommandBlitRenderTarget = 7,
    kRenderCommandClearRenderTarget = 8,
    kRenderCommandGetTempRT = 9,
    kRenderCommandReleaseTempRT = 10,
    kRenderCommandSetGlobalFloat = 11,
    kRenderCommandSetGlobalVector = 12,
    kRenderCommandSetGlobalMatrix = 13,
    kRenderCommandSetGlobalTexture = 14,
    kRenderCommandSetGlobalBuffer = 15,
    kRenderCommandSetGlobalFloatArray = 16,
    kRenderCommandSetGlobalVectorArray = 17,
    kRenderCommandSetGlobalMatrixArray = 18,
    kRenderCommandSetShadowSamplingMode = 19,
    kRenderCommandIssuePluginEvent = 20,
    kRenderCommandTypeCount = 21
};

// Types 1 (the active target) and 2 to 15 (the camera's built-in textures) resolve without the
// name or the texture; any other type resolves the temporary texture of the name, or the texture
// of the instance identifier when the name is -1.
enum BuiltinRenderTextureType
{
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTBindableTexture = 16,
    kBuiltinRenderTextureTypeCount = 16
};

struct RenderTextureParam
{
    int32_t type = 0;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

// ---- the stream's records (scratch fields are zero when recorded and filled by flattening)
namespace RenderCommandRecords
{
// A render-target parameter as records store it.
struct TextureParam
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
};

struct DrawRenderer
{
    int32_t rendererID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    Shader* shader;
    Material* material;
    int32_t nodeIndex;
};
struct DrawMesh
{
    float matrix[16];
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertySheet;
    Shader* shader;
    Material* material;
    int32_t nodeIndex;
};
struct DrawProcedural
{
    float matrix[16];
    int32_t materialID;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;   // the compute buffer for indirect draws
    int32_t instanceCount; // the arguments' byte offset for indirect draws
    int32_t propertySheet;
    Shader* shader;
    Material* material;
};
struct DrawMeshInstanced
{
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertySheet;
    Shader* shader;
    Material* material;
    int32_t nodeIndex;
};
struct SetRenderTarget
{
    TextureParam target;
    int32_t mipLevel;
    int32_t face;
    int32_t depthSlice;
    RenderTexture* texture;
};
struct SetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorIDs[8];
    int32_t colorTypes[8];
    int32_t colorNames[8];
    TextureParam depth;
    int32_t mipLevel;
    int32_t face;
    int32_t depthSlice;
    RenderTexture* colorTextures[8];
    RenderTexture* depthTexture;
    RenderSurfaceHandle colorSurfaces[8];
    RenderSurfaceHandle depthSurface;
};
struct BlitRenderTarget
{
    TextureParam source;
    TextureParam destination;
    int32_t materialID;
    int16_t shaderPass;
    int16_t reserved;
    Texture* sourceTexture;
    RenderTexture* destinationTexture;
    Shader* shader;
    Material* material;
    uint32_t blitFlags;
};
struct ClearRenderTarget
{
    ColorRGBAf color;
    uint32_t clearFlags;
    float depth;
    uint32_t stencil;
};
struct GetTempRT
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthFormat;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
    RenderTexture* texture; // stays null: the buffer's list holds the texture
};
struct ReleaseTempRT
{
    int32_t nameID;
};
struct SetGlobalFloat
{
    int32_t nameID;
    float value;
};
struct SetGlobalVector
{
    int32_t nameID;
    Vector4f value;
};
struct SetGlobalMatrix
{
    int32_t nameID;
    float value[16];
};
struct SetGlobalTexture
{
    int32_t nameID;
    TextureParam texture;
    Texture* resolved;
};
struct SetGlobalBuffer
{
    int32_t nameID;
    ComputeBufferID buffer;
};
// Followed by count elements of 4, 16 or 64 bytes.
struct SetGlobalArray
{
    int32_t nameID;
    int32_t count;
};
struct SetShadowSamplingMode
{
    TextureParam shadowMap;
    int32_t mode;
    RenderTexture* texture;
};
struct IssuePluginEvent
{
    void (*callback)(int);
    int32_t eventID;
};
} // namespace RenderCommandRecords

// How the walk steps over each kind's record (array kinds: plus count elements).
struct RenderCommandLayout
{
    uint32_t size;
    uint32_t alignment;
    uint32_t elementBytes;
};
extern const RenderCommandLayout kRenderCommandLayouts[kRenderCommandTypeCount];

class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    explicit RenderingCommandBuffer(MemLabelIdentifier label = kMemRenderer);
    // The commands, counts, flag, name and fresh copies of the per-command sheets; no temporary
    // textures and no registered materials.
    RenderingCommandBuffer(MemLabelIdentifier label, const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer() override;

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // The stream's bytes in use; what scripts see as the buffer's size.
    size_t GetBufferSize() const { return m_Stream.GetUsed(); }
    const uint8_t* GetStreamData() const { return m_Stream.GetData(); }
    uint32_t GetDrawCommandCount() const { return m_DrawCommandCount; }
    bool HasGlobalState() const { return m_GlobalStateFlag != 0; }
    size_t GetPropertySheetCount() const { return m_PropertySheets.size(); }
    const ShaderPropertySheet* GetPropertySheet(int index) const;
    // Empties the stream, the counts, the flag and the sheets; the name, the temporary textures and
    // the registered materials stay.
    void ClearCommands();

    // ---- recording (none checks its arguments; a null object is recorded as identifier 0)
    void AddDrawRenderer(const Renderer* renderer, const Material* material, int subMeshIndex, int shaderPass);
    void AddDrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Material* material, int subMeshIndex,
                     int shaderPass, const ShaderPropertySheet* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, const Material* material, int shaderPass, int topology,
                           int vertexCount, int instanceCount, const ShaderPropertySheet* properties);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, const Material* material, int shaderPass, int topology,
                                   ComputeBufferID buffer, uint32_t argumentOffset,
                                   const ShaderPropertySheet* properties);
    void AddDrawMeshInstanced(const Mesh* mesh, int subMeshIndex, const Material* material, int shaderPass,
                              const Matrix4x4f* matrices, int count, const ShaderPropertySheet* properties);
    void AddSetRenderTarget(const RenderTextureParam& target, int mipLevel, int face, int depthSlice);
    // colorCount 1 to 8 (callers refuse others before recording).
    void AddSetRenderTarget(int colorCount, const RenderTextureParam* colors, const RenderTextureParam& depth,
                            int mipLevel, int face, int depthSlice);
    void AddBlitRenderTarget(const RenderTextureParam& source, const RenderTextureParam& destination,
                             const Material* material, int shaderPass);
    void AddClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                      int readWrite, int antiAliasing);
    void AddReleaseTempRT(int nameID);
    // Inline: a buffer of many globals records each in a few stores.
    void AddSetGlobalFloat(int nameID, float value)
    {
        RenderCommandRecords::SetGlobalFloat& record =
            Append<RenderCommandRecords::SetGlobalFloat>(kRenderCommandSetGlobalFloat);
        record.nameID = nameID;
        record.value = value;
        m_GlobalStateFlag = 1;
    }
    void AddSetGlobalVector(int nameID, const Vector4f& value)
    {
        RenderCommandRecords::SetGlobalVector& record =
            Append<RenderCommandRecords::SetGlobalVector>(kRenderCommandSetGlobalVector);
        record.nameID = nameID;
        record.value = value;
        m_GlobalStateFlag = 1;
    }
    void AddSetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void AddSetGlobalTexture(int nameID, const RenderTextureParam& texture);
    void AddSetGlobalBuffer(int nameID, ComputeBufferID buffer);
    void AddSetGlobalFloatArray(int nameID, const float* values, int count);
    void AddSetGlobalVectorArray(int nameID, const Vector4f* values, int count);
    void AddSetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count);
    void AddSetShadowSamplingMode(const RenderTextureParam& shadowMap, int mode);
    // What the plug-in event binding appends; changes no count or flag.
    void AddIssuePluginEvent(void (*callback)(int), int eventID);

    // ---- walking the stream
    // The kind at offset and where its record starts; false at the end, for a kind above 20 and
    // for a record (or an array) that would run past the stream.
    bool ReadCommand(size_t offset, RenderCommandType& kind, size_t& recordOffset) const
    {
        const size_t kindOffset = (offset + 3) & ~size_t(3);
        const size_t used = m_Stream.GetUsed();
        if (kindOffset + sizeof(uint32_t) > used)
            return false;
        uint32_t value;
        std::memcpy(&value, m_Stream.GetData() + kindOffset, sizeof(value));
        if (value >= kRenderCommandTypeCount)
        {
            kind = RenderCommandType(value);
            return false;
        }
        kind = RenderCommandType(value);
        const RenderCommandLayout& layout = kRenderCommandLayouts[value];
        recordOffset = (kindOffset + sizeof(uint32_t) + layout.alignment - 1) & ~size_t(layout.alignment - 1);
        if (recordOffset + layout.size > used)
            return false;
        return layout.elementBytes == 0 || NextCommandOffset(kind, recordOffset) <= used;
    }
    // The offset of the next command after the record of kind at recordOffset; past the stream for
    // an array whose count does not fit what remains.
    size_t NextCommandOffset(RenderCommandType kind, size_t recordOffset) const
    {
        const RenderCommandLayout& layout = kRenderCommandLayouts[kind];
        const size_t next = recordOffset + layout.size;
        return layout.elementBytes == 0 ? next : ArrayEnd(next, recordOffset, layout.elementBytes);
    }
    // Walks the commands from the start with ReadCommand's checks. A run of one kind keeps its
    // layout, so finding the next command does not wait on loading the kind and then its layout;
    // in a run of a fixed-size kind aligned to at most 4 bytes each command lies a constant step
    // after the last, so the offsets of a run cost one add a command.
    class CommandWalker
    {
    public:
        explicit CommandWalker(const RenderingCommandBuffer& buffer) : m_Buffer(buffer) { TakeLayout(0); }
        // The offset of the next command (of the one Next refused, after a refusal).
        size_t GetOffset() const { return m_Offset; }
        bool AtEnd() const { return m_Offset >= m_Buffer.m_Stream.GetUsed(); }
        // The next command's kind and where its record starts, as ReadCommand gives them; false at
        // the end and wherever ReadCommand refuses, and the walk then stays where it is.
        bool Next(RenderCommandType& kind, size_t& recordOffset)
        {
            const size_t kindOffset = m_KindOffset;
            const size_t used = m_Buffer.m_Stream.GetUsed();
            if (kindOffset + sizeof(uint32_t) > used)
                return false;
            uint32_t value;
            std::memcpy(&value, m_Buffer.m_Stream.GetData() + kindOffset, sizeof(value));
            kind = RenderCommandType(value);
            if (__builtin_expect(value != m_Kind, 0))
            {
                if (value >= kRenderCommandTypeCount)
                    return false;
                TakeLayout(value);
            }
            if (__builtin_expect(m_Step != 0, 1))
            {
                // The kind offset is 4-aligned, so the record follows its kind and ends 4-aligned.
                const size_t next = kindOffset + m_Step;
                if (next > used)
                    return false;
                recordOffset = kindOffset + sizeof(uint32_t);
                m_Offset = next;
                m_KindOffset = next;
                return true;
            }
            const size_t record =
                (kindOffset + sizeof(uint32_t) + m_Layout.alignment - 1) & ~size_t(m_Layout.alignment - 1);
            size_t next = record + m_Layout.size;
            if (next > used)
                return false;
            if (m_Layout.elementBytes != 0)
            {
                next = m_Buffer.ArrayEnd(next, record, m_Layout.elementBytes);
                if (next > used)
                    return false;
            }
            recordOffset = record;
            m_Offset = next;
            m_KindOffset = (next + 3) & ~size_t(3);
            return true;
        }

    private:
        void TakeLayout(uint32_t kind)
        {
            m_Kind = kind;
            m_Layout = kRenderCommandLayouts[kind];
            const bool fixedStep = m_Layout.elementBytes == 0 && m_Layout.alignment <= 4 && m_Layout.size % 4 == 0;
            m_Step = fixedStep ? sizeof(uint32_t) + m_Layout.size : 0;
        }

        const RenderingCommandBuffer& m_Buffer;
        size_t m_Offset = 0;
        // Where the next command's kind lies: m_Offset rounded up to 4 bytes.
        size_t m_KindOffset = 0;
        // From one kind to the next in a run of m_Kind, or 0 where that depends on the offset.
        size_t m_Step = 0;
        uint32_t m_Kind = 0;
        RenderCommandLayout m_Layout{};
    };

    template<class Record>
    Record& RecordAt(size_t offset)
    {
        return *reinterpret_cast<Record*>(m_Stream.GetData() + offset);
    }
    template<class Record>
    const Record& RecordAt(size_t offset) const
    {
        return *reinterpret_cast<const Record*>(m_Stream.GetData() + offset);
    }

    // ---- temporary textures, materials, resolution
    // The first temporary texture of that name: its index (0xFFFFFFFF for none) or texture.
    uint32_t FindTempRTIndex(Lumivex::FastPropertyName name) const;
    RenderTexture* FindTempRT(Lumivex::FastPropertyName name) const;
    size_t GetTempRTCount() const { return m_TempRTs.size(); }
    // Returns the temporary textures to the pool and drops the registered materials.
    void Cleanup();
    // Null for null; otherwise the material, registered until Cleanup.
    Material* AcquireAndRegisterSharedMaterialData(Material* material);
    size_t GetRegisteredMaterialCount() const { return m_RegisteredMaterials.size(); }
    // Resolves a parameter into texture, which holds on entry the texture of its instance
    // identifier; false (warned once per text) when it does not resolve.
    bool GetAndCheckRT(int type, Lumivex::FastPropertyName name, const char* label, Texture*& texture) const;
    // The built-in slots, refreshed from the current camera at every flattening.
    void SetBuiltinRenderTexture(int type, RenderTexture* texture);

    // ---- running (CommandBufferExecution.cpp)
    void FlattenCommandBuffer(ShaderPassContext& context, RenderNodeQueue& queue);
    // The queue must be the one this buffer was flattened into.
    void ExecuteCommandBuffer(ShaderPassContext& context, const RenderNodeQueue& queue);
    void PostExecuteCommandBuffer(ShaderPassContext& context, RenderTexture* unused);

private:
    // Aligns the write position, makes room and appends the kind and a zeroed record of size bytes
    // (plus payload bytes); the record's offset.
    // kNoRecord when the memory cannot be had (logged; the command is dropped).
    size_t AppendCommand(RenderCommandType kind, size_t recordSize, size_t recordAlignment, size_t payload = 0)
    {
        const size_t used = m_Stream.GetUsed();
        const size_t kindOffset = (used + 3) & ~size_t(3);
        const size_t recordOffset = (kindOffset + sizeof(uint32_t) + recordAlignment - 1) & ~(recordAlignment - 1);
        const size_t end = recordOffset + recordSize + payload;
        if (end > m_Stream.GetCapacity() && !GrowStream(end))
            return kNoRecord;
        uint8_t* data = m_Stream.GetData();
        std::memset(data + used, 0, end - used);
        const uint32_t kindValue = kind;
        std::memcpy(data + kindOffset, &kindValue, sizeof(kindValue));
        m_Stream.SetUsed(end);
        return recordOffset;
    }
    bool GrowStream(size_t end);
    size_t ArrayEnd(size_t next, size_t recordOffset, size_t elementBytes) const;
    static constexpr size_t kNoRecord = ~size_t(0);
    // A zeroed record of the type after its kind; fixed-size records skip the general clearing.
    template<class Record>
    Record& Append(RenderCommandType kind)
    {
        static_assert(sizeof(Record) % 4 == 0, "records keep the stream 4-byte aligned");
        const size_t kindOffset = m_Stream.GetUsed(); // every record ends on a 4-byte boundary
        const size_t recordOffset = (kindOffset + sizeof(uint32_t) + alignof(Record) - 1) & ~(alignof(Record) - 1);
        const size_t end = recordOffset + sizeof(Record);
        if (__builtin_expect(end > m_Stream.GetCapacity(), 0) && !GrowStream(end))
        {
            // A dropped command is filled in somewhere harmless.
            static thread_local Record s_Dropped;
            s_Dropped = Record();
            return s_Dropped;
        }
        uint8_t* data = m_Stream.GetData();
        const uint32_t kindValue = kind;
        std::memcpy(data + kindOffset, &kindValue, sizeof(kindValue));
        if (recordOffset != kindOffset + sizeof(uint32_t))
            std::memset(data + kindOffset + sizeof(uint32_t), 0, sizeof(uint32_t));
        m_Stream.SetUsed(end);
        return *new (data + recordOffset) Record();
    }
    int32_t AddPropertySheetCopy(const ShaderPropertySheet* properties);
    void AppendArray(RenderCommandType kind, int nameID, const void* values, size_t elementBytes, int count);
    void AllocateTempRT(const RenderCommandRecords::GetTempRT& command);
    void RefreshBuiltinRenderTextures();
    // Kinds 11 to 18 into the context's property sheet.
    void ApplyGlobalState(ShaderPassContext& context, RenderCommandType kind, size_t at, bool toSheetOnly) const;
    void ReleasePropertySheets();

    GrowableBuffer m_Stream;
    uint32_t m_DrawCommandCount = 0;
    uint8_t m_GlobalStateFlag = 0;
    std::vector<ShaderPropertySheet*> m_PropertySheets;
    std::vector<std::pair<Lumivex::FastPropertyName, RenderTexture*>> m_TempRTs;
    std::vector<int> m_RegisteredMaterials; // instance identifiers
    RenderTexture* m_BuiltinRenderTextures[kBuiltinRenderTextureTypeCount] = {};
    std::string m_Name = "Unnamed command buffer";
};
