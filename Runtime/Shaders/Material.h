#pragma once
// Materials: a shader bound to property values, keywords, tag overrides, a render queue and
// global-illumination flags. Everything rendering reads lives in a reference-counted
// SharedMaterialData that renderers and render jobs take their own reference to; the material
// edits it copy-on-write (a private copy first whenever anyone else holds it), so a holder's
// snapshot never changes under it. The saved properties (the stored values) are applied over the
// shader's declared defaults when the runtime sheet is built. Hashes of the values the shader's
// render states and shadow-caster pass read are recomputed lazily.
//
// Main thread, except AcquireSharedMaterialDataFromJob (any thread) and releasing a reference.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialDisplayListCache.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TavloPropertySheet.h"

class Shader;
class Texture;
struct GarbageCollectorThreadState;

namespace Lumivex
{
class Pass;
}

// MaterialGlobalIlluminationFlags bits.
enum MaterialGlobalIlluminationFlags : uint32_t
{
    kMaterialGIRealtimeEmissive = 1,
    kMaterialGIBakedEmissive = 2,
    kMaterialGIEmissiveIsBlack = 4
};

class SharedMaterialData : public ThreadSharedObject
{
public:
    enum : uint32_t
    {
        kIsPropertiesValid = 1u << 0,
        kHashesDirty = 1u << 1
    };

    SharedMaterialData();
    // Copies everything but the reference count (1) and the display lists (none).
    explicit SharedMaterialData(const SharedMaterialData& source);
    ~SharedMaterialData() override;

    // Both flags live in one atomic word: the main thread clears the valid flag of data that jobs
    // may still read together with the dirty flag.
    bool IsPropertiesValid() const { return (m_Flags.load(std::memory_order_acquire) & kIsPropertiesValid) != 0; }
    bool AreHashesDirty() const { return (m_Flags.load(std::memory_order_acquire) & kHashesDirty) != 0; }
    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }
    void SetPropertiesValid(bool valid) { SetFlag(kIsPropertiesValid, valid); }
    void SetHashesDirty(bool dirty) { SetFlag(kHashesDirty, dirty); }

    Shader* shader = nullptr;
    ShaderPropertySheet properties{kMemMaterial};
    ShaderKeywordSet shaderKeywordSet;
    uint32_t passValuesHash = 0;
    uint32_t stateKeyHash = 0;
    int materialInstanceID = 0;
    // (tag id, value id), unique tag ids ascending.
    std::vector<std::pair<int, int>> overrideTags;
    MaterialDisplayListCache::MaterialDisplayLists displayLists;

private:
    void SetFlag(uint32_t bit, bool on)
    {
        if (on)
            m_Flags.fetch_or(bit, std::memory_order_acq_rel);
        else
            m_Flags.fetch_and(~bit, std::memory_order_acq_rel);
    }
    std::atomic<uint32_t> m_Flags{0};
};

class Material : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Material, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    using FastPropertyName = Lumivex::FastPropertyName;

    Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Material() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;
    void ResetWithShader(Shader* shader);
    void MarkDependencies(GarbageCollectorThreadState& state);

    // Stored form: the NamedObject part, "m_Shader", "m_ShaderKeywords", "m_LightmapFlags",
    // "m_CustomRenderQueue", "stringTagMap", "m_SavedProperties"; version 6.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Before writing: the saved properties take the shader's declared ones when not built yet.
    void AddDefaultShaderPropertiesToSavedProperties();

    // A new registered material of the shader (built twice: first with the default shader).
    static Material* CreateMaterial(Shader& shader, int hideFlags, bool flag = false);
    // A new registered material copied from another.
    static Material* CreateMaterial(const Material& source, int hideFlags, bool flag = false);
    // The owner's private instance of the material (the default diffuse material for null).
    static Material* GetInstantiatedMaterial(Material* material, const Object& owner, bool allowInEditMode);
    // The object such an instance starts from before this material's part is copied into it: a new
    // plain material; a material whose textures are made for it gives a copy of its own kind.
    virtual Material* NewInstanceForOwner();
    void CopySettingsFromOther(const Material& source);
    void CopyPropertiesFromMaterial(Material& other);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    static Material* GetStencilWriteMaterial();

    // The shader, or the default shader when none resolves.
    Shader* GetShader() const;
    int GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    void UpdateToNewShader(bool flag = false);
    bool ShaderHasErrors() const;
    int GetOwner() const { return m_Owner; }

    // Properties. Setters update the saved entry when there is one, then the runtime sheet.
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    // component 0..3; another index changes nothing.
    void SetColorIndexed(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(FastPropertyName name, const float* values, int count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int count);
    void SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int count);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTexture(const char* name, Texture* texture) { SetTexture(FastPropertyName(name), texture); }
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    // index 0 scale.x, 1 scale.y, 2 offset.x, 3 offset.y; another index changes nothing.
    void SetTextureScaleAndOffsetIndexed(FastPropertyName name, int index, float value);
    void SetComputeBuffer(FastPropertyName name, ComputeBufferID buffer);

    float GetFloat(FastPropertyName name);
    ColorRGBAf GetColor(FastPropertyName name);
    Matrix4x4f GetMatrix(FastPropertyName name);
    // The saved texture; null when none is saved.
    Texture* GetTexture(FastPropertyName name) const;
    Texture* GetTexture(const char* name) const { return GetTexture(FastPropertyName(name)); }
    Vector4f GetTextureScaleAndOffset(FastPropertyName name);
    bool HasProperty(FastPropertyName name);
    void ApplyMaterialPropertyDrawers() {}

    // Keywords.
    void BuildShaderKeywordSet();
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const TavloStr& keywords);
    void SetShaderKeywordNames(const std::vector<std::string>& names);
    void GetShaderKeywordNames(std::vector<std::string>& names) const;
    const TavloStr& GetShaderKeywords() const { return m_ShaderKeywords; }
    const ShaderKeywordSet& GetShaderKeywordSet() const;
    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);
    bool IsKeywordEnabled(const char* name) const;

    // Tags, queue, flags.
    int GetOverrideTag(int tag) const;
    void SetOverrideTag(int tag, int value);
    void SetOverrideTag(const std::string& tag, const std::string& value);
    int GetTag(int tag, bool currentSubShaderOnly) const;
    std::string GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const;
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    int GetActualRenderQueue() const;
    void SetGlobalIlluminationFlags(uint32_t flags) { m_LightmapFlags = flags; }
    uint32_t GetGlobalIlluminationFlags() const { return m_LightmapFlags; }

    // Passes of the effective shader's active sub-shader.
    int GetPassCount() const;
    std::string GetPassName(int pass) const;
    int FindPass(const char* name) const;
    // outSubPrograms, when given, receives the variant chosen for each stage.
    const ChannelAssigns* SetPassFast(Lumivex::Pass& pass, ShaderPassContext& context, Shader* shader, int index,
                                      bool useCache = true, MaterialSubPrograms* outSubPrograms = nullptr);
    // Null, with an error logged, when there is no such pass; sub-shader -1 is the active one.
    const ChannelAssigns* SetPassSlow(int pass, ShaderPassContext& context, int subShaderIndex = -1,
                                      bool useCache = true);
    int GetSetPassCount() const { return m_SetPassCount; }
    // The pass SetPassSlow last asked for; -1 before the first.
    int GetLastSetPass() const { return m_LastSetPass; }

    // Shared data.
    SharedMaterialData* AcquireSharedMaterialData();
    // Any thread: null when the data needs building or hashing (main-thread work).
    SharedMaterialData* AcquireSharedMaterialDataFromJob() const;
    void UnshareMaterialData()
    {
        if (m_SharedMaterialData != nullptr && m_SharedMaterialData->GetRefCount() != 1)
            UnshareHeldMaterialData();
    }
    // The current data without a reference (null before the first build); for inspection.
    const SharedMaterialData* GetSharedMaterialData() const { return m_SharedMaterialData; }
    void BuildProperties();
    void ClearProperties();
    void UpdateHashes();
    // The hashes are recomputed before the next use; the data is unshared first. Nothing before
    // the first build.
    void MarkHashesDirty();
    uint32_t ComputeCRC() const;

    const TavloPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    TavloPropertySheet& GetWritableSavedProperties() { return m_SavedProperties; }

    static void ResetAllMaterialsCachedPasses();
    static void ReleaseAllMaterialsPropertySheets();

    // Sets the property values from start's towards end's, t held to [0, 1]; both are built first.
    void LerpPropertiesFrom(Material& start, Material& end, float t);

protected:
    void ThreadedCleanup();

private:
    // The copy-on-write step proper: someone else holds the data.
    void UnshareHeldMaterialData();
    void CreateSharedDataIfNeeded();
    SharedMaterialData& Data() { return *m_SharedMaterialData; }
    void EnsureReady();
    bool IsReady() const;
    void DidModifyShaderKeywordSet();
    // Steps 2 to 4 of every setter: ready, private, no recorded passes.
    ShaderPropertySheet& PrepareSheetForChange();
    ShaderPropertySheet& PrepareReadySheetForChange();
    const ChannelAssigns* ApplyPass(Lumivex::Pass& pass, ShaderPassContext& context, Shader* shader, int index,
                                    bool useCache, MaterialSubPrograms* outSubPrograms = nullptr);
    Shader* ResolveShader() const;
    // The same answer, remembered for the property-change path while no object has left the
    // instance-ID table; the change path is single-writer, unlike the const lookups.
    Shader* ResolveShaderForChange();
    // The remembered shader while the stamp and the shader's ID still match it, else null.
    Shader* RememberedChangeShader(uint32_t stamp) const;
    // SetFloat's every step, for the sets its short path does not take.
    void SetFloatInFull(FastPropertyName name, float value);
    // A setter's note of a changed property, in two parts: the checks every setter inlines, and the
    // search of the names that feed the shadow-caster and state-block hashes.
    void UpdateHashesOnPropertyChange(FastPropertyName name);
    // The same for a setter that has seen the material ready and made its data private itself.
    void UpdateHashesOnReadyChange(SharedMaterialData& data, FastPropertyName name);
    void MarkHashesDirtyIfFedBy(Shader& shader, FastPropertyName name);

    // Where a setter last found a name among the saved properties and in the sheet, by the name's
    // low bits: guesses that each look-up checks first (see FindPropertyNameFromHint), so a set
    // compares a name where it would search two lists.
    struct PropertyHint
    {
        uint16_t saved = 0;
        uint16_t sheet = 0;
    };
    static constexpr unsigned kPropertyHintCount = 16;

    int m_Shader = 0;
    Shader* m_ChangeShader = nullptr;
    int m_ChangeShaderID = 0;
    uint32_t m_ChangeShaderStamp = 0;
    int m_CustomRenderQueue = -1;
    int m_Owner = 0;
    TavloPropertySheet m_SavedProperties;
    TavloStr m_ShaderKeywords;
    uint32_t m_LightmapFlags = kMaterialGIRealtimeEmissive | kMaterialGIEmissiveIsBlack;
    SharedMaterialData* m_SharedMaterialData = nullptr;
    int m_LastSetPass = -1;
    int m_SetPassCount = 0;
    PropertyHint m_PropertyHints[kPropertyHintCount];
};

extern Material* g_DefaultMaterial;
extern Material* g_StencilWriteMaterial;
extern Material* g_DefaultDiffuseMaterial;

void InitializeDefaultMaterial();

#include "Runtime/Shaders/MaterialTransfer.h"
